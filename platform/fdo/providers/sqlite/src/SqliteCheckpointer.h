#pragma once
// Checkpoints of a database's write-ahead log run on a thread of their own.
#include <string>
#include <thread>

namespace sqlite_provider {

/// Copies the pages of a database's write-ahead log into its file (and syncs the file) on a
/// thread of its own, through a connection of its own, so that the writer whose commit filled
/// the log goes on at once. The commit is durable without it: the log is synced when it
/// commits. One checkpoint at a time; the object waits for the last one when it goes.
class Checkpointer {
public:
    Checkpointer() = default;
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Starts a passive checkpoint of the database file at `path`, after the one still
    /// running, if any, has finished.
    void Start(const std::string& path);
    /// Waits for the checkpoint started last.
    void Wait();

private:
    std::thread m_thread;
};

} // namespace sqlite_provider
