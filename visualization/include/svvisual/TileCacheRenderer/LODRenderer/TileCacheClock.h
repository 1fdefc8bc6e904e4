#pragma once

#include <chrono>

#include "svvisual/SvVisualExport.h"

namespace orv {

// The time the tile caches go by: the GPU cache's upload slices and the loader's idle pause.
// The process clock by default; tests put a clock of their own in its place.
class SVVISUAL_EXPORT TileCacheClock {
public:
    virtual ~TileCacheClock();

    // Seconds on a monotonic clock.
    virtual double now();
    // The real time a pause of the given length waits at most (the pause still ends early when
    // the waiter is woken). A test clock advances its own time and waits briefly.
    virtual std::chrono::microseconds pauseFor(double seconds);

    static TileCacheClock& System();
};

} // namespace orv
