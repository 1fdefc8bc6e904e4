#pragma once

#include "svversions/IFeatureSerializer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class FdoDateTime;

namespace orv {

class JsonFeatureWriter;

// Turns rows into bucket files on a thread of its own while the calling thread goes on reading
// the database (whose connection stays on that thread). The calls a row walk makes are recorded
// into chunks that the writing thread plays, in the same order, into the bucket writers
// (JsonFeatureWriter), so the files come out exactly as if written on the calling thread. The
// queue of chunks is bounded: a reader faster than the writing waits. Property names are not
// kept, as the bucket files hold none.
class BucketWriteQueue : public IFeatureSerializer {
public:
    // `closedFile` (may be empty) is given to every writer (JsonFeatureWriter::SetClosedFile):
    // it runs on the writing thread.
    BucketWriteQueue(const std::wstring& tableFolder, std::int64_t bucketSize,
                     std::function<void(const std::string& path)> closedFile);
    BucketWriteQueue(const BucketWriteQueue&) = delete;
    BucketWriteQueue& operator=(const BucketWriteQueue&) = delete;
    // Waits for the chunks handed on to be written; rows recorded but not handed on (an export
    // that broke off before Finish) are dropped.
    ~BucketWriteQueue() override;

    // The rows that follow go to a new writer that starts with the file of `bucket`.
    void OpenWriter(std::int64_t bucket);
    // The writer opened last finishes its files.
    void CloseWriter();
    // Waits until everything recorded is written. False when a file could not be written or a
    // writer refused rows (see JsonFeatureWriter::Ok), and from then on once the writing broke
    // off with an exception; `written` receives the buckets that got rows since the last call.
    bool Finish(std::set<std::int64_t>* written);

    void BeginFile() override;
    void BeginFeature(std::int64_t id) override;
    void BeginValues() override;
    void WriteBlob(const char* name, const unsigned char* data, int length) override;
    void WriteBool(const char* name, bool value) override;
    void WriteDateTime(const char* name, const FdoDateTime& value) override;
    void WriteDouble(const char* name, double value) override;
    void WriteInt64(const char* name, std::int64_t value) override;
    void WriteString(const char* name, const char* text) override;
    void WriteGeometry(const char* name, const unsigned char* fgf, int length) override;
    void WriteNull(const char* name) override;
    void EndValues() override;
    void EndFeature() override;
    void EndFile() override;

private:
    struct Chunk;

    void Op(char op);
    void Bytes(const void* data, std::size_t length);
    // Hands the chunk being recorded to the writing thread, waiting while the queue is full.
    void Hand();
    void Run();
    void Play(const Chunk& chunk);

    const std::wstring m_folder;
    const std::int64_t m_bucketSize;
    const std::function<void(const std::string& path)> m_closedFile;
    std::unique_ptr<Chunk> m_recording;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Chunk>> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    bool m_ok = true;
    // A chunk's play broke off with an exception: its writer's files are in an unknown state,
    // which no later rewrite mends (Finish answers false from then on).
    bool m_broken = false;
    std::set<std::int64_t> m_written;

    // Used by the writing thread only.
    std::unique_ptr<JsonFeatureWriter> m_writer;
    std::thread m_thread;
};

} // namespace orv
