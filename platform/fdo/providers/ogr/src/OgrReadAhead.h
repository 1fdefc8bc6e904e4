#pragma once
// A select's features read by a thread of their own while the caller takes the first ones, so
// that reading the source and using its rows overlap. The thread has the layer to itself: the
// connection waits for it to finish before anything else uses the dataset, and the rows it read
// stay with the reader.
#include "OgrSchema.h"

#include "ProviderReaders.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ogr_provider {

class ReadAhead {
public:
    /// Starts reading `layer`, whose filters and ignored fields are already set, and gives them
    /// back to the layer when done. `wanted`, when given, names the columns to read.
    /// `userPassword` is set for HTTP sources on the reading thread; `failure` begins the text
    /// of a read that fails, `secrets` are masked in it.
    ReadAhead(OGRLayerH layer, std::shared_ptr<const ClassInfo> info,
              std::unique_ptr<std::vector<bool>> wanted, bool resetIgnoredFields,
              std::string userPassword, std::wstring failure, std::vector<std::wstring> secrets);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    /// The next row, waiting for the thread; false at the end. Throws at the end when reading
    /// failed.
    bool Next(Row& row);
    /// Waits until the thread has read everything and left the layer (it no longer waits for
    /// the caller to take rows).
    void Finish();
    /// Makes the thread stop reading, waits for it and drops what was not taken.
    void Stop();

private:
    void Run();

    OGRLayerH m_layer;
    std::shared_ptr<const ClassInfo> m_info;
    std::unique_ptr<std::vector<bool>> m_wanted;
    bool m_resetIgnoredFields;
    std::string m_userPassword;
    std::wstring m_failure;
    std::vector<std::wstring> m_secrets;

    std::mutex m_mutex;
    std::condition_variable m_ready;       // a chunk was read, or the thread is done
    std::condition_variable m_room;        // a chunk was taken, or the thread need not wait
    std::deque<std::vector<Row>> m_chunks; // read, not yet taken
    std::vector<std::vector<Row>> m_spent; // taken, for the thread to free
    bool m_done = false;                   // the thread has left the layer
    bool m_stop = false;
    bool m_unbounded = false; // read to the end without waiting for the caller
    std::string m_error;

    std::vector<Row> m_taking; // the chunk being handed out, by the reader's thread
    size_t m_next = 0;
    bool m_failed = false;

    std::mutex m_joinMutex;
    std::thread m_thread;
};

/// A reader's rows from a read-ahead.
class ReadAheadSource : public provider_support::RowSource {
public:
    explicit ReadAheadSource(std::shared_ptr<ReadAhead> read) : m_read(std::move(read)) {}
    ~ReadAheadSource() override { Close(); }
    bool Next(Row& row) override { return m_read && m_read->Next(row); }
    void Close() override {
        if (m_read)
            m_read->Stop();
        m_read.reset();
    }

private:
    std::shared_ptr<ReadAhead> m_read;
};

} // namespace ogr_provider
