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
};

using ThreadTable = std::map<std::wstring, Entry>;

class Pool {
public:
    ~Pool() {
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

    bool HeldByAnyThread(const Database* database) const {
        for (const auto& [thread, table] : threads)
            for (const auto& [key, entry] : table)
                if (entry.database == database)
                    return true;
        return false;
    }

    bool IsIdle(const Database* database) const {
        for (const auto& [key, list] : idle)
            for (const Database* candidate : list)
                if (candidate == database)
                    return true;
        return false;
    }

    std::recursive_mutex lock;
    std::map<std::thread::id, ThreadTable> threads;
    std::map<std::wstring, std::vector<Database*>> idle;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Made when the library loads, so that it outlives every user.
struct PoolInit {
    PoolInit() { ThePool(); }
} poolInit;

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
    return database;
}

Database* DbPool::GetConnection(const wchar_t* connection) {
    return GetConnection(connection, nullptr, nullptr, true);
}

void DbPool::ReleaseConnection(Database* database, bool destroy) {
    if (!database)
        return;
    Pool& pool = ThePool();
    std::lock_guard<std::recursive_mutex> guard(pool.lock);
    const std::wstring key = database->ConnId();
    auto thread = pool.threads.find(std::this_thread::get_id());
    Entry* entry = nullptr;
    if (thread != pool.threads.end()) {
        auto found = thread->second.find(key);
        if (found != thread->second.end() && found->second.database == database)
            entry = &found->second;
    }
    if (!entry) {
        // Not this thread's: deleting a database another thread still uses,
        // or one waiting in the idle list, would leave them a dangling one.
        if (pool.HeldByAnyThread(database) || pool.IsIdle(database)) {
            detail::ReportError(
                L"a pooled connection was released on a thread that does not hold it; "
                L"it stays open");
            return;
        }
        delete database;
        return;
    }
    if (--entry->count > 0)
        return;
    thread->second.erase(key);
    if (destroy)
        delete database;
    else
        pool.idle[key].push_back(database);
    if (thread->second.empty())
        pool.threads.erase(thread);
}

Database* DbPool::CreateConnection(const wchar_t* connection, const wchar_t* provider,
                                   const wchar_t* configuration, bool loadSchema) {
    if (FdoBackEnd makeFdo = fdoBackEnd.load()) {
        if (Database* database = makeFdo()) {
            if (database->Connect(connection, provider, configuration, false, loadSchema) ||
                database->Connect(connection, provider, configuration, true, loadSchema))
                return database;
            delete database;
        }
    }
    DatabaseOgr::RegisterDrivers();
    auto* database = new DatabaseOgr();
    if (database->Connect(connection, provider, configuration, false, true) ||
        database->Connect(connection, provider, configuration, true, true))
        return database;
    delete database;
    return nullptr;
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
