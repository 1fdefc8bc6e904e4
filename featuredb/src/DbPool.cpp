#include "featuredb/DbPool.h"

#include "Diagnostics.h"

#include "featuredb/DatabaseOgr.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fdo {

namespace {

struct Entry {
    Database* database = nullptr;
    unsigned count = 0;
    // Holds given back by other threads while this was the holder's last one: the holder may
    // still be using the database, so they take effect when the holder lets go or ends.
    unsigned handedBack = 0;
    // Some holder asked for the database to be closed rather than kept for reuse.
    bool destroy = false;
};

using ThreadTable = std::map<std::wstring, Entry>;

// Set while the pool exists: threads ending after the library went do not reach it.
std::atomic<bool> poolAlive{false};

class Pool {
public:
    Pool() { poolAlive = true; }
    ~Pool() {
        poolAlive = false;
        // Idle databases close with the library; held ones belong to their
        // holders, who may still be running.
        CloseIdle();
    }

    void CloseIdle() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (auto& [key, list] : idle)
            for (Database* database : list)
                delete database;
        idle.clear();
    }

    bool IsIdle(const Database* database) const {
        for (const auto& [key, list] : idle)
            for (const Database* candidate : list)
                if (candidate == database)
                    return true;
        return false;
    }

    // The entry of another thread that holds `database`, or null.
    Entry* HeldByAnotherThread(const Database* database) {
        for (auto& [thread, table] : threads)
            for (auto& [key, entry] : table)
                if (entry.database == database)
                    return &entry;
        return nullptr;
    }

    // No holder is left: closed, or kept for the next request of its key.
    void Finish(const std::wstring& key, const Entry& entry) {
        if (entry.destroy)
            delete entry.database;
        else
            idle[key].push_back(entry.database);
    }

    // The thread's databases outlive it only as far as holds handed to other threads reach;
    // those are kept apart, so that a later thread given the same id never shares them.
    void ThreadEnded(std::thread::id id) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        auto table = threads.find(id);
        if (table == threads.end())
            return;
        for (auto& [key, entry] : table->second) {
            if (entry.count <= entry.handedBack) {
                Finish(key, entry);
                continue;
            }
            entry.count -= entry.handedBack;
            entry.handedBack = 0;
            orphans.emplace_back(key, entry);
        }
        threads.erase(table);
    }

    std::recursive_mutex lock;
    std::map<std::thread::id, ThreadTable> threads;
    std::map<std::wstring, std::vector<Database*>> idle;
    // Holds of ended threads, with their keys; released from any thread.
    std::vector<std::pair<std::wstring, Entry>> orphans;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Made when the library loads, so that it outlives every user.
struct PoolInit {
    PoolInit() { ThePool(); }
} poolInit;

// Tells the pool when a thread that got databases ends.
class ThreadEnd {
public:
    void Arm() { m_armed = true; }
    ~ThreadEnd() {
        if (m_armed && poolAlive)
            ThePool().ThreadEnded(std::this_thread::get_id());
    }

private:
    bool m_armed = false;
};

std::atomic<DbPool::FdoBackEnd> fdoBackEnd{nullptr};

std::wstring MakeKey(const wchar_t* connection, const wchar_t* provider,
                     const wchar_t* configuration) {
    std::wstring key = connection ? connection : L"";
    if (provider && *provider) {
        key += L'|';
        key += provider;
    }
    if (configuration && *configuration) {
        key += L'|';
        key += configuration;
    }
    return key;
}

} // namespace

Database* DbPool::GetConnection(const wchar_t* connection, const wchar_t* provider,
                                const wchar_t* configuration, bool loadSchema) {
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> guard(pool.lock);
    const std::wstring key = MakeKey(connection, provider, configuration);
    ThreadTable& mine = pool.threads[std::this_thread::get_id()];
    auto held = mine.find(key);
    if (held != mine.end()) {
        ++held->second.count;
        return held->second.database;
    }
    Database* database = nullptr;
    auto idle = pool.idle.find(key);
    if (idle != pool.idle.end() && !idle->second.empty()) {
        database = idle->second.back();
        idle->second.pop_back();
        if (idle->second.empty())
            pool.idle.erase(idle);
    } else {
        database = CreateConnection(connection, provider, configuration, loadSchema);
        if (!database) {
            if (mine.empty())
                pool.threads.erase(std::this_thread::get_id());
            return nullptr;
        }
        database->SetConnId(key.c_str());
    }
    mine[key] = Entry{database, 1};
    thread_local ThreadEnd threadEnd;
    threadEnd.Arm();
    return database;
}

