/*
 * Measures elapsed time in two ways, both based on UpdateElapsedTime(). The peak measurement
 * remembers the longest run per method name, and the marks record labelled moments and print the
 * steps between them when a limit is reached. All state is static and unlocked, so callers must
 * not overlap.
 */
#include "svcore/runtime/TimingTool.h"

#include <iostream>

#include "svcore/runtime/Log.h"

namespace orv {

namespace {

// The counter counts nanoseconds of the monotonic clock.
double ClockFrequency() {
    return 1e9;
}

} // namespace

// Constant-initialised, so inline readers in other libraries see them from the start.
double TimingTool::s_frequency = 1e9;
double TimingTool::s_period = 1e-9;
int64_t TimingTool::s_start = TimingTool::Counter();
double TimingTool::s_time = 0.0;
double TimingTool::s_peakTimeMeasureStart = 0.0;
std::wstring TimingTool::s_currentlyMeasured;
std::map<std::wstring, double> TimingTool::s_method2PeakTime;
std::vector<double> TimingTool::s_timeStamps;
std::vector<int> TimingTool::s_labels;

void TimingTool::Initialize() {
    s_frequency = ClockFrequency();
    s_period = 1.0 / s_frequency;
    s_start = Counter();
}

void TimingTool::StartPeakTimeMeasure(const std::wstring& method) {
    // There is one slot, so a second start before the end replaces the first.
    s_currentlyMeasured = method;
    s_peakTimeMeasureStart = UpdateElapsedTime();
}

bool TimingTool::EndPeakTimeMeasure() {
    const double t = UpdateElapsedTime() - s_peakTimeMeasureStart;
    // A new name starts with a peak of 0, so its first measurable run is logged as a peak.
    double& peak = s_method2PeakTime[s_currentlyMeasured];
    if (!(t > peak))
        return false;
    ORV_LOG_WARN("Method: " << s_currentlyMeasured << "\tPeak time: " << t);
    peak = t;
    return true;
}

void TimingTool::StartMark(int label) {
    s_timeStamps.clear();
    s_labels.clear();
    Mark(label);
}

void TimingTool::Mark(int label) {
    s_timeStamps.push_back(UpdateElapsedTime());
    s_labels.push_back(label);
}

void TimingTool::EndMark(int label, double timeLimit) {
    Mark(label);
    if (s_timeStamps.size() < 2) {
        std::cerr << "Warning: StartMark() must be called first.\n";
        return;
    }
    // Marks 1, 2 and 3 at times 0, 0.2 and 0.5 with limit 0.4 give total 0.5 and print the steps 1
    // - 2 as 40 % and 2 - 3 as 60 %.
    const double total = s_timeStamps.back() - s_timeStamps.front();
    if (total < timeLimit)
        return;
    std::cout << "\nTime limit exceeded: " << total << "\n";
    for (size_t i = 0; i + 1 < s_timeStamps.size(); ++i) {
        const double d = s_timeStamps[i + 1] - s_timeStamps[i];
        std::cout << "  " << s_labels[i] << " - " << s_labels[i + 1] << ": " << d << "\t("
                  << d / total * 100 << " %)\n";
    }
}

} // namespace orv
