/*
 * Reads elapsed time and converts pauses for the tile cache, with one shared instance created on
 * first use.
 */
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheClock.h"

#include "svcore/runtime/TimingTool.h"

namespace orv {

TileCacheClock::~TileCacheClock() = default;

double TileCacheClock::now() {
    return TimingTool::UpdateElapsedTime();
}

std::chrono::microseconds TileCacheClock::pauseFor(double seconds) {
    // The cast truncates: 0.0000025 seconds become 2 microseconds.
    return std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

TileCacheClock& TileCacheClock::System() {
    static TileCacheClock clock;
    return clock;
}

} // namespace orv
