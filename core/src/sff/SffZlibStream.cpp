#include "svcore/sff/SffZlibStream.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "svcore/runtime/IdleHelpers.h"

namespace {
constexpr unsigned kBufferSize = 65536;
// Written bytes gathered before the compression of a stream is offered to an idle helper.
constexpr std::size_t kHandOverBytes = 65536;
// Written bytes a helper may have waiting before the writer takes the compression back. More
// than a tile usually holds (the sample city's largest, its root ground, is about 1.5 MB): the
// writer then finishes making its tile while the helper is still compressing, and what needs
// the tile's content but not its file can start earlier. A larger tile only takes the
// compression back, as any did before.
constexpr std::size_t kMostWaiting = 32 * kHandOverBytes;

// One tile after another: the input buffer passes to the next stream on the thread rather
// than back to the allocator (see the reader's chunk).
thread_local std::unique_ptr<unsigned char[]> t_spareInput;

std::unique_ptr<unsigned char[]> takeBuffer() {
    if (t_spareInput)
        return std::move(t_spareInput);
    return std::unique_ptr<unsigned char[]>(new unsigned char[kBufferSize]);
}
} // namespace

struct inflating_input_stream::State {
    sff_input_stream* source = nullptr;
    z_stream zs{};
    bool live = false;     // inflateInit succeeded and inflateEnd is still due
    bool finished = false; // the zlib stream ended
    // Left uninitialised: a tile is a few kilobytes, and clearing the whole buffer for each
    // one cost more than inflating it.
    std::unique_ptr<unsigned char[]> in = takeBuffer();

    ~State() {
        if (!t_spareInput)
            t_spareInput = std::move(in);
    }

    void init() {
        zs = z_stream{};
        if (inflateInit(&zs) != Z_OK)
            throw std::runtime_error("Inflate init error.");
        live = true;
        finished = false;
    }
    void end() {
        if (live)
            inflateEnd(&zs);
        live = false;
    }
    [[noreturn]] void fail() {
        end();
        throw std::runtime_error("Inflate error.");
    }
};

inflating_input_stream::inflating_input_stream(sff_input_stream* source) : m_state(new State) {
    m_state->source = source;
    m_state->init();
}

inflating_input_stream::~inflating_input_stream() {
    m_state->end();
}

void inflating_input_stream::rewind() {
    m_state->end();
    m_state->init();
}

int inflating_input_stream::read(void* buffer, unsigned size) {
    State& s = *m_state;
    if (size > 0x7fffffffu)
        size = 0x7fffffffu;
    auto* dst = static_cast<unsigned char*>(buffer);
    unsigned delivered = 0;
    // Inflates straight into the caller's buffer: no staging buffer, no second copy.
    while (delivered < size) {
        if (s.finished)
            return static_cast<int>(delivered);
        if (!s.live)
            s.fail();
        if (s.zs.avail_in == 0) {
            const int n = s.source ? s.source->read(s.in.get(), kBufferSize) : 0;
            // A compressed body that stops before its zlib stream ends is a
            // damaged file, not a shorter one.
            if (n <= 0 || static_cast<unsigned>(n) > kBufferSize)
                s.fail();
            s.zs.next_in = s.in.get();
            s.zs.avail_in = static_cast<uInt>(n);
        }
        s.zs.next_out = dst + delivered;
        s.zs.avail_out = static_cast<uInt>(size - delivered);
        const int rc = inflate(&s.zs, Z_NO_FLUSH);
        switch (rc) {
        case Z_OK:
            break;
        case Z_STREAM_END:
            s.finished = true;
            break;
        case Z_BUF_ERROR:
            // No progress possible: fine only while more input is due.
            if (s.zs.avail_in != 0)
                s.fail();
            break;
        default: // Z_NEED_DICT, Z_DATA_ERROR, Z_MEM_ERROR, Z_STREAM_ERROR
            s.fail();
        }
        delivered = size - s.zs.avail_out;
    }
    return static_cast<int>(delivered);
}

struct deflating_output_stream::State {
    sff_output_stream* sink = nullptr;
    bool finished = false;
    z_stream zs{};
    std::vector<unsigned char> out = std::vector<unsigned char>(kBufferSize);

    // An idle helper may compress while the writer goes on making the data. The writes wait
    // here with their sizes, so that the compressor takes them as they were made and the
    // stream's bytes do not depend on which thread compressed them.
    orv::IIdleHelpers* helpers = nullptr;
    std::mutex mutex;
    std::condition_variable helperDone;
    std::vector<unsigned char> pending;
    std::vector<unsigned> pendingSizes;
    bool helperRuns = false;
    std::atomic<bool> reclaim{false};
    // What the sink threw on the helper, thrown to the writer at its next call.
    std::exception_ptr failure;

