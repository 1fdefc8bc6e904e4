#include "OgrReadAhead.h"

#include "OgrCommon.h"
#include "OgrConnection.h"
#include "ProviderText.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"
#include "Fdo/FdoException.h"

#include <cpl_conv.h>

#include <exception>

namespace ogr_provider {

namespace {

// Rows handed over at a time: few enough for the reader to start early, enough to keep the
// handing over cheap.
constexpr size_t kChunk = 256;
// Chunks read and not yet taken before the thread waits for the caller: enough to keep both
// busy, few enough that a large source is not held in memory whole, and that the rows the
// caller has taken come back to be read into again rather than new memory being faulted in.
constexpr size_t kChunksAhead = 16;

} // namespace

ReadAhead::ReadAhead(OGRLayerH layer, std::shared_ptr<const ClassInfo> info,
                     std::unique_ptr<std::vector<bool>> wanted, bool resetIgnoredFields,
                     std::string userPassword, std::wstring failure,
                     std::vector<std::wstring> secrets)
    : m_layer(layer), m_info(std::move(info)), m_wanted(std::move(wanted)),
      m_resetIgnoredFields(resetIgnoredFields), m_userPassword(std::move(userPassword)),
      m_failure(std::move(failure)), m_secrets(std::move(secrets)) {
    m_thread = std::thread([this] { Run(); });
}

ReadAhead::~ReadAhead() {
    Stop();
}

void ReadAhead::Run() {
    const Connection::HttpScope http(m_userPassword);
    std::string error;
    {
        GdalErrors errors;
        std::vector<Row> chunk;
        chunk.reserve(kChunk);
        std::vector<std::vector<Row>> spent;
        // The rows the caller has taken come back to be read into again, with their chunks.
        // Freed, a chunk's worth of rows at a time, they would hand the top of this thread's
        // heap back to the kernel, and the next chunk would fault the same pages in anew.
        std::vector<Row> rows;
        std::vector<std::vector<Row>> chunks;
        auto handOver = [&] {
            bool go = true;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!chunk.empty())
                    m_chunks.push_back(std::move(chunk));
                m_ready.notify_all();
                m_room.wait(
                    lock, [&] { return m_stop || m_unbounded || m_chunks.size() < kChunksAhead; });
                spent.swap(m_spent);
                go = !m_stop;
            }
            // Kept on the thread that made them: freed by the caller's thread they would wait
            // for the allocator's lock this thread allocates under.
            for (std::vector<Row>& taken : spent) {
                for (Row& row : taken)
                    rows.push_back(std::move(row));
                taken.clear();
                chunks.push_back(std::move(taken));
            }
            spent.clear();
            if (!chunks.empty()) {
                chunk = std::move(chunks.back());
                chunks.pop_back();
            } else {
                chunk = std::vector<Row>();
            }
            chunk.reserve(kChunk);
            return go;
        };
        // A row that cannot be made (a malformed geometry) ends the read as a failure of it,
        // as it would end a read in place; nothing may leave the thread.
        bool threw = false;
        std::string thrown;
        try {
            for (;;) {
                OGRFeatureH f = OGR_L_GetNextFeature(m_layer);
                if (!f)
                    break;
                struct Destroy {
                    OGRFeatureH f;
                    ~Destroy() { OGR_F_Destroy(f); }
                } destroy{f};
                // Read aside: a row that fails half-way is not handed over.
                Row row;
                if (!rows.empty()) {
                    row = std::move(rows.back());
                    rows.pop_back();
                }
                ReadRow(*m_info, f, m_wanted.get(), row);
                chunk.push_back(std::move(row));
                if (chunk.size() == kChunk && !handOver())
                    break;
            }
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            threw = true;
            const wchar_t* text = e->GetExceptionMessage();
            thrown = ToUtf8(text ? text : L"");
        } catch (const std::exception& e) {
            threw = true;
            thrown = e.what();
        }
        handOver();
        error = !threw ? errors.Last() : thrown.empty() ? std::string("the read failed") : thrown;
    }
    OGR_L_SetAttributeFilter(m_layer, nullptr);
    OGR_L_SetSpatialFilter(m_layer, nullptr);
    if (m_resetIgnoredFields)
        OGR_L_SetIgnoredFields(m_layer, nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
    m_done = true;
    m_ready.notify_all();
}

bool ReadAhead::Next(Row& row) {
    while (m_next >= m_taking.size()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_chunks.empty() || m_done; });
        if (!m_taking.empty())
            m_spent.push_back(std::move(m_taking));
        m_taking.clear();
        if (m_chunks.empty()) {
            if (m_error.empty() || m_failed)
                return false;
            // Once: a reader that goes on after the failure finds the end.
            m_failed = true;
            std::wstring message = m_failure + L": " + FromUtf8(m_error.c_str());
            lock.unlock();
            ThrowCommand(FdoConnectionString::Scrub(message.c_str(), m_secrets));
        }
        m_taking = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_next = 0;
        m_room.notify_all();
    }
    // The row given back holds the previous row's values, freed with its chunk.
    std::swap(row, m_taking[m_next++]);
    return true;
}

void ReadAhead::Finish() {
    {
        // Whatever the caller has not taken yet, the thread reads on to the end.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unbounded = true;
    }
    m_room.notify_all();
    std::lock_guard<std::mutex> join(m_joinMutex);
    if (m_thread.joinable())
        m_thread.join();
}

void ReadAhead::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_room.notify_all();
    Finish();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.clear();
    m_spent.clear();
    m_taking.clear();
    m_next = 0;
}

} // namespace ogr_provider
