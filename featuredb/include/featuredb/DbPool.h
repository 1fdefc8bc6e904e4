#pragma once

#include "featuredb/Database.h"
#include "featuredb/FeatureDbExport.h"

#include <string>

namespace fdo {

// The process-wide pool of connected databases. A thread that asks again for
// a key it holds shares its own database; released databases stay open for
// the next request of their key. A database serves the thread that got it;
// a hold handed to another thread may be released there: it counts against
// the holder's holds, and the holder's last one goes only when the holder
// lets go or its thread ends. Once a holder asked to destroy a database, it
// closes when its last hold goes instead of waiting for reuse.
class FEATUREDB_EXPORT DbPool {
public:
    // Makes an unconnected database of the FDO back end.
    using FdoBackEnd = Database* (*)();

    static Database* GetConnection(const wchar_t* connection, const wchar_t* provider,
                                   const wchar_t* configuration, bool loadSchema);
    static Database* GetConnection(const wchar_t* connection);
    static void ReleaseConnection(Database* database, bool destroy);
    // A connected database outside the pool (the caller owns it), or null.
    static Database* CreateConnection(const wchar_t* connection, const wchar_t* provider,
                                      const wchar_t* configuration, bool loadSchema);
    static void DestroyConnection(Database* database);
    static void CloseAllFreeConnections();
    // Why the last connection this thread asked for could not be made, as the provider or the
    // server said it, with the connection string's secrets taken out; empty when nothing failed
    // or the failure was not explained.
    static std::wstring LastConnectionFailure();

    // The FDO back end registers its maker here; without one, sources are
    // opened through OGR only. Returns the maker registered before.
    static FdoBackEnd SetFdoBackEnd(FdoBackEnd backEnd);
};

// Holds one pooled database and releases it when it goes.
class FEATUREDB_EXPORT DbHandle {
public:
    DbHandle() = default;
    DbHandle(Database* database) : m_database(database) {}
    ~DbHandle();
    DbHandle(const DbHandle&) = delete;
    DbHandle& operator=(const DbHandle&) = delete;

    DbHandle& operator=(Database* database);
    bool operator!() const { return m_database == nullptr; }
    operator Database*() const { return m_database; }
    Database* operator->() const { return m_database; }

private:
    Database* m_database = nullptr;
};

} // namespace fdo
