#include "SqliteSchema.h"

#include "Fdo/FdoCaught.h"
#include "SqliteLayout.h"
#include "SqliteStmtReset.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <set>

namespace sqlite_provider {

const char* const kStaleTable = "fdo_stale_envelopes";

namespace {

bool TableExists(Db& db, const char* name) {
    Stmt s(db.handle(), "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    s.BindText(1, std::string(name));
    return s.Step();
}

bool HasColumn(Db& db, const char* table, const char* column) {
    Stmt s(db.handle(), "SELECT 1 FROM pragma_table_info(?) WHERE name=?");
    s.BindText(1, std::string(table));
    s.BindText(2, std::string(column));
    return s.Step();
}

enum class Triggers { None, Complete, Foreign };

// The three triggers InstallEnvelopeTriggers makes for an R*Tree: Foreign when they key the
// index on another column than the row id `rowid` names (files made while a column named
// rowid could hide the row id), or only some exist.
Triggers EnvelopeTriggers(Db& db, const std::string& rtree, const std::string& rowid) {
    Stmt s(db.handle(), "SELECT name, coalesce(sql, '') FROM sqlite_master WHERE type='trigger' "
                        "AND name IN (?, ?, ?)");
    s.BindText(1, rtree + "_insert");
    s.BindText(2, rtree + "_update");
    s.BindText(3, rtree + "_delete");
    int found = 0;
    bool keyed = true;
    while (s.Step()) {
        ++found;
        const std::string sql = s.TextUtf8(1);
        const std::string key =
            s.TextUtf8(0) == rtree + "_insert" ? "NEW." + rowid : "OLD." + rowid;
        keyed = keyed && sql.find(key) != std::string::npos;
    }
    if (found == 0)
        return Triggers::None;
    return found == 3 && keyed ? Triggers::Complete : Triggers::Foreign;
}

bool SameName(const std::wstring& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i], y = static_cast<unsigned char>(b[i]);
        if (x >= L'A' && x <= L'Z')
            x = x - L'A' + L'a';
        if (y >= L'A' && y <= L'Z')
            y = y - L'A' + L'a';
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Data type of a column described only by its declared SQL type.
FdoDataType TypeFromDeclared(const std::string& declared, int& length) {
    std::string t = Upper(declared);
    length = 0;
    size_t paren = t.find('(');
    if (paren != std::string::npos) {
        length = std::atoi(t.c_str() + paren + 1);
        t = t.substr(0, paren);
    }
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t == "BOOLEAN" || t == "BOOL")
        return FdoDataType_Boolean;
    if (t == "TINYINT")
        return FdoDataType_Byte;
    if (t == "SMALLINT")
        return FdoDataType_Int16;
    if (t == "INT" || t == "INT32" || t == "MEDIUMINT")
        return FdoDataType_Int32;
    if (t.find("INT") != std::string::npos)
        return FdoDataType_Int64;
    if (t == "DATE" || t == "DATETIME" || t == "TIMESTAMP" || t == "TIME")
        return FdoDataType_DateTime;
    if (t == "FLOAT" || t == "SINGLE")
        return FdoDataType_Single;
    if (t == "DECIMAL" || t == "NUMERIC")
        return FdoDataType_Decimal;
    if (t.find("REAL") != std::string::npos || t.find("DOUB") != std::string::npos)
        return FdoDataType_Double;
    if (t.find("CLOB") != std::string::npos)
        return FdoDataType_CLOB;
    if (t.find("BLOB") != std::string::npos || t.empty())
        return FdoDataType_BLOB;
    return FdoDataType_String;
}

std::string SqlType(FdoDataPropertyDefinition* p) {
    switch (p->GetDataType()) {
    case FdoDataType_Boolean:
        return "BOOLEAN";
    case FdoDataType_Byte:
        return "TINYINT";
    case FdoDataType_DateTime:
        return "TIMESTAMP";
    case FdoDataType_Decimal:
        return "DECIMAL";
    case FdoDataType_Double:
        return "REAL";
    case FdoDataType_Int16:
        return "SMALLINT";
    case FdoDataType_Int32:
        return "INT";
    case FdoDataType_Int64:
        return "BIGINT";
    case FdoDataType_Single:
        return "FLOAT";
    case FdoDataType_String:
        return p->GetLength() > 0 ? "VARCHAR(" + std::to_string(p->GetLength()) + ")" : "TEXT";
    case FdoDataType_BLOB:
        return "BLOB";
    case FdoDataType_CLOB:
        return "CLOB";
    }
    return "TEXT";
}

bool IsIntegerType(FdoDataType t) {
    return t == FdoDataType_Int16 || t == FdoDataType_Int32 || t == FdoDataType_Int64;
}

// The R*Tree of a geometry column: "<table>_<column>_rtree_<bytes of the table name>". The
// length tells where the table name ends, so no two columns share a name.
std::string RtreeName(const std::wstring& table, const std::wstring& column) {
    const std::string t = ToUtf8(table);
    return t + "_" + ToUtf8(column) + "_rtree_" + std::to_string(t.size());
}

// The name files made before carry: table "a_b" column "c" and table "a" column "b_c" both
// give "a_b_c_rtree".
std::string LegacyRtreeName(const std::string& table, const std::string& column) {
    return table + "_" + column + "_rtree";
}

bool IsShadowOf(const std::string& name, const std::set<std::string>& virtuals) {
    for (const char* suffix : {"_node", "_parent", "_rowid"}) {
        size_t n = std::string(suffix).size();
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0 &&
            virtuals.count(name.substr(0, name.size() - n)))
            return true;
    }
    return false;
}

// The row id of a table in SQL (see ClassInfo::rowid).
std::string RowIdOf(Db& db, const std::string& table, const ClassInfo& info) {
    if (info.identity.size() == 1 && info.columns[static_cast<size_t>(info.identity[0])].rowidAlias)
        return Quote(info.columns[static_cast<size_t>(info.identity[0])].name);
    std::vector<std::wstring> names;
    for (const ColumnInfo& c : info.columns)
        names.push_back(c.name);
    const std::string name = FreeRowIdName(names);
    if (name.empty())
        return name;
    // A table made WITHOUT ROWID has none: the name is then unknown to it.
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT " + name + " FROM " + Quote(table) + " LIMIT 0";
    const bool known =
        sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    return known ? name : std::string();
}

} // namespace

