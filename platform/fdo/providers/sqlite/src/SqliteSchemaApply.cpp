/*
 * Applies an FDO feature schema to a SQLite file: for each class ApplySchema skips it, drops its
 * table, creates one or adds the missing columns. The work runs inside one InTransaction call, and
 * the steps share an ApplyContext holding the connection, the known spatial contexts and the
 * metadata flag. CheckProperties comes before the SQL of a class is built, because the later steps
 * cast properties on the strength of it. A geometry property becomes a BLOB column, a row in
 * geometry_columns and, where the table has a name for its row id, an R*Tree with triggers. Those
 * triggers compute no envelopes: they remove outdated ones and note row ids in the stale table for
 * later indexing.
 */
#include "SqliteSchema.h"

#include "SqliteLayout.h"
#include "SqliteSchemaPrivate.h"

#include <cwctype>
#include <map>
#include <set>
#include <string>

namespace sqlite_provider {

using schema_detail::IsIntegerType;
using schema_detail::RtreeName;
using schema_detail::SqlType;
using schema_detail::TableExists;

// Each statement is IF NOT EXISTS, so this can run on a file that already has the tables; a table
// that is already there keeps the columns it has. The fdo_ tables are made just on request, so
// code that writes them has to test the same flag.
void CreateMetadataTables(Db& db, bool fdoMetadata) {
    db.Exec("CREATE TABLE IF NOT EXISTS geometry_columns (f_table_name TEXT NOT NULL, "
            "f_geometry_column TEXT, geometry_format TEXT, geometry_type INTEGER, "
            "coord_dimension INTEGER, srid INTEGER)");
    db.Exec("CREATE TABLE IF NOT EXISTS spatial_ref_sys (srid INTEGER PRIMARY KEY, auth_name "
            "TEXT, auth_srid INTEGER, srtext TEXT, sr_name TEXT, sr_description TEXT, "
            "sr_coordsys TEXT, sr_extent BLOB, sr_xy_tolerance REAL, sr_z_tolerance REAL, "
            "sr_extent_type INTEGER)");
    if (fdoMetadata) {
        db.Exec("CREATE TABLE IF NOT EXISTS fdo_classes (name TEXT PRIMARY KEY, schema_name "
                "TEXT, description TEXT, has_description INTEGER, geometry_property TEXT)");
        db.Exec("CREATE TABLE IF NOT EXISTS fdo_columns (table_name TEXT NOT NULL, column_name "
                "TEXT NOT NULL, data_type INTEGER, description TEXT, has_description INTEGER, "
                "default_value TEXT, geometry_types INTEGER, has_elevation INTEGER, has_measure "
                "INTEGER, read_only INTEGER, auto_generated INTEGER, length INTEGER, precision "
                "INTEGER, scale INTEGER, PRIMARY KEY (table_name, column_name))");
    }
}

namespace {

// Lives for one ApplySchema run. `contexts` maps a spatial context name to its srid; `meta` says
// whether the fdo_ tables are kept up, and matches the flag given to CreateMetadataTables, so when
// it is set they exist.
struct ApplyContext {
    Db& db;
    std::map<std::wstring, sqlite3_int64> contexts;
    bool meta;
};

// `what` opens the message, so an empty class name reads "A class has no name."
void ValidateName(const std::wstring& name, const wchar_t* what) {
    if (name.empty())
        ThrowSchema(std::wstring(what) + L" has no name.");
    for (wchar_t c : name)
        if (c == 0)
            ThrowSchema(std::wstring(what) + L" name holds a null character.");
}

// A text as an SQL string literal.
std::string Literal(const std::wstring& text) {
    std::string out = "'";
    for (char c : ToUtf8(text)) {
        // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'. Going byte by
        // byte is sound in UTF-8, where no byte of a multi-byte character equals a quote. Trigger
        // bodies need such literals because SQLite allows no bound parameters in them.
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Triggers in plain SQL, so that any program can write the table: a new or changed geometry
// loses its envelope and waits in the stale table until the provider indexes it, a deleted
// row leaves both.
void InstallEnvelopeTriggers(Db& db, const std::wstring& table, const std::wstring& column,
                             const std::string& rowid) {
    // The three-part key lets a row wait at most once per geometry column, however often it is
    // written. The table has to exist before a trigger fires, or the write to the feature table
    // would fail with it.
    db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kStaleTable +
            " (table_name TEXT NOT NULL, column_name TEXT NOT NULL, id INTEGER NOT NULL, "
            "PRIMARY KEY (table_name, column_name, id)) WITHOUT ROWID");
    const std::string rtree = RtreeName(table, column);
    const std::string t = Quote(table);
    const std::string oldId = "OLD." + rowid;
    const std::string insert = EnvelopeInsertTriggerSql(table, column, rowid, rtree);
    const std::string create = "CREATE TRIGGER ";
    // The SQL functions return the statement without IF NOT EXISTS, so the prefix is cut off and
    // written again with it. This relies on their text starting with exactly "CREATE TRIGGER ";
    // change that opening in one place and it must change in the other.
    db.Exec(create + "IF NOT EXISTS " + insert.substr(create.size()));
    const std::string update = EnvelopeUpdateTriggerSql(table, column, rowid, rtree);
    db.Exec(create + "IF NOT EXISTS " + update.substr(create.size()));
    db.Exec("CREATE TRIGGER IF NOT EXISTS " + Quote(rtree + "_delete") + " AFTER DELETE ON " + t +
            " BEGIN DELETE FROM " + Quote(rtree) + " WHERE id = " + oldId + "; DELETE FROM " +
            kStaleTable + " WHERE table_name = " + Literal(table) +
            " AND column_name = " + Literal(column) + " AND id = " + oldId + "; END");
}

} // namespace

// A row inserted with a null geometry is not noted, as it has no envelope to compute. `rowid` is
// placed in the SQL as it stands, so it must already be quoted if it is a column name.
std::string EnvelopeInsertTriggerSql(const std::wstring& table, const std::wstring& column,
                                     const std::string& rowid, const std::string& rtree) {
    return "CREATE TRIGGER " + Quote(rtree + "_insert") + " AFTER INSERT ON " + Quote(table) +
           " WHEN NEW." + Quote(column) + " IS NOT NULL BEGIN INSERT OR IGNORE INTO " +
           kStaleTable + " (table_name, column_name, id) SELECT " + Literal(table) + ", " +
           Literal(column) + ", NEW." + rowid + "; END";
}

// Both comparisons use IS NOT, which treats NULL as a value: NULL to NULL is no change, NULL to a
// blob is one. When a row with a geometry moves from id 5 to 9, the envelope and any note under 5
// go and 9 is noted. When the geometry is set to NULL, the old entries go and the final WHERE adds
// none.
std::string EnvelopeUpdateTriggerSql(const std::wstring& table, const std::wstring& column,
                                     const std::string& rowid, const std::string& rtree) {
    const std::string t = Quote(table), g = Quote(column);
    const std::string oldId = "OLD." + rowid, newId = "NEW." + rowid;
    // Named by the columns that can move the envelope (the row id under each of its names):
    // an UPDATE that sets neither runs without the trigger, which a write of attributes
    // alone would otherwise pay for on every row.
    std::string moving = rowid;
    // Adds the built-in names that `rowid` does not already cover, so none is listed twice: "oid"
    // gives "oid, rowid, _rowid_", while a quoted key column is followed by all three.
    for (const char* name : {"rowid", "oid", "_rowid_"})
        if (rowid != name)
            moving += std::string(", ") + name;
    return "CREATE TRIGGER " + Quote(rtree + "_update") + " AFTER UPDATE OF " + moving + ", " + g +
           " ON " + t + " WHEN " + oldId + " IS NOT " + newId + " OR OLD." + g + " IS NOT NEW." +
           g + " BEGIN DELETE FROM " + Quote(rtree) + " WHERE id = " + oldId + "; DELETE FROM " +
           kStaleTable + " WHERE table_name = " + Literal(table) +
           " AND column_name = " + Literal(column) + " AND id = " + oldId +
           "; INSERT OR IGNORE INTO " + kStaleTable + " (table_name, column_name, id) SELECT " +
           Literal(table) + ", " + Literal(column) + ", " + newId + " WHERE NEW." + g +
           " IS NOT NULL; END";
}

// Does for rows already in the table what the insert trigger does for new ones. `comparison` is an
// SQL operator placed before the one parameter, which the caller binds: with ">" and 100 bound,
// rows with a geometry and an id above 100 are noted. Rows that already wait are left as they are.
std::string NoteStaleRowsSql(const std::wstring& table, const std::wstring& column,
                             const std::string& rowid, const char* comparison) {
    return std::string("INSERT OR IGNORE INTO ") + kStaleTable +
           " (table_name, column_name, id) SELECT " + Literal(table) + ", " + Literal(column) +
           ", " + rowid + " FROM " + Quote(table) + " WHERE " + Quote(column) +
           " IS NOT NULL AND " + rowid + " " + comparison + " ?1";
}

namespace {

// Registers a geometry column, with its R*Tree keyed on the row id `rowid` names (none when
// the table has no name for it).
void RegisterGeometry(ApplyContext& ctx, const std::wstring& table,
                      FdoGeometricPropertyDefinition* g, const std::string& rowid) {
    std::wstring sc = g->GetSpatialContextAssociation();
    Stmt reg(ctx.db.handle(),
             "INSERT INTO geometry_columns (f_table_name, f_geometry_column, geometry_format, "
             "geometry_type, coord_dimension, srid) VALUES (?, ?, 'FGF', 0, ?, ?)");
    reg.BindText(1, table);
    reg.BindText(2, std::wstring(g->GetName()));
    // Elevation alone decides the dimension; a measure does not raise it and is recorded just in
    // fdo_columns.
    reg.BindInt(3, g->GetHasElevation() ? 3 : 2);
    // No association is allowed and stores a null srid. A name that is given must be known, since
    // a geometry would otherwise point at a missing reference system.
    if (sc.empty()) {
        reg.BindNull(4);
    } else {
        auto it = ctx.contexts.find(sc);
        if (it == ctx.contexts.end())
            ThrowSchema(L"The spatial context '" + sc + L"' of property '" + g->GetName() +
                        L"' does not exist.");
        reg.BindInt(4, it->second);
    }
    reg.Step();
    // The column stays registered, but with no name for the row id nothing could tie an R*Tree
    // entry to its row, so it gets neither index nor triggers.
    if (rowid.empty())
        return;
    // Comes before the triggers, whose bodies delete from this table. It holds x and y bounds
    // alone, also for geometries with elevation.
    ctx.db.Exec("CREATE VIRTUAL TABLE IF NOT EXISTS " + Quote(RtreeName(table, g->GetName())) +
                " USING rtree(id, minx, maxx, miny, maxy)");
    InstallEnvelopeTriggers(ctx.db, table, g->GetName(), rowid);
}

// Rows are replaced by key, so applying a class again refreshes its metadata, including that of
// properties whose columns already exist. Rows of columns the class does not mention stay.
void WriteMetadata(ApplyContext& ctx, FdoClassDefinition* cls, const std::wstring& schemaName) {
    if (!ctx.meta)
        return;
    std::wstring table = cls->GetName();
    std::wstring geometryProperty;
    if (cls->GetClassType() == FdoClassType_FeatureClass) {
        FdoPtr<FdoGeometricPropertyDefinition> g =
            static_cast<FdoFeatureClass*>(cls)->GetGeometryProperty();
        if (g)
            geometryProperty = g->GetName();
    }
    Stmt c(ctx.db.handle(), "INSERT OR REPLACE INTO fdo_classes (name, schema_name, description, "
                            "has_description, geometry_property) VALUES (?, ?, ?, ?, ?)");
    c.BindText(1, table);
    c.BindText(2, schemaName);
    c.BindText(3, std::wstring(cls->GetDescription() ? cls->GetDescription() : L""));
    // The text is stored as empty when there is no description, so this flag is what tells a
    // missing one from an empty one.
    c.BindInt(4, cls->GetDescription() ? 1 : 0);
    c.BindText(5, geometryProperty);
    c.Step();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        Stmt s(ctx.db.handle(),
               "INSERT OR REPLACE INTO fdo_columns (table_name, column_name, data_type, "
               "description, has_description, default_value, geometry_types, has_elevation, "
               "has_measure, read_only, auto_generated, length, precision, scale) VALUES "
               "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.BindText(1, table);
        s.BindText(2, std::wstring(p->GetName()));
        s.BindText(4, std::wstring(p->GetDescription() ? p->GetDescription() : L""));
        s.BindInt(5, p->GetDescription() ? 1 : 0);
        // A null data_type marks a geometry column and a null geometry_types a data column. Both
        // branches bind the same parameters, so a new column in the statement needs a value in
        // each.
        if (p->GetPropertyType() == FdoPropertyType_GeometricProperty) {
            auto* g = static_cast<FdoGeometricPropertyDefinition*>(p.Get());
            s.BindNull(3);
            s.BindText(6, std::string());
            s.BindInt(7, g->GetGeometryTypes());
            s.BindInt(8, g->GetHasElevation());
            s.BindInt(9, g->GetHasMeasure());
            s.BindInt(10, g->GetReadOnly());
            s.BindInt(11, 0);
            s.BindInt(12, 0);
            s.BindInt(13, 0);
            s.BindInt(14, 0);
        } else {
            auto* d = static_cast<FdoDataPropertyDefinition*>(p.Get());
            bool identity = ids->Contains(d);
            s.BindInt(3, d->GetDataType());
            s.BindText(6, std::wstring(d->GetDefaultValue()));
            s.BindNull(7);
            s.BindInt(8, 0);
            s.BindInt(9, 0);
            s.BindInt(10, d->GetReadOnly());
            // A lone integer identity counts as generated even if the property does not say so,
            // because CreateClass makes it the AUTOINCREMENT key and SQLite fills it in.
            s.BindInt(11, d->GetIsAutoGenerated() || (identity && ids->GetCount() == 1 &&
                                                      IsIntegerType(d->GetDataType())));
            s.BindInt(12, d->GetLength());
            s.BindInt(13, d->GetPrecision());
            s.BindInt(14, d->GetScale());
        }
        s.Step();
    }
}

// Runs before the table is touched, so bad input is reported by class and property name instead of
// as an SQL error.
void CheckProperties(FdoClassDefinition* cls) {
    ValidateName(cls->GetName(), L"A class");
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    std::set<std::wstring> seen;
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        ValidateName(p->GetName(), L"A property");
        FdoPropertyType t = p->GetPropertyType();
        // CreateClass, ExtendClass and WriteMetadata take whatever is not geometric as a data
        // property and cast it unchecked. Admitting another kind here means changing all three.
        if (t != FdoPropertyType_DataProperty && t != FdoPropertyType_GeometricProperty)
            ThrowSchema(L"Property '" + std::wstring(p->GetName()) + L"' of class '" +
                        cls->GetName() + L"' is of a kind this provider does not store.");
        std::wstring lower;
        for (wchar_t c : std::wstring(p->GetName()))
            lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // SQLite ignores case in column names, so "Name" and "NAME" both become "name" here and
        // the second insert fails.
        if (!seen.insert(lower).second)
            ThrowSchema(L"Class '" + std::wstring(cls->GetName()) +
                        L"' has two properties named '" + p->GetName() + L"'.");
    }
}

// Builds the whole CREATE TABLE text first and registers geometries once the table exists, since
// their triggers are attached to it.
void CreateClass(ApplyContext& ctx, FdoClassDefinition* cls) {
    std::wstring table = cls->GetName();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
    // True for exactly one identity property of an integer type. It then becomes the row id
    // itself; otherwise the identity goes into a separate PRIMARY KEY clause, and without any
    // identity the table has no declared key.
    bool rowidIdentity = false;
    if (ids->GetCount() == 1) {
        FdoPtr<FdoDataPropertyDefinition> id = ids->GetItem(0);
        rowidIdentity = IsIntegerType(id->GetDataType());
    }
    std::string sql = "CREATE TABLE " + Quote(table) + " (";
    std::vector<FdoGeometricPropertyDefinition*> geometries;
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        if (i > 0)
            sql += ", ";
        sql += Quote(std::wstring(p->GetName())) + " ";
        if (p->GetPropertyType() == FdoPropertyType_GeometricProperty) {
            sql += "BLOB";
            // The raw pointer outlives `p`, but `props` keeps its own reference to the item and
            // lives to the end of the function.
            geometries.push_back(static_cast<FdoGeometricPropertyDefinition*>(p.Get()));
            continue;
        }
        auto* d = static_cast<FdoDataPropertyDefinition*>(p.Get());
        if (rowidIdentity && ids->Contains(d)) {
            // The rowid itself: ids are never reused, and the R*Tree keys on it.
            sql += "INTEGER PRIMARY KEY AUTOINCREMENT";
            continue;
        }
        sql += SqlType(d);
        // Identity columns need this spelled out: SQLite accepts NULL in a primary key that is not
        // an INTEGER PRIMARY KEY.
        if (!d->GetNullable() || ids->Contains(d))
            sql += " NOT NULL";
    }
    // Reached for several identity properties or a single one that is no integer. The key follows
    // the order of the identity collection, not that of the columns.
    if (!rowidIdentity && ids->GetCount() > 0) {
        sql += ", PRIMARY KEY (";
        for (FdoInt32 i = 0; i < ids->GetCount(); ++i) {
            FdoPtr<FdoDataPropertyDefinition> id = ids->GetItem(i);
            if (!props->Contains(id))
                ThrowSchema(L"Identity property '" + std::wstring(id->GetName()) +
                            L"' is not a property of class '" + table + L"'.");
            sql += (i ? ", " : "") + Quote(std::wstring(id->GetName()));
        }
        sql += ")";
    }
    sql += ")";
    ctx.db.Exec(sql);
    // What the R*Tree is keyed on: the quoted key column, or else one of the built-in names. A
    // column called "rowid" hides that built-in name, so FreeRowIdName is given all the column
    // names.
    std::string rowid;
    if (rowidIdentity) {
        FdoPtr<FdoDataPropertyDefinition> id = ids->GetItem(0);
        rowid = Quote(std::wstring(id->GetName()));
    } else {
        std::vector<std::wstring> names;
        for (FdoInt32 i = 0; i < props->GetCount(); ++i)
            names.push_back(FdoPtr<FdoPropertyDefinition>(props->GetItem(i))->GetName());
        rowid = FreeRowIdName(names);
    }
    for (FdoGeometricPropertyDefinition* g : geometries)
        RegisterGeometry(ctx, table, g, rowid);
    if (geometries.empty()) {
        // Listed so that GDAL shows the table as a layer without geometry.
        Stmt reg(ctx.db.handle(), "INSERT INTO geometry_columns (f_table_name, f_geometry_column, "
                                  "geometry_format, geometry_type, coord_dimension, srid) VALUES "
                                  "(?, NULL, NULL, 100, NULL, NULL)");
        reg.BindText(1, table);
        reg.Step();
    }
}

// Adds columns and nothing else: columns the class leaves out stay, and an existing column keeps
// its type even if the property now differs.
void ExtendClass(ApplyContext& ctx, FdoClassDefinition* cls, const ClassInfo& existing) {
    std::wstring table = cls->GetName();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    bool hadGeometry = existing.geometry >= 0;
    bool addedGeometry = false;
    // Without an INTEGER PRIMARY KEY the row id goes by a name that a new column may take.
    std::string rowid = existing.rowid;
    // An opening quote means the row id is a real key column, which a new column cannot hide. A
    // bare name is checked against old and new columns together.
    if (!rowid.empty() && rowid[0] != '"') {
        std::vector<std::wstring> names;
        for (const ColumnInfo& c : existing.columns)
            names.push_back(c.name);
        for (FdoInt32 i = 0; i < props->GetCount(); ++i)
            names.push_back(FdoPtr<FdoPropertyDefinition>(props->GetItem(i))->GetName());
        const std::string free = FreeRowIdName(names);
        bool indexed = false;
        for (const ColumnInfo& c : existing.columns)
            indexed = indexed || !c.rtree.empty();
        // The existing triggers use the old name, which after the change would read the new column
        // instead of the row id. With no index yet, nothing depends on the old name and the class
        // can move to the free one.
        if (indexed && free != rowid)
            ThrowSchema(L"Class '" + table + L"' cannot take a property named " + FromUtf8(rowid) +
                        L": its spatial index is keyed on the row id of that "
                        L"name.");
        rowid = free;
    }
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        if (existing.Find(p->GetName()) >= 0)
            continue;
        // The text doubles as the error message. It is thrown just when a column is missing, so
        // applying a read-only class that needs no new column passes this loop.
        if (!existing.readOnly.empty())
            ThrowSchema(existing.readOnly);
        std::string sql = "ALTER TABLE " + Quote(table) + " ADD COLUMN " +
                          Quote(std::wstring(p->GetName())) + " ";
        if (p->GetPropertyType() == FdoPropertyType_GeometricProperty) {
            ctx.db.Exec(sql + "BLOB");
            // Existing rows hold NULL in the new column, so the empty R*Tree is already right and
            // no rows need noting.
            RegisterGeometry(ctx, table, static_cast<FdoGeometricPropertyDefinition*>(p.Get()),
                             rowid);
            addedGeometry = true;
        } else {
            // Nullability is not carried over: SQLite refuses to add a NOT NULL column without a
            // non-null default, and existing rows have no value for it.
            ctx.db.Exec(sql + SqlType(static_cast<FdoDataPropertyDefinition*>(p.Get())));
        }
    }
    // Removes the row that listed the table as having no geometry; left in place, the table would
    // be registered both with and without one.
    if (!hadGeometry && addedGeometry) {
        Stmt s(ctx.db.handle(),
               "DELETE FROM geometry_columns WHERE f_table_name=? AND f_geometry_column IS NULL");
        s.BindText(1, table);
        s.Step();
    }
}

