#pragma once
// Filters split into the part OGR evaluates and the part evaluated here.
#include "OgrSchema.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

namespace ogr_provider {

/// A filter as an OGR attribute filter (plain comparisons and logical
/// operators on double-quoted identifiers and escaped literals only), an
/// envelope for OGR's spatial filter, and the conditions left for memory.
struct Selection {
    std::string attributeFilter; // empty: none
    bool hasBox = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool none = false; // the filter selects nothing (an empty search geometry)
    std::vector<FdoPtr<FdoFilter>> residual;
};

/// `pushDown` false keeps every condition in memory (sources whose SQL
/// dialect does not read double-quoted identifiers).
Selection BuildSelection(const ClassInfo& info, FdoFilter* filter, bool pushDown);

/// The whole filter evaluated in memory, as a fallback when OGR refuses the
/// attribute filter.
Selection InMemory(FdoFilter* filter);

/// True when `row` meets every residual condition.
bool Meets(const ClassInfo& info, const Selection& selection, const Row& row);

} // namespace ogr_provider
