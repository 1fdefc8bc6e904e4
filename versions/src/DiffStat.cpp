/*
 * Accumulates the union of bounding boxes and, duplicates kept, the class and style catalog names,
 * where a null name still adds an empty entry.
 */
#include "svversions/DiffStat.h"

#include <algorithm>
#include <cfloat>

namespace orv {

// Starts inverted, minimum above maximum, so the first box added replaces these bounds.
DiffStat::DiffStat() : extent{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX} {}

void DiffStat::AddExtent(const double* box) {
    if (!box)
        return;
    extent[0] = std::min(extent[0], box[0]);
    extent[1] = std::min(extent[1], box[1]);
    extent[2] = std::max(extent[2], box[2]);
    extent[3] = std::max(extent[3], box[3]);
}

void DiffStat::AddClass(const wchar_t* name) {
    classes.emplace_back(name ? name : L"");
}

void DiffStat::AddCatalog(const wchar_t* name) {
    styleCatalogs.emplace_back(name ? name : L"");
}

} // namespace orv
