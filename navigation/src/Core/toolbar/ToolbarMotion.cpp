// The toolbar's motion: its place and size sliding to where the layout puts them, and its
// opacity following the pointer's distance.

#include <algorithm>
#include <cmath>

#include "ToolbarPrivate.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace Orbitra {

using namespace toolbarmotion;

// Each axis has its own sequence, so one can slide while the other stays put. A slide starts only
// when the target is more than kEpsilon away and none is running, so a slide under way keeps its
// old target and a later call has to bring the new one.
void Toolbar::SetPosition(double x, double y) {
    AnimationSequence* sequences[2] = {&m_barX, &m_barY};
    const double targets[2] = {x, y};
    const bool animate = m_animationsEnabled && m_animateNextPosition;
    for (int i = 0; i < 2; ++i) {
        AnimationSequence& s = *sequences[i];
        if (animate) {
            const double current = s.Evaluate();
            if (std::fabs(targets[i] - current) > kEpsilon && !s.IsRunning())
                StartBarAnimation(s, current, targets[i], kBarSlideSeconds);
            // Covers a gap too small to animate and a slide that has just run out: the value then
            // lands exactly on the target.
            if (!BarAnimating(s))
                s.SetValue(targets[i]);
        } else {
            s.SetValue(targets[i]);
        }
    }
}

void Toolbar::SetSize(double halfWidth, double halfHeight) {
    AnimationSequence* sequences[2] = {&m_barHalfWidth, &m_barHalfHeight};
    const double targets[2] = {halfWidth, halfHeight};
    const bool animate = m_animationsEnabled && m_animateNextSize;
    for (int i = 0; i < 2; ++i) {
        AnimationSequence& s = *sequences[i];
        if (animate) {
            const double current = s.Evaluate();
            if (std::fabs(targets[i] - current) > kEpsilon && !s.IsRunning())
                StartBarAnimation(s, current, targets[i], kBarSlideSeconds);
            if (!BarAnimating(s))
                s.SetValue(targets[i]);
        } else {
            s.SetValue(targets[i]);
        }
    }
}

// Full opacity holds within d of the bar, then falls over a further 4d. With half sizes 100 by 20,
// d is 40: a cursor 120 past the left edge is halfway down the ramp, so fx is 0.5, and limits of
// 0.2 and 1.0 give 0.6. The smaller factor wins, so being far away on one axis is enough to dim
// the bar.
double Toolbar::ProximityOpacity() {
    if (m_itemPressed || m_cursorInBar)
        return m_maxOpacity;
    const Box2 bar = BarBox();
    const double d = kBarFadeDistanceFactor * std::min(bar.halfSize.x, bar.halfSize.y);
    const double left = bar.center.x - bar.halfSize.x - d;
    const double right = bar.center.x + bar.halfSize.x + d;
    const double bottom = bar.center.y - bar.halfSize.y - d;
    const double top = bar.center.y + bar.halfSize.y + d;
    double fx = 1.0, fy = 1.0;
    if (m_cursor.x < left)
        fx = BarRamp(m_cursor.x, left - 4.0 * d, left);
    else if (m_cursor.x > right)
        fx = 1.0 - BarRamp(m_cursor.x, right, right + 4.0 * d);
    if (m_cursor.y < bottom)
        fy = BarRamp(m_cursor.y, bottom - 4.0 * d, bottom);
    else if (m_cursor.y > top)
        fy = 1.0 - BarRamp(m_cursor.y, top, top + 4.0 * d);
    return m_minOpacity + (m_maxOpacity - m_minOpacity) * std::min(fx, fy);
}

// Returns true while the opacity is changing. A running fade owns m_opacity, so the pointer is
// ignored until it ends. Differences up to kBarOpacityThreshold are left alone: 0.995 stays put
// for a target of 1.0.
bool Toolbar::UpdateOpacity() {
    if (m_fading && BarAnimating(m_opacity))
        return true;
    const bool continuous =
        m_operations && m_operations->GetApplicationParameters().continuousUpdate;
    const double target = (m_suspended || continuous) ? double(m_minOpacity) : ProximityOpacity();
    if (std::fabs(target - m_opacity.Evaluate()) > kBarOpacityThreshold) {
        m_opacity.SetValue(target);
        return true;
    }
    return false;
}

bool Toolbar::StepFade() {
    if (!m_fading)
        return false;
    // The call that finds the fade over still returns true, so its last value is reported as a
    // change too.
    if (!BarAnimating(m_opacity))
        m_fading = false;
    return true;
}

bool Toolbar::StepPosition(bool& finished) {
    finished = false;
    // The single | is deliberate: BarAnimating evaluates its sequence, and || would skip the
    // second axis while the first one runs.
    const bool running = BarAnimating(m_barX) | BarAnimating(m_barY);
    if (running) {
        m_positionAnimating = true;
        Layout();
        ClampOffset();
        return true;
    }
    // m_positionAnimating tells the first call after a slide from an idle one. That call alone
    // lays out once more at the final place, drops the animate request and sets finished.
    if (!m_positionAnimating)
        return false;
    m_positionAnimating = false;
    Layout();
    ClampOffset();
    m_animateNextPosition = false;
    finished = true;
    return true;
}

// Works as StepPosition does, with its own flags and no report of the finish.
bool Toolbar::StepSize() {
    const bool running = BarAnimating(m_barHalfWidth) | BarAnimating(m_barHalfHeight);
    if (running) {
        m_sizeAnimating = true;
        Layout();
        ClampOffset();
        return true;
    }
    if (!m_sizeAnimating)
        return false;
    m_sizeAnimating = false;
    Layout();
    ClampOffset();
    m_animateNextSize = false;
    return true;
}

} // namespace Orbitra
