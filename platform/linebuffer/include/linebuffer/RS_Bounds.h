#pragma once

#include <cfloat>

#include "linebuffer/LineBufferExport.h"

// Box of a line buffer. Empty is a minimum of DBL_MAX and a maximum of -DBL_MAX on every
// axis (finite values, so that arithmetic on an empty box never produces NaN).
struct LINEBUFFER_EXPORT RS_Bounds {
    RS_Bounds();
    RS_Bounds(double minX, double minY, double maxX, double maxY);
    RS_Bounds(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);

    bool IsValid() const { return minx <= maxx && miny <= maxy; }
    void SetEmpty();
    void add_point(double x, double y);
    void add_point(double x, double y, double z);

    double minx, miny, minz;
    double maxx, maxy, maxz;
};
