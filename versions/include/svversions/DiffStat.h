#pragma once

#include "svversions/SvVersionsExport.h"

#include <string>
#include <vector>

namespace orv {

// What a switch or a merge changed: the extent of the changed rows, the tables whose changes
// were read (in reading order, repeats kept) and the style catalogues that changed. The
// fields are read directly by the proposals panel.
class SVVERSIONS_EXPORT DiffStat {
public:
    DiffStat();

    // Minimum x, minimum y, maximum x, maximum y; empty: the minima at the largest double,
    // the maxima at its negative.
    const double* GetExtent() const { return extent; }
    const std::vector<std::wstring>& Classes() const { return classes; }
    const std::vector<std::wstring>& StyleCatalogs() const { return styleCatalogs; }

    // Componentwise union with the box (same order as the extent).
    void AddExtent(const double* box);
    void AddClass(const wchar_t* name);
    void AddCatalog(const wchar_t* name);

    double extent[4];
    std::vector<std::wstring> classes;
    std::vector<std::wstring> styleCatalogs;
};

} // namespace orv