void DropClass(ApplyContext& ctx, const ClassInfo& existing) {
    // An R*Tree is a table of its own and does not go with the feature table, whereas the triggers
    // do.
    for (const ColumnInfo& c : existing.columns)
        if (!c.rtree.empty())
            ctx.db.Exec("DROP TABLE IF EXISTS " + Quote(c.rtree));
    ctx.db.Exec("DROP TABLE " + Quote(existing.name));
    Stmt s(ctx.db.handle(), "DELETE FROM geometry_columns WHERE f_table_name=?");
    s.BindText(1, existing.name);
    s.Step();
    // InstallEnvelopeTriggers creates this table, so a file may lack it, and preparing the DELETE
    // would then fail. The rows need removing by hand because DROP TABLE fires no delete triggers.
    if (TableExists(ctx.db, kStaleTable)) {
        Stmt stale(ctx.db.handle(),
                   std::string("DELETE FROM ") + kStaleTable + " WHERE table_name=?");
        stale.BindText(1, existing.name);
        stale.Step();
    }
    if (ctx.meta) {
        Stmt a(ctx.db.handle(), "DELETE FROM fdo_classes WHERE name=?");
        a.BindText(1, existing.name);
        a.Step();
        Stmt b(ctx.db.handle(), "DELETE FROM fdo_columns WHERE table_name=?");
        b.BindText(1, existing.name);
        b.Step();
    }
}

} // namespace