Database* DbPool::GetConnection(const wchar_t* connection) {
    return GetConnection(connection, nullptr, nullptr, true);
}

std::wstring DbPool::LastConnectionFailure() {
    return detail::ConnectionFailure();
}

void DbPool::ReleaseConnection(Database* database, bool destroy) {
    if (!database)
        return;
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> guard(pool.lock);
    const std::wstring key = database->ConnId();
    auto thread = pool.threads.find(std::this_thread::get_id());
    if (thread != pool.threads.end()) {
        auto found = thread->second.find(key);
        if (found != thread->second.end() && found->second.database == database) {
            Entry& entry = found->second;
            entry.destroy = entry.destroy || destroy;
            if (--entry.count > entry.handedBack)
                return;
            pool.Finish(key, entry);
            thread->second.erase(found);
            if (thread->second.empty())
                pool.threads.erase(thread);
            return;
        }
    }
    // A hold taken on another thread and handed over.
    if (Entry* entry = pool.HeldByAnotherThread(database)) {
        entry->destroy = entry->destroy || destroy;
        if (entry->count > entry->handedBack + 1) {
            --entry->count;
            return;
        }
        // Taking the holder's last hold would leave it a database that another thread may
        // then be given.
        ++entry->handedBack;
        detail::ReportError(L"a pooled connection was released on a thread that does not hold "
                            L"it; it stays open until its holder lets it go or ends");
        return;
    }
    for (auto orphan = pool.orphans.begin(); orphan != pool.orphans.end(); ++orphan) {
        Entry& entry = orphan->second;
        if (entry.database != database)
            continue;
        entry.destroy = entry.destroy || destroy;
        if (--entry.count > 0)
            return;
        pool.Finish(orphan->first, entry);
        pool.orphans.erase(orphan);
        return;
    }
    if (pool.IsIdle(database)) {
        // Released once too often: another thread may take it from the idle list.
        detail::ReportError(L"a pooled connection was released while idle; it stays open");
        return;
    }
    // Not the pool's: the caller's to give up.
    delete database;
}

Database* DbPool::CreateConnection(const wchar_t* connection, const wchar_t* provider,
                                   const wchar_t* configuration, bool loadSchema) {
    // A back end that fails says why; one that then connects makes that reason void.
    detail::SetConnectionFailure(std::wstring());
    Database* made = nullptr;
    if (FdoBackEnd makeFdo = fdoBackEnd.load()) {
        if (Database* database = makeFdo()) {
            if (database->Connect(connection, provider, configuration, false, loadSchema) ||
                database->Connect(connection, provider, configuration, true, loadSchema))
                made = database;
            else
                delete database;
        }
    }
    if (!made) {
        DatabaseOgr::RegisterDrivers();
        auto* database = new DatabaseOgr();
        if (database->Connect(connection, provider, configuration, false, true) ||
            database->Connect(connection, provider, configuration, true, true))
            made = database;
        else
            delete database;
    }
    if (made)
        detail::SetConnectionFailure(std::wstring());
    return made;
}

void DbPool::DestroyConnection(Database* database) {
    delete database;
}

void DbPool::CloseAllFreeConnections() {
    ThePool().CloseIdle();
}

DbPool::FdoBackEnd DbPool::SetFdoBackEnd(FdoBackEnd backEnd) {
    return fdoBackEnd.exchange(backEnd);
}

DbHandle::~DbHandle() {
    if (m_database)
        DbPool::ReleaseConnection(m_database, false);
}

DbHandle& DbHandle::operator=(Database* database) {
    // Every connection handed over is one use of it, also the one already held (the pool hands
    // a thread its own connection again with one use more): the held use goes back.
    if (m_database)
        DbPool::ReleaseConnection(m_database, false);
    m_database = database;
    return *this;
}

} // namespace fdo
