/*
 * Turns the feature classes of FDO data sources into import configurations and passes them to the
 * caller's sink. Server and file providers supply a provider name and a connection string, and
 * GenericFdoDataProvider::connect does the shared work: it takes a connection from the pool, keeps
 * the classes that have geometry and rows, and hands out one configuration for each. Model
 * packages take a separate route, which checks the package version first and then looks only at
 * four known tables. Both routes give the connection back to the pool after a normal run as well
 * as after an FDO exception, which they log and do not pass on.
 */
#include "svcoreapi/Data/TellyWaypoint.h"
#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/FdoFileDataProvider.h"
#include "svcoreapi/Import/FdoServerDataProvider.h"
#include "svcoreapi/Import/GenericFdoDataProvider.h"
#include "svcoreapi/Import/OrvicDataImportConfig.h"
#include "svcoreapi/Import/OrvicDataProvider.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFeatureAccessManager.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "featuredb/FdoProviders.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cwchar>
#include <set>
#include <vector>

namespace orv {
namespace api {

namespace {

// The coordinate system of the source class, when the model can take it; empty otherwise.
std::wstring CompatibleCode(const fdo::CoordSys* cs, const FdoDataImportConfig& config) {
    if (!cs)
        return std::wstring();
    std::shared_ptr<SRSCoordSys> source;
    // The WKT is tried first, and the code serves only when the WKT is empty or yields no
    // coordinate system. Wkt() and Code() are dereferenced at once, so they must return a string,
    // at least an empty one.
    if (*cs->Wkt())
        source = SRSCoordSys::Create(cs->Wkt());
    if (!source && *cs->Code())
        source = SRSCoordSys::Create(cs->Code());
    if (!source)
        return std::wstring();
    // Without a database there is no target to compare with, so even a readable source system ends
    // in the warning and an empty code.
    std::shared_ptr<SRSCoordSys> target =
        config.database ? config.database->GetCoordinateSystem() : nullptr;
    if (target && source->IsCompatibleWith(target.get()))
        return source->GetCode();
    ORV_LOG_WARN("Incompatible source CS found: " << source->GetCode());
    return std::wstring();
}

// True when the class has at least one row; the query ends at once.
bool HasRows(fdo::Table* table) {
    // A single call of Next() answers the question, so the cost does not grow with the table.
    // EndQuery() has to follow, or the table would be left with an open query.
    table->Query(nullptr, nullptr, true);
    const bool found = table->Next() != nullptr;
    table->EndQuery();
    return found;
}

} // namespace

int GenericFdoDataProvider::getType() const {
    return FdoSource;
}

const wchar_t* GenericFdoDataProvider::getName() const {
    return L"Generic FDO Connection";
}

const wchar_t* GenericFdoDataProvider::getGroup() const {
    return L"Vector";
}

// Returns the part after the last dot, so "OSGeo.SQLite" gives "SQLite". A name without a dot, or
// with nothing after its last dot, comes back whole. The result points into the given string and
// is valid only as long as that string is.
const wchar_t* GenericFdoDataProvider::ShortName(const wchar_t* provider) {
    if (!provider)
        return nullptr;
    const wchar_t* dot = std::wcsrchr(provider, L'.');
    return dot && dot[1] ? dot + 1 : provider;
}

// Works in two passes: the first collects a configuration for each usable class, the second names
// and enumerates them. Nothing reaches the sink before all classes have been read, so an FDO
// exception during the first pass yields no configurations at all rather than some of them.
void GenericFdoDataProvider::connect(CoreCityModel* model, ConfigSink& sink,
                                     const wchar_t* connection, const wchar_t* provider,
                                     const wchar_t* configuration) const {
    if (!connection || !provider)
        return;
    // Declared outside the try block so that the release at the end sees it; it stays null when
    // GetConnection throws.
    fdo::Database* db = nullptr;
    try {
        db = fdo::DbPool::GetConnection(connection, provider, configuration, true);
        if (!db)
            return;
        // For WFS the row check below is skipped, because it would send a query to a web service
        // for each class. Empty WFS classes are therefore listed too.
        const bool wfs = std::wcscmp(provider, L"OSGeo.WFS") == 0;
        std::vector<std::shared_ptr<FdoDataImportConfig>> found;
        std::set<std::wstring> schemas;
        for (int i = 0; i < db->Count(); ++i) {
            fdo::Table* table = (*db)[i];
            const fdo::TableDef* def = table ? table->Def() : nullptr;
            if (!def)
                continue;
            if (!def->HasGeom()) {
                ORV_LOG_WARN("No geometry found for feature class " << def->Name());
                continue;
            }
            if (!wfs && !HasRows(table))
                continue;
            auto config = std::make_shared<FdoDataImportConfig>(model);
            config->connectionString = connection;
            config->sourceFdoProviderName = provider;
            config->sourceFdoConfigString = configuration ? configuration : L"";
            // The class is stored with its schema, as in "Schema:Class", because a class name
            // alone need not be unique within a connection.
            config->sourceFdoFeatureClassName =
                std::wstring(def->SchemaName()) + L":" + def->Name();
            // The configuration is passed along because its database supplies the target
            // coordinate system. An empty code means that none was given or that it does not fit
            // the model.
            config->srcCSCode = CompatibleCode(def->Geom().SRS(), *config);
            // Where the class has an identity property, it is mapped to the external ID, so that
            // an imported object can be traced back to its source row.
            if (def->HasID())
                config->propertyMappings[CityObject::_ExternalID].setAttribute(def->ID().Name());
            config->name = def->Name();
            // Only classes that passed the checks above count here, so a schema whose classes were
            // all skipped does not lengthen the names.
            schemas.insert(def->SchemaName());
            found.push_back(std::move(config));
        }
        // Short names can clash once several schemas are involved: "Roads" in schemas A and B
        // becomes "A:Roads" and "B:Roads". The number of schemas is known only after the loop,
        // which is why the names are changed here.
        if (schemas.size() > 1)
            for (const std::shared_ptr<FdoDataImportConfig>& config : found)
                config->name = config->sourceFdoFeatureClassName;
        // A sink that returns false wants no more configurations. The break leads to the release
        // below, as does the normal end of the loop.
        for (const std::shared_ptr<FdoDataImportConfig>& config : found)
            if (!sink.Enumerate(config))
                break;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        // FDO throws reference-counted exceptions by pointer, and the message text belongs to the
        // exception, so it is logged before this handler ends. The message may be null.
        const wchar_t* message = e->GetExceptionMessage();
        ORV_LOG_ERROR((message ? message : L""));
    }
    if (db)
        fdo::DbPool::ReleaseConnection(db, false);
}

// Only the pointer is kept, not a copy of the text, so the string must outlive the provider; a
// literal does.
FdoServerDataProvider::FdoServerDataProvider(const wchar_t* provider) : m_provider(provider) {}

const wchar_t* FdoServerDataProvider::getName() const {
    return m_provider;
}

const wchar_t* FdoServerDataProvider::getFriendlyName() const {
    return ShortName(m_provider);
}

void FdoServerDataProvider::connect(CoreCityModel* model, ConfigSink& sink,
                                    const wchar_t* connection, const wchar_t* configuration) const {
    GenericFdoDataProvider::connect(model, sink, connection, m_provider, configuration);
}

FdoFileDataProvider::FdoFileDataProvider(const wchar_t* provider, const wchar_t* friendlyName)
    : m_provider(provider), m_friendlyName(friendlyName) {}

int FdoFileDataProvider::getType() const {
    // Both flags are set: the source is picked as a file but read through FDO.
    return FileSource | FdoSource;
}

const wchar_t* FdoFileDataProvider::getName() const {
    return m_provider;
}

// A name given at construction wins; otherwise it is derived from the provider, "OSGeo.SQLite"
// showing as "SQLite".
const wchar_t* FdoFileDataProvider::getFriendlyName() const {
    return m_friendlyName ? m_friendlyName : ShortName(m_provider);
}

// Builds a connection string from the path and then follows the common route of connect(). The
// file is logged afterwards in either case, also when no connection string could be made.
void FdoFileDataProvider::fileConnect(CoreCityModel* model, ConfigSink& sink,
                                      const std::wstring& path) const {
    // An empty string means the path cannot be put into one safely; the reason is logged.
    const std::wstring connection = fdo::MakeConnectionString(m_provider, path.c_str());
    if (!connection.empty())
        connect(model, sink, connection.c_str(), m_provider, nullptr);
    TellyWaypoint waypoint(L"Dummy");
    waypoint.addState(
        std::make_shared<TellyState>(L"QTK.FDO_State", L"QTK.FDOProvider", m_provider));
    LogFileConnect(path, waypoint);
}

void FdoFileDataProvider::getExtensions(IEnumerate<std::wstring>& sink) const {
    for (const std::wstring& extension : m_extensions)
        sink.Enumerate(extension);
}

// A null extension is stored as an empty string, since a std::wstring cannot be built from a null
// pointer.
void FdoFileDataProvider::addExtension(const wchar_t* extension) {
    m_extensions.push_back(extension ? extension : L"");
}

// Looks for the provider in the FDO registry by its full name, case included. No provider name, no
// registry or no provider list all count as not installed.
bool FdoFileDataProvider::isInstalled() const {
    if (!m_provider)
        return false;
    FdoPtr<IProviderRegistry> registry = FdoFeatureAccessManager::GetProviderRegistry();
    const FdoProviderCollection* providers = registry ? registry->GetProviders() : nullptr;
    for (FdoInt32 i = 0; providers && i < providers->GetCount(); ++i) {
        // GetItem hands out a counted reference, which the FdoPtr gives back on each turn of the
        // loop, also on the early return.
        FdoPtr<FdoProvider> entry = providers->GetItem(i);
        if (entry && std::wcscmp(entry->GetName(), m_provider) == 0)
            return true;
    }
    return false;
}

namespace {

// A package is read only when it says it is of the one version whose layout the importer
// knows: its version row 1 holds exactly "1.1".
bool IsKnownPackage(fdo::Database& db) {
    fdo::Table* version = db[L"SVX_VERSION"];
    const fdo::TableDef* def = version ? version->Def() : nullptr;
    // A missing table, a table without a definition and a missing column all end as -1, so one
    // test covers the three.
    const int column = def ? def->IndexOf(L"VERSION") : -1;
    if (column < 0)
        return false;
    const fdo::Row* row = version->Query(1);
    if (!row)
        return false;
    const fdo::Value& value = (*row)[column];
    // The value is checked before AsString(), because a row may exist without holding a version.
    if (!value.IsValid() || value.IsNull())
        return false;
    const wchar_t* text = value.AsString();
    // The whole text has to match, so "1.10" and "1.1.0" are refused just as "1.0" is.
    return text && std::wcscmp(text, L"1.1") == 0;
}

} // namespace

// Opens the package as a SQLite database and enumerates one configuration for each known table
// that has geometry and rows. Unlike GenericFdoDataProvider::connect it enumerates while it reads,
// so configurations handed out before an FDO exception stay with the sink.
void OrvicDataProvider::fileConnect(CoreCityModel* model, ConfigSink& sink,
                                    const std::wstring& path) const {
    const std::wstring connection = fdo::MakeConnectionString(L"OSGeo.SQLite", path.c_str());
    fdo::Database* db = nullptr;
    try {
        db = fdo::DbPool::GetConnection(connection.c_str(), L"OSGeo.SQLite", nullptr, true);
        if (!db)
            return;
        if (!IsKnownPackage(*db)) {
            // This early return bypasses the release at the end of the method, so the connection
            // has to be given back here.
            fdo::DbPool::ReleaseConnection(db, false);
            return;
        }
        for (int i = 0; i < db->Count(); ++i) {
            fdo::Table* table = (*db)[i];
            const fdo::TableDef* def = table ? table->Def() : nullptr;
            if (!def)
                continue;
            const std::wstring name = def->Name();
            // Table names are compared exactly, in capitals. Other tables, SVX_VERSION among them,
            // are passed over without a message.
            if (name != L"CORRIDORS" && name != L"SURFACES" && name != L"PIPELINES" &&
                name != L"STRUCTURES")
                continue;
            // The geometry test comes first, so no query is run on a table that would be skipped
            // anyway.
            if (!def->HasGeom() || !HasRows(table))
                continue;
            auto config = std::make_shared<OrvicDataImportConfig>(model);
            config->connectionString = connection;
            config->sourceFdoFeatureClassName = name;
            config->sourceFdoProviderName = L"OSGeo.SQLite";
            const fdo::CoordSys* cs = def->Geom().SRS();
            // Only the WKT is used here, with no second attempt by code. When it is empty,
            // unreadable or incompatible, srcCSCode keeps the value it was constructed with.
            if (cs && *cs->Wkt())
                if (const std::shared_ptr<SRSCoordSys> source = SRSCoordSys::Create(cs->Wkt())) {
                    const std::shared_ptr<SRSCoordSys> target =
                        config->database ? config->database->GetCoordinateSystem() : nullptr;
                    if (target && source->IsCompatibleWith(target.get()))
                        config->srcCSCode = source->GetCode();
                    else
                        ORV_LOG_WARN("Incompatible source CS found: " << source->GetCode());
                }
            config->name = name;
            config->setupDefaults();
            std::shared_ptr<DataImportConfig> out = config;
            if (!sink.Enumerate(out)) {
                // As above, the connection goes back before the return. A sink that stops here
                // also skips the LogFileConnect call after the loop.
                fdo::DbPool::ReleaseConnection(db, false);
                return;
            }
        }
        LogFileConnect(path, TellyWaypoint(L""));
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        const wchar_t* message = e->GetExceptionMessage();
        ORV_LOG_ERROR((message ? message : L""));
    }
    if (db)
        fdo::DbPool::ReleaseConnection(db, false);
}

} // namespace api
} // namespace orv