std::string FreeRowIdName(const std::vector<std::wstring>& columns) {
    for (const char* name : {"rowid", "oid", "_rowid_"}) {
        bool taken = false;
        for (const std::wstring& c : columns)
            taken = taken || SameName(c, name);
        if (!taken)
            return name;
    }
    return std::string();
}

int ClassInfo::Find(const wchar_t* column) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column) == 0)
            return static_cast<int>(i);
    return -1;
}

int ClassInfo::FindFolded(const std::wstring& column) const {
    const std::string folded = FoldName(ToUtf8(column));
    for (size_t i = 0; i < columns.size(); ++i)
        if (FoldName(ToUtf8(columns[i].name)) == folded)
            return static_cast<int>(i);
    return -1;
}

namespace {

struct LoadContext {
    explicit LoadContext(Db& file) : db(file), layout(ReadLayout(file)) {}
    Db& db;
    FileLayout layout;
    std::set<std::string> virtuals;
    std::map<sqlite3_int64, std::wstring> contextNames;
    // How many geometry columns without an index of today's name would take each index of the
    // older names: one that two columns share holds the row ids of both, and serves neither.
    std::map<std::string, int> legacyClaims;
    bool meta = false;
    bool staleTable = false;
    // The statements asked once per table, prepared for the first and reset after each: a
    // model has many tables, and parsing the same text again for every one was most of the
    // time a connection took to read its schema.
    Stmt columns, classMeta, columnMeta;
    Stmt& Reused(Stmt& kept, const char* sql) {
        if (!kept.get())
            kept = Stmt(db.handle(), sql);
        return kept;
    }
};

// The columns of a table or view as SQLite declares them, geometry as registered.
void LoadColumns(LoadContext& ctx, const std::string& table, ClassInfo& info) {
    Stmt& s = ctx.Reused(
        ctx.columns,
        "SELECT name, coalesce(type,''), \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid");
    const StmtReset done(s.get());
    s.BindText(1, table);
    std::vector<std::pair<int, int>> pks;
    while (s.Step()) {
        ColumnInfo c;
        std::string cname = s.TextUtf8(0);
        c.name = FromUtf8(cname);
        std::string declared = s.TextUtf8(1);
        c.nullable = s.Int(2) == 0;
        int pk = static_cast<int>(s.Int(3));
        const GeometryRegistration* g = ctx.layout.Find(table, cname);
        if (g && g->format != GeometryFormat::Unknown) {
            c.geometry = true;
            c.format = g->format;
            c.hasElevation = g->hasElevation;
            c.hasMeasure = g->hasMeasure;
            c.geometryTypes = g->geometryTypes;
            // Text and SpatiaLite's blobs are read, not written.
            c.readOnly =
                g->format == GeometryFormat::Wkt || g->format == GeometryFormat::SpatiaLite;
            if (g->hasSrid) {
                auto n = ctx.contextNames.find(g->srid);
                if (n != ctx.contextNames.end())
                    c.spatialContext = n->second;
            }
        } else {
            c.type = TypeFromDeclared(declared, c.length);
            if (pk > 0) {
                pks.push_back({pk, static_cast<int>(info.columns.size())});
                c.nullable = false;
                if (Upper(declared) == "INTEGER") {
                    c.type = FdoDataType_Int64;
                    c.autoGenerated = true;
                    c.rowidAlias = true;
                }
            }
        }
        info.columns.push_back(c);
    }
    std::sort(pks.begin(), pks.end());
    for (auto& p : pks)
        info.identity.push_back(p.second);
    if (pks.size() > 1)
        for (int i : info.identity) {
            info.columns[static_cast<size_t>(i)].autoGenerated = false;
            info.columns[static_cast<size_t>(i)].rowidAlias = false;
        }
}

// The R*Tree each geometry column of a table of this provider's uses, if any.
void FindIndexes(LoadContext& ctx, const std::string& table, ClassInfo& info) {
    for (ColumnInfo& c : info.columns) {
        if (!c.geometry || c.format != GeometryFormat::Fgf || info.rowid.empty())
            continue;
        std::string rt = RtreeName(info.name, c.name);
        if (!ctx.virtuals.count(rt)) {
            // An index of the older name serves only when no other column claims it.
            const std::string legacy = LegacyRtreeName(table, ToUtf8(c.name));
            rt = ctx.legacyClaims[legacy] == 1 ? legacy : std::string();
        }
        if (!ctx.virtuals.count(rt))
            continue;
        const Triggers triggers = EnvelopeTriggers(ctx.db, rt, info.rowid);
        // Triggers keyed on another column fill the index with other ids: it is not used.
        if (triggers == Triggers::Foreign)
            continue;
        c.rtree = rt;
        c.tracked = ctx.staleTable && triggers == Triggers::Complete;
    }
}

// Descriptions, types and the main geometry kept in this provider's metadata tables.
void ReadMetadata(LoadContext& ctx, const std::string& table, ClassInfo& info,
                  std::wstring& mainGeometry) {
    Stmt& c = ctx.Reused(ctx.classMeta,
                         "SELECT schema_name, description, has_description, geometry_property "
                         "FROM fdo_classes WHERE name=?");
    const StmtReset classDone(c.get());
    c.BindText(1, table);
    if (c.Step()) {
        if (!c.IsNull(0) && !c.Text(0).empty())
            info.schema = c.Text(0);
        info.hasDescription = c.Int(2) != 0;
        info.description = c.Text(1);
        mainGeometry = c.Text(3);
    }
    Stmt& p = ctx.Reused(ctx.columnMeta,
                         "SELECT column_name, data_type, description, has_description, "
                         "default_value, geometry_types, has_elevation, has_measure, read_only, "
                         "auto_generated, length, precision, scale FROM fdo_columns WHERE "
                         "table_name=?");
    const StmtReset columnsDone(p.get());
    p.BindText(1, table);
    while (p.Step()) {
        int i = info.Find(p.Text(0));
        if (i < 0)
            continue;
        ColumnInfo& col = info.columns[static_cast<size_t>(i)];
        if (!col.geometry && !p.IsNull(1))
            col.type = static_cast<FdoDataType>(p.Int(1));
        col.hasDescription = p.Int(3) != 0;
        col.description = p.Text(2);
        col.defaultValue = p.Text(4);
        if (col.geometry && !p.IsNull(5))
            col.geometryTypes = static_cast<int>(p.Int(5));
        if (col.geometry) {
            col.hasElevation = p.Int(6) != 0;
            col.hasMeasure = p.Int(7) != 0;
        }
        col.readOnly = col.readOnly || p.Int(8) != 0;
        if (!p.IsNull(9))
            col.autoGenerated = p.Int(9) != 0;
        col.length = static_cast<int>(p.Int(10));
        col.precision = static_cast<int>(p.Int(11));
        col.scale = static_cast<int>(p.Int(12));
    }
}

// The class of a table, or of a spatial view when `view` (`viewRowid` naming its row id).
std::shared_ptr<ClassInfo> LoadClass(LoadContext& ctx, const std::string& table, bool view,
                                     const std::string& viewRowid) {
    auto info = std::make_shared<ClassInfo>();
    info->name = FromUtf8(table);
    LoadColumns(ctx, table, *info);
    if (info->columns.empty())
        return nullptr;
    if (view) {
        info->readOnly = L"Class '" + info->name + L"' is a view: its features cannot be written.";
        for (ColumnInfo& c : info->columns)
            c.readOnly = true;
        const int id = viewRowid.empty() ? -1 : info->FindFolded(FromUtf8(viewRowid));
        if (id >= 0 && !info->columns[static_cast<size_t>(id)].geometry) {
            ColumnInfo& c = info->columns[static_cast<size_t>(id)];
            c.nullable = false;
            if (IsIntegerType(c.type) || c.type == FdoDataType_BLOB)
                c.type = FdoDataType_Int64;
            info->identity.push_back(id);
            info->rowid = Quote(c.name);
        }
    } else {
        info->rowid = RowIdOf(ctx.db, table, *info);
        FindIndexes(ctx, table, *info);
    }
    bool spatialite = false;
    for (const ColumnInfo& c : info->columns)
        spatialite = spatialite || (c.geometry && ctx.layout.spatialite);
    if (spatialite && info->readOnly.empty()) {
        info->readOnly = L"Class '" + info->name +
                         L"' is a table of a SpatiaLite database, whose triggers need "
                         L"SpatiaLite's own functions: this provider reads it only.";
        for (ColumnInfo& c : info->columns)
            c.readOnly = true;
    }
    std::wstring mainGeometry;
    if (ctx.meta)
        ReadMetadata(ctx, table, *info, mainGeometry);
    for (size_t i = 0; i < info->columns.size(); ++i) {
        const ColumnInfo& c = info->columns[i];
        if (!c.geometry)
            continue;
        if (info->geometry < 0 || (!mainGeometry.empty() && c.name == mainGeometry))
            info->geometry = static_cast<int>(i);
    }
    info->feature = info->geometry >= 0;
    return info;
}

} // namespace

