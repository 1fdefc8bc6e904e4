#pragma once

#include "svnavui/Core/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// A timed camera path through the key frames of a path sequence. These are the queries a
// path key-frame shot plays it by; an empty path has no key frames.
class SVNAVUI_EXPORT CameraPath {
public:
    CameraPath();
    CameraPath(const CameraPath&) = default;
    CameraPath& operator=(const CameraPath&) = default;
    virtual ~CameraPath();

    // Time at which the eye reaches key frame index (0 for the first).
    virtual double ArrivalTime(int index) const;
    // The key frame's movement time, plus its waiting time when asked.
    virtual double KeyframeTime(int index, bool withWaiting) const;
    // The last arrival time; 0 with fewer than two key frames.
    virtual double TotalDuration() const;
    // The camera at time t (clamped to the total duration); false with fewer than two key
    // frames, leaving the outputs alone.
    virtual bool GetCameraAt(Vector3& eye, Vector3& direction, Vector3& up, double t) const;
};

} // namespace Orbitra
