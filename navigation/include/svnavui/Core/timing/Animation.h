/*
 * Turns elapsed time into values for things that move or fade, either as one eased change or as a
 * chain of them. A caller sets up an Animation or appends several to an AnimationSequence, calls
 * Start, and then polls Evaluate, typically once per frame. Nothing runs in the background:
 * progress is worked out when a value is asked for. The arithmetic operators change the animation
 * itself or return a changed copy, while the comparisons evaluate first.
 */
#pragma once

#include <vector>

#include "svnavui/Core/timing/Stopwatch.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// 0 before start, 1 after end, else a sine ease-in-out between them.
SVNAVUI_EXPORT double SineEase(double t, double start, double end);

// A value animated from a start to an end value over a duration, measured on the tick
// counter. A stopped animation reads its end value. Every evaluation (comparisons
// included) advances the animation's clock.
class SVNAVUI_EXPORT Animation {
public:
    static constexpr int kLinear = 0;
    static constexpr int kSine = 1;

    Animation() = default;
    Animation(double startValue, double endValue, double duration, int easing);

    void Start(double startValue, double endValue, double duration, int easing);
    void Start();
    void Set(double startValue, double endValue, double duration, int easing);
    void Stop();
    void SetValue(double value);
    double Evaluate();

    double EndValue() const { return m_end; }
    double StartValue() const { return m_start; }
    double Duration() const { return m_duration; }
    bool IsRunning() const { return m_running; }
    int Easing() const { return m_easing; }

    Animation& operator+=(double v);
    Animation& operator-=(double v);
    Animation& operator*=(double v);
    Animation& operator/=(double v);
    // Works on a copy that takes the stopwatch and elapsed time along, so the original is left as
    // it was and a running animation yields a running copy.
    Animation operator+(double v) const { return Animation(*this) += v; }
    Animation operator-(double v) const { return Animation(*this) -= v; }
    Animation operator*(double v) const { return Animation(*this) *= v; }
    Animation operator/(double v) const { return Animation(*this) /= v; }
    // Not const, because it evaluates. A range test such as a > 1 && a < 5 can evaluate twice at
    // different times; call Evaluate once and compare the result instead.
    bool operator>(double v) { return Evaluate() > v; }
    bool operator>=(double v) { return Evaluate() >= v; }
    bool operator<(double v) { return Evaluate() < v; }
    bool operator<=(double v) { return Evaluate() <= v; }

private:
    double m_end = 0.0;
    double m_start = 0.0;
    double m_duration = 0.0;
    double m_elapsed = 0.0;
    bool m_running = false;
    Stopwatch m_stopwatch;
    int m_easing = kLinear;
};

// A chain of animations played one after the other. Its clock runs from the first
// evaluation after Start.
class SVNAVUI_EXPORT AnimationSequence {
public:
    AnimationSequence() = default;
    explicit AnimationSequence(double value);
    AnimationSequence(const AnimationSequence&) = default;
    // Written by hand while the copy constructor is memberwise, so a newly added member is copied
    // there automatically but has to be considered here.
    AnimationSequence& operator=(const AnimationSequence& other);

    // Segments are stored by value, so later changes to the caller's animation do not reach the
    // chain. Appending can also invalidate references to elements obtained through Segments.
    void Append(const Animation& segment);
    void Start();
    void Stop();
    void SetValue(double value);
    double Evaluate();
    // Not const, unlike IsActive, which just reads a flag; use IsActive where the sequence must
    // stay untouched.
    bool IsRunning();

    bool IsActive() const { return m_active; }
    int CurrentIndex() const { return m_index; }
    const std::vector<Animation>& Segments() const { return m_segments; }

    AnimationSequence& operator+=(double v);
    AnimationSequence& operator-=(double v);
    AnimationSequence& operator*=(double v);
    AnimationSequence& operator/=(double v);
    AnimationSequence operator+(double v) const { return AnimationSequence(*this) += v; }
    AnimationSequence operator-(double v) const { return AnimationSequence(*this) -= v; }
    AnimationSequence operator*(double v) const { return AnimationSequence(*this) *= v; }
    AnimationSequence operator/(double v) const { return AnimationSequence(*this) /= v; }
    bool operator>(double v) { return Evaluate() > v; }
    bool operator>=(double v) { return Evaluate() >= v; }
    bool operator<(double v) { return Evaluate() < v; }
    bool operator<=(double v) { return Evaluate() <= v; }
    bool IsBelow(double v) { return Evaluate() < v; }

private:
    bool m_active = false;
    bool m_restartPending = false;
    // Starts at 0 even when the chain is empty, so check that m_segments has elements before
    // indexing with it.
    int m_index = 0;
    std::vector<Animation> m_segments;
};

} // namespace Orbitra