ClassList LoadClasses(Db& db) {
    LoadContext ctx(db);
    struct Table {
        std::string name;
        bool isVirtual;
        bool view;
    };
    std::vector<Table> tables;
    {
        Stmt s(db.handle(), "SELECT name, coalesce(sql,''), type FROM sqlite_master WHERE type "
                            "IN ('table', 'view') ORDER BY rowid");
        while (s.Step()) {
            std::string name = s.TextUtf8(0);
            bool isVirtual = Upper(s.TextUtf8(1)).rfind("CREATE VIRTUAL TABLE", 0) == 0;
            if (isVirtual)
                ctx.virtuals.insert(name);
            tables.push_back({name, isVirtual, s.TextUtf8(2) == "view"});
        }
    }
    for (const auto& g : ctx.layout.geometries)
        if (!ctx.virtuals.count(RtreeName(FromUtf8(g.second.table), FromUtf8(g.second.column))))
            ++ctx.legacyClaims[LegacyRtreeName(g.second.table, g.second.column)];
    for (const SpatialContextInfo& sc : LoadSpatialContexts(db))
        ctx.contextNames[sc.srid] = sc.name;
    ctx.meta = TableExists(db, "fdo_columns") && TableExists(db, "fdo_classes");
    ctx.staleTable = TableExists(db, kStaleTable);

    ClassList result;
    for (const Table& t : tables) {
        std::string viewRowid;
        if (t.view) {
            auto v = ctx.layout.views.find(FoldName(t.name));
            if (v == ctx.layout.views.end())
                continue; // only spatial views are classes
            viewRowid = v->second;
        } else if (t.isVirtual || t.name.rfind("sqlite_", 0) == 0 ||
                   IsShadowOf(t.name, ctx.virtuals) || ctx.layout.IsMetadataTable(t.name)) {
            continue;
        }
        try {
            std::shared_ptr<ClassInfo> info = LoadClass(ctx, t.name, t.view, viewRowid);
            if (info)
                result.push_back(info);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            // A view over a table that is gone, or one needing functions SQLite lacks here.
            std::fprintf(stderr, "SQLite provider: '%s' is left out: %s\n", t.name.c_str(),
                         ToUtf8(e->GetExceptionMessage()).c_str());
        }
    }
    return result;
}

