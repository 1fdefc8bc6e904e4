#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "svnavui/SvNavUiExport.h"

namespace orv {
class ManualClock;
}

namespace Orbitra {

class IntervalTimer;

// The system timers behind interval timers: repeating timers with an id chosen by the
// backend. Each expiry is reported through IntervalTimer::Dispatch on the thread that
// started the timer (the user-interface thread).
class SVNAVUI_EXPORT TimerBackend {
public:
    virtual ~TimerBackend();
    // Returns the new timer's id, 0 when the timer was refused.
    virtual uintptr_t SetTimer(unsigned milliseconds) = 0;
    virtual void KillTimer(uintptr_t id) = 0;

    // The backend of the program: timers of the Qt event loop of the calling thread (none
    // without an event loop, so Start fails there).
    static TimerBackend& QtEventLoop();
};

struct TimerRecord {
    IntervalTimer* owner = nullptr;
    bool repeat = false;
    uintptr_t id = 0; // 0: not running
};

// A delayed or periodic callback without a window: a subclass overrides OnTimer. One
// process-wide table routes each expiry from the backend's timer id back to the timer.
class SVNAVUI_EXPORT IntervalTimer {
public:
    IntervalTimer();
    IntervalTimer(const IntervalTimer&) = delete;
    IntervalTimer& operator=(const IntervalTimer&) = delete;
    virtual ~IntervalTimer();

    virtual void OnTimer() = 0;

    // (Re)starts the full interval (seconds, truncated to whole milliseconds); false when
    // the backend refused the timer.
    bool Start(double seconds, bool repeat);
    void Stop();
    bool IsRunning() const;
    // The backend's id while running, else 0.
    uintptr_t TimerId() const { return m_record ? m_record->id : 0; }

    // The common timer callback: a one-shot timer stops before its OnTimer runs (so that
    // OnTimer may start it again); an id the table does not hold is ignored.
    static void Dispatch(uintptr_t id);
    // Installs the backend of the process (null restores the Qt backend); returns the one
    // installed before, null for the Qt backend. Not owned.
    static TimerBackend* InstallBackend(TimerBackend* backend);
    static TimerBackend& Backend();

private:
    std::unique_ptr<TimerRecord> m_record;
};

// A backend for tests that runs on an orv::ManualClock: timers fall due only when Advance
// moves the clock past them.
class SVNAVUI_EXPORT ManualTimerBackend : public TimerBackend {
public:
    explicit ManualTimerBackend(orv::ManualClock& clock);
    ManualTimerBackend(const ManualTimerBackend&) = delete;
    ManualTimerBackend& operator=(const ManualTimerBackend&) = delete;
    ~ManualTimerBackend() override;

    uintptr_t SetTimer(unsigned milliseconds) override;
    void KillTimer(uintptr_t id) override;

    // Moves the clock on by milliseconds, stopping at every expiry on the way (in time
    // order) to dispatch it.
    void Advance(uint64_t milliseconds);
    // Makes SetTimer refuse (return 0) while set.
    void SetRefusing(bool refuse) { m_refusing = refuse; }
    // The interval requested by the last SetTimer.
    unsigned LastInterval() const { return m_lastInterval; }
    size_t ActiveCount() const { return m_timers.size(); }

private:
    struct Pending {
        unsigned interval;
        uint64_t due;
    };
    orv::ManualClock& m_clock;
    std::map<uintptr_t, Pending> m_timers;
    uintptr_t m_nextId = 1;
    unsigned m_lastInterval = 0;
    bool m_refusing = false;
};

} // namespace Orbitra
