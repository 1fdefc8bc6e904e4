/*
 * Connects to a model's SQLite file and describes its tables to the feature database layer, and
 * also creates the tables of a new model. The registry table leads: its rows name the classes and
 * their tags, and their order by class_id sets the order of the tables in the schema. Loading
 * reads the registry, adds the journal tables found, and builds a definition and a table object
 * for each. Creating writes the registry, the metadata, the class tables and the triggers that
 * track envelopes. Journals and class tags are installed by separate steps that can be repeated on
 * an existing model.
 */
#include "ModelConnection.h"

#include "ModelTable.h"

#include "svcore/Log.h"
#include "svdata/Journal.h"
#include "svdata/SchemaInfo.h"

#include <regex>
#include <vector>

namespace orv {

namespace {

// The text must be one that TypeOfDeclared knows, as the schema is read back from it. Some detail
// is lost on the way: Int16 is declared INTEGER and returns as Int32, and Geometry is declared
// BLOB and is recognised again only through geometry_columns.
const char* DeclaredType(fdo::ColumnDef::DataType type) {
    switch (type) {
    case fdo::ColumnDef::Boolean:
        return "BOOLEAN";
    case fdo::ColumnDef::Int32:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Byte:
        return "INTEGER";
    case fdo::ColumnDef::Int64:
        return "BIGINT";
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Single:
    case fdo::ColumnDef::Decimal:
        return "DOUBLE";
    case fdo::ColumnDef::DateTime:
        return "DATETIME";
    case fdo::ColumnDef::BLOB:
    case fdo::ColumnDef::Geometry:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// Matches the exact upper-case text. Anything else, TEXT included, is read as a string.
fdo::ColumnDef::DataType TypeOfDeclared(const std::wstring& declared) {
    if (declared == L"BOOLEAN")
        return fdo::ColumnDef::Boolean;
    if (declared == L"INTEGER")
        return fdo::ColumnDef::Int32;
    if (declared == L"BIGINT")
        return fdo::ColumnDef::Int64;
    if (declared == L"DOUBLE" || declared == L"REAL")
        return fdo::ColumnDef::Double;
    if (declared == L"DATETIME")
        return fdo::ColumnDef::DateTime;
    if (declared == L"BLOB")
        return fdo::ColumnDef::BLOB;
    return fdo::ColumnDef::String;
}

// Returns 0 if no EPSG authority is found.
int EpsgOfWkt(const std::wstring& wkt) {
    // The authority of the whole system is the last one in WKT1.
    static const std::wregex authority(LR"(AUTHORITY\[\"EPSG\",\"?(\d+)\"?\])");
    int code = 0;
    // Each match overwrites the one before: with 4258 inside the geographic part and 25832 at the
    // end, the result is 25832.
    for (std::wsregex_iterator it(wkt.begin(), wkt.end(), authority), end; it != end; ++it)
        code = std::stoi((*it)[1].str());
    return code;
}

// Checks the table and each trigger separately, so a journal that is only partly there is
// completed.
bool InstallJournal(sqlite3* db, const std::wstring& table) {
    if (!sql::ObjectExists(db, "table", Journal::JournalTableName(table)) &&
        !sql::Exec(db, Journal::CreateTableSql(table)))
        return false;
    // In the order of TriggerSql, since both lists are read with the same index. For a table
    // "Building" the first trigger is looked up as "__Building_update".
    static const wchar_t* suffixes[] = {L"_update", L"_insert", L"_delete"};
    const std::vector<std::string> triggers = Journal::TriggerSql(table);
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (!sql::ObjectExists(db, "trigger", L"__" + table + suffixes[i]) &&
            !sql::Exec(db, triggers[i]))
            return false;
    }
    return true;
}

// The order matters: LoadSchema reads the tags in a second query sorted the same way and pairs the
// two lists by position.
std::vector<std::wstring> RegisteredClasses(sqlite3* db) {
    std::vector<std::wstring> names;
    sql::Statement st(db, "SELECT name FROM " + sql::Quote(ModelConnection::RegistryTable) +
                              " ORDER BY class_id");
    while (st.ok() && st.step() == SQLITE_ROW)
        names.push_back(st.columnText(0));
    return names;
}

} // namespace

ModelConnection::~ModelConnection() {
    Disconnect();
}

// The connection is simply the path of the file, and configuration is ignored. A missing file is
// an error, as no flag asks SQLite to create it. An earlier connection is closed first, even if
// the new one then fails.
bool ModelConnection::Connect(const wchar_t* connection, const wchar_t* provider,
                              const wchar_t* configuration, bool readOnly, bool loadSchema) {
    (void)configuration;
    Disconnect();
    if (!connection || !*connection)
        return false;
    const std::string path = sql::ToUtf8(connection);
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
    // the same time.
    if (sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        ORV_LOG_ERROR("cannot open model database " << path << ": " << sqlite3_errmsg(m_db));
        // SQLite usually hands out a handle even when opening fails. It carries the error text, so
        // it is closed only after the message is logged.
        sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to 10000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 10000);
    // Changing the journal mode writes to the file, so a read-only connection leaves it alone.
    if (!readOnly)
        sql::Exec(m_db, "PRAGMA journal_mode=WAL");
    m_connectionString = connection;
    m_providerName = provider ? provider : L"OSGeo.SQLite";
    if (loadSchema && !LoadSchema()) {
        Disconnect();
        return false;
    }
    return true;
}

void ModelConnection::Disconnect() {
    // The tables were made with m_db, so they go before the handle is closed.
    ClearSchema();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// The schema comes from the file alone and cannot be set from outside.
bool ModelConnection::SetSchema(const fdo::DatabaseDef&) {
    return false;
}

// The copy works on this connection's handle, so it must be given to DestroyTable before the
// connection is closed.
fdo::Table* ModelConnection::DuplicateTable(fdo::Table* table) {
    if (!table || !m_db)
        return nullptr;
    return new ModelTable(table->Def(), m_db);
}

void ModelConnection::DestroyTable(fdo::Table* table) {
    delete table;
}

// Returns false if the file has no registry, with the old schema already cleared. Registered
// classes come first and their journals after them, so journals do not shift the position of a
// class: with City and Building at 0 and 1, their journals are at 2 and 3.
bool ModelConnection::LoadSchema() {
    ClearSchema();
    if (!sql::ObjectExists(m_db, "table", RegistryTable))
        return false;
    std::vector<std::wstring> names = RegisteredClasses(m_db);
    std::vector<int> tags;
    {
        sql::Statement st(m_db,
                          "SELECT tag FROM " + sql::Quote(RegistryTable) + " ORDER BY class_id");
        while (st.ok() && st.step() == SQLITE_ROW)
            tags.push_back(static_cast<int>(st.columnInt(0)));
    }
    // Fixed before the loop, because names grows inside it and the journals must not be searched
    // for journals of their own.
    const size_t classCount = names.size();
    for (size_t i = 0; i < classCount; ++i)
        if (sql::ObjectExists(m_db, "table", Journal::JournalTableName(names[i])))
            names.push_back(Journal::JournalTableName(names[i]));
    // Fills the tags of the journal tables with 0.
    tags.resize(names.size(), 0);

    auto* defs = new fdo::TableDef[names.size()];
    for (size_t t = 0; t < names.size(); ++t) {
        std::wstring geometryColumn;
        {
            sql::Statement st(
                m_db, "SELECT f_geometry_column FROM geometry_columns WHERE f_table_name = ?1");
            st.bind(1, names[t]);
            if (st.ok() && st.step() == SQLITE_ROW)
                geometryColumn = st.columnText(0);
        }
        std::vector<fdo::ColumnDef> columns;
        int idIndex = -1, geomIndex = -1;
        sql::Statement info(m_db, "SELECT name, type, pk FROM pragma_table_info(?1)");
        info.bind(1, names[t]);
        while (info.ok() && info.step() == SQLITE_ROW) {
            const std::wstring name = info.columnText(0);
            fdo::ColumnDef::DataType type = TypeOfDeclared(info.columnText(1));
            int geomTypes = 0;
            if (name == geometryColumn) {
                type = fdo::ColumnDef::Geometry;
                // The file does not record which kinds of geometry a class allows, so all four are
                // admitted.
                geomTypes = fdo::ColumnDef::Point | fdo::ColumnDef::Curve |
                            fdo::ColumnDef::Surface | fdo::ColumnDef::Solid;
                geomIndex = static_cast<int>(columns.size());
            }
            // The first primary key column is the feature id. It is declared INTEGER, which would
            // read as Int32, but a rowid has 64 bits.
            if (info.columnInt(2) == 1) {
                type = fdo::ColumnDef::Int64;
                idIndex = static_cast<int>(columns.size());
            }
            columns.emplace_back();
            columns.back().Initialize(name.c_str(), type, geomTypes, fdo::Value(), nullptr);
        }
        defs[t].Initialize(L"Default", names[t].c_str(), columns.data(),
                           static_cast<int>(columns.size()), idIndex, geomIndex, tags[t]);
    }
    m_def = new fdo::DatabaseDef();
    m_def->Initialize(L"Default", defs, static_cast<int>(names.size()));
    // Made in the order of the definitions, so one index serves both m_tables and m_def.
    for (int i = 0; i < m_def->Count(); ++i)
        m_tables.push_back(new ModelTable(&(*m_def)[i], m_db));
    return true;
}

// Expects the caller to have begun a transaction: on failure it returns at once and leaves the
// tables made so far for the caller to drop. The error text is set for a refused name or a class
// table that fails, and otherwise stays as it was.
bool ModelConnection::CreateTables(sqlite3* db, const SchemaInfo& schema, const std::wstring& wkt,
                                   std::wstring* error) {
    const int epsg = EpsgOfWkt(wkt);
    // A system without an EPSG code gets the number 100000, and its authority columns stay NULL
    // because they are not bound.
    const std::int64_t srid = epsg > 0 ? epsg : 100000;
    std::string ddl =
        "CREATE TABLE " + sql::Quote(RegistryTable) +
        " (class_id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, tag INTEGER NOT NULL);"
        "CREATE TABLE geometry_columns (f_table_name VARCHAR, f_geometry_column VARCHAR, "
        "geometry_type INTEGER, coord_dimension INTEGER, srid INTEGER, geometry_format VARCHAR);"
        "CREATE TABLE spatial_ref_sys (srid INTEGER UNIQUE, auth_name TEXT, auth_srid TEXT, "
        "srtext TEXT);"
        "CREATE TABLE " +
        sql::Quote(ModelTable::StaleTable) +
        " (class_id INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (class_id, id)) WITHOUT "
        "ROWID;";
    if (!sql::Exec(db, ddl))
        return false;
    {
        sql::Statement st(db, "INSERT INTO spatial_ref_sys (srid, auth_name, auth_srid, srtext) "
                              "VALUES (?1, ?2, ?3, ?4)");
        st.bind(1, srid);
        if (epsg > 0) {
            st.bind(2, std::wstring(L"EPSG"));
            st.bind(3, std::to_wstring(epsg));
        }
        st.bind(4, wkt);
        if (st.step() != SQLITE_DONE)
            return false;
    }
    for (const SchemaClass& c : schema.classes()) {
        // Besides unusable names, those of journals and of the registry are refused, as such a
        // class would collide with the model's own tables.
        if (!sql::IsAcceptableName(c.name) || Journal::IsJournalTable(c.name) ||
            c.name == RegistryTable) {
            if (error)
                *error = L"class name not allowed: " + c.name;
            return false;
        }
        // AUTOINCREMENT keeps SQLite from giving the id of a deleted feature to a new one, so an
        // id noted elsewhere does not come to mean another feature.
        std::string create = "CREATE TABLE " + sql::Quote(c.name) + " (" + sql::Quote(L"_ID") +
                             " INTEGER PRIMARY KEY AUTOINCREMENT";
        // A class without geometry types gets no geometry column, and further down no spatial
        // index and no envelope triggers.
        if (c.geometryTypes)
            create += ", " + sql::Quote(L"_Geometry") + " BLOB";
        for (const SchemaColumn& col : c.columns) {
            if (!sql::IsAcceptableName(col.name)) {
                if (error)
                    *error = L"column name not allowed: " + col.name;
                return false;
            }
            create += ", " + sql::Quote(col.name) + " " + DeclaredType(col.type);
        }
        create += ")";
        if (!sql::Exec(db, create)) {
            if (error)
                *error = L"cannot create table " + c.name;
            return false;
        }
        std::int64_t registryId = 0;
        {
            sql::Statement st(db, "INSERT INTO " + sql::Quote(RegistryTable) +
                                      " (name, tag) VALUES (?1, ?2)");
            st.bind(1, c.name);
            st.bind(2, static_cast<std::int64_t>(c.type));
            if (st.step() != SQLITE_DONE)
                return false;
            // Equals the class_id of the new row, as that column is the rowid. The triggers below
            // contain it as a fixed number, so a class_id must not change later.
            registryId = sqlite3_last_insert_rowid(db);
        }
        if (c.geometryTypes) {
            sql::Statement st(db, "INSERT INTO geometry_columns (f_table_name, f_geometry_column, "
                                  "geometry_type, coord_dimension, srid, geometry_format) "
                                  "VALUES (?1, '_Geometry', 0, 3, ?2, 'FGF')");
            st.bind(1, c.name);
            st.bind(2, srid);
            if (st.step() != SQLITE_DONE)
                return false;
            // This definition is never stored. It only lets RTreeName work out the name of the
            // index, so the rule for that name stays in one place.
            fdo::TableDef probe;
            fdo::ColumnDef cols[2];
            cols[0].Initialize(L"_ID", fdo::ColumnDef::Int64, 0, fdo::Value(), nullptr);
            cols[1].Initialize(L"_Geometry", fdo::ColumnDef::Geometry, c.geometryTypes,
                               fdo::Value(), nullptr);
            probe.Initialize(L"Default", c.name.c_str(), cols, 2, 0, 1, c.type);
            const std::wstring rtree = ModelTable::RTreeName(probe);
            if (!sql::Exec(db, "CREATE VIRTUAL TABLE " + sql::Quote(rtree) +
                                   " USING rtree(id, minx, maxx, miny, maxy)"))
                return false;
            // Deletions by any writer drop the envelope too.
            if (!sql::Exec(db, "CREATE TRIGGER " + sql::Quote(L"__" + c.name + L"_envelope") +
                                   " AFTER DELETE ON " + sql::Quote(c.name) +
                                   " BEGIN DELETE FROM " + sql::Quote(rtree) +
                                   " WHERE id = OLD.rowid; DELETE FROM " +
                                   sql::Quote(ModelTable::StaleTable) + " WHERE class_id = " +
                                   std::to_string(registryId) + " AND id = OLD.rowid; END;"))
                return false;
            // New and changed geometries of any writer wait for their envelope.
            const std::string note =
                " BEGIN INSERT OR IGNORE INTO " + sql::Quote(ModelTable::StaleTable) +
                " (class_id, id) VALUES (" + std::to_string(registryId) + ", NEW.rowid); END;";
            // For class 3 and feature 7 the row (3, 7) is noted, and a second change before it is
            // dealt with is ignored as a duplicate. An insert without a geometry is not noted. An
            // update to NULL is, because the feature may still have an envelope from before.
            if (!sql::Exec(db, "CREATE TRIGGER " +
                                   sql::Quote(L"__" + c.name + L"_envelope_insert") +
                                   " AFTER INSERT ON " + sql::Quote(c.name) + " WHEN NEW." +
                                   sql::Quote(L"_Geometry") + " IS NOT NULL" + note) ||
                !sql::Exec(db, "CREATE TRIGGER " +
                                   sql::Quote(L"__" + c.name + L"_envelope_update") +
                                   " AFTER UPDATE OF " + sql::Quote(L"_Geometry") + " ON " +
                                   sql::Quote(c.name) + note))
                return false;
        }
    }
    // Runs after the loop, when all classes are registered. Failures in these two steps are only
    // logged and do not undo the model; opening it for writing runs both again.
    InstallMissingJournals(db);
    InstallClassTags(db);
    return true;
}

// Stores each class tag as text in the description of its _ID column, so a tag of 5 becomes '5'.
// Existing tables and rows are left as they are, which allows a call on every opening.
void ModelConnection::InstallClassTags(sqlite3* db) {
    // The provider's own metadata tables; a column it finds no row for keeps what the
    // table itself declares.
    const bool ok =
        sql::Exec(db, "CREATE TABLE IF NOT EXISTS fdo_classes (name TEXT PRIMARY KEY, "
                      "schema_name TEXT, description TEXT, has_description INTEGER, "
                      "geometry_property TEXT)") &&
        sql::Exec(db, "CREATE TABLE IF NOT EXISTS fdo_columns (table_name TEXT NOT NULL, "
                      "column_name TEXT NOT NULL, data_type INTEGER, description TEXT, "
                      "has_description INTEGER, default_value TEXT, geometry_types INTEGER, "
                      "has_elevation INTEGER, has_measure INTEGER, read_only INTEGER, "
                      "auto_generated INTEGER, length INTEGER, precision INTEGER, scale "
                      "INTEGER, PRIMARY KEY (table_name, column_name))") &&
        sql::Exec(db, "INSERT OR IGNORE INTO fdo_columns (table_name, column_name, description, "
                      "has_description) SELECT name, '_ID', CAST(tag AS TEXT), 1 FROM " +
                          sql::Quote(RegistryTable));
    if (!ok)
        ORV_LOG_WARN("class tags could not be noted for the feature provider");
}

// The list of names is complete before the first journal is made, so no query on the registry is
// open while tables and triggers are created. A class that fails does not stop the others.
void ModelConnection::InstallMissingJournals(sqlite3* db) {
    for (const std::wstring& name : RegisteredClasses(db))
        if (!InstallJournal(db, name))
            ORV_LOG_WARN("change journal of " << name << " could not be installed");
}

} // namespace orv