std::shared_ptr<const ClassInfo> FindClass(const ClassList& classes, FdoIdentifier* name) {
    if (!name)
        ThrowCommand(L"No feature class name was set.");
    std::wstring n = name->GetName();
    for (const auto& c : classes)
        if (c->name == n)
            return c;
    ThrowSchema(L"The feature class '" + std::wstring(name->GetText()) + L"' does not exist.");
}

FdoClassDefinition* MakeClassDefinition(const ClassInfo& info, const std::vector<int>* properties) {
    std::vector<int> all;
    if (!properties) {
        for (size_t i = 0; i < info.columns.size(); ++i)
            all.push_back(static_cast<int>(i));
        properties = &all;
    }
    FdoPtr<FdoClassDefinition> def;
    FdoString* description = info.hasDescription ? info.description.c_str() : nullptr;
    if (info.feature)
        def = FdoFeatureClass::Create(info.name.c_str(), description);
    else
        def = FdoClass::Create(info.name.c_str(), description);
    FdoPtr<FdoPropertyDefinitionCollection> props = def->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = def->GetIdentityProperties();
    for (int index : *properties) {
        const ColumnInfo& c = info.columns[static_cast<size_t>(index)];
        FdoString* desc = c.hasDescription ? c.description.c_str() : nullptr;
        if (c.geometry) {
            FdoPtr<FdoGeometricPropertyDefinition> g = FdoGeometricPropertyDefinition::Create(
                c.name.c_str(), desc, c.readOnly, c.hasElevation, c.hasMeasure);
            g->SetGeometryTypes(c.geometryTypes);
            g->SetSpatialContextAssociation(c.spatialContext.c_str());
            props->Add(g);
            if (index == info.geometry)
                static_cast<FdoFeatureClass*>(def.Get())->SetGeometryProperty(g);
        } else {
            FdoPtr<FdoDataPropertyDefinition> d =
                FdoDataPropertyDefinition::Create(c.name.c_str(), desc);
            d->SetDataType(c.type);
            d->SetNullable(c.nullable);
            d->SetReadOnly(c.readOnly);
            d->SetIsAutoGenerated(c.autoGenerated);
            d->SetLength(c.length);
            d->SetPrecision(c.precision);
            d->SetScale(c.scale);
            d->SetDefaultValue(c.defaultValue.c_str());
            props->Add(d);
            for (int id : info.identity)
                if (id == index)
                    ids->Add(d);
        }
    }
    // A class read back from the file starts unchanged, as FDO's describe gives it.
    def->AcceptChanges();
    // Its schema is known only by name: readers hand out classes without parents.
    return def.Detach();
}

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

