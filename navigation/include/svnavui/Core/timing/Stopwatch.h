#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Laps and totals on the process tick counter (orv::Clock), in seconds.
class SVNAVUI_EXPORT Stopwatch {
public:
    // The tick counter in seconds.
    static double CurrentTime();

    void Start();
    // Ends a lap: lap = now - start time, added to the total. A stopwatch that was never
    // started measures a lap of 0. The start time stays.
    void Stop();
    void Reset();
    // Starts over, stopped, with total seconds already counted.
    void Reset(double total);
    bool IsRunning() const { return m_running; }

    double Total() const { return m_total; }
    double Lap() const { return m_lap; }
    double StartTime() const { return m_startTime; }
    double StopTime() const { return m_stopTime; }

private:
    double m_total = 0.0;
    double m_lap = 0.0;
    double m_startTime = 0.0; // 0.0: not started
    double m_stopTime = 0.0;
    bool m_running = false;
};

} // namespace Orbitra
