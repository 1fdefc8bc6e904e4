#pragma once
// The configuration document a connection may be given: which table a class
// reads, and which ordinate columns make its point geometry. Only the ODBC
// provider reads it; its tables hold points as plain X, Y and Z columns.
#include "OgrSchema.h"

#include "Fdo/FdoTypes.h"

#include <string>
#include <vector>

namespace ogr_provider {

/// A point geometry read from ordinate columns; `z` is empty for 2D points.
struct OrdinateGeometry {
    std::wstring name;
    std::wstring x, y, z;
    std::wstring spatialContext;
};

/// One class of the schema mapping.
struct MappedClass {
    std::wstring name;
    std::wstring table;
    std::vector<std::wstring> columns;    // columns the mapping names for properties
    std::vector<std::wstring> geometries; // geometric properties stored as geometry
    std::vector<OrdinateGeometry> points;
};

struct Configuration {
    std::vector<MappedClass> classes;
    std::vector<SpatialContextInfo> contexts; // as the document declares them
};

/// Reads a configuration document (UTF-8 XML). The document comes from
/// outside: anything malformed or incomplete throws FdoConnectionException*
/// with a message naming what is wrong. Mappings of other providers are
/// ignored.
Configuration ParseConfiguration(const std::vector<FdoByte>& document);

/// Turns the tables `catalog` read from the source into the classes the
/// configuration declares: a mapped table becomes its classes, each ordinate
/// geometry a point geometry column, and its ordinate columns are no longer
/// properties. Throws FdoConnectionException* when the configuration names a
/// table or column the source lacks or a column that cannot hold a number.
void ApplyConfiguration(const Configuration& configuration, Catalog& catalog);

} // namespace ogr_provider