struct ApplyContext {
    Db& db;
    std::map<std::wstring, sqlite3_int64> contexts;
    bool meta;
};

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
    db.Exec(std::string("CREATE TABLE IF NOT EXISTS ") + kStaleTable +
            " (table_name TEXT NOT NULL, column_name TEXT NOT NULL, id INTEGER NOT NULL, "
            "PRIMARY KEY (table_name, column_name, id)) WITHOUT ROWID");
    const std::string rtree = RtreeName(table, column);
    const std::string t = Quote(table);
    const std::string oldId = "OLD." + rowid;
    const std::string insert = EnvelopeInsertTriggerSql(table, column, rowid, rtree);
    const std::string create = "CREATE TRIGGER ";
    db.Exec(create + "IF NOT EXISTS " + insert.substr(create.size()));
    const std::string update = EnvelopeUpdateTriggerSql(table, column, rowid, rtree);
    db.Exec(create + "IF NOT EXISTS " + update.substr(create.size()));
    db.Exec("CREATE TRIGGER IF NOT EXISTS " + Quote(rtree + "_delete") + " AFTER DELETE ON " + t +
            " BEGIN DELETE FROM " + Quote(rtree) + " WHERE id = " + oldId + "; DELETE FROM " +
            kStaleTable + " WHERE table_name = " + Literal(table) +
            " AND column_name = " + Literal(column) + " AND id = " + oldId + "; END");
}

} // namespace

