#pragma once

#include <cstdint>
#include <vector>

#include "Fdo/FdoFilter.h"
#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/runtime/Enumerate.h"

class LineBuffer;

namespace fdo {
class ColumnDef;
class TableDef;
} // namespace fdo

namespace orv {

// Builders of the FDO filters that recur everywhere. Each returns a new filter whose one
// reference the caller owns and releases; null for a null property name.

// idProperty >= first And idProperty < last (the half-open range).
SVCORE_EXPORT FdoFilter* CreateFdoIdRangeFilter(const wchar_t* idProperty, int64_t first,
                                                int64_t last);
// idProperty In (ids in the order given, duplicates kept); null when there is no id.
SVCORE_EXPORT FdoFilter* CreateFdoIdInFilter(const wchar_t* idProperty, IEnumeration<int64_t>& ids);
// The spatial condition of the property against the line buffer's FGF.
SVCORE_EXPORT FdoFilter* CreateFdoSpatialGeometryFilter(const wchar_t* geometryProperty,
                                                        const LineBuffer& geometry,
                                                        FdoSpatialOperations operation);
// The spatial condition of the property against the box as a counter-clockwise polygon.
SVCORE_EXPORT FdoFilter* CreateFdoSpatialExtentFilter(const wchar_t* geometryProperty,
                                                      const BBox<2, double>& box,
                                                      FdoSpatialOperations operation);

// Orders columns by data type (as a signed number), then by name (code points in order,
// case-sensitive, a prefix first).
struct SVCORE_EXPORT ColumnDefLess {
    bool operator()(const fdo::ColumnDef* a, const fdo::ColumnDef* b) const;
};

// Appends to out (not cleared) the columns that every table has with the same type and name,
// as the first table's column objects, in ColumnDefLess order.
SVCORE_EXPORT void FdoPropertyIntersection(std::vector<const fdo::ColumnDef*>& out,
                                           const std::vector<const fdo::TableDef*>& tables);

} // namespace orv
