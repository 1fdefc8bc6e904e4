#include "SqliteSchema.h"

#include "Fdo/FdoCaught.h"
#include "SqliteLayout.h"
#include "SqliteSchemaPrivate.h"
#include "SqliteStmtReset.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <set>

namespace sqlite_provider {

const char* const kStaleTable = "fdo_stale_envelopes";

namespace schema_detail {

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

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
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

} // namespace schema_detail

using schema_detail::HasColumn;
using schema_detail::IsIntegerType;
using schema_detail::RtreeName;
using schema_detail::SqlType;
using schema_detail::TableExists;
using schema_detail::Upper;

namespace {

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

} // namespace sqlite_provider