std::string EnvelopeInsertTriggerSql(const std::wstring& table, const std::wstring& column,
                                     const std::string& rowid, const std::string& rtree) {
    return "CREATE TRIGGER " + Quote(rtree + "_insert") + " AFTER INSERT ON " + Quote(table) +
           " WHEN NEW." + Quote(column) + " IS NOT NULL BEGIN INSERT OR IGNORE INTO " +
           kStaleTable + " (table_name, column_name, id) SELECT " + Literal(table) + ", " +
           Literal(column) + ", NEW." + rowid + "; END";
}

std::string EnvelopeUpdateTriggerSql(const std::wstring& table, const std::wstring& column,
                                     const std::string& rowid, const std::string& rtree) {
    const std::string t = Quote(table), g = Quote(column);
    const std::string oldId = "OLD." + rowid, newId = "NEW." + rowid;
    // Named by the columns that can move the envelope (the row id under each of its names):
    // an UPDATE that sets neither runs without the trigger, which a write of attributes
    // alone would otherwise pay for on every row.
    std::string moving = rowid;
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
    reg.BindInt(3, g->GetHasElevation() ? 3 : 2);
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
    if (rowid.empty())
        return;
    ctx.db.Exec("CREATE VIRTUAL TABLE IF NOT EXISTS " + Quote(RtreeName(table, g->GetName())) +
                " USING rtree(id, minx, maxx, miny, maxy)");
    InstallEnvelopeTriggers(ctx.db, table, g->GetName(), rowid);
}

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
            s.BindInt(11, d->GetIsAutoGenerated() || (identity && ids->GetCount() == 1 &&
                                                      IsIntegerType(d->GetDataType())));
            s.BindInt(12, d->GetLength());
            s.BindInt(13, d->GetPrecision());
            s.BindInt(14, d->GetScale());
        }
        s.Step();
    }
}

void CheckProperties(FdoClassDefinition* cls) {
    ValidateName(cls->GetName(), L"A class");
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    std::set<std::wstring> seen;
    for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
        FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
        ValidateName(p->GetName(), L"A property");
        FdoPropertyType t = p->GetPropertyType();
        if (t != FdoPropertyType_DataProperty && t != FdoPropertyType_GeometricProperty)
            ThrowSchema(L"Property '" + std::wstring(p->GetName()) + L"' of class '" +
                        cls->GetName() + L"' is of a kind this provider does not store.");
        std::wstring lower;
        for (wchar_t c : std::wstring(p->GetName()))
            lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (!seen.insert(lower).second)
            ThrowSchema(L"Class '" + std::wstring(cls->GetName()) +
                        L"' has two properties named '" + p->GetName() + L"'.");
    }
}

