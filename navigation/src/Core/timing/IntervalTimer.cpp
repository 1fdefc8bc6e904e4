/*
 * Runs one-shot and repeating timers on a replaceable backend. Start gets an id from the current
 * backend and files the timer's record under it in a shared table; the backend later reports that
 * id to Dispatch, which finds the record and calls the owner's OnTimer. ManualTimerBackend
 * replaces real waiting with a clock that Advance moves by hand.
 */
#include "svnavui/Core/timing/IntervalTimer.h"

#include <algorithm>
#include <climits>

#include "svcore/runtime/Clock.h"

namespace Orbitra {

namespace {

std::map<uintptr_t, TimerRecord*>& Table() {
    static std::map<uintptr_t, TimerRecord*> table;
    return table;
}

TimerBackend* s_backend = nullptr;

void KillRecord(TimerRecord& record) {
    if (record.id == 0)
        return;
    IntervalTimer::Backend().KillTimer(record.id);
    Table().erase(record.id);
    record.id = 0;
}

} // namespace

TimerBackend::~TimerBackend() = default;

IntervalTimer::IntervalTimer() : m_record(new TimerRecord) {
    m_record->owner = this;
}

IntervalTimer::~IntervalTimer() {
    Stop();
}

bool IntervalTimer::Start(double seconds, bool repeat) {
    if (!m_record)
        return false;
    KillRecord(*m_record);
    m_record->repeat = repeat;
    const double ms = std::clamp(seconds * 1000.0, 0.0, static_cast<double>(INT_MAX));
    const uintptr_t id = Backend().SetTimer(static_cast<unsigned>(ms));
    if (id == 0)
        return false;
    m_record->id = id;
    Table()[id] = m_record.get();
    return true;
}

void IntervalTimer::Stop() {
    if (m_record)
        KillRecord(*m_record);
}

bool IntervalTimer::IsRunning() const {
    return m_record && m_record->id != 0;
}

void IntervalTimer::Dispatch(uintptr_t id) {
    auto it = Table().find(id);
    if (it == Table().end())
        return;
    TimerRecord* record = it->second;
    // A one-shot timer is killed before OnTimer runs, so the callback can call Start again without
    // its new timer being killed.
    if (!record->repeat)
        KillRecord(*record);
    record->owner->OnTimer();
}

// Null brings back the Qt event loop. Swap while no timer runs, since KillTimer goes to the
// backend installed at that moment.
TimerBackend* IntervalTimer::InstallBackend(TimerBackend* backend) {
    TimerBackend* previous = s_backend;
    s_backend = backend;
    return previous;
}

TimerBackend& IntervalTimer::Backend() {
    return s_backend ? *s_backend : TimerBackend::QtEventLoop();
}

ManualTimerBackend::ManualTimerBackend(orv::ManualClock& clock) : m_clock(clock) {}

ManualTimerBackend::~ManualTimerBackend() = default;

uintptr_t ManualTimerBackend::SetTimer(unsigned milliseconds) {
    m_lastInterval = milliseconds;
    if (m_refusing)
        return 0;
    const uintptr_t id = m_nextId++;
    m_timers[id] = Pending{milliseconds, m_clock.Milliseconds() + milliseconds};
    return id;
}

void ManualTimerBackend::KillTimer(uintptr_t id) {
    m_timers.erase(id);
}

// Fires due timers in time order, searching afresh each round because a callback may start or kill
// timers. A 10 ms timer set at 0 and advanced by 25 fires at 10 and 20, and the clock ends at 25.
void ManualTimerBackend::Advance(uint64_t milliseconds) {
    const uint64_t target = m_clock.Milliseconds() + milliseconds;
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= target &&
                (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        // The entry may be gone after Dispatch, so its id is copied and its next due time set
        // first.
        const uintptr_t id = next->first;
        m_clock.Set(std::max(m_clock.Milliseconds(), next->second.due));
        // Like a system timer it repeats until killed; a zero interval still lets time move.
        next->second.due += std::max(next->second.interval, 1u);
        IntervalTimer::Dispatch(id);
    }
    m_clock.Set(target);
}

} // namespace Orbitra