    void drain(int flush) {
        int rc;
        do {
            zs.next_out = out.data();
            zs.avail_out = kBufferSize;
            rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("Something bad happened during SFZ compression.");
            const unsigned produced = kBufferSize - zs.avail_out;
            if (produced)
                sink->write(out.data(), produced);
            if (rc == Z_BUF_ERROR && !produced)
                break; // nothing left to do; never spin
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    void compress(const void* data, unsigned size) {
        zs.next_in = static_cast<Bytef*>(const_cast<void*>(data));
        zs.avail_in = size;
        drain(Z_NO_FLUSH);
    }

    void compressWrites(const std::vector<unsigned char>& bytes,
                        const std::vector<unsigned>& sizes) {
        std::size_t at = 0;
        for (unsigned size : sizes) {
            compress(bytes.data() + at, size);
            at += size;
        }
    }

    // On the helper: compresses the waiting writes until none are left, or until the writer
    // takes the stream back. A writer that has made its last write compresses the rest itself
    // rather than wait with a second worker taken up, which could make another tile meanwhile.
    void runHelper() {
        std::vector<unsigned char> bytes;
        std::vector<unsigned> sizes;
        std::unique_lock<std::mutex> lock(mutex);
        while (!pending.empty() && !failure && !reclaim.load()) {
            bytes.swap(pending);
            sizes.swap(pendingSizes);
            pending.clear();
            pendingSizes.clear();
            lock.unlock();
            std::size_t done = 0, at = 0;
            try {
                for (; done < sizes.size() && !reclaim.load(); ++done) {
                    compress(bytes.data() + at, sizes[done]);
                    at += sizes[done];
                }
            } catch (...) {
                lock.lock();
                failure = std::current_exception();
                break;
            }
            lock.lock();
            // The writes not compressed go back ahead of those made since.
            pending.insert(pending.begin(), bytes.begin() + at, bytes.end());
            pendingSizes.insert(pendingSizes.begin(), sizes.begin() + done, sizes.end());
        }
        helperRuns = false;
        // Notified under the lock: the writer may destroy the state as soon as it sees the
        // helper done.
        helperDone.notify_all();
    }

    // After it the stream belongs to the writer's thread alone again.
    void waitForHelper() {
        reclaim.store(true);
        std::unique_lock<std::mutex> lock(mutex);
        helperDone.wait(lock, [this] { return !helperRuns; });
        reclaim.store(false);
    }

    void throwFailure() {
        if (!failure)
            return;
        std::exception_ptr f = failure;
        failure = nullptr;
        pending.clear();
        pendingSizes.clear();
        std::rethrow_exception(f);
    }

    // With no helper running: compresses the waiting writes on this thread.
    void compressPending() {
        throwFailure();
        std::vector<unsigned char> bytes;
        std::vector<unsigned> sizes;
        bytes.swap(pending);
        sizes.swap(pendingSizes);
        compressWrites(bytes, sizes);
    }
};

deflating_output_stream::deflating_output_stream(sff_output_stream* sink) : m_state(new State) {
    m_state->sink = sink;
    m_state->helpers = orv::IIdleHelpers::Current();
    if (!sink || deflateInit(&m_state->zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("Failed to init ZIP stream");
}

deflating_output_stream::~deflating_output_stream() {
    m_state->waitForHelper();
    try {
        if (!m_state->finished) {
            m_state->compressPending();
            m_state->drain(Z_FINISH);
        }
    } catch (...) {
        // A destructor cannot report; the sink's own write already failed loudly
        // for the body, and the tail is lost with it.
    }
    deflateEnd(&m_state->zs);
}

void deflating_output_stream::finish() {
    if (m_state->finished)
        return;
    // Marked first: a sink that failed on the tail is not asked again by the destructor.
    m_state->finished = true;
    m_state->waitForHelper();
    m_state->compressPending();
    m_state->drain(Z_FINISH);
}

void deflating_output_stream::write(const void* data, unsigned size) {
    State& s = *m_state;
    if (s.finished)
        throw std::logic_error("SFZ stream written after it was finished.");
    if (!size)
        return;
    if (!s.helpers) {
        s.compress(data, size);
        return;
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.throwFailure();
    const auto* bytes = static_cast<const unsigned char*>(data);
    s.pending.insert(s.pending.end(), bytes, bytes + size);
    s.pendingSizes.push_back(size);
    // A running helper takes these writes too, unless it has fallen far behind: the writes
    // would then hold a copy of most of the file. Small files never leave the thread: handing
    // over costs more than compressing them.
    if (s.helperRuns) {
        if (s.pending.size() < kMostWaiting)
            return;
        lock.unlock();
        s.waitForHelper();
        s.compressPending();
        return;
    }
    if (s.pending.size() < kHandOverBytes)
        return;
    s.helperRuns = true;
    lock.unlock();
    if (s.helpers->tryRun([state = m_state.get()] { state->runHelper(); }))
        return;
    // No thread is idle: the writer compresses them itself, and asks again after the next
    // batch of writes.
    lock.lock();
    s.helperRuns = false;
    lock.unlock();
    s.compressPending();
}
