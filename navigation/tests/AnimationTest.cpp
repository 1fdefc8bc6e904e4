/*
 * Checks stopwatches, animations, animation sequences and the walk speed against a clock the tests
 * move by hand. Each test creates a ManualTime first and advances it between evaluations, so the
 * expected values follow from exact elapsed times without waiting. Exact comparisons are used
 * mainly where a stored or end value should come back, and tolerances where a value is
 * interpolated.
 */
#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/timing/Animation.h"
#include "svnavui/Core/timing/Stopwatch.h"

namespace animation_test {

using namespace Orbitra;

TEST(Stopwatch, MeasuresOnTheProcessClock) {
    navtest::ManualTime time;
    Stopwatch never;
    // Stopping without a start must not record a lap.
    never.Stop();
    EXPECT_EQ(never.Lap(), 0.0);
    EXPECT_EQ(never.Total(), 0.0);

    Stopwatch watch;
    watch.Start();
    time.Advance(0.25);
    watch.Stop();
    EXPECT_NEAR(watch.Lap(), 0.25, 1e-9);
    time.Advance(0.5);
    watch.Stop(); // the start time stays: the second lap covers both advances
    EXPECT_NEAR(watch.Lap(), 0.75, 1e-9);
    // The total adds up the laps, 0.25 and 0.75, and so counts the first quarter second twice.
    EXPECT_NEAR(watch.Total(), 1.0, 1e-9);
    watch.Reset();
    EXPECT_EQ(watch.Total(), 0.0);
    EXPECT_EQ(watch.StartTime(), 0.0);
}

TEST(Animation, ZeroToTenOverOneSecond) {
    navtest::ManualTime time;
    Animation a;
    a.Start(0.0, 10.0, 1.0, Animation::kLinear);
    EXPECT_TRUE(a.IsRunning());
    EXPECT_NEAR(a.Evaluate(), 0.0, 1e-9);
    time.Advance(0.5);
    EXPECT_NEAR(a.Evaluate(), 5.0, 1e-9);
    time.Advance(0.25);
    EXPECT_NEAR(a.Evaluate(), 7.5, 1e-9);
    // Brings the elapsed time to 1.01, just past the end, where the value has to be exactly 10 and
    // not overshoot.
    time.Advance(0.26);
    EXPECT_EQ(a.Evaluate(), 10.0);
    EXPECT_FALSE(a.IsRunning());
    time.Advance(5);
    EXPECT_EQ(a.Evaluate(), 10.0);
}

TEST(Animation, SineEasing) {
    navtest::ManualTime time;
    Animation a(0.0, 1.0, 2.0, Animation::kSine);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_EQ(a.Evaluate(), 1.0); // not started: the end value
    a.Start();
    time.Advance(0.5);
    // A quarter of the way: (sin(-pi/4) + 1) / 2.
    EXPECT_NEAR(a.Evaluate(), (1.0 - std::sqrt(0.5)) / 2.0, 1e-9);
    time.Advance(0.5);
    // Halfway through, the sine is zero, which leaves (0 + 1) / 2.
    EXPECT_NEAR(a.Evaluate(), 0.5, 1e-9);
    // Positions outside 0 to 1 are clamped to the ends.
    EXPECT_EQ(SineEase(-1, 0, 1), 0.0);
    EXPECT_EQ(SineEase(2, 0, 1), 1.0);
}

TEST(Animation, StopSetAndArithmetic) {
    navtest::ManualTime time;
    Animation a;
    a.Start(2.0, 4.0, 1.0, Animation::kLinear);
    time.Advance(0.5);
    a.Stop();
    EXPECT_FALSE(a.IsRunning());
    // Stopping jumps to the end value, not to the 3.0 reached halfway.
    EXPECT_EQ(a.Evaluate(), 4.0);
    a.SetValue(7.0);
    EXPECT_EQ(a.Evaluate(), 7.0);
    a.Set(1.0, 3.0, 2.0, Animation::kLinear);
    EXPECT_FALSE(a.IsRunning());
    a += 1.0;
    // Adding shifts both ends, from 1 and 3 to 2 and 4.
    EXPECT_EQ(a.StartValue(), 2.0);
    EXPECT_EQ(a.EndValue(), 4.0);
    const Animation doubled = a * 2.0;
    EXPECT_EQ(doubled.StartValue(), 4.0);
    EXPECT_EQ(doubled.EndValue(), 8.0);
    // Multiplying gives a new animation and leaves this one alone.
    EXPECT_EQ(a.EndValue(), 4.0);
    EXPECT_TRUE(a > 3.5);
    EXPECT_TRUE(a <= 4.0);
}

TEST(AnimationSequence, PlaysSegmentsInTurn) {
    navtest::ManualTime time;
    AnimationSequence empty;
    EXPECT_EQ(empty.Evaluate(), 0.0);
    EXPECT_FALSE(empty.IsRunning());

    AnimationSequence fade;
    fade.Append(Animation(0.0, 1.0, 1.0, Animation::kLinear));
    fade.Append(Animation(1.0, 0.0, 1.0, Animation::kLinear));
    fade.Start();
    // The clock runs from the first evaluation after Start.
    time.Advance(3.0);
    // The three seconds before this call do not count.
    EXPECT_NEAR(fade.Evaluate(), 0.0, 1e-9);
    EXPECT_TRUE(fade.IsRunning());
    time.Advance(0.5);
    EXPECT_NEAR(fade.Evaluate(), 0.5, 1e-9);
    // Now 1.1 seconds in, yet the extra 0.1 is not carried into the second segment, which starts
    // at the next evaluation.
    time.Advance(0.6);
    EXPECT_NEAR(fade.Evaluate(), 1.0, 1e-9); // the first segment ends
    EXPECT_NEAR(fade.Evaluate(), 1.0, 1e-9); // the second starts
    EXPECT_EQ(fade.CurrentIndex(), 1);
    time.Advance(0.25);
    // A quarter of the way down from 1.
    EXPECT_NEAR(fade.Evaluate(), 0.75, 1e-9);
    time.Advance(1.0);
    EXPECT_EQ(fade.Evaluate(), 0.0);
    EXPECT_FALSE(fade.IsRunning());

    AnimationSequence value(0.4);
    EXPECT_EQ(value.Evaluate(), 0.4);
    value.SetValue(0.9);
    EXPECT_EQ(value.Evaluate(), 0.9);
    EXPECT_TRUE(value.IsBelow(1.0));
    value *= 2.0;
    EXPECT_EQ(value.Evaluate(), 1.8);
}

TEST(ApplicationParameters, WalkSpeed) {
    navtest::ManualTime time;
    ApplicationParameters parameters;
    EXPECT_EQ(parameters.GetWalkSpeed(), 1.0);
    parameters.SetWalkSpeed(10.0);
    EXPECT_EQ(parameters.GetWalkSpeed(), 10.0);
    parameters.AnimateWalkSpeed(2.0, 4.0, 1.0);
    time.Advance(0.5);
    EXPECT_NEAR(parameters.GetWalkSpeed(), 3.0, 1e-9);
    ApplicationParameters copy(parameters);
    // The copy keeps the running animation and its start, so 1.1 seconds have passed and it has
    // reached 4.
    time.Advance(0.6);
    EXPECT_EQ(copy.GetWalkSpeed(), 4.0);
}

} // namespace animation_test
