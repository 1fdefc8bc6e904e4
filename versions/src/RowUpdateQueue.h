#pragma once

#include "featuredb/Row.h"
#include "featuredb/TableDef.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {

// Writes rows over the stored rows of their ids on a thread of its own, a batch at a time,
// while the caller reads the next rows of a difference: SQLite's update of a row costs about
// as much as reading it from its text, and the two then overlap.
//
// The writing thread has the table (and its connection) until Settle returns: the caller
// neither writes nor reads them meanwhile, and settles before every other use. Rows added
// since the last Settle are written in the order they were added. Without a thread to be had,
// each batch is written by the caller when it is handed on.
class RowUpdateQueue {
public:
    // Writes `row` over the stored row of `id`: false when there is none, or it was refused.
    using Writer = std::function<bool(const fdo::Row& row, std::int64_t id)>;

    explicit RowUpdateQueue(Writer write);
    // Waits for the rows handed on; what Settle would have returned is dropped.
    ~RowUpdateQueue();
    RowUpdateQueue(const RowUpdateQueue&) = delete;
    RowUpdateQueue& operator=(const RowUpdateQueue&) = delete;

    // The row to fill for the next update, laid out by `def` and holding what it held last
    // time (every value to be set by the caller). `line`, the text the row came from, is
    // returned by Settle if the update finds no row of `id`. The row is written once the
    // caller adds the next one or settles.
    fdo::Row& Add(const fdo::TableDef* def, std::int64_t id, const char* line);
    // Returns once every row added so far is written: the lines of those that were not, in
    // the order they were added.
    std::vector<std::string> Settle();

private:
    struct Update {
        std::unique_ptr<fdo::Row> row;
        std::int64_t id = 0;
        std::string line;
    };
    struct Batch {
        std::vector<Update> updates;
        std::size_t count = 0;
    };
    // Rows a batch holds before it is handed on: the hand-over costs a wake-up, which a few
    // hundred row updates make small, while the caller still runs ahead of the writer.
    static constexpr std::size_t kBatch = 256;

    void HandOn();
    void Run();
    // Writes the batch's rows; the lines of those not written are added to `missed`.
    void Write(Batch& batch, std::vector<std::string>& missed);

    Writer m_write;
    Batch m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex while the thread runs.
    Batch m_writing;
    std::vector<std::string> m_missed;
    bool m_busy = false; // the thread has m_writing
    bool m_stop = false;
    bool m_threadless = false;
    std::thread m_thread;
};

} // namespace orv
