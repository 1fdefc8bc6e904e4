#pragma once
// Filters split into the part OGR evaluates and the part evaluated here.
#include "OgrSchema.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

#include <string>
#include <vector>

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

/// How one OGR driver takes attribute filters. featuredb's OGR back end
/// follows the same rule, and one table of cases tests both.
struct Dialect {
    /// False for drivers whose SQL reads a double-quoted name as a text
    /// (MySQL): every condition is evaluated in memory.
    bool sends = true;
    /// The feature id as written in a filter: the double-quoted FID column of
    /// drivers that name one, OGR's special field FID for file drivers that
    /// filter with OGR's own SQL; empty (id conditions stay in memory) for
    /// other drivers without an FID column.
    std::string fid;
};

/// The dialect of a driver (GDAL's short name) for a layer whose FID column
/// is `fidColumn` (empty or null when it names none).
Dialect DialectOf(const char* driver, const char* fidColumn);

/// Sends to OGR the operands of the filter's top-level ANDs that the dialect
/// takes: comparisons other than LIKE, IN lists and NULL tests, joined by
/// AND, OR and NOT, over the id and integer, real and text properties and
/// literals of the same kind, with no backslash or control character in a
/// text and no double quote in a name.
Selection BuildSelection(const ClassInfo& info, FdoFilter* filter, const Dialect& dialect);

/// The whole filter evaluated in memory, as a fallback when OGR refuses the
/// attribute filter.
Selection InMemory(FdoFilter* filter);

/// True when `row` meets every residual condition.
bool Meets(const ClassInfo& info, const Selection& selection, const Row& row);

} // namespace ogr_provider
