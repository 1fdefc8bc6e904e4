#include "SourceReadAhead.h"

#include "svcore/runtime/Progress.h"

#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"

#include <chrono>
#include <cwchar>
#include <utility>

namespace orv {
namespace api {

namespace {

// Rows per block: enough that the locking of a hand-over is small beside the rows' work.
constexpr std::size_t kBlockRows = 256;
// Blocks under way at most: one being filled, one being consumed, two waiting.
constexpr std::size_t kBlocks = 4;
// Large geometries end a block early, so that the blocks under way hold a bounded amount.
constexpr int kBlockPoints = 1 << 16;
// Large texts and blobs of the copied rows end a block early too.
constexpr std::size_t kBlockBytes = std::size_t(8) << 20;
// An entry that held a larger geometry gives its memory back before it is filled again.
constexpr int kKeptPoints = 4096;
// How long a waiting consumer may be kept waiting for a block that is not full yet.
constexpr std::chrono::microseconds kWaitingFlush(1000);

// What a copied row holds beyond its cells: its texts and blobs.
std::size_t HeldBytes(const fdo::Row& row) {
    std::size_t bytes = 0;
    for (int i = 0; i < row.Def()->ColumnCount(); ++i) {
        const fdo::Value& value = row[i];
        if (!value.IsValid() || value.IsNull())
            continue;
        if (const int blob = value.BlobLen(); blob > 0)
            bytes += static_cast<std::size_t>(blob);
        else if ((value.Type() & ~fdo::Value::kBorrowed) == fdo::Value::kText)
            bytes += std::wcslen(value.AsString()) * sizeof(wchar_t);
    }
    return bytes;
}

} // namespace

struct SourceReadAhead::Block {
    explicit Block(const fdo::TableDef* def) : def(def) { entries.reserve(kBlockRows); }

    // The entry at `count`, to be filled.
    Entry& open() {
        if (count == entries.size())
            entries.emplace_back(def);
        return entries[count];
    }
    // Empties the block for the next filling; entries that held large geometries give their
    // memory back, whether or not the next filling reaches them.
    void reset() {
        for (std::size_t i = 0; i < count; ++i) {
            Entry& entry = entries[i];
            if (entry.geometry->point_count() > kKeptPoints) {
                entry.geometry = std::make_unique<GeometryBuffer>(8);
                entry.row.Invalidate();
            }
        }
        count = 0;
        points = 0;
        bytes = 0;
    }

    const fdo::TableDef* def;
    std::vector<Entry> entries;
    std::size_t count = 0;
    int points = 0;
    std::size_t bytes = 0;
    std::chrono::steady_clock::time_point started;
};

SourceReadAhead::Entry::Entry(const fdo::TableDef* def)
    : row(def), geometry(std::make_unique<GeometryBuffer>(8)) {}

SourceReadAhead::SourceReadAhead(fdo::Table& table, Prepare prepare, const Progress& progress)
    : m_table(table), m_prepare(std::move(prepare)), m_progress(progress) {
    m_thread = std::thread([this] { read(); });
}

SourceReadAhead::~SourceReadAhead() {
    stop();
}

void SourceReadAhead::stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<SourceReadAhead::Block> SourceReadAhead::takeFree() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_stopping || !m_free.empty() || m_made < kBlocks; });
    if (m_stopping)
        return nullptr;
    if (m_free.empty()) {
        ++m_made;
        lock.unlock();
        return std::make_unique<Block>(m_table.Def());
    }
    std::unique_ptr<Block> block = std::move(m_free.back());
    m_free.pop_back();
    lock.unlock();
    block->reset();
    return block;
}

void SourceReadAhead::publish(std::unique_ptr<Block> block) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_full.push_back(std::move(block));
    }
    m_changed.notify_all();
}

void SourceReadAhead::read() {
    std::unique_ptr<Block> block;
    bool exhausted = false;
    std::exception_ptr error;
    try {
        block = takeFree();
        while (block && !m_stopping.load(std::memory_order_relaxed)) {
            if (m_progress.isInterrupted())
                break;
            const fdo::Row* row = m_table.Next();
            if (!row) {
                exhausted = true;
                break;
            }
            Entry& entry = block->open();
            m_prepare(*row, *entry.geometry);
            const int points = entry.geometry->point_count();
            entry.hasGeometry = points > 0;
            // The consumer needs no values of a row it only counts.
            if (entry.hasGeometry) {
                entry.row.CopyFrom(*row);
                block->bytes += HeldBytes(entry.row);
            }
            if (block->count++ == 0)
                block->started = std::chrono::steady_clock::now();
            block->points += points;
            const bool hurried = m_consumerWaiting.load(std::memory_order_relaxed) &&
                                 std::chrono::steady_clock::now() - block->started >= kWaitingFlush;
            if (block->count == kBlockRows || block->points >= kBlockPoints ||
                block->bytes >= kBlockBytes || hurried) {
                publish(std::move(block));
                block = takeFree();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (block && block->count > 0)
            m_full.push_back(std::move(block));
        m_finished = true;
        m_exhausted = exhausted && !error;
        m_error = error;
    }
    m_changed.notify_all();
}

const SourceReadAhead::Entry* SourceReadAhead::next() {
    for (;;) {
        if (m_current) {
            if (m_position < m_current->count)
                return &m_current->entries[m_position++];
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_free.push_back(std::move(m_current));
            }
            m_changed.notify_all();
        }
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_full.empty() && !m_finished) {
            m_consumerWaiting = true;
            m_changed.wait(lock, [&] { return !m_full.empty() || m_finished; });
            m_consumerWaiting = false;
        }
        if (!m_full.empty()) {
            m_current = std::move(m_full.front());
            m_full.pop_front();
            m_position = 0;
            continue;
        }
        if (m_error) {
            std::exception_ptr error = std::move(m_error);
            m_error = nullptr;
            lock.unlock();
            std::rethrow_exception(error);
        }
        m_consumerExhausted = m_exhausted;
        return nullptr;
    }
}

} // namespace api
} // namespace orv
