#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// 0 at or below start, 1 at or above end, linear between.
SVNAVUI_EXPORT double LinearRamp(double x, double start, double end);

// Multiplicative zoom about the pivot: each pixel of travel scales the eye-to-pivot
// distance by the zoom base; moving left or up zooms out. Perspective zooms stop near the
// pivot and may then pass through it along the initial line of sight.
class SVNAVUI_EXPORT ZoomOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;
    // 0 after begin; towards 1 approaching the closest point, above 1 past it, down to -1
    // at the farthest distance.
    virtual double GetProgress() const { return m_progress; }

private:
    CameraParameters m_start;
    double m_progress = 0.0;
    double m_centerOffset = 0.0;
};

// Scales the orthographic size along the first dominant pointer axis.
class SVNAVUI_EXPORT Zoom2DOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

private:
    double m_width = 0.0;
    double m_height = 0.0;
    int m_axis = 0; // 0 none yet, 1 horizontal, 2 vertical
    int m_anchor = 0;
};

} // namespace Orbitra
