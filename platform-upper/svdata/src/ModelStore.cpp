/*
 * Creates model files and maintains the class registry, the table that fixes the order and tags of
 * the classes. Creation goes from the provider's new file through the schema to the journals, the
 * registry and the city record. Later the registry is read back in id order, or rebuilt from the
 * table list when it is empty, and it then drives the order of the schema built from it. Journal
 * tables and triggers are made with SQL sent straight through the provider's connection.
 */
#include "ModelStore.h"

#include "Log.h"
#include "ModelCoordSys.h"
#include "Sql.h"

#include "svdata/City.h"
#include "svdata/Journal.h"
#include "svdata/SchemaInfo.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoCommands.h"
#include "Fdo/FdoIConnection.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/FdoProviders.h"
#include "featuredb/ModelTransaction.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <cwctype>

namespace orv {

namespace {

constexpr const wchar_t* kSchemaName = L"Default";

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

fdo::ColumnDef Column(const wchar_t* name, fdo::ColumnDef::DataType type, int geometryTypes = 0,
                      const fdo::CoordSys* cs = nullptr) {
    fdo::ColumnDef column;
    column.Initialize(name, type, geometryTypes, fdo::Value(), cs);
    return column;
}

// The tables of a template: the registry first, then the classes in template order.
void TemplateDef(const SchemaInfo& schema, const ModelCoordSys& cs, fdo::DatabaseDef& out) {
    // A system without a dictionary code still needs a context name, so the fallback is used. The
    // EPSG number is preferred for the code: 32632 becomes "EPSG:32632".
    const std::wstring contextName = cs.code.empty() ? L"Default" : cs.code;
    const std::wstring code = cs.epsg > 0 ? L"EPSG:" + std::to_wstring(cs.epsg) : cs.code;
    const fdo::CoordSys context(contextName.c_str(), code.c_str(), cs.wkt.c_str());
    const std::vector<SchemaClass>& classes = schema.classes();
    // One slot more than there are classes, for the registry at index 0; class i therefore lands
    // at i + 1.
    auto* tables = new fdo::TableDef[classes.size() + 1];
    const fdo::ColumnDef registry[] = {Column(L"class_id", fdo::ColumnDef::Int64),
                                       Column(L"name", fdo::ColumnDef::String),
                                       Column(L"tag", fdo::ColumnDef::Int32)};
    tables[0].Initialize(kSchemaName, ModelStore::RegistryTable, registry, 3, 0, -1, 0);
    for (size_t i = 0; i < classes.size(); ++i) {
        const SchemaClass& c = classes[i];
        std::vector<fdo::ColumnDef> columns;
        columns.push_back(Column(L"_ID", fdo::ColumnDef::Int64));
        if (c.geometryTypes)
            columns.push_back(
                Column(L"_Geometry", fdo::ColumnDef::Geometry, c.geometryTypes, &context));
        for (const SchemaColumn& col : c.columns)
            columns.push_back(Column(col.name.c_str(), col.type));
        // The column order above fixes these indexes: _ID is column 0 and _Geometry, where the
        // class has one, is column 1, with -1 meaning none. The class type is stored as the
        // table's tag.
        tables[i + 1].Initialize(kSchemaName, c.name.c_str(), columns.data(),
                                 static_cast<int>(columns.size()), 0, c.geometryTypes ? 1 : -1,
                                 c.type);
    }
    out.Initialize(kSchemaName, tables, static_cast<int>(classes.size() + 1));
}

// Rebuilds the definition with the same names, columns and index positions, so that the tag is the
// one thing that differs.
fdo::TableDef WithTag(const fdo::TableDef& table, int tag) {
    std::vector<fdo::ColumnDef> columns;
    for (int i = 0; i < table.ColumnCount(); ++i)
        columns.push_back(table[i]);
    fdo::TableDef out;
    out.Initialize(table.SchemaName(), table.Name(), columns.data(),
                   static_cast<int>(columns.size()), table.IndexOfID(), table.IndexOfGeom(), tag);
    return out;
}

// Writes the rows in the order of the list, which is the order the class ids are meant to follow.
// It fails if the model has no registry table.
bool WriteRegistry(fdo::Database& db, const std::vector<RegisteredClass>& classes) {
    fdo::Table* registry = db[ModelStore::RegistryTable];
    if (!registry)
        return false;
    const fdo::TableDef* def = registry->Def();
    bool ok = true;
    registry->BeginWrite();
    for (const RegisteredClass& c : classes) {
        fdo::Row row(def);
        row[L"name"].Reset(c.name.c_str(), true);
        row[L"tag"].Reset(static_cast<std::int64_t>(c.tag));
        std::int64_t id = 0;
        // class_id is not set in the row; the insert reports the id in its place. Once one insert
        // fails, ok keeps the rest from running, and the write is still closed below.
        ok = ok && registry->Insert(row, &id, true) && id > 0;
    }
    registry->CommitWrite();
    return ok;
}

bool InsertRegistry(fdo::Database& db, const SchemaInfo& schema) {
    std::vector<RegisteredClass> classes;
    for (const SchemaClass& c : schema.classes())
        classes.push_back(RegisteredClass{c.name, c.type});
    return WriteRegistry(db, classes);
}

bool InsertCity(fdo::Database& db, const ModelCoordSys& cs, const std::wstring& name) {
    fdo::Table* city = db[City::ClassName()];
    if (!city)
        return false;
    fdo::Row row(city->Def());
    row[DatabaseObject::_ID].Reset(City::RecordID);
    row[City::_Name].Reset(name.c_str(), true);
    row[City::_CoordSysWkt].Reset(cs.wkt.c_str(), true);
    row[City::_LengthUnit].Reset(cs.units.c_str(), true);
    std::int64_t id = 0;
    // The city is a single record with a fixed id, set in the row above. An insert that reports
    // another id counts as a failure.
    return city->Insert(row, &id, false) && id == City::RecordID;
}

} // namespace

std::wstring ModelStore::ConnectionString(const std::wstring& path) {
    return fdo::MakeConnectionString(Provider, path.c_str());
}

bool ModelStore::Connect(fdo::DatabaseFdo& db, const std::wstring& path) {
    const std::wstring connection = ConnectionString(path);
    // An empty connection string is refused here, before the provider is asked.
    return !connection.empty() && db.Connect(connection.c_str(), Provider, nullptr, false, true);
}

bool ModelStore::RunSql(fdo::Database& db, const std::string& utf8, std::wstring* error) {
    // SQL needs the provider's connection, which the general database interface does not offer,
    // hence the cast.
    auto* fdoDb = dynamic_cast<fdo::DatabaseFdo*>(&db);
    if (!fdoDb) {
        if (error)
            *error = L"the model is not open through its provider";
        return false;
    }
    // The exceptions thrown inside are caught by the handler below, so a missing connection or
    // command ends like an error from the provider: false, with the message in error if the caller
    // wants it.
    try {
        FdoPtr<FdoIConnection> connection = fdoDb->FdoConnection();
        if (!connection)
            throw FdoCommandException::Create(L"The model has no connection.");
        FdoPtr<FdoICommand> command = connection->CreateCommand(FdoCommandType_SQLCommand);
        auto* sqlCommand = dynamic_cast<FdoISQLCommand*>(command.p);
        if (!sqlCommand)
            throw FdoCommandException::Create(L"The provider runs no SQL.");
        sqlCommand->SetSQLStatement(sql::FromUtf8(utf8.c_str()).c_str());
        sqlCommand->ExecuteNonQuery();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        if (error)
            *error = e->GetExceptionMessage();
        return false;
    }
    return true;
}

// Makes the journal table of one class and then its triggers. With whereMissing false, the first
// failing statement ends the work. With it true, objects that exist are passed over, so the call
// can be repeated on a model that has some of them. The installed flag is set to true when a
// statement succeeds in that mode and is otherwise left alone, so the caller must give it a
// starting value.
bool ModelStore::InstallJournal(fdo::Database& db, const std::wstring& table, bool whereMissing,
                                std::wstring* error, bool* installed) {
    std::vector<std::string> statements{Journal::CreateTableSql(table)};
    for (const std::string& trigger : Journal::TriggerSql(table))
        statements.push_back(trigger);
    // The stamp triggers are added where the table has the modified column. This reads the
    // database definition, so the table must be part of it by now.
    const fdo::TableDef* def = db.Def() ? (*db.Def())[table.c_str()] : nullptr;
    if (def && def->IndexOf(Journal::ModifiedColumn) >= 0)
        for (const std::string& trigger : Journal::StampSql(table))
            statements.push_back(trigger);
    for (const std::string& statement : statements) {
        if (!whereMissing) {
            if (!RunSql(db, statement, error))
                return false;
            continue;
        }
        // SQLite refuses an object that exists while it reads the statement, before it asks
        // for any lock: such a refusal tells that nothing was missing.
        std::wstring why;
        if (RunSql(db, statement, &why)) {
            if (installed)
                *installed = true;
        } else if (why.find(L"already exists") == std::wstring::npos) {
            // A refusal for another reason is a real error and stops the work; statements that ran
            // before it are not undone here.
            if (error)
                *error = why;
            return false;
        }
    }
    return true;
}

// Names that a class may not take, compared without regard to case as SQLite does for table names.
// RebuildRegistry uses the same test to tell class tables from the others, so a name added here
// also disappears from rebuilt registries.
bool ModelStore::IsReservedName(const std::wstring& name) {
    if (Journal::IsJournalTable(name) || EqualsNoCase(name, RegistryTable))
        return true;
    for (const wchar_t* provider : {L"geometry_columns", L"spatial_ref_sys", L"fdo_classes",
                                    L"fdo_columns", L"fdo_stale_envelopes"})
        if (EqualsNoCase(name, provider))
            return true;
    // Covers the whole family of SQLite's internal tables: "SQLite_stat1" is refused, while
    // "sqlite" is too short to match.
    return name.size() >= 7 && EqualsNoCase(name.substr(0, 7), L"sqlite_");
}

bool ModelStore::Create(const std::wstring& path, const SchemaInfo& schema, const ModelCoordSys& cs,
                        const std::wstring& cityName, std::wstring& error) {
    // Names are checked before the file is created, so a bad template leaves nothing on disk.
    for (const SchemaClass& c : schema.classes()) {
        if (IsReservedName(c.name)) {
            error = L"class name not allowed: " + c.name;
            return false;
        }
    }
    if (!fdo::DatabaseFdo::Create(path.c_str(), Provider)) {
        error = L"the provider cannot create " + path;
        return false;
    }
    fdo::DatabaseFdo db;
    if (!Connect(db, path)) {
        error = L"the new file does not open: " + path;
        return false;
    }
    fdo::DatabaseDef def;
    TemplateDef(schema, cs, def);
    // The tables must exist before the next steps, which attach triggers to them and insert rows
    // into them.
    if (!db.SetSchema(def)) {
        error = L"the tables of the template cannot be made";
        return false;
    }
    // The journals, the registry and the city record go in as one transaction: statement by
    // statement, each table and trigger would be a commit of its own, with a sync of the log
    // (about a hundred for the template). A connection that offers none writes them one by
    // one; a failure leaves the file to the caller, which removes it.
    fdo::ModelTransaction transaction(
        &db, [&error](fdo::ModelTransaction::Step step, const std::wstring& message) {
            // Failures of the commit step are worded here, because the last line of this method
            // just returns the result of Commit and sets no error itself.
            if (step == fdo::ModelTransaction::Step::Commit)
                error = L"the new file cannot be written: " + message;
        });
    for (const SchemaClass& c : schema.classes()) {
        std::wstring why;
        if (!InstallJournal(db, c.name, false, &why)) {
            error = L"the journal of " + c.name + L" cannot be made: " + why;
            return false;
        }
    }
    if (!InsertRegistry(db, schema) || !InsertCity(db, cs, cityName)) {
        error = L"the class registry or the city record cannot be written";
        return false;
    }
    // The early returns above leave without reaching this commit.
    return transaction.Commit();
}

bool ModelStore::ReadRegistry(fdo::Database& db, std::vector<RegisteredClass>& classes) {
    classes.clear();
    fdo::Table* registry = db[RegistryTable];
    if (!registry)
        return false;
    const fdo::TableDef* def = registry->Def();
    const int name = def->IndexOf(L"name");
    const int tag = def->IndexOf(L"tag");
    if (name < 0 || tag < 0)
        return false;
    // Sorted by class_id, so the list keeps the id order that RebuildRegistry and BuildSchema rely
    // on.
    registry->Query(nullptr, L"class_id", true);
    while (const fdo::Row* row = registry->Next()) {
        const fdo::Value& n = row->Get(name);
        const fdo::Value& t = row->Get(tag);
        RegisteredClass c;
        // A row with a null name or tag is kept, with empty text or 0, so the classes after it do
        // not move up one place.
        c.name = n.IsValid() && !n.IsNull() && n.AsString() ? n.AsString() : L"";
        c.tag = t.IsValid() && !t.IsNull() ? static_cast<int>(t.AsInt()) : 0;
        classes.push_back(c);
    }
    registry->EndQuery();
    // An empty registry is filled from the tables. The result is still true if that finds no
    // class; false means the table or one of its two needed columns is missing.
    if (classes.empty())
        RebuildRegistry(db, classes);
    return true;
}

void ModelStore::RebuildRegistry(fdo::Database& db, std::vector<RegisteredClass>& classes) {
    // The registry is not versioned, so a model rebuilt from its repository may have the table
    // without its rows. The tables were made in class-id order (template order, added classes
    // after), and the provider lists them in the order they were made.
    classes.clear();
    const fdo::DatabaseDef* def = db.Def();
    if (!def)
        return;
    for (int i = 0; i < def->Count(); ++i) {
        const fdo::TableDef& t = (*def)[i];
        // Leaves out the registry itself, the journals and the tables of SQLite and the provider,
        // which are no classes.
        if (!t.Name() || IsReservedName(t.Name()))
            continue;
        classes.push_back(RegisteredClass{t.Name(), t.Tag()});
    }
    if (classes.empty())
        return;
    // Written back so that classes added later follow these; a read-only file keeps the
    // derived order in memory only.
    const bool ok = WriteRegistry(db, classes);
    if (!ok)
        SVDATA_LOG_WARN("the class registry could not be written back; class ids follow the "
                        "table order");
}

// Puts the tables into registry order, with the journals after them. For classes A and B, where B
// has no table and A has a journal, the result is A, an empty B, and the journal of A.
void ModelStore::BuildSchema(const fdo::DatabaseDef& tables,
                             const std::vector<RegisteredClass>& classes, fdo::DatabaseDef& out) {
    std::vector<fdo::TableDef> defs;
    for (const RegisteredClass& c : classes) {
        fdo::TableDef def;
        if (const fdo::TableDef* t = tables[c.name.c_str()]) {
            def = WithTag(*t, c.tag);
        } else {
            // A class without a table gets a definition with no columns and no id or geometry
            // index. It holds the place, so the position of each later class still matches the
            // registry.
            def.Initialize(kSchemaName, c.name.c_str(), static_cast<const fdo::ColumnDef*>(nullptr),
                           0, -1, -1, c.tag);
        }
        defs.push_back(def);
    }
    // A second pass, so that journals come behind the last class and do not shift the class
    // positions. Journals that do not exist are left out.
    for (const RegisteredClass& c : classes)
        if (const fdo::TableDef* journal = tables[Journal::JournalTableName(c.name).c_str()])
            defs.push_back(*journal);
    auto* array = new fdo::TableDef[defs.size()];
    // The definitions are gathered in a vector first because the number of journals is not known
    // until the second pass ends.
    for (size_t i = 0; i < defs.size(); ++i)
        array[i] = defs[i];
    out.Initialize(tables.Name(), array, static_cast<int>(defs.size()));
}

// Brings the tags in the provider's metadata into line with the registry. Tables whose tag already
// agrees are not touched, and if there are none to change the call succeeds without applying a
// schema.
bool ModelStore::NoteClassTags(fdo::DatabaseFdo& db, const std::vector<RegisteredClass>& classes) {
    if (!db.Def())
        return false;
    std::vector<fdo::TableDef> untagged;
    for (const RegisteredClass& c : classes) {
        const fdo::TableDef* t = (*db.Def())[c.name.c_str()];
        // A registered class without a table is passed over, since there is no definition to tag.
        if (t && t->Tag() != c.tag)
            untagged.push_back(WithTag(*t, c.tag));
    }
    if (untagged.empty())
        return true;
    // Applied again through the provider, which writes its metadata with the tags.
    auto* array = new fdo::TableDef[untagged.size()];
    for (size_t i = 0; i < untagged.size(); ++i)
        array[i] = untagged[i];
    fdo::DatabaseDef def;
    // Holds just the changed tables, under the name of the open database definition.
    def.Initialize(db.Def()->Name(), array, static_cast<int>(untagged.size()));
    return db.SetSchema(def);
}

} // namespace orv
