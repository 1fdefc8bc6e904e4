#pragma once

#include "svdata/SvDataExport.h"

#include "svcore/BBox.h"
#include "svcore/Vec.h"

#include <vector>

namespace orv {

// Builds FGF geometry blobs (the model's geometry format), 2D or 3D.
class SVDATA_EXPORT FgfWriter {
public:
    static std::vector<unsigned char> Point(const Vec3d& p, bool is3d);
    static std::vector<unsigned char> LineString(const std::vector<Vec3d>& points, bool is3d);
    // Rings are closed here when their last point differs from the first.
    static std::vector<unsigned char> Polygon(const std::vector<std::vector<Vec3d>>& rings,
                                              bool is3d);
    static std::vector<unsigned char> Rectangle(const BBox<2, double>& box);
};

} // namespace orv