// The refusals come before the first write. With `ignoreStates`, classes marked deleted or
// unchanged are treated like the rest, so they are created or extended and nothing is dropped.
// Classes in the file that the schema does not list are left alone.
void ApplySchema(Db& db, FdoFeatureSchema* schema, bool ignoreStates) {
    if (!schema)
        ThrowSchema(L"No feature schema was given to apply.");
    if (db.ReadOnly())
        ThrowSchema(L"The file is read-only.");
    if (ReadLayout(db).spatialite)
        ThrowSchema(L"The file keeps its geometry in SpatiaLite's layout: this provider reads it "
                    L"but does not change its schema.");
    db.CommitImplicit();
    InTransaction(db, [&] {
        // First in the transaction, because the later steps insert into these tables.
        CreateMetadataTables(db, db.useMetadata);
        ApplyContext ctx{db, {}, db.useMetadata};
        for (const SpatialContextInfo& sc : LoadSpatialContexts(db))
            ctx.contexts[sc.name] = sc.srid;
        // Read once and not refreshed, so `find` answers for the file as it was before the loop,
        // and the pointers it returns stay valid while tables change.
        ClassList existing = LoadClasses(db);
        auto find = [&](const std::wstring& name) -> const ClassInfo* {
            for (const auto& c : existing)
                if (c->name == name)
                    return c.get();
            return nullptr;
        };
        FdoPtr<FdoClassCollection> classes = schema->GetClasses();
        for (FdoInt32 i = 0; i < classes->GetCount(); ++i) {
            FdoPtr<FdoClassDefinition> cls = classes->GetItem(i);
            FdoSchemaElementState state = cls->GetElementState();
            const ClassInfo* old = find(cls->GetName());
            // A deleted class that has no table is passed over without an error.
            if (!ignoreStates && state == FdoSchemaElementState_Deleted) {
                if (old)
                    DropClass(ctx, *old);
                continue;
            }
            if (!ignoreStates && state == FdoSchemaElementState_Unchanged)
                continue;
            CheckProperties(cls);
            if (old)
                ExtendClass(ctx, cls, *old);
            else
                CreateClass(ctx, cls);
            WriteMetadata(ctx, cls, schema->GetName());
        }
    });
    // Placed after the transaction because it settles the element states that the loop reads to
    // choose between dropping, skipping and writing.
    schema->AcceptChanges();
}

} // namespace sqlite_provider
