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

// Makes a model of a small town in UTM zone 32N at `path`: terrain surface and texture,
// streets, a railway with fences, a river and a lake, parcels with buildings, trees, street
// furniture, a water main with its connectors, one markup and the generation layers. The
// same seed always gives the same content; the city's maximum tile size is maxTileSize. False
// with a message on failure.
bool MakeSampleCity(const std::wstring& path, std::uint64_t seed, SampleCityStats& stats,
                    std::wstring& error, double maxTileSize = kSampleMaxTileSize);

} // namespace sample
} // namespace orv
