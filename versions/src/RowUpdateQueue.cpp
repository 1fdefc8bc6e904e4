/*
 * Passes rows from a caller to a writing thread through two batches. Add fills m_filling; when it
 * is full, or at Settle, HandOn waits until m_busy is false, swaps it with m_writing and wakes
 * Run, which writes it and clears m_busy. The lines of rows not written collect in m_missed until
 * Settle takes them. The thread is started by the first HandOn.
 */
#include "RowUpdateQueue.h"

#include "svcore/runtime/Log.h"

#include <system_error>
#include <utility>

namespace orv {

RowUpdateQueue::RowUpdateQueue(Writer write) : m_write(std::move(write)) {}

RowUpdateQueue::~RowUpdateQueue() {
    // Writes what is left before m_stop is set, so the thread is idle when told to end.
    Settle();
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

fdo::Row& RowUpdateQueue::Add(const fdo::TableDef* def, std::int64_t id, const char* line) {
    if (m_filling.count == kBatch)
        HandOn();
    if (m_filling.updates.size() == m_filling.count)
        m_filling.updates.emplace_back();
    Update& update = m_filling.updates[m_filling.count++];
    // A used slot keeps its row from an earlier batch; a new one is built only for another table
    // definition.
    if (!update.row || update.row->Def() != def)
        update.row = std::make_unique<fdo::Row>(def);
    update.id = id;
    update.line.assign(line ? line : "");
    return *update.row;
}

std::vector<std::string> RowUpdateQueue::Settle() {
    if (m_filling.count > 0)
        HandOn();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_busy; });
    return std::exchange(m_missed, {});
}

void RowUpdateQueue::HandOn() {
    if (!m_thread.joinable() && !m_threadless) {
        try {
            m_thread = std::thread(&RowUpdateQueue::Run, this);
        } catch (const std::system_error& e) {
            ORV_LOG_WARN("Rows are written without a thread of their own: " << e.what());
            m_threadless = true;
        }
    }
    if (m_threadless) {
        // No thread shares m_missed here, so it is filled without the lock.
        Write(m_filling, m_missed);
        m_filling.count = 0;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // At most one batch is being written, which keeps the order of the rows and holds the
        // caller back when the writer lags.
        m_changed.wait(lock, [&] { return !m_busy; });
        std::swap(m_filling, m_writing);
        m_busy = true;
    }
    m_filling.count = 0;
    m_changed.notify_all();
}

void RowUpdateQueue::Run() {
    std::vector<std::string> missed;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_busy || m_stop; });
            // Woken without a batch means m_stop is set; a batch handed on is written first.
            if (!m_busy)
                return;
        }
        // m_writing is the thread's alone while m_busy holds.
        Write(m_writing, missed);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (std::string& line : missed)
                m_missed.push_back(std::move(line));
            m_busy = false;
        }
        missed.clear();
        m_changed.notify_all();
    }
}

void RowUpdateQueue::Write(Batch& batch, std::vector<std::string>& missed) {
    for (std::size_t i = 0; i < batch.count; ++i) {
        Update& update = batch.updates[i];
        bool written = false;
        try {
            written = m_write(*update.row, update.id);
        } catch (const std::exception& e) {
            // Not written: the caller reads the row again and writes it itself.
            ORV_LOG_ERROR("Cannot update row " << update.id << ": " << e.what());
        }
        if (!written)
            missed.push_back(update.line);
    }
}

} // namespace orv
