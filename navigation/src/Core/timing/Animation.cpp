/*
 * Interpolates a number from a start to an end value over elapsed time, and chains such
 * interpolations into a sequence. Nothing advances in the background: each Evaluate call reads the
 * stopwatch, adds to the accumulated time and detects the finish, so callers must keep polling. An
 * idle animation evaluates to its end value. A sequence plays one segment at a time through its
 * index, moving to the next when polled after the current one has stopped.
 */
#include "svnavui/Core/timing/Animation.h"

#include <cmath>

namespace Orbitra {

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

double SineEase(double t, double start, double end) {
    if (t <= start)
        return 0.0;
    if (t >= end)
        return 1.0;
    return (std::sin(((t - start) / (end - start) - 0.5) * kPi) + 1.0) / 2.0;
}

Animation::Animation(double startValue, double endValue, double duration, int easing)
    : m_end(endValue), m_start(startValue), m_duration(duration), m_easing(easing) {}

void Animation::Start(double startValue, double endValue, double duration, int easing) {
    m_start = startValue;
    m_end = endValue;
    m_duration = duration;
    m_easing = easing;
    Start();
}

void Animation::Start() {
    m_elapsed = 0.0;
    if (m_running)
        m_stopwatch.Stop();
    m_running = true;
    m_stopwatch.Start();
}

// Leaves the animation idle, so Evaluate returns endValue, not startValue, until Start is called.
void Animation::Set(double startValue, double endValue, double duration, int easing) {
    Stop();
    m_start = startValue;
    m_end = endValue;
    m_duration = duration;
    m_easing = easing;
}

void Animation::Stop() {
    m_elapsed = 0.0;
    if (m_running) {
        m_stopwatch.Stop();
        m_running = false;
    }
}

// Only the end changes, since that is what an idle Evaluate returns; a later Start() still begins
// from the old start value.
void Animation::SetValue(double value) {
    Stop();
    m_end = value;
}

double Animation::Evaluate() {
    if (!m_running)
        return m_end;
    m_stopwatch.Stop();
    m_elapsed += m_stopwatch.Lap();
    // Past the duration the exact end value is returned, free of rounding from the interpolation,
    // and the animation becomes idle.
    if (m_elapsed > m_duration) {
        m_elapsed = 0.0;
        m_stopwatch.Stop();
        m_running = false;
        return m_end;
    }
    double f;
    if (m_elapsed <= 0.0)
        f = 0.0;
    else if (m_elapsed >= m_duration)
        f = 1.0;
    else
        f = m_elapsed / m_duration;
    if (m_easing == kSine)
        f = SineEase(f, 0.0, 1.0);
    // From 10 to 20 with a quarter of the time gone, this gives 12.5 without easing and about
    // 11.46 with kSine.
    const double value = m_start + (m_end - m_start) * f;
    m_stopwatch.Start();
    return value;
}

// Moving both ends together keeps the elapsed time, so a running animation carries on at the same
// progress.
Animation& Animation::operator+=(double v) {
    m_start += v;
    m_end += v;
    return *this;
}

Animation& Animation::operator-=(double v) {
    m_start -= v;
    m_end -= v;
    return *this;
}

Animation& Animation::operator*=(double v) {
    m_start *= v;
    m_end *= v;
    return *this;
}

Animation& Animation::operator/=(double v) {
    m_start /= v;
    m_end /= v;
    return *this;
}

AnimationSequence::AnimationSequence(double value) {
    SetValue(value);
}

AnimationSequence& AnimationSequence::operator=(const AnimationSequence& other) {
    // Without this check, self-assignment would stop the sequence and rewind it.
    if (this == &other)
        return *this;
    Stop();
    m_segments = other.m_segments;
    m_index = other.m_index;
    m_active = other.m_active;
    m_restartPending = other.m_restartPending;
    return *this;
}

void AnimationSequence::Append(const Animation& segment) {
    Stop();
    m_segments.push_back(segment);
}

void AnimationSequence::Start() {
    if (m_segments.empty())
        return;
    Stop();
    // Makes the first Evaluate start segment 0 again, so time spent between Start and that first
    // poll is not counted.
    m_restartPending = true;
    m_index = 0;
    m_segments[0].Start();
}

void AnimationSequence::Stop() {
    for (Animation& segment : m_segments)
        segment.Stop();
    m_active = false;
    m_index = 0;
}

void AnimationSequence::SetValue(double value) {
    if (m_segments.empty()) {
        Animation segment;
        segment.SetValue(value);
        m_segments.push_back(segment);
        return;
    }
    for (Animation& segment : m_segments) {
        segment.Stop();
        segment.SetValue(value);
    }
}

double AnimationSequence::Evaluate() {
    if (m_segments.empty())
        return 0.0;
    Animation& current = m_segments[m_index];
    if (m_restartPending) {
        current.Start();
        const double value = current.Evaluate();
        m_restartPending = false;
        m_active = true;
        return value;
    }
    if (current.IsRunning()) {
        m_active = true;
        return current.Evaluate();
    }
    // The next segment starts from zero elapsed time; any overshoot of the previous one is
    // dropped.
    if (m_index + 1 < static_cast<int>(m_segments.size())) {
        ++m_index;
        m_active = true;
        m_segments[m_index].Start();
        return m_segments[m_index].Evaluate();
    }
    m_active = false;
    return current.Evaluate();
}

bool AnimationSequence::IsRunning() {
    if (m_segments.empty())
        return false;
    if (m_segments[m_index].IsRunning()) {
        m_active = true;
        return true;
    }
    // Covers the gap where one segment has finished but the next poll has not yet started its
    // successor.
    return m_active && m_index != static_cast<int>(m_segments.size()) - 1;
}

AnimationSequence& AnimationSequence::operator+=(double v) {
    for (Animation& segment : m_segments)
        segment += v;
    return *this;
}

AnimationSequence& AnimationSequence::operator-=(double v) {
    for (Animation& segment : m_segments)
        segment -= v;
    return *this;
}

AnimationSequence& AnimationSequence::operator*=(double v) {
    for (Animation& segment : m_segments)
        segment *= v;
    return *this;
}

AnimationSequence& AnimationSequence::operator/=(double v) {
    for (Animation& segment : m_segments)
        segment /= v;
    return *this;
}

} // namespace Orbitra