void CreateClass(ApplyContext& ctx, FdoClassDefinition* cls) {
    std::wstring table = cls->GetName();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    FdoPtr<FdoDataPropertyDefinitionCollection> ids = cls->GetIdentityProperties();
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
        if (!d->GetNullable() || ids->Contains(d))
            sql += " NOT NULL";
    }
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

void ExtendClass(ApplyContext& ctx, FdoClassDefinition* cls, const ClassInfo& existing) {
    std::wstring table = cls->GetName();
    FdoPtr<FdoPropertyDefinitionCollection> props = cls->GetProperties();
    bool hadGeometry = existing.geometry >= 0;
    bool addedGeometry = false;
    // Without an INTEGER PRIMARY KEY the row id goes by a name that a new column may take.
    std::string rowid = existing.rowid;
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
        if (!existing.readOnly.empty())
            ThrowSchema(existing.readOnly);
        std::string sql = "ALTER TABLE " + Quote(table) + " ADD COLUMN " +
                          Quote(std::wstring(p->GetName())) + " ";
        if (p->GetPropertyType() == FdoPropertyType_GeometricProperty) {
            ctx.db.Exec(sql + "BLOB");
            RegisterGeometry(ctx, table, static_cast<FdoGeometricPropertyDefinition*>(p.Get()),
                             rowid);
            addedGeometry = true;
        } else {
            ctx.db.Exec(sql + SqlType(static_cast<FdoDataPropertyDefinition*>(p.Get())));
        }
    }
    if (!hadGeometry && addedGeometry) {
        Stmt s(ctx.db.handle(),
               "DELETE FROM geometry_columns WHERE f_table_name=? AND f_geometry_column IS NULL");
        s.BindText(1, table);
        s.Step();
    }
}

void DropClass(ApplyContext& ctx, const ClassInfo& existing) {
    for (const ColumnInfo& c : existing.columns)
        if (!c.rtree.empty())
            ctx.db.Exec("DROP TABLE IF EXISTS " + Quote(c.rtree));
    ctx.db.Exec("DROP TABLE " + Quote(existing.name));
    Stmt s(ctx.db.handle(), "DELETE FROM geometry_columns WHERE f_table_name=?");
    s.BindText(1, existing.name);
    s.Step();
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
        CreateMetadataTables(db, db.useMetadata);
        ApplyContext ctx{db, {}, db.useMetadata};
        for (const SpatialContextInfo& sc : LoadSpatialContexts(db))
            ctx.contexts[sc.name] = sc.srid;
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
    schema->AcceptChanges();
}

std::vector<SpatialContextInfo> LoadSpatialContexts(Db& db) {
    std::vector<SpatialContextInfo> out;
    if (!TableExists(db, "spatial_ref_sys"))
        return out;
    bool ours = HasColumn(db, "spatial_ref_sys", "sr_name");
    std::string sql = "SELECT srid, auth_name, auth_srid, srtext";
    sql += ours ? ", sr_name, sr_description, sr_coordsys, sr_extent, sr_xy_tolerance, "
                  "sr_z_tolerance, sr_extent_type"
                : "";
    sql += " FROM spatial_ref_sys";
    // Other programs' tables may list every system they know (SpatiaLite's lists thousands):
    // the contexts of such a file are the systems its geometry uses.
    if (!ours && TableExists(db, "geometry_columns"))
        sql += " WHERE srid IN (SELECT srid FROM geometry_columns)";
    sql += " ORDER BY srid";
    Stmt s(db.handle(), sql);
    while (s.Step()) {
        SpatialContextInfo sc;
        sc.srid = s.Int(0);
        sc.wkt = s.Text(3);
        std::wstring auth = s.IsNull(1) ? std::wstring() : s.Text(1);
        if (!auth.empty() && !s.IsNull(2))
            sc.coordSys = auth + L":" + std::to_wstring(s.Int(2));
        if (ours) {
            if (!s.IsNull(4))
                sc.name = s.Text(4);
            sc.description = s.Text(5);
            if (!s.IsNull(6))
                sc.coordSys = s.Text(6);
            if (!s.IsNull(7)) {
                const auto* b = static_cast<const FdoByte*>(sqlite3_column_blob(s.get(), 7));
                int n = sqlite3_column_bytes(s.get(), 7);
                sc.extent.assign(b, b + n);
                sc.hasExtent = n > 0;
            }
            sc.xyTolerance = s.Double(8);
            sc.zTolerance = s.Double(9);
            sc.extentType = s.Int(10) == 1 ? FdoSpatialContextExtentType_Dynamic
                                           : FdoSpatialContextExtentType_Static;
        }
        if (sc.name.empty())
            sc.name = sc.coordSys.empty() ? std::to_wstring(sc.srid) : sc.coordSys;
        out.push_back(sc);
    }
    return out;
}

