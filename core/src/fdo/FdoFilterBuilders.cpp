/*
 * Builds FDO filters for id ranges, id lists, geometries and extents, and finds the columns that
 * several tables share. The filter functions return a new object whose reference belongs to the
 * caller, while FdoPtr releases the parts used to build it. A null property name gives a null
 * filter. Both spatial builders encode their shape as FGF bytes and pass them to SpatialFilter.
 */
#include "svcore/fdo/FdoFilterBuilders.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <set>

#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "linebuffer/LineBuffer.h"

namespace orv {

namespace {

FdoFilter* SpatialFilter(const wchar_t* property, const unsigned char* fgf, size_t size,
                         FdoSpatialOperations operation) {
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(fgf, static_cast<FdoInt32>(size));
    FdoPtr<FdoGeometryValue> value = FdoGeometryValue::Create(bytes);
    return FdoSpatialCondition::Create(property, operation, value);
}

} // namespace

// The range is half-open: first 10 and last 20 select ids 10 to 19. Adjacent ranges can thus share
// a bound without fetching an id twice, and equal bounds match nothing.
FdoFilter* CreateFdoIdRangeFilter(const wchar_t* idProperty, int64_t first, int64_t last) {
    if (!idProperty)
        return nullptr;
    FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(idProperty);
    FdoPtr<FdoDataValue> lo = FdoDataValue::Create(static_cast<FdoInt64>(first));
    FdoPtr<FdoDataValue> hi = FdoDataValue::Create(static_cast<FdoInt64>(last));
    FdoPtr<FdoComparisonCondition> from =
        FdoComparisonCondition::Create(id, FdoComparisonOperations_GreaterThanOrEqualTo, lo);
    FdoPtr<FdoComparisonCondition> to =
        FdoComparisonCondition::Create(id, FdoComparisonOperations_LessThan, hi);
    return FdoBinaryLogicalOperator::Create(from, FdoBinaryLogicalOperations_And, to);
}

// Reads the enumeration to its end, so the caller cannot reuse it without restarting it. Repeated
// ids are added as they come.
FdoFilter* CreateFdoIdInFilter(const wchar_t* idProperty, IEnumeration<int64_t>& ids) {
    if (!idProperty)
        return nullptr;
    FdoPtr<FdoValueExpressionCollection> values = FdoValueExpressionCollection::Create();
    int64_t id = 0;
    while (ids.Next(id)) {
        FdoPtr<FdoDataValue> v = FdoDataValue::Create(static_cast<FdoInt64>(id));
        values->Add(v);
    }
    // No ids also gives null, the same result as a missing property name. The caller must handle
    // it as "nothing to select" before running a query, not as a filter that lets everything
    // through.
    if (values->GetCount() == 0)
        return nullptr;
    FdoPtr<FdoIdentifier> property = FdoIdentifier::Create(idProperty);
    return FdoInCondition::Create(property, values);
}

FdoFilter* CreateFdoSpatialGeometryFilter(const wchar_t* geometryProperty,
                                          const LineBuffer& geometry,
                                          FdoSpatialOperations operation) {
    if (!geometryProperty)
        return nullptr;
    RS_BufferOutputStream os(32);
    geometry.ToAgf(&os);
    return SpatialFilter(geometryProperty, os.data(), os.length(), operation);
}

FdoFilter* CreateFdoSpatialExtentFilter(const wchar_t* geometryProperty, const BBox<2, double>& box,
                                        FdoSpatialOperations operation) {
    if (!geometryProperty)
        return nullptr;
    const double x0 = box.minimum()[0], y0 = box.minimum()[1];
    const double x1 = box.maximum()[0], y1 = box.maximum()[1];
    const int32_t head[4] = {3, 0, 1, 5}; // polygon, XY, one ring, five points
    // Runs from the minimum corner along the x axis first and repeats that corner at the end,
    // because a polygon ring must be closed.
    const double ring[10] = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    unsigned char fgf[96];
    static_assert(sizeof head + sizeof ring == sizeof fgf, "FGF box polygon is 96 bytes");
    // The four integers take 16 bytes and the ten doubles 80, which fill the 96 exactly. Copying
    // the arrays separately keeps any struct padding out of the encoding.
    std::memcpy(fgf, head, sizeof head);
    std::memcpy(fgf + sizeof head, ring, sizeof ring);
    return SpatialFilter(geometryProperty, fgf, sizeof fgf, operation);
}

// Columns count as equal only when both type and name match, with case significant. An integer
// "name" and a text "name" are therefore different columns. Neither pointer may be null.
bool ColumnDefLess::operator()(const fdo::ColumnDef* a, const fdo::ColumnDef* b) const {
    const int ta = static_cast<int>(a->Type());
    const int tb = static_cast<int>(b->Type());
    if (ta != tb)
        return ta < tb;
    return std::wcscmp(a->Name(), b->Name()) < 0;
}

// Appends to out without clearing it, ordered by type and then name rather than by table position.
// The pointers refer to columns owned by the first table, so that table must outlive them.
void FdoPropertyIntersection(std::vector<const fdo::ColumnDef*>& out,
                             const std::vector<const fdo::TableDef*>& tables) {
    if (tables.empty())
        return;
    using ColumnSet = std::set<const fdo::ColumnDef*, ColumnDefLess>;
    auto columnsOf = [](const fdo::TableDef* table) {
        ColumnSet set;
        // A null table yields an empty set, which makes the whole intersection empty.
        if (table)
            for (int i = 0; i < table->ColumnCount(); ++i)
                set.insert(&(*table)[i]);
        return set;
    };
    ColumnSet running = columnsOf(tables[0]);
    // Stops early once nothing is shared, as further tables can only remove columns. Both sets use
    // ColumnDefLess, the same order that set_intersection is given; a different comparator would
    // break its sorted-input requirement.
    for (size_t t = 1; t < tables.size() && !running.empty(); ++t) {
        const ColumnSet other = columnsOf(tables[t]);
        ColumnSet kept;
        // set_intersection copies from its first range: the first table's columns stay.
        std::set_intersection(running.begin(), running.end(), other.begin(), other.end(),
                              std::inserter(kept, kept.end()), ColumnDefLess());
        running.swap(kept);
    }
    out.insert(out.end(), running.begin(), running.end());
}

} // namespace orv
