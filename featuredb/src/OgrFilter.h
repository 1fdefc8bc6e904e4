#pragma once

#include "featuredb/TableDef.h"

#include <cstdint>
#include <string>

class FdoFilter;

namespace fdo {
namespace detail {

// OGR attribute-filter text (UTF-8) for `filter`, when it holds only
// comparisons, IN lists and NULL tests joined by AND, OR and NOT, over
// columns from `firstField` on and number or text literals. Identifiers are
// double-quoted and texts single-quoted with quotes doubled; a name or text
// that no quoting keeps literal in every OGR dialect (a backslash, a double
// quote in a name) is not sent. False when the filter must be evaluated
// otherwise.
bool OgrFilterText(FdoFilter* filter, const TableDef& def, int firstField, std::string& text);

// True when `filter` is "<identity column> = <id>" for exactly this id.
bool IsIdFilter(FdoFilter* filter, const TableDef& def, std::int64_t id);

} // namespace detail
} // namespace fdo
