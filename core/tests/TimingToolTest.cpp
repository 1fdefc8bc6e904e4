/*
 * Exercises the elapsed-time reading, the labelled marks with their time-limit report, and the
 * peak-time log. The tool keeps its state in static members shared by the whole process, so the
 * tests set that state directly instead of waiting, and use a child process or a guard object
 * where it must not leak into other tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "svcore/runtime/TimingTool.h"
#include "svtest/LogCapture.h"

namespace timing_tool_test {

using orv::TimingTool;
using svtest::LogCapture;

namespace {

// Freezes the clock reading at 0 for the test's lifetime.
struct FrozenClock {
    FrozenClock() { TimingTool::s_period = 0.0; }
    // The period is static, so without this later tests would also read a clock that stands still.
    ~FrozenClock() { TimingTool::Initialize(); }
};

} // namespace

TEST(TimingTool, ElapsedTimeChangesOnlyWhenMeasured) {
    EXPECT_DOUBLE_EQ(TimingTool::Frequency(), 1e9);
    EXPECT_DOUBLE_EQ(TimingTool::Period(), 1e-9);
    const double measured = TimingTool::UpdateElapsedTime();
    EXPECT_GE(measured, 0.0);
    // ElapsedTime returns the last stored reading; only UpdateElapsedTime takes a new one.
    EXPECT_EQ(TimingTool::ElapsedTime(), measured);
    EXPECT_EQ(TimingTool::ElapsedTime(), measured);
    EXPECT_GE(TimingTool::UpdateElapsedTime(), measured);
}

TEST(TimingTool, EndMarkWithoutStartWarns) {
    // Runs in a child, so the mark left behind does not reach this process. Its exit code is 0 if
    // the mark was recorded in spite of the warning.
    auto result = svtest::RunInChild([] {
        TimingTool::EndMark(7, 0.0);
        return TimingTool::s_timeStamps.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stderrText, "Warning: StartMark() must be called first.\n");
}

TEST(TimingTool, EndMarkReportsWhenTheLimitIsReached) {
    FrozenClock frozen;
    // Marks at -2, -1.5 and 0 seconds: a total of 2.
    TimingTool::s_timeStamps = {-2.0, -1.5};
    TimingTool::s_labels = {1, 2};
    testing::internal::CaptureStdout();
    // Adds the third mark at 0. The total of 2 equals the limit, and that is enough for a report;
    // the shares are 0.5 / 2 = 25 % and 1.5 / 2 = 75 %.
    TimingTool::EndMark(3, 2.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nTime limit exceeded: 2\n"
                                                      "  1 - 2: 0.5\t(25 %)\n"
                                                      "  2 - 3: 1.5\t(75 %)\n");

    TimingTool::StartMark(1);
    // StartMark dropped the three earlier marks, so index 0 is the new one. The total is again 2,
    // now below the limit of 2.5.
    TimingTool::s_timeStamps[0] = -2.0;
    testing::internal::CaptureStdout();
    TimingTool::EndMark(2, 2.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(TimingTool::s_labels, (std::vector<int>{1, 2}));
}

TEST(TimingTool, PeakTimesAreLoggedWhenExceeded) {
    LogCapture capture;
    TimingTool::StartPeakTimeMeasure(L"Render");
    TimingTool::s_peakTimeMeasureStart -= 0.5; // half a second spent
    EXPECT_TRUE(TimingTool::EndPeakTimeMeasure());
    auto warnings = capture.at(log4cplus::WARN_LOG_LEVEL);
    ASSERT_EQ(warnings.size(), 1u);
    // Compares only the beginning, because the digits after 0.5 depend on the time really spent.
    EXPECT_EQ(warnings[0].message.rfind("Method: Render\tPeak time: 0.5", 0), 0u)
        << warnings[0].message;
    // Far shorter than the stored peak for the same name: nothing is logged and the peak stays.
    TimingTool::StartPeakTimeMeasure(L"Render");
    EXPECT_FALSE(TimingTool::EndPeakTimeMeasure());
    EXPECT_EQ(capture.entries().size(), 1u);
    EXPECT_GE(TimingTool::s_method2PeakTime[L"Render"], 0.5);
}

} // namespace timing_tool_test
