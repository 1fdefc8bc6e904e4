#pragma once

#include "svcore/geometry/GeometryBuffer.h"

#include "featuredb/Row.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fdo {
class Table;
class TableDef;
} // namespace fdo

namespace orv {

class Progress;

namespace api {

// The rows of an open query of a source table, read on a thread of their own, each with its
// geometry prepared there, for a consumer that maps and stores them on its own thread. Rows
// come out in source order as copies that no longer depend on the table's cursor. They travel
// in blocks that go back and forth between the two threads, so that the hand-over costs little
// per row; only a few blocks are under way at a time, so that a slow consumer holds the
// reading back.
//
// The reading ends at the end of the rows, as soon as the run's progress node is interrupted,
// when `stop` is called or the object goes, and at an exception of the reading thread, which
// `next` throws again on the consumer's thread once the rows read before it are taken.
class SourceReadAhead {
public:
    struct Entry {
        explicit Entry(const fdo::TableDef* def);

        // The source row; its values are set only when the row has a geometry.
        fdo::Row row;
        std::unique_ptr<GeometryBuffer> geometry;
        bool hasGeometry = false;
    };
    // Fills `geometry` from `row`; runs on the reading thread.
    using Prepare = std::function<void(const fdo::Row& row, GeometryBuffer& geometry)>;

    // The table's query must be open; its cursor belongs to the reading thread until `stop`
    // returns. `progress` is only asked whether it was interrupted.
    SourceReadAhead(fdo::Table& table, Prepare prepare, const Progress& progress);
    ~SourceReadAhead();
    SourceReadAhead(const SourceReadAhead&) = delete;
    SourceReadAhead& operator=(const SourceReadAhead&) = delete;

    // The next row, valid until the next call; null when no row follows. Throws what the
    // reading thread threw.
    const Entry* next();
    // After `next` answered null: true when the table had no more rows (the query may then
    // have failed, as the table tells), false when the reading ended for an interrupted
    // progress node.
    bool exhausted() const { return m_consumerExhausted; }
    // Ends the reading and waits for the reading thread; the table's cursor is the caller's
    // again.
    void stop();

private:
    struct Block;

    void read();
    // A block to fill: a free one, a new one while fewer than the limit exist, else the next
    // one the consumer gives back; null when the reading is to stop.
    std::unique_ptr<Block> takeFree();
    void publish(std::unique_ptr<Block> block);

    fdo::Table& m_table;
    const Prepare m_prepare;
    const Progress& m_progress;

    std::mutex m_lock;
    std::condition_variable m_changed;
    // Filled blocks in source order, and blocks the consumer is done with.
    std::deque<std::unique_ptr<Block>> m_full;
    std::vector<std::unique_ptr<Block>> m_free;
    std::size_t m_made = 0;
    std::atomic<bool> m_stopping{false};
    // Set while the consumer waits for rows: the reader then hands over a block that is not
    // full yet once it has been filled for a while.
    std::atomic<bool> m_consumerWaiting{false};
    bool m_finished = false;
    bool m_exhausted = false;
    std::exception_ptr m_error;

    // The consumer's side.
    std::unique_ptr<Block> m_current;
    std::size_t m_position = 0;
    bool m_consumerExhausted = false;

    std::thread m_thread;
};

} // namespace api
} // namespace orv
