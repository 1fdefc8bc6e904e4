#pragma once
// What a file says about its geometry: the rows of geometry_columns (in the layout this
// provider and GDAL write, or in SpatiaLite's), its spatial views, and which of its tables
// hold such metadata rather than features.
#include "SqliteDb.h"
#include "SqliteGeometry.h"

#include <map>
#include <string>
#include <utility>

namespace sqlite_provider {

struct GeometryRegistration {
    std::string table, column; // as registered
    sqlite3_int64 srid = 0;
    bool hasSrid = false;
    bool hasElevation = false, hasMeasure = false;
    int geometryTypes = 15; // FdoGeometricType flags
    GeometryFormat format = GeometryFormat::Fgf;
};

struct FileLayout {
    /// SpatiaLite's metadata: geometry_columns without geometry_format, and its other tables.
    bool spatialite = false;
    /// By table and column, both in lower case (SQLite matches names without regard to the
    /// case of ASCII letters).
    std::map<std::pair<std::string, std::string>, GeometryRegistration> geometries;
    /// The spatial views (lower case), each with the column it names as row id ("" for none).
    std::map<std::string, std::string> views;

    /// The registration of a column, matched as SQLite matches names; null when none.
    const GeometryRegistration* Find(const std::string& table, const std::string& column) const;
    /// True for a table of metadata of this provider, of GDAL or of SpatiaLite.
    bool IsMetadataTable(const std::string& name) const;
};

/// SQLite's case folding of names: ASCII letters only.
std::string FoldName(const std::string& name);

/// Reads the geometry registrations and spatial views of a file.
FileLayout ReadLayout(Db& db);

} // namespace sqlite_provider
