#pragma once
// Lists the tables of an ODBC data source with their candidate ordinate
// columns, and generates the provider configuration that turns the chosen
// columns of the tables in use into point geometries.
#include "svcore/SvCoreExport.h"
#include "svcore/fdo/OdbcLayer.h"

#include <list>
#include <memory>
#include <string>

namespace fdo {
class Database;
class DatabaseDef;
} // namespace fdo

namespace orv {

struct OdbcDataStore {
    /// Set by the caller before Connect.
    std::wstring connectionString;
    std::list<OdbcLayer> layers;
};

class SVCORE_EXPORT OdbcConfiguration {
public:
    OdbcConfiguration();
    OdbcConfiguration(const OdbcConfiguration&) = delete;
    OdbcConfiguration& operator=(const OdbcConfiguration&) = delete;
    virtual ~OdbcConfiguration();

    std::shared_ptr<OdbcDataStore> DataStore() const { return m_dataStore; }

    /// Connects to the data store's connection string through the pool
    /// (provider "OSGeo.ODBC") and appends one layer per table. False when no
    /// connection could be made; the layers are then unchanged.
    virtual bool Connect();
    /// The configuration document for the layers in use, or empty text when
    /// there is no FDO connection or the document cannot be made.
    virtual std::wstring Generate();

private:
    bool CreateFdoConnection();
    void InitializeLayers();
    void IterateSchema(const fdo::DatabaseDef& def);
    void ReleaseDatabase();

    fdo::Database* m_database = nullptr;
    std::shared_ptr<OdbcDataStore> m_dataStore;
};

} // namespace orv
