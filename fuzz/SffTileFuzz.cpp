// The tile loader over any bytes: a tile file of a tile cache copied from elsewhere.
#include <cstddef>
#include <cstdint>

#include "svvisual/TileCacheRenderer/LODRenderer/SFF2TileData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::SFF2TileData::LoadTileData(L"fuzz.sff", data, size, false, true);
    return 0;
}
