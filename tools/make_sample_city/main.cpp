/*
 * Turns the command line into a seed, a tile size and a town size, has the sample city made at the
 * given path, and prints the resulting counts. Values start at their defaults, and options and the
 * path may come in any order. An option's value is checked as it is read, so a bad one ends the
 * run before the model is begun. The exit code is 2 for bad arguments, 1 when making the city
 * fails and 0 on success.
 */
#include "SampleCity.h"

#include "svcore/text/Utf8.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A whole number from min to max, the whole text.
bool ReadCount(const char* text, long min, long max, int& value) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // No digits leaves end at text, and trailing characters leave it short of the terminator, so
    // "" and "12a" both fail. A number too large for long is clamped by strtol and then fails the
    // range check. The value is untouched on failure.
    if (end == text || *end || n < min || n > max)
        return false;
    value = static_cast<int>(n);
    return true;
}

// "N" (N blocks west to east, south to north in the sample's proportions) or "COLUMNSxROWS".
bool ReadBlocks(const char* text, orv::sample::SampleCitySize& size) {
    const char* x = std::strchr(text, 'x');
    const long max = orv::sample::kMaxBlocks;
    if (!x) {
        if (!ReadCount(text, 1, max, size.columns))
            return false;
        const orv::sample::SampleCitySize sample;
        // Adding half the divisor rounds to the nearest row count: 6 columns give (60 + 6) / 12 =
        // 5 rows, and 200 give 2006 / 12 = 167.
        size.rows = (size.columns * sample.rows + sample.columns / 2) / sample.columns;
        if (size.rows < 1)
            size.rows = 1;
        return true;
    }
    const std::string columns(text, x);
    // Splitting at the first x means "3x4x5" leaves "4x5" for the rows, which ReadCount rejects.
    // The columns may already be set when the rows fail.
    return ReadCount(columns.c_str(), 1, max, size.columns) && ReadCount(x + 1, 1, max, size.rows);
}

} // namespace

int main(int argc, char** argv) {
    const char* out = nullptr;
    std::uint64_t seed = 1;
    double maxTileSize = orv::sample::kSampleMaxTileSize;
    orv::sample::SampleCitySize size;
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
            // Written as a negated range so that NaN, which strtod accepts, is refused too.
            if (!end || *end || !(maxTileSize >= 1 && maxTileSize <= 1e7)) {
                std::fprintf(stderr, "make_sample_city: the maximum tile size must be a number "
                                     "of metres from 1 to 10000000\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc) {
            if (!ReadBlocks(argv[++i], size)) {
                std::fprintf(stderr,
                             "make_sample_city: the blocks are a number from 1 to %d, or "
                             "COLUMNSxROWS with each from 1 to %d\n",
                             orv::sample::kMaxBlocks, orv::sample::kMaxBlocks);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--buildings-per-parcel") == 0 && i + 1 < argc) {
            if (!ReadCount(argv[++i], 1, orv::sample::kMaxBuildingsPerParcel,
                           size.buildingsPerParcel)) {
                std::fprintf(stderr,
                             "make_sample_city: the buildings a parcel are a number from 1 "
                             "to %d\n",
                             orv::sample::kMaxBuildingsPerParcel);
                return 2;
            }
        } else if (!out && argv[i][0] != '-') {
            out = argv[i];
        } else {
            // An unknown option, an option without its value or a second path ends up here.
            // Clearing the path makes the check below print the usage even if a path was already
            // read.
            out = nullptr;
            break;
        }
    }
    if (!out) {
        std::fprintf(stderr,
                     "usage: make_sample_city <model file> [--seed N] [--max-tile-size METRES]\n"
                     "       [--blocks N|COLUMNSxROWS] [--buildings-per-parcel N]\n"
                     "The sample town is 12x10 blocks of 250 m with one building a parcel.\n");
        return 2;
    }
    orv::sample::SampleCityStats stats;
    std::wstring error;
    if (!orv::sample::MakeSampleCity(orv::A2W_SLOW(out), seed, stats, error, maxTileSize, size)) {
        std::fprintf(stderr, "make_sample_city: %s\n", orv::W2A_SLOW(error).c_str());
        return 1;
    }
    std::printf("buildings %d\nparcels %d\nroads %d\nrailways %d\nwater %d\ntrees %d\n"
                "furniture %d\nbarriers %d\npipes %d\nconnectors %d\n",
                stats.buildings, stats.parcels, stats.roads, stats.railways, stats.water,
                stats.trees, stats.furniture, stats.barriers, stats.pipes, stats.connectors);
    return 0;
}
