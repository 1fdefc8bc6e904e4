#include "SampleCity.h"

#include "svcore/text/Utf8.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* out = nullptr;
    std::uint64_t seed = 1;
    double maxTileSize = orv::sample::kSampleMaxTileSize;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtoull(argv[++i], &end, 10);
            if (!end || *end) {
                std::fprintf(stderr, "make_sample_city: the seed must be a number\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--max-tile-size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            maxTileSize = std::strtod(argv[++i], &end);
            if (!end || *end || !(maxTileSize >= 1 && maxTileSize <= 1e7)) {
                std::fprintf(stderr, "make_sample_city: the maximum tile size must be a number "
                                     "of metres from 1 to 10000000\n");
                return 2;
            }
        } else if (!out && argv[i][0] != '-') {
            out = argv[i];
        } else {
            out = nullptr;
            break;
        }
    }
    if (!out) {
        std::fprintf(stderr,
                     "usage: make_sample_city <model file> [--seed N] [--max-tile-size METRES]\n");
        return 2;
    }
    orv::sample::SampleCityStats stats;
    std::wstring error;
    if (!orv::sample::MakeSampleCity(orv::A2W_SLOW(out), seed, stats, error, maxTileSize)) {
        std::fprintf(stderr, "make_sample_city: %s\n", orv::W2A_SLOW(error).c_str());
        return 1;
    }
    std::printf("buildings %d\nparcels %d\nroads %d\nrailways %d\nwater %d\ntrees %d\n"
                "furniture %d\nbarriers %d\npipes %d\nconnectors %d\n",
                stats.buildings, stats.parcels, stats.roads, stats.railways, stats.water,
                stats.trees, stats.furniture, stats.barriers, stats.pipes, stats.connectors);
    return 0;
}
