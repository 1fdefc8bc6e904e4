/*
 * Checks how IntervalTimer converts seconds to milliseconds, restarts, repeats, stops and copes
 * with a callback that arrives after its destruction, first on a clock moved by hand and then on
 * the Qt event loop. Start asks the installed TimerBackend for an id and an interval, and an
 * expiry ends in OnTimer, where CountingTimer counts it and runs an optional hook. The backend is
 * installed through a static call and so is shared state: its holder is declared before the timer,
 * so that the timer is destroyed first. The Qt tests pump events themselves.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>

#include "NavSupport.h"
#include "svnavui/Core/timing/IntervalTimer.h"

namespace interval_timer_test {

using namespace Orbitra;

namespace {

class CountingTimer : public IntervalTimer {
public:
    void OnTimer() override {
        // Counted before the hook runs, so a hook that reads fired already sees the current
        // expiry.
        ++fired;
        if (onTimer)
            onTimer(*this);
    }
    int fired = 0;
    std::function<void(CountingTimer&)> onTimer;
};

// Forwards to another backend and remembers the intervals asked for.
class RecordingBackend : public TimerBackend {
public:
    explicit RecordingBackend(TimerBackend& inner) : m_inner(inner) {}
    uintptr_t SetTimer(unsigned milliseconds) override {
        intervals.push_back(milliseconds);
        return m_inner.SetTimer(milliseconds);
    }
    void KillTimer(uintptr_t id) override { m_inner.KillTimer(id); }
    std::vector<unsigned> intervals;

private:
    TimerBackend& m_inner;
};

class ScopedBackend {
public:
    // Keeps what InstallBackend hands back and reinstalls it on destruction, so nested scopes
    // unwind in reverse order. The backend is not owned and must outlive the scope.
    explicit ScopedBackend(TimerBackend* backend)
        : m_previous(IntervalTimer::InstallBackend(backend)) {}
    ~ScopedBackend() { IntervalTimer::InstallBackend(m_previous); }

private:
    TimerBackend* m_previous;
};

// Runs the Qt event loop until the condition holds or the time is up.
bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    // Asked once more, so a condition met during the last pass counts even if the time ran out
    // meanwhile.
    return done();
}

void RunEventsFor(int ms) {
    RunEventsUntil([] { return false; }, ms);
}

} // namespace

TEST(IntervalTimerManual, IntervalIsTruncatedToMilliseconds) {
    navtest::ManualTime time;
    CountingTimer timer;
    // 0.2505 s is 250.5 ms; the expected 250 shows that the fraction is dropped, where rounding up
    // would give 251.
    ASSERT_TRUE(timer.Start(0.2505, false));
    EXPECT_EQ(time.backend.LastInterval(), 250u);
    time.backend.Advance(249);
    EXPECT_EQ(timer.fired, 0);
    EXPECT_TRUE(timer.IsRunning());
    time.backend.Advance(1);
    EXPECT_EQ(timer.fired, 1);
    EXPECT_FALSE(timer.IsRunning());
    time.backend.Advance(1000);
    EXPECT_EQ(timer.fired, 1);
}

TEST(IntervalTimerManual, RestartPostponesTheExpiry) {
    navtest::ManualTime time;
    CountingTimer timer;
    timer.Start(0.1, false);
    time.backend.Advance(80);
    // The first start was due at 100 ms. Restarting at 80 moves that to 180, so nothing may fire
    // by 170.
    timer.Start(0.1, false);
    time.backend.Advance(90); // 170 ms after the first start, 90 after the second
    EXPECT_EQ(timer.fired, 0);
    time.backend.Advance(10);
    EXPECT_EQ(timer.fired, 1);
    time.backend.Advance(500);
    EXPECT_EQ(timer.fired, 1);
    EXPECT_EQ(time.backend.ActiveCount(), 0u);
}

TEST(IntervalTimerManual, OneShotRestartingItselfRepeats) {
    navtest::ManualTime time;
    CountingTimer timer;
    timer.onTimer = [](CountingTimer& t) { t.Start(0.05, false); };
    timer.Start(0.05, false);
    // Expiries fall at 50, 100 and so on up to 500 ms, ten in all, so one Advance has to deliver
    // timers started during that same call, its end point included.
    time.backend.Advance(500);
    EXPECT_EQ(timer.fired, 10);
    EXPECT_TRUE(timer.IsRunning());
}

TEST(IntervalTimerManual, RepeatingTimerRunsUntilStopped) {
    navtest::ManualTime time;
    CountingTimer timer;
    timer.Start(0.5, true);
    // Due at 500, 1000 and 1500 ms; the next would come at 2000.
    time.backend.Advance(1600);
    EXPECT_EQ(timer.fired, 3);
    EXPECT_TRUE(timer.IsRunning());
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    time.backend.Advance(2000);
    EXPECT_EQ(timer.fired, 3);
}

TEST(IntervalTimerManual, DestroyedTimerIgnoresItsLateCallback) {
    navtest::ManualTime time;
    uintptr_t id = 0;
    {
        CountingTimer timer;
        timer.Start(0.1, false);
        id = timer.TimerId();
        ASSERT_NE(id, 0u);
    }
    EXPECT_EQ(time.backend.ActiveCount(), 0u);
    IntervalTimer::Dispatch(id); // must not reach the freed timer
    time.backend.Advance(1000);
}

TEST(IntervalTimerManual, RefusedTimerStaysStopped) {
    navtest::ManualTime time;
    time.backend.SetRefusing(true);
    CountingTimer timer;
    EXPECT_FALSE(timer.Start(0.1, false));
    EXPECT_FALSE(timer.IsRunning());
}

TEST(IntervalTimerQt, IntervalIsTruncatedToMilliseconds) {
    navtest::App();
    RecordingBackend recording(TimerBackend::QtEventLoop());
    ScopedBackend scope(&recording);
    CountingTimer timer;
    QElapsedTimer elapsed;
    qint64 firedAfter = -1;
    timer.onTimer = [&](CountingTimer&) { firedAfter = elapsed.elapsed(); };
    elapsed.start();
    ASSERT_TRUE(timer.Start(0.2505, false));
    ASSERT_EQ(recording.intervals.size(), 1u);
    EXPECT_EQ(recording.intervals[0], 250u);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.fired > 0; }, 5000));
    EXPECT_GE(firedAfter, 250);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(IntervalTimerQt, RestartPostponesTheExpiry) {
    navtest::App();
    ScopedBackend scope(&TimerBackend::QtEventLoop());
    CountingTimer timer;
    QElapsedTimer elapsed;
    qint64 restartedAt = -1, firedAt = -1;
    timer.onTimer = [&](CountingTimer&) { firedAt = elapsed.elapsed(); };
    elapsed.start();
    timer.Start(0.1, false);
    RunEventsFor(40);
    // Taken before the second Start. An expiry of the replaced timer, due near 100 ms on this
    // clock, would fall short of restartedAt + 100.
    restartedAt = elapsed.elapsed();
    timer.Start(0.1, false);
    ASSERT_TRUE(RunEventsUntil([&] { return timer.fired > 0; }, 5000));
    EXPECT_GE(firedAt, restartedAt + 100);
    RunEventsFor(150);
    EXPECT_EQ(timer.fired, 1);
}

TEST(IntervalTimerQt, OneShotRestartingItselfRepeats) {
    navtest::App();
    ScopedBackend scope(&TimerBackend::QtEventLoop());
    CountingTimer timer;
    timer.onTimer = [](CountingTimer& t) {
        // The third expiry finds fired at 3 and does not restart, so the extra 50 ms of events
        // must leave the count alone.
        if (t.fired < 3)
            t.Start(0.01, false);
    };
    timer.Start(0.01, false);
    EXPECT_TRUE(RunEventsUntil([&] { return timer.fired >= 3; }, 5000));
    RunEventsFor(50);
    EXPECT_EQ(timer.fired, 3);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(IntervalTimerQt, DestroyedTimerIgnoresItsLateCallback) {
    navtest::App();
    ScopedBackend scope(&TimerBackend::QtEventLoop());
    // Kept outside the block, since timer.fired cannot be read once the timer is gone.
    int fired = 0;
    uintptr_t id = 0;
    {
        CountingTimer timer;
        timer.onTimer = [&](CountingTimer&) { ++fired; };
        timer.Start(0.01, true);
        id = timer.TimerId();
        ASSERT_NE(id, 0u);
    }
    IntervalTimer::Dispatch(id);
    RunEventsFor(60);
    EXPECT_EQ(fired, 0);
}

} // namespace interval_timer_test
