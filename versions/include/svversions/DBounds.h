#pragma once

#include "svversions/SvVersionsExport.h"

#include <cfloat>

namespace orv {

// A 2D box: minimum x, minimum y, maximum x, maximum y. Empty is the largest double for the
// minima and minus it for the maxima.
struct SVVERSIONS_EXPORT DBounds {
    double minx = DBL_MAX;
    double miny = DBL_MAX;
    double maxx = -DBL_MAX;
    double maxy = -DBL_MAX;

    void SetEmpty() { *this = DBounds(); }
    bool IsEmpty() const { return minx > maxx || miny > maxy; }
    void Add(const DBounds& other);
};

// The 2D bounds of FGF geometry bytes (every kind, curves included); empty for unknown kinds.
// Throws FdoException* "Invalid FGF stream!" on a bad segment kind or truncated bytes.
SVVERSIONS_EXPORT DBounds ComputeFgfBounds(const unsigned char* fgf, int length);

} // namespace orv
