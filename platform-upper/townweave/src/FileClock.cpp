/*
 * Gives the current time from an installed function, or from the system's real-time clock while
 * none is installed; Install returns the function it replaces.
 */
#include "townweave/FileClock.h"

#include <atomic>

namespace Townweave {

namespace {

std::atomic<FileClock::Function> g_clock{nullptr};

} // namespace

FileClock::Function FileClock::Install(Function clock) {
    return g_clock.exchange(clock);
}

timespec FileClock::Now() {
    if (const Function clock = g_clock.load())
        return clock();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace Townweave
