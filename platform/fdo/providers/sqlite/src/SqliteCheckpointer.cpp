#include "SqliteCheckpointer.h"

#include <sqlite3.h>

namespace sqlite_provider {

namespace {

void Checkpoint(const std::string& path) {
    sqlite3* db = nullptr;
    // A file that is gone or cannot be opened keeps its log, which the next writer's commit or
    // the last connection's closing checkpoints as ever.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) ==
        SQLITE_OK) {
        // Passive: it neither waits for nor holds up the readers and writers of the other
        // connections; what they still read stays in the log for a later checkpoint.
        // A connection finds the log only once it has read the file.
        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

} // namespace

Checkpointer::~Checkpointer() {
    Wait();
}

void Checkpointer::Start(const std::string& path) {
    Wait();
    m_thread = std::thread(Checkpoint, path);
}

void Checkpointer::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace sqlite_provider
