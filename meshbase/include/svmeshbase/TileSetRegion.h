#pragma once

#include <vector>

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/sff/TileCoords.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// The changed part of a tile set: boxes in the tile set's coordinates with its origin and
// root tile size. Tells which tiles touch a change.
class SVMESHBASE_EXPORT TileSetRegion {
public:
    TileSetRegion(const Vec<2, double>& origin, double tileSize,
                  IEnumeration<BBox<2, double>>& boxes);

    // A box covers the tiles from the one holding its minimum corner to the one holding its
    // maximum corner; a maximum exactly on a tile edge stays in the tile below the edge.
    bool intersects(const TileCoords& tile) const;

private:
    std::vector<BBox<2, double>> m_boxes;
    Vec<2, double> m_origin;
    double m_tileSize;
};

} // namespace orv
