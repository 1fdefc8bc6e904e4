#pragma once

#include <string>

#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/IO/TileDataPathUtil.h"

namespace orv {

struct TileData;

// Writes tile data as a compressed SFF tile file that SFF2TileData reads back: the identity
// table, every model record's material and geometry, and every record's BVH. Instances are
// not written.
class SVVISUAL_EXPORT TileData2SFF {
public:
    // visitor (may be null) rewrites texture references on the way, usually to paths relative
    // to known folders. Throws std::runtime_error when the file cannot be created or written.
    static void SaveTile(const TileData& tile, const std::wstring& path,
                         TileDataPathUtil::PathResolveVisitor* visitor);

private:
    TileData2SFF() = delete;
};

} // namespace orv
