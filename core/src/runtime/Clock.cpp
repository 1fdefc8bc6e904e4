/*
 * Supplies a monotonic millisecond count that can be swapped for another clock throughout the
 * process. Readers go through Current, which falls back to the system clock while nothing is
 * installed. Installing stores a bare pointer, so the clock must outlive its time in place.
 */
#include "svcore/runtime/Clock.h"

#include <time.h>

namespace orv {

namespace {

class SystemClock final : public Clock {
public:
    uint64_t Milliseconds() const override {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<uint64_t>(now.tv_sec) * 1000u +
               static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    }
};

const SystemClock s_systemClock;
std::atomic<Clock*> s_installed{nullptr};

} // namespace

Clock::~Clock() = default;

const Clock& Clock::Current() {
    const Clock* installed = s_installed.load(std::memory_order_acquire);
    return installed ? *installed : s_systemClock;
}

Clock* Clock::Install(Clock* clock) {
    return s_installed.exchange(clock, std::memory_order_acq_rel);
}

const Clock& Clock::System() {
    return s_systemClock;
}

ManualClock::ManualClock(uint64_t startMilliseconds) : m_milliseconds(startMilliseconds) {}

uint64_t ManualClock::Milliseconds() const {
    return m_milliseconds.load(std::memory_order_acquire);
}

void ManualClock::Set(uint64_t milliseconds) {
    m_milliseconds.store(milliseconds, std::memory_order_release);
}

void ManualClock::Advance(uint64_t milliseconds) {
    m_milliseconds.fetch_add(milliseconds, std::memory_order_acq_rel);
}

// Keeps the clock it displaces and puts it back on destruction, so overlapping scopes must end in
// reverse order.
ScopedClock::ScopedClock(Clock& clock) : m_previous(Clock::Install(&clock)) {}

ScopedClock::~ScopedClock() {
    Clock::Install(m_previous);
}

} // namespace orv
