/*
 * Builds an XML configuration for an ODBC data source from the tables found in it. Connect takes a
 * connection from the pool and turns each table into a layer of the shared data store, where the
 * column choices can then be adjusted. Generate describes the same connection through FDO and
 * hands the layers in use that have both X and Y to the writer. The pooled connection stays in
 * m_database between the two calls, so Generate has nothing to describe before a successful
 * Connect.
 */
#include "svcore/fdo/OdbcConfiguration.h"

#include "svcore/fdo/OdbcConfigWriter.h"
#include "svcore/runtime/Log.h"

#include "featuredb/ColumnDef.h"
#include "featuredb/DatabaseDef.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"

#include <stdexcept>

namespace orv {

namespace {
bool IsNumeric(fdo::ColumnDef::DataType type) {
    switch (type) {
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
    case fdo::ColumnDef::Int64:
    case fdo::ColumnDef::Single:
        return true;
    default:
        return false;
    }
}

// The FDO connection behind a pooled database, with a reference, or null
// when the database is not on the FDO back end.
FdoIConnection* FdoConnectionOf(fdo::Database* database) {
    // The cast also yields null for a null database, so Generate called without a connection ends
    // in its own error branch.
    if (auto* fdoDatabase = dynamic_cast<fdo::DatabaseFdo*>(database))
        return fdoDatabase->FdoConnection();
    return nullptr;
}
} // namespace

OdbcConfiguration::OdbcConfiguration() : m_dataStore(std::make_shared<OdbcDataStore>()) {}

OdbcConfiguration::~OdbcConfiguration() {
    ReleaseDatabase();
}

void OdbcConfiguration::ReleaseDatabase() {
    // Clearing the pointer makes a second call harmless, for example from the destructor, and
    // keeps one connection from going back to the pool twice.
    if (m_database) {
        fdo::DbPool::ReleaseConnection(m_database, false);
        m_database = nullptr;
    }
}

bool OdbcConfiguration::CreateFdoConnection() {
    fdo::Database* database = fdo::DbPool::GetConnection(m_dataStore->connectionString.c_str(),
                                                         L"OSGeo.ODBC", nullptr, true);
    // The old connection goes back even when the request gave null, so a failed reconnect leaves
    // m_database null.
    ReleaseDatabase();
    m_database = database;
    return m_database != nullptr;
}

bool OdbcConfiguration::Connect() {
    if (!CreateFdoConnection())
        return false;
    InitializeLayers();
    return true;
}

void OdbcConfiguration::InitializeLayers() {
    if (m_database && m_database->Def())
        IterateSchema(*m_database->Def());
}

void OdbcConfiguration::IterateSchema(const fdo::DatabaseDef& def) {
    for (int t = 0; t < def.Count(); ++t) {
        const fdo::TableDef& table = def[t];
        // A table Cities in schema dbo gets the qualified name dbo:Cities, while its class and
        // table names are both plain Cities.
        OdbcLayer layer(def.Name(), std::wstring(table.SchemaName()) + L":" + table.Name(),
                        table.Name(), table.Name(), L"");
        // Only tables without geometry need coordinates from columns. Their numeric columns are
        // offered, except the identity column, which is a number but no coordinate.
        if (!table.HasGeom()) {
            std::list<std::wstring> columns;
            for (int c = 0; c < table.ColumnCount(); ++c) {
                if (c == table.IndexOfID())
                    continue;
                if (IsNumeric(table[c].Type()))
                    columns.push_back(table[c].Name());
            }
            layer.SetXYZColumns(columns);
        }
        m_dataStore->layers.push_back(layer);
    }
}

// Returns an empty string on failure. FDO and standard exceptions raised inside the try block are
// logged here and do not reach the caller.
std::wstring OdbcConfiguration::Generate() {
    FdoPtr<FdoIConnection> connection = FdoConnectionOf(m_database);
    if (!connection) {
        ORV_LOG_ERROR(L"ODBC configuration: no FDO connection to describe.");
        return std::wstring();
    }
    try {
        FdoPtr<FdoIDescribeSchema> describe = static_cast<FdoIDescribeSchema*>(
            connection->CreateCommand(FdoCommandType_DescribeSchema));
        FdoPtr<FdoFeatureSchemaCollection> schemas = describe->Execute();
        if (!schemas || schemas->GetCount() == 0) {
            ORV_LOG_ERROR(L"ODBC configuration: the data source describes no schema.");
            return std::wstring();
        }
        FdoPtr<FdoFeatureSchema> schema = schemas->GetItem(0);
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();

        OdbcConfigWriter writer;
        if (!writer.Initialize(schema->GetName(), connection, true))
            return std::wstring();
        // The reference is not const because Get may store a default choice in the layer.
        for (OdbcLayer& layer : m_dataStore->layers) {
            if (!layer.InUse())
                continue;
            const std::wstring x = layer.X().Get();
            if (x.empty())
                continue;
            const std::wstring y = layer.Y().Get();
            if (y.empty())
                continue;
            FdoPtr<FdoClassDefinition> source = classes->FindItem(layer.ClassName().c_str());
            if (!source) {
                ORV_LOG_WARN(L"ODBC configuration: no class " << layer.ClassName().c_str()
                                                              << L" in the data source.");
                continue;
            }
            // Z is optional: an empty name is passed on, whereas an empty X or Y skips the layer.
            const std::wstring z = layer.Z().Get();
            if (!writer.AddLayer(layer.ClassName(), x, y, z, layer.SpatialContext(), source))
                ORV_LOG_WARN(L"ODBC configuration: layer " << layer.ClassName().c_str()
                                                           << L" left out.");
        }
        // The text is fetched last, once the document has been written and closed.
        writer.Write();
        writer.Close();
        return writer.GetXml();
    } catch (FdoException* e) {
        // FDO throws its exceptions as pointers, so the std::exception handler below would not
        // catch them.
        const FdoCaught caught(e);
        ORV_LOG_ERROR(L"ODBC configuration: " << caught.Message());
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("ODBC configuration: " << e.what());
    }
    return std::wstring();
}

} // namespace orv
