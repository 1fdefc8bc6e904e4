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

// Makes a model of a small town in UTM zone 32N at `path`: terrain surface and texture,
// streets, a railway with fences, a river and a lake, parcels with buildings, trees, street
// furniture, a water main with its connectors, one markup and the generation layers. The
// same seed always gives the same content. False with a message on failure.
bool MakeSampleCity(const std::wstring& path, std::uint64_t seed, SampleCityStats& stats,
                    std::wstring& error);

} // namespace sample
} // namespace orv
