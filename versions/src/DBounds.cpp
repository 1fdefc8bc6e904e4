/*
 * Grows one bounding box to cover another and computes the box of an FGF geometry, leaving the
 * default DBounds when there are no bytes to read.
 */
#include "svversions/DBounds.h"

#include "featuredb/Fgf.h"

namespace orv {

void DBounds::Add(const DBounds& other) {
    // An empty box adds nothing, so its corners never reach the comparisons.
    if (other.IsEmpty())
        return;
    if (other.minx < minx)
        minx = other.minx;
    if (other.miny < miny)
        miny = other.miny;
    if (other.maxx > maxx)
        maxx = other.maxx;
    if (other.maxy > maxy)
        maxy = other.maxy;
}

DBounds ComputeFgfBounds(const unsigned char* fgf, int length) {
    DBounds bounds;
    if (!fgf || length <= 0)
        return bounds;
    double box[4];
    fdo::FgfBoundingBox(fgf, length, box);
    bounds.minx = box[0];
    bounds.miny = box[1];
    bounds.maxx = box[2];
    bounds.maxy = box[3];
    return bounds;
}

} // namespace orv
