#pragma once
// The feature classes and spatial contexts of an OGR data source, and the
// conversion of OGR features to rows of cells and back.
#include "OgrCommon.h"

#include "ClassColumns.h"
#include "ProviderReaders.h"

#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoSchema.h"

#include <gdal.h>
#include <ogr_api.h>

#include <memory>
#include <vector>

namespace ogr_provider {

struct ColumnInfo {
    std::wstring name;
    bool identity = false;
    bool geometry = false;
    FdoDataType type = FdoDataType_String;
    int field = -1; // OGR attribute or geometry field index
    FdoInt32 length = 0;
    bool nullable = true;
    FdoInt32 geometryTypes = 0;
    bool hasZ = false;
    std::wstring spatialContext;
    /// A point geometry built from ordinate fields (X, Y and, with Z, Z)
    /// instead of an OGR geometry field; -1 where none.
    int ordinateFields[3] = {-1, -1, -1};
    bool FromOrdinates() const { return geometry && ordinateFields[0] >= 0; }
};

struct ClassInfo {
    std::wstring name;     // the layer name
    std::string layerName; // as GDAL spells it
    std::string fidColumn; // the layer's FID column as GDAL spells it; empty when none
    std::vector<ColumnInfo> columns;
    int identity = -1;
    int geometry = -1;
    /// Column index of a name, or -1.
    int Find(const std::wstring& name) const;
};

/// The spatial contexts of an OGR source have no extent of their own.
struct SpatialContextInfo : provider_support::SpatialContextInfo {
    SpatialContextInfo() { extentType = FdoSpatialContextExtentType_Dynamic; }
};

struct Catalog {
    std::vector<std::shared_ptr<const ClassInfo>> classes;
    std::vector<SpatialContextInfo> contexts;
};

/// Reads the layers of `dataset`; `fidName` names identities without an FID
/// column. `namedGeometryOnly` leaves out geometry fields without a name (ODBC
/// tables report one even when no column holds geometry).
Catalog ReadCatalog(GDALDatasetH dataset, const wchar_t* fidName, FdoDataType fidType,
                    bool namedGeometryOnly);

/// The schema class of `info`; with `picked`, only those columns.
FdoClassDefinition* MakeClassDefinition(const ClassInfo& info, const std::vector<int>* picked);

/// The class a command names ("Schema:Class" or "Class"); throws when absent.
std::shared_ptr<const ClassInfo> FindClass(const Catalog& catalog, FdoIdentifier* name);

using provider_support::ColumnOf;

/// All columns of a feature, in column order (geometry as FGF); with `wanted`, the columns it
/// leaves out stay null.
Row ReadRow(const ClassInfo& info, OGRFeatureH feature, const std::vector<bool>* wanted = nullptr);
/// The same into `row`, whose cells keep the room their text and bytes had.
void ReadRow(const ClassInfo& info, OGRFeatureH feature, const std::vector<bool>* wanted, Row& row);

/// Writes one cell into a feature; throws on a value the column cannot take.
void WriteCell(const ClassInfo& info, int column, const Cell& cell, OGRFeatureH feature);

} // namespace ogr_provider
