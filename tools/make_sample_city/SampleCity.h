#pragma once

#include <cstdint>
#include <string>

namespace orv {
namespace sample {

// Counts of what a sample city holds, per kind.
struct SampleCityStats {
    int buildings = 0;
    int parcels = 0;
    int roads = 0;
    int railways = 0;
    int water = 0;
    int trees = 0;
    int furniture = 0;
    int barriers = 0;
    int pipes = 0;
    int connectors = 0;
};

// The city's maximum tile size, the one place that chooses how the sample is tiled. The town's
// root tile is 3200 m: 400 m cuts it into leaves at level 3 with inner tiles (and their
// impostors) above them, as a user's larger city is cut, so that the sample shows the whole
// level-of-detail chain rather than one tile per layer.
constexpr double kSampleMaxTileSize = 400.0;

// The size of a town: its blocks of 250 m west to east and south to north, and the buildings
// on each of the four parcels of a block. The default is the sample itself; a larger town
// keeps the sample's river, lake, park and railway and grows to the north and east, and more
// buildings a parcel stand on lots cut from the parcel.
struct SampleCitySize {
    int columns = 12;
    int rows = 10;
    int buildingsPerParcel = 1;
};

constexpr int kMaxBlocks = 200;
constexpr int kMaxBuildingsPerParcel = 100;

// Makes a model of a small town in UTM zone 32N at `path`: terrain surface and texture,
// streets, a railway with fences, a river and a lake, parcels with buildings, trees, street
// furniture, a water main with its connectors, one markup and the generation layers. The
// same seed and size always give the same content; the city's maximum tile size is
// maxTileSize. False with a message on failure (also for a size beyond the limits above).
bool MakeSampleCity(const std::wstring& path, std::uint64_t seed, SampleCityStats& stats,
                    std::wstring& error, double maxTileSize = kSampleMaxTileSize,
                    const SampleCitySize& size = SampleCitySize());

} // namespace sample
} // namespace orv