void CreateSpatialContext(Db& db, const SpatialContextInfo& sc, bool updateExisting) {
    if (sc.name.empty())
        ThrowCommand(L"A spatial context needs a name.");
    if (db.ReadOnly())
        ThrowCommand(L"The file is read-only.");
    if (TableExists(db, "spatial_ref_sys") && !HasColumn(db, "spatial_ref_sys", "sr_name"))
        ThrowCommand(L"The file's spatial_ref_sys was made by another program: this provider adds "
                     L"spatial contexts only to files it made.");
    db.CommitImplicit();
    InTransaction(db, [&] {
        CreateMetadataTables(db, db.useMetadata);
        sqlite3_int64 existing = -1, maxSrid = 0;
        for (const SpatialContextInfo& old : LoadSpatialContexts(db)) {
            maxSrid = std::max(maxSrid, old.srid);
            if (old.name != sc.name)
                continue;
            if (old.coordSys == sc.coordSys && old.wkt == sc.wkt)
                return; // the same context again
            if (!updateExisting)
                ThrowCommand(L"The spatial context '" + sc.name + L"' already exists.");
            existing = old.srid;
        }
        // An EPSG code keeps its number as srid when that is free, as other tools expect.
        sqlite3_int64 epsg = 0;
        std::string code = Upper(ToUtf8(sc.coordSys));
        if (code.rfind("EPSG:", 0) == 0) {
            char* end = nullptr;
            long long v = std::strtoll(code.c_str() + 5, &end, 10);
            if (end && *end == 0 && v > 0)
                epsg = v;
        }
        sqlite3_int64 srid = existing;
        if (srid < 0) {
            srid = std::max<sqlite3_int64>(maxSrid + 1, 100000);
            if (epsg > 0) {
                Stmt taken(db.handle(), "SELECT 1 FROM spatial_ref_sys WHERE srid=?");
                taken.BindInt(1, epsg);
                if (!taken.Step())
                    srid = epsg;
            }
        }
        Stmt s(db.handle(), "INSERT OR REPLACE INTO spatial_ref_sys (srid, auth_name, auth_srid, "
                            "srtext, sr_name, sr_description, sr_coordsys, sr_extent, "
                            "sr_xy_tolerance, sr_z_tolerance, sr_extent_type) VALUES "
                            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.BindInt(1, srid);
        if (epsg > 0) {
            s.BindText(2, std::string("EPSG"));
            s.BindInt(3, epsg);
        } else {
            s.BindNull(2);
            s.BindNull(3);
        }
        s.BindText(4, sc.wkt);
        s.BindText(5, sc.name);
        s.BindText(6, sc.description);
        s.BindText(7, sc.coordSys);
        if (sc.hasExtent)
            s.BindBlob(8, sc.extent.data(), static_cast<int>(sc.extent.size()));
        else
            s.BindNull(8);
        s.BindDouble(9, sc.xyTolerance);
        s.BindDouble(10, sc.zTolerance);
        s.BindInt(11, sc.extentType);
        s.Step();
    });
}

} // namespace sqlite_provider
