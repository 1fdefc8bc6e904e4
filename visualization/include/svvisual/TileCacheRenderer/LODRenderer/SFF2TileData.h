#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "svvisual/SvVisualExport.h"

namespace orv {

struct SharedModelData;
struct TileData;

// Reads SFF tile files and SFF shared-model files. Tile files come from tile caches that may
// have been copied from elsewhere, so every array is checked before it reaches the graphics
// buffers: a file with inconsistent geometry or hierarchies gives an empty result.
class SVVISUAL_EXPORT SFF2TileData {
public:
    // Empty for a file that is missing, not named ".sff", or cannot be read.
    static std::shared_ptr<TileData> LoadTileData(const std::wstring& path, bool bgra,
                                                  bool disableWarnings);
    // The same for a file already read whole into memory (one open per tile); path names it
    // in warnings and must end in ".sff". Empty for content that cannot be read.
    static std::shared_ptr<TileData> LoadTileData(const std::wstring& path, const void* bytes,
                                                  std::size_t size, bool bgra,
                                                  bool disableWarnings);
    static std::shared_ptr<SharedModelData> LoadSharedModel(const std::wstring& path, bool bgra,
                                                            bool disableWarnings);

private:
    SFF2TileData() = delete;
};

} // namespace orv
