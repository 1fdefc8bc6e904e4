/*
 * Measures laps in seconds from the orv clock's tick count and adds each lap to a total when
 * stopped.
 */
#include "svnavui/Core/timing/Stopwatch.h"

#include "svcore/runtime/Clock.h"

namespace Orbitra {

double Stopwatch::CurrentTime() {
    return static_cast<double>(orv::Clock::TickCount()) * 0.001;
}

void Stopwatch::Start() {
    m_startTime = CurrentTime();
    m_running = true;
}

void Stopwatch::Stop() {
    // A start time of 0.0 counts as not started, so the lap comes out as 0.
    const double now = m_startTime != 0.0 ? CurrentTime() : 0.0;
    m_stopTime = now;
    m_lap = now - m_startTime;
    m_total += m_lap;
    m_running = false;
}

void Stopwatch::Reset() {
    m_total = m_lap = m_startTime = m_stopTime = 0.0;
    m_running = false;
}

void Stopwatch::Reset(double total) {
    Reset();
    m_total = total;
}

} // namespace Orbitra
