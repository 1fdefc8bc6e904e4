#pragma once

#include <atomic>
#include <cstdint>

#include "svcore/SvCoreExport.h"

namespace orv {

// The process-wide millisecond tick counter. Everything that measures elapsed time for
// animation and timers reads it through Clock::TickCount, so that tests can install a
// ManualClock and move time by hand. The installed clock is not owned; whoever installs
// one uninstalls it (ScopedClock) before it goes.
class SVCORE_EXPORT Clock {
public:
    virtual ~Clock();

    // Milliseconds since an arbitrary origin; never decreases.
    virtual uint64_t Milliseconds() const = 0;

    // The clock the process reads: the installed one, else the system's monotonic clock.
    static const Clock& Current();
    static uint64_t TickCount() { return Current().Milliseconds(); }

    // Installs a clock for the whole process (null restores the system clock) and returns
    // the clock installed before (null when that was the system clock).
    static Clock* Install(Clock* clock);

    // The monotonic system clock (milliseconds since boot, so never 0 in practice).
    static const Clock& System();

protected:
    Clock() = default;
    Clock(const Clock&) = default;
    Clock& operator=(const Clock&) = default;
};

// A clock that only moves when told to. Reads and moves may come from any thread.
class SVCORE_EXPORT ManualClock : public Clock {
public:
    // Starts away from 0: time 0 means "never started" to some stopwatches.
    static constexpr uint64_t kDefaultStart = 1000000;

    explicit ManualClock(uint64_t startMilliseconds = kDefaultStart);
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    uint64_t Milliseconds() const override;
    void Set(uint64_t milliseconds);
    void Advance(uint64_t milliseconds);

private:
    std::atomic<uint64_t> m_milliseconds;
};

// Installs a clock for the lifetime of the object and restores the previous one after.
class SVCORE_EXPORT ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace orv
