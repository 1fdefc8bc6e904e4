#pragma once

// The toolbar's fades and slides, shared by its parts.

#include <cmath>

#include "svnavui/Core/timing/Animation.h"

namespace Orbitra {
namespace toolbarmotion {

constexpr double kBarPi = 3.14159265358979323846;
constexpr double kBarFadeDistanceFactor = 2.0;
constexpr double kBarOpacityThreshold = 0.01;
constexpr double kBarSlideSeconds = 0.2;
constexpr double kBarFadeSeconds = 0.5;

// 0 at or below a, 1 at or above b, a sine ramp between.
inline double BarRamp(double v, double a, double b) {
    if (v <= a)
        return 0.0;
    if (v >= b)
        return 1.0;
    return (std::sin(kBarPi * ((v - a) / (b - a) - 0.5)) + 1.0) / 2.0;
}

inline bool BarAnimating(AnimationSequence& s) {
    s.Evaluate();
    return s.IsRunning();
}

inline void StartBarAnimation(AnimationSequence& s, double from, double to, double seconds) {
    AnimationSequence fresh;
    fresh.Append(Animation(from, to, seconds, Animation::kLinear));
    s = fresh;
    s.Start();
}

} // namespace toolbarmotion
} // namespace Orbitra
