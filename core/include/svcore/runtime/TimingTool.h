#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <time.h>
#include <vector>

#include "svcore/SvCoreExport.h"

namespace orv {

// Process-wide stopwatch for profiling on the monotonic high-resolution clock. Other
// libraries read the elapsed time inline over s_start, s_period and s_time.
class SVCORE_EXPORT TimingTool {
public:
    static int64_t s_start;
    static double s_time;
    static double s_period;
    static double s_frequency;
    static double s_peakTimeMeasureStart;
    static std::wstring s_currentlyMeasured;
    static std::map<std::wstring, double> s_method2PeakTime;
    static std::vector<double> s_timeStamps;
    static std::vector<int> s_labels;

    // Counter ticks (nanoseconds of the monotonic clock).
    static int64_t Counter() {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    static void Initialize();
    static double Frequency() { return s_frequency; }
    static double Period() { return s_period; }
    static double UpdateElapsedTime() {
        s_time = static_cast<double>(Counter() - s_start) * s_period;
        return s_time;
    }
    static double ElapsedTime() { return s_time; }

    static void StartPeakTimeMeasure(const std::wstring& method);
    static bool EndPeakTimeMeasure();

    static void StartMark(int label);
    static void Mark(int label);
    static void EndMark(int label, double timeLimit);
};

} // namespace orv
