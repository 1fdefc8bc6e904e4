#pragma once

#include "featuredb/TableDef.h"

#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fdo {
namespace detail {

// How one OGR driver takes attribute filters. The rule is the OGR providers' (see
// platform/fdo/providers/ogr), and the same table of cases tests both.
struct OgrDialect {
    // False for drivers whose SQL reads a double-quoted name as a text (MySQL): nothing is
    // sent, every condition is evaluated here.
    bool sends = true;
    // The feature id as written in a filter: the double-quoted FID column of drivers that
    // name one, OGR's special field FID for file drivers that filter with OGR's own SQL;
    // empty (id conditions stay here) for other drivers without an FID column.
    std::string fid;
};

// The dialect of a driver (GDAL's short name) for a layer whose FID column is `fidColumn`
// (empty or null when it names none).
OgrDialect OgrDialectOf(const char* driver, const char* fidColumn);

// Splits `filter` into the operands of its top-level ANDs that OGR can take as attribute
// filter text, and those left for memory (`residual`, in order). `text` gets the parts OGR
// takes, each in parentheses, joined by " AND " (empty when none). OGR takes comparisons
// other than LIKE, IN lists and NULL tests, joined by AND, OR and NOT, over integer, real and
// text columns from `firstField` on (and the id, as the dialect writes it) and literals of
// the same kind; identifiers are double-quoted and texts single-quoted with quotes doubled.
// A name or text that no quoting keeps literal in every OGR dialect (a backslash, a control
// character, a double quote in a name) is not sent.
void SplitOgrFilter(FdoFilter* filter, const TableDef& def, int firstField,
                    const OgrDialect& dialect, std::string& text,
                    std::vector<FdoPtr<FdoFilter>>& residual);

// True when `filter` is "<identity column> = <id>" for exactly this id.
bool IsIdFilter(FdoFilter* filter, const TableDef& def, std::int64_t id);

} // namespace detail
} // namespace fdo
