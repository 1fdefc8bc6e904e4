#include "OgrConnection.h"
#include "OgrCommands.h"
#include "OgrReadAhead.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoConnectionString.h"

#include <cpl_conv.h>
#include <cpl_string.h>

#include <ogr_api.h>

#include <sys/stat.h>

#include <cstdio>
#include <set>

namespace ogr_provider {

namespace {

struct KindText {
    const wchar_t* name;
    const wchar_t* display;
    const wchar_t* description;
};

const KindText& TextOf(Kind kind) {
    static const KindText texts[] = {
        {L"OSGeo.SHP", L"OSGeo FDO Provider for SHP", L"Read/write access to shape files"},
        {L"OSGeo.PostgreSQL", L"OSGeo FDO Provider for PostgreSQL",
         L"Read/write access to PostgreSQL with PostGIS"},
        {L"OSGeo.MySQL", L"OSGeo FDO Provider for MySQL", L"Read/write access to MySQL"},
        {L"OSGeo.ODBC", L"OSGeo FDO Provider for ODBC", L"Read access to ODBC data sources"},
        {L"OSGeo.WFS", L"OSGeo FDO Provider for WFS", L"Read access to web feature services"},
        {L"OSGeo.WMS", L"OSGeo FDO Provider for WMS", L"Access to web map services"},
    };
    return texts[static_cast<int>(kind)];
}

// Connection properties: the keys each provider reads.
std::vector<provider_support::ConnectionKey> KeysOf(Kind kind) {
    switch (kind) {
    case Kind::Shp:
        return {{L"DefaultFileLocation", L"", true}, {L"TemporaryFileLocation", L"", false}};
    case Kind::PostgreSql:
    case Kind::MySql:
        return {{L"Service", L"", true},
                {L"DataStore", L"", true},
                {L"Username", L"", false},
                {L"Password", L"", false}};
    case Kind::Odbc:
        return {{L"DataSourceName", L"", true}, {L"UserId", L"", false}, {L"Password", L"", false}};
    case Kind::Wfs:
    case Kind::Wms:
        break;
    }
    return {{L"FeatureServer", L"", true}, {L"Username", L"", false}, {L"Password", L"", false}};
}

std::wstring Value(const FdoConnectionString::Pairs& pairs, const wchar_t* key) {
    const std::wstring* v = FdoConnectionString::Find(pairs, key);
    return v ? *v : std::wstring();
}

std::wstring Required(const FdoConnectionString::Pairs& pairs, const wchar_t* key,
                      const wchar_t* what) {
    std::wstring v = Value(pairs, key);
    if (v.empty())
        ThrowConnection(std::wstring(L"The connection string names no ") + key + L"; it needs " +
                        key + L"=<" + what + L">.");
    return v;
}

bool HasAny(const std::wstring& v, const wchar_t* chars) {
    return v.find_first_of(chars) != std::wstring::npos;
}

// A libpq connection keyword value: single-quoted, with quotes and
// backslashes escaped, so no value can add keywords of its own.
std::string PgQuote(const std::wstring& v) {
    std::string out = "'";
    for (char c : ToUtf8(v)) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// A value of the MySQL driver's open options. The driver folds its options into one list
// separated by ',' and reads double-quoted items whole, with '\\' and '"' escaped by a
// backslash: quoted, a value (a password holding ',' or '=') arrives as typed and cannot add
// items of its own.
std::string MyQuote(const std::wstring& v) {
    std::string out = "\"";
    for (char c : ToUtf8(v)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// "host", "host:port" or "[v6]:port" of a Service or Host key.
void SplitHost(const std::wstring& service, std::wstring& host, std::wstring& port) {
    host = service;
    port.clear();
    size_t colon = service.rfind(L':');
    size_t bracket = service.rfind(L']');
    if (colon != std::wstring::npos && (bracket == std::wstring::npos || colon > bracket) &&
        service.find(L':') == colon) {
        host = service.substr(0, colon);
        port = service.substr(colon + 1);
    } else if (bracket != std::wstring::npos && colon != std::wstring::npos && colon > bracket) {
        host = service.substr(1, bracket - 1);
        port = service.substr(colon + 1);
    }
    if (!port.empty() &&
        (port.size() > 5 || port.find_first_not_of(L"0123456789") != std::wstring::npos))
        ThrowConnection(L"The port of the service '" + service + L"' is not a number.");
}

// `db` stays empty when the string names no DataStore and `needStore` is false.
void ServerKeys(const FdoConnectionString::Pairs& pairs, std::wstring& host, std::wstring& port,
                std::wstring& db, std::wstring& user, std::wstring& password,
                bool needStore = true) {
    std::wstring service = Value(pairs, L"Service");
    if (service.empty())
        service = Value(pairs, L"Host");
    if (service.empty())
        ThrowConnection(L"The connection string names no Service; it needs Service=<host> or "
                        L"Service=<host>:<port>.");
    SplitHost(service, host, port);
    std::wstring explicitPort = Value(pairs, L"Port");
    if (!explicitPort.empty()) {
        if (explicitPort.size() > 5 ||
            explicitPort.find_first_not_of(L"0123456789") != std::wstring::npos)
            ThrowConnection(L"The port '" + explicitPort + L"' is not a number.");
        port = explicitPort;
    }
    db = needStore ? Required(pairs, L"DataStore", L"database name") : Value(pairs, L"DataStore");
    user = Value(pairs, L"Username");
    password = Value(pairs, L"Password");
    if (HasAny(host, L" \t\r\n'\\") || host.empty())
        ThrowConnection(L"The host '" + host + L"' is not a valid host name.");
}

bool IsHttpUrl(const std::wstring& url) {
    return url.rfind(L"http://", 0) == 0 || url.rfind(L"https://", 0) == 0;
}

// The names GDAL's PostgreSQL driver gives the tables, views and foreign tables it would list
// when told to list them all, with its exclusions (its own metadata tables and the information
// schema), in the order they were made: "table" in the current schema, "schema.table" elsewhere.
const char* const kPgAllTables =
    "SELECT CASE WHEN n.nspname = current_schema() THEN c.relname "
    "ELSE n.nspname || '.' || c.relname END "
    "FROM pg_class c JOIN pg_namespace n ON c.relnamespace = n.oid "
    "WHERE c.relkind IN ('r', 'v', 'm', 'f') AND c.relname !~ '^pg_' "
    "AND n.nspname <> 'information_schema' "
    "AND lower(c.relname) NOT IN ('spatial_ref_sys', 'geometry_columns', 'geography_columns') "
    "ORDER BY c.oid";

// Told to list every table, GDAL's PostgreSQL driver asks the server for the geometry of each
// table on its own, several times the work of its plain listing of the tables with geometry.
// The source is opened with the plain listing; the tables it leaves out come from one catalogue
// query and are opened by name, which costs GDAL no geometry lookup for a table without one.
// A name GDAL's lookup by name cannot reach stays out: one holding "." or "(" in the current
// schema, or one that differs only in letter case from a name already open; it is named on
// the error output.
void OpenTablesWithoutGeometry(GDALDatasetH ds) {
    std::set<std::string> listed;
    const int count = GDALDatasetGetLayerCount(ds);
    for (int i = 0; i < count; ++i)
        if (OGRLayerH layer = GDALDatasetGetLayer(ds, i))
            listed.insert(OGR_L_GetName(layer));
    std::vector<std::string> missing;
    {
        OGRLayerH result = GDALDatasetExecuteSQL(ds, kPgAllTables, nullptr, nullptr);
        if (!result)
            return;
        OGR_L_ResetReading(result);
        while (OGRFeatureH f = OGR_L_GetNextFeature(result)) {
            if (OGR_F_IsFieldSetAndNotNull(f, 0)) {
                std::string name = OGR_F_GetFieldAsString(f, 0);
                if (!listed.count(name))
                    missing.push_back(std::move(name));
            }
            OGR_F_Destroy(f);
        }
        GDALDatasetReleaseResultSet(ds, result);
    }
    for (const std::string& name : missing)
        if (!GDALDatasetGetLayerByName(ds, name.c_str()))
            std::fprintf(stderr,
                         "PostgreSQL provider: '%s' is left out: it cannot be opened by name\n",
                         name.c_str());
}

} // namespace

OpenSpec MakeOpenSpec(Kind kind, FdoString* text) {
    FdoConnectionString::Pairs pairs = FdoConnectionString::Parse(text);
    OpenSpec spec;
    switch (kind) {
    case Kind::Shp: {
        std::wstring path = Required(pairs, L"DefaultFileLocation", L"file or folder");
        struct stat st {};
        if (stat(ToUtf8(path).c_str(), &st) != 0)
            ThrowConnection(L"The file or folder '" + path + L"' does not exist.");
        spec.name = ToUtf8(path);
        spec.driver = "ESRI Shapefile";
        spec.update = true;
        break;
    }
    case Kind::PostgreSql: {
        std::wstring host, port, db, user, password;
        ServerKeys(pairs, host, port, db, user, password, false);
        // Without a data store the connection is one to the server, made through the database
        // every cluster has; it lists the server's databases and has no classes.
        spec.server = db.empty();
        spec.name = "PG:host=" + PgQuote(host);
        if (!port.empty())
            spec.name += " port=" + PgQuote(port);
        spec.name += " dbname=" + (spec.server ? std::string("'postgres'") : PgQuote(db));
        if (!user.empty())
            spec.name += " user=" + PgQuote(user);
        if (!password.empty()) {
            spec.name += " password=" + PgQuote(password);
            spec.secrets.push_back(password);
        }
        // A failed server must not keep the caller waiting for minutes.
        spec.name += " connect_timeout='10'";
        // GDAL lists the tables with geometry; the others are added when the classes are read
        // (see OpenTablesWithoutGeometry).
        spec.driver = "PostgreSQL";
        spec.update = !spec.server;
        break;
    }
    case Kind::MySql: {
        std::wstring host, port, db, user, password;
        ServerKeys(pairs, host, port, db, user, password, false);
        // Values travel as open options, never parsed out of a name.
        spec.name = "MYSQL:";
        if (db.empty()) {
            // Without a data store the connection is one to the server, made through the
            // database every server has; only the table of schemas is opened, not all of its
            // tables.
            spec.server = true;
            spec.options.push_back("DBNAME=information_schema");
            spec.options.push_back("TABLES=SCHEMATA");
        } else {
            spec.options.push_back("DBNAME=" + MyQuote(db));
        }
        spec.options.push_back("HOST=" + MyQuote(host));
        if (!port.empty())
            spec.options.push_back("PORT=" + ToUtf8(port));
        if (!user.empty())
            spec.options.push_back("USER=" + MyQuote(user));
        if (!password.empty()) {
            const std::string quoted = MyQuote(password);
            spec.options.push_back("PASSWORD=" + quoted);
            spec.secrets.push_back(password);
            // A message quoting the driver's list would show the escaped form.
            const std::wstring escaped = FromUtf8(quoted.c_str(), quoted.size() - 1).substr(1);
            if (escaped != password)
                spec.secrets.push_back(escaped);
        }
        spec.driver = "MySQL";
        spec.update = !spec.server;
        break;
    }
    case Kind::Odbc: {
        std::wstring dsn = Value(pairs, L"DataSourceName");
        if (dsn.empty())
            dsn = Value(pairs, L"DataStore");
        if (dsn.empty())
            ThrowConnection(L"The connection string names no DataSourceName; it needs "
                            L"DataSourceName=<ODBC data source name>.");
        std::wstring user = Value(pairs, L"UserId");
        if (user.empty())
            user = Value(pairs, L"Username");
        std::wstring password = Value(pairs, L"Password");
        // GDAL reads "user/password@dsn,table,..." : these characters would
        // change which source or which tables it opens.
        if (HasAny(dsn, L",@/;=\r\n"))
            ThrowConnection(L"The data source name '" + dsn +
                            L"' contains a character it cannot carry (, @ / ; =).");
        if (HasAny(user, L",@/;=\r\n"))
            ThrowConnection(L"The user name '" + user +
                            L"' contains a character it cannot carry (, @ / ; =).");
        if (HasAny(password, L",@\r\n"))
            ThrowConnection(L"The password contains a character it cannot carry (, or @).");
        if (!password.empty() && user.empty())
            ThrowConnection(L"The connection string gives a Password without a UserId.");
        spec.name = "ODBC:";
        if (!user.empty())
            spec.name += ToUtf8(user) + "/" + ToUtf8(password) + "@";
        spec.name += ToUtf8(dsn);
        if (!password.empty())
            spec.secrets.push_back(password);
        spec.driver = "ODBC";
        break;
    }
    case Kind::Wfs:
    case Kind::Wms: {
        std::wstring url = Required(pairs, L"FeatureServer", L"service URL");
        if (!IsHttpUrl(url) || HasAny(url, L" \t\r\n"))
            ThrowConnection(L"The FeatureServer '" + url + L"' is not an http or https URL.");
        std::wstring user = Value(pairs, L"Username");
        std::wstring password = Value(pairs, L"Password");
        if (!user.empty() || !password.empty()) {
            if (HasAny(user, L":\r\n"))
                ThrowConnection(L"The user name '" + user + L"' cannot contain ':'.");
            spec.userPassword = ToUtf8(user) + ":" + ToUtf8(password);
        }
        if (!password.empty())
            spec.secrets.push_back(password);
        spec.name = (kind == Kind::Wfs ? "WFS:" : "WMS:") + ToUtf8(url);
        spec.driver = kind == Kind::Wfs ? "WFS" : "WMS";
        spec.raster = kind == Kind::Wms;
        break;
    }
    }
    return spec;
}

Connection::HttpScope::HttpScope(const std::string& userPassword) {
    if (!userPassword.empty()) {
        CPLSetThreadLocalConfigOption("GDAL_HTTP_USERPWD", userPassword.c_str());
        m_set = true;
    }
}

Connection::HttpScope::~HttpScope() {
    if (m_set)
        CPLSetThreadLocalConfigOption("GDAL_HTTP_USERPWD", nullptr);
}

Connection::~Connection() {
    Close();
}

provider_support::ProviderDescription Connection::Describe() const {
    const KindText& t = TextOf(m_kind);
    return {t.name, t.display, t.description, L"1.0.0.0", KeysOf(m_kind)};
}

std::vector<FdoInt32> Connection::CommandTypes() const {
    return ogr_provider::CommandTypes(m_kind);
}

FdoICommand* Connection::NewCommand(FdoInt32 type) {
    return MakeCommand(this, type);
}

std::wstring Connection::Scrub(const std::wstring& message) const {
    return FdoConnectionString::Scrub(message.c_str(), m_secrets);
}

void Connection::Fail(const std::wstring& what, const GdalErrors& errors) const {
    std::wstring message = what;
    if (!errors.Last().empty())
        message += L": " + FromUtf8(errors.Last().c_str());
    ThrowCommand(Scrub(message));
}

FdoConnectionState Connection::Open() {
    if (m_state == FdoConnectionState_Open)
        return m_state;
    OpenSpec spec = MakeOpenSpec(m_kind, m_connectionString.c_str());
    m_secrets = spec.secrets;
    m_userPassword = spec.userPassword;
    GDALAllRegister();
    std::vector<const char*> options;
    for (const std::string& o : spec.options)
        options.push_back(o.c_str());
    options.push_back(nullptr);
    const char* drivers[] = {spec.driver, nullptr};
    unsigned flags = (spec.raster ? GDAL_OF_RASTER : GDAL_OF_VECTOR) | GDAL_OF_VERBOSE_ERROR;
    GDALDatasetH ds = nullptr;
    GdalErrors errors;
    {
        HttpScope http(*this);
        if (spec.update)
            ds = GDALOpenEx(spec.name.c_str(), flags | GDAL_OF_UPDATE, drivers, options.data(),
                            nullptr);
        if (!ds)
            ds = GDALOpenEx(spec.name.c_str(), flags, drivers, options.data(), nullptr);
    }
    if (!ds) {
        std::wstring message =
            std::wstring(L"The provider ") + TextOf(m_kind).name + L" cannot open the data source";
        if (!errors.Last().empty())
            message += L": " + FromUtf8(errors.Last().c_str());
        m_userPassword.clear();
        std::wstring scrubbed = Scrub(message);
        m_secrets.clear();
        ThrowConnection(scrubbed);
    }
    m_dataset = ds;
    m_server = spec.server;
    m_catalogValid = false;
    m_state = FdoConnectionState_Open;
    if (!m_mapping.classes.empty()) {
        // A configuration that names what the source lacks fails the open,
        // not some later command.
        try {
            GetCatalog();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            std::wstring message = caught.Message();
            Close();
            ThrowConnection(Scrub(message));
        }
    }
    return m_state;
}

void Connection::Settle() {
    if (std::shared_ptr<ReadAhead> read = std::move(m_reading))
        read->Finish();
}

void Connection::Close() {
    Settle();
    if (m_dataset) {
        GdalErrors errors;
        GDALClose(m_dataset);
        m_dataset = nullptr;
    }
    m_catalog = Catalog();
    m_catalogValid = false;
    m_userPassword.clear();
    m_server = false;
    m_state = FdoConnectionState_Closed;
}

void Connection::SetConfiguration(FdoIoStream* stream) {
    if (m_state == FdoConnectionState_Open)
        ThrowConnection(L"The configuration cannot change while the connection is open.");
    // Only the ODBC provider reads a configuration; the others keep the
    // document as given.
    m_mapping = Configuration();
    KeepConfiguration(stream);
    if (m_kind == Kind::Odbc && stream)
        m_mapping = ParseConfiguration(m_configuration);
}

GDALDatasetH Connection::Dataset() {
    Settle();
    if (m_state != FdoConnectionState_Open || !m_dataset)
        ThrowConnection(L"The connection is not open.");
    return m_dataset;
}

const Catalog& Connection::GetCatalog() {
    GDALDatasetH ds = Dataset();
    if (!m_catalogValid) {
        GdalErrors errors;
        HttpScope http(*this);
        bool shp = m_kind == Kind::Shp;
        if (m_kind == Kind::PostgreSql && !m_server)
            OpenTablesWithoutGeometry(ds);
        m_catalog =
            m_kind == Kind::Wms || m_server
                ? Catalog()
                : ReadCatalog(ds, shp ? L"FeatId" : L"FID",
                              shp ? FdoDataType_Int32 : FdoDataType_Int64, m_kind == Kind::Odbc);
        ApplyConfiguration(m_mapping, m_catalog);
        m_catalogValid = true;
    }
    return m_catalog;
}

Dialect Connection::FilterDialect(const ClassInfo& info) {
    GDALDriverH driver = GDALGetDatasetDriver(Dataset());
    return DialectOf(driver ? GDALGetDriverShortName(driver) : nullptr, info.fidColumn.c_str());
}

OGRLayerH Connection::Layer(const ClassInfo& info) {
    OGRLayerH layer = GDALDatasetGetLayerByName(Dataset(), info.layerName.c_str());
    if (!layer)
        ThrowCommand(L"The feature class '" + info.name + L"' is no longer in the data source.");
    return layer;
}

} // namespace ogr_provider
