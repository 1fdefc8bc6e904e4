#include "SqliteLayout.h"

#include "Fdo/FdoGeometry.h"

#include <cctype>
#include <set>

namespace sqlite_provider {

namespace {

std::set<std::string> ColumnsOf(Db& db, const char* table) {
    std::set<std::string> names;
    Stmt s(db.handle(), "SELECT name FROM pragma_table_info(?)");
    s.BindText(1, std::string(table));
    while (s.Step())
        names.insert(FoldName(s.TextUtf8(0)));
    return names;
}

// Metadata tables of this provider and GDAL, then those SpatiaLite makes.
const char* const kOwnMetadata[] = {"geometry_columns", "spatial_ref_sys", "fdo_classes",
                                    "fdo_columns", "fdo_stale_envelopes"};
const char* const kSpatiaLiteMetadata[] = {"spatial_ref_sys_aux",
                                           "spatialite_history",
                                           "sql_statements_log",
                                           "data_licenses",
                                           "views_geometry_columns",
                                           "virts_geometry_columns",
                                           "geometry_columns_statistics",
                                           "views_geometry_columns_statistics",
                                           "virts_geometry_columns_statistics",
                                           "geometry_columns_field_infos",
                                           "views_geometry_columns_field_infos",
                                           "virts_geometry_columns_field_infos",
                                           "geometry_columns_time",
                                           "geometry_columns_auth",
                                           "views_geometry_columns_auth",
                                           "virts_geometry_columns_auth",
                                           "layer_statistics",
                                           "views_layer_statistics",
                                           "virts_layer_statistics",
                                           "geometry_columns_fields_infos",
                                           "layer_params",
                                           "layer_sub_classes",
                                           "layer_table_layout",
                                           "pattern_bitmaps",
                                           "symbol_bitmaps",
                                           "project_defs",
                                           "raster_pyramids",
                                           "topologies",
                                           "networks",
                                           "stored_procedures",
                                           "stored_variables",
                                           "rl2map_configurations",
                                           "raster_coverages",
                                           "raster_coverages_keyword",
                                           "raster_coverages_srid",
                                           "vector_coverages",
                                           "vector_coverages_keyword",
                                           "vector_coverages_srid",
                                           "wms_getcapabilities",
                                           "wms_getmap",
                                           "wms_settings",
                                           "wms_ref_sys",
                                           "iso_metadata",
                                           "iso_metadata_reference",
                                           "se_external_graphics",
                                           "se_fonts",
                                           "se_vector_styled_layers",
                                           "se_raster_styled_layers",
                                           "se_styled_groups",
                                           "se_group_styles",
                                           "se_vector_styles",
                                           "se_raster_styles"};

// Kinds of geometry from an OGC type code (ISO dimension digits and the old Z flag allowed).
void FromTypeCode(int64_t code, GeometryRegistration& reg, bool& dimsGiven) {
    const bool zFlag = (code & 0x80000000LL) != 0;
    code &= 0x7fffffffLL;
    const int64_t base = code % 1000, digit = (code / 1000) % 10;
    dimsGiven = zFlag || digit > 0;
    reg.hasElevation = zFlag || digit == 1 || digit == 3;
    reg.hasMeasure = digit == 2 || digit == 3;
    switch (base) {
    case 1:
    case 4:
        reg.geometryTypes = FdoGeometricType_Point;
        break;
    case 2:
    case 5:
    case 8:
    case 9:
    case 11:
    case 13:
        reg.geometryTypes = FdoGeometricType_Curve;
        break;
    case 3:
    case 6:
    case 10:
    case 12:
    case 14:
        reg.geometryTypes = FdoGeometricType_Surface;
        break;
    case 7:
        reg.geometryTypes =
            FdoGeometricType_Point | FdoGeometricType_Curve | FdoGeometricType_Surface;
        break;
    default:
        break; // any geometry
    }
}

// The same from SpatiaLite's older names ("POINT", ..., "GEOMETRY").
void FromTypeName(const std::string& name, GeometryRegistration& reg) {
    const std::string n = FoldName(name);
    if (n == "point" || n == "multipoint")
        reg.geometryTypes = FdoGeometricType_Point;
    else if (n == "linestring" || n == "multilinestring")
        reg.geometryTypes = FdoGeometricType_Curve;
    else if (n == "polygon" || n == "multipolygon")
        reg.geometryTypes = FdoGeometricType_Surface;
    else if (n == "geometrycollection")
        reg.geometryTypes =
            FdoGeometricType_Point | FdoGeometricType_Curve | FdoGeometricType_Surface;
}

// Ordinates from coord_dimension: a count (2, 3, 4) or SpatiaLite's older "XY", "XYZ", "XYM"
// and "XYZM". A count of 3 means Z.
void FromDimension(Stmt& s, int column, GeometryRegistration& reg) {
    if (sqlite3_column_type(s.get(), column) == SQLITE_TEXT) {
        const std::string d = FoldName(s.TextUtf8(column));
        if (d == "xyz" || d == "xyzm" || d == "3" || d == "4")
            reg.hasElevation = true;
        if (d == "xym" || d == "xyzm" || d == "4")
            reg.hasMeasure = true;
        return;
    }
    const int64_t n = s.Int(column);
    reg.hasElevation = n >= 3;
    reg.hasMeasure = n >= 4;
}

} // namespace

std::string FoldName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

const GeometryRegistration* FileLayout::Find(const std::string& table,
                                             const std::string& column) const {
    auto it = geometries.find({FoldName(table), FoldName(column)});
    return it == geometries.end() ? nullptr : &it->second;
}

bool FileLayout::IsMetadataTable(const std::string& name) const {
    const std::string n = FoldName(name);
    for (const char* t : kOwnMetadata)
        if (n == t)
            return true;
    if (!spatialite)
        return false;
    for (const char* t : kSpatiaLiteMetadata)
        if (n == t)
            return true;
    return false;
}

FileLayout ReadLayout(Db& db) {
    FileLayout layout;
    const std::set<std::string> columns = ColumnsOf(db, "geometry_columns");
    if (columns.empty())
        return layout;
    const bool named = columns.count("geometry_format") > 0;
    layout.spatialite = !named && columns.count("spatial_index_enabled") > 0;
    const char* type = columns.count("geometry_type") ? "geometry_type"
                       : columns.count("type")        ? "type"
                                                      : "NULL";
    const std::string sql =
        std::string("SELECT f_table_name, f_geometry_column, srid, coord_dimension, ") + type +
        ", " + (named ? "geometry_format" : "NULL") +
        " FROM geometry_columns WHERE f_geometry_column IS NOT NULL";
    Stmt s(db.handle(), sql);
    while (s.Step()) {
        GeometryRegistration reg;
        reg.table = s.TextUtf8(0);
        reg.column = s.TextUtf8(1);
        reg.hasSrid = !s.IsNull(2);
        reg.srid = s.Int(2);
        bool dimsGiven = false;
        if (sqlite3_column_type(s.get(), 4) == SQLITE_TEXT)
            FromTypeName(s.TextUtf8(4), reg);
        else if (!s.IsNull(4))
            FromTypeCode(s.Int(4), reg, dimsGiven);
        if (!dimsGiven)
            FromDimension(s, 3, reg);
        reg.format = layout.spatialite ? GeometryFormat::SpatiaLite
                                       : FormatNamed(s.TextUtf8(5), !s.IsNull(5));
        layout.geometries[{FoldName(reg.table), FoldName(reg.column)}] = reg;
    }

    // Views GDAL and this provider see as spatial: those registered in geometry_columns.
    Stmt views(db.handle(), "SELECT name FROM sqlite_master WHERE type='view'");
    while (views.Step()) {
        const std::string view = FoldName(views.TextUtf8(0));
        for (const auto& g : layout.geometries)
            if (g.first.first == view)
                layout.views[view] = std::string();
    }
    // SpatiaLite's spatial views: a geometry column of a table shown under another name, with a
    // column that stands for the row id.
    if (ColumnsOf(db, "views_geometry_columns").count("view_rowid")) {
        Stmt v(db.handle(), "SELECT view_name, view_geometry, view_rowid, f_table_name, "
                            "f_geometry_column FROM views_geometry_columns");
        while (v.Step()) {
            const GeometryRegistration* base = layout.Find(v.TextUtf8(3), v.TextUtf8(4));
            if (!base)
                continue;
            GeometryRegistration reg = *base;
            reg.table = v.TextUtf8(0);
            reg.column = v.TextUtf8(1);
            layout.views[FoldName(reg.table)] = v.TextUtf8(2);
            layout.geometries[{FoldName(reg.table), FoldName(reg.column)}] = reg;
        }
    }
    return layout;
}

} // namespace sqlite_provider
