#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// How the speed towards the next key frame is set.
enum SpeedControl : int32_t {
    KeepSpeed = 0,     // continue with the cruise speed of the section before
    DurationGiven = 1, // the key frame's duration is given, the speed computed
    SpeedGiven = 2,    // the key frame's speed is given, the duration computed
};

// One key frame of a camera path.
struct SVNAVUI_EXPORT PathKeyframe {
    Vector3 eye;
    Vector3 direction; // centre - eye; its length is the focus distance
    Vector3 up;
    int32_t viewTransition = 0; // 0 interpolate direction, 1 focus point, 2 look along path
    double duration = 0.0;      // movement time to the next key frame, without waiting
    double speed = 0.0;         // cruise speed to the next key frame
    double waitingTime = 0.0;   // rest at this key frame before moving on
    int32_t speedControl = KeepSpeed;
};

// A smooth, timed camera motion through key frames: the eye runs along a cubic Bezier
// spline with a continuous tangent, with piecewise linear speed (accelerate, cruise,
// decelerate); the view turns between consecutive key frames in one of three ways. A
// handle: copies share one path.
class SVNAVUI_EXPORT CameraPath {
public:
    struct SVNAVUI_EXPORT Segment {
        Vector3 p0, p1, p2, p3;
        double step = -1.0; // 1 / (samples - 1); -1 until built
        std::vector<double> arcLengths;
        Vector3 startTangent, endTangent;

        void Build(int samples);
        // The curve (order 0) or its first, second or third derivative at u.
        Vector3 Evaluate(double u, int order) const;
        Vector3 PointAt(double u) const { return Evaluate(u, 0); }
        Vector3 DerivativeAt(double u) const { return Evaluate(u, 1); }
        void PointAtArcLength(double s, Vector3& point, Vector3& tangent) const;
        double Length() const { return arcLengths.empty() ? 0.0 : arcLengths.back(); }
    };

    // Within a section the speed changes linearly with time.
    struct SVNAVUI_EXPORT TimingSection {
        double tStart, tEnd, sStart, sEnd, vStart, vEnd;
        int32_t keyframe;
        double DistanceAt(double t) const;
    };

    struct Impl;

    CameraPath();
    CameraPath(const CameraPath&) = default;
    CameraPath& operator=(const CameraPath&) = default;
    virtual ~CameraPath();

    void SetKeyframes(std::vector<PathKeyframe> keyframes);
    void AddKeyframe(const PathKeyframe& keyframe);
    void Clear();
    int KeyframeCount() const;
    bool HasPath() const;
    // The key frame as the timing left it (durations and speeds written back).
    const PathKeyframe& Keyframe(int index) const;
    double KeyframeSpeed(int index) const;
    const std::vector<TimingSection>& Sections() const;

    // Time at which the eye reaches key frame index (0 for the first).
    virtual double ArrivalTime(int index) const;
    // The key frame's movement time, plus its waiting time when asked.
    virtual double KeyframeTime(int index, bool withWaiting) const;
    // The last arrival time; 0 with fewer than two key frames.
    virtual double TotalDuration() const;
    // The camera at time t (clamped to the total duration); false with fewer than two key
    // frames, leaving the outputs alone.
    virtual bool GetCameraAt(Vector3& eye, Vector3& direction, Vector3& up, double t) const;

private:
    std::shared_ptr<Impl> m_impl;
};

// 0 below 0, 1 above 1, u^2 (3 - 2u) between.
SVNAVUI_EXPORT double SmoothStep(double u);
// The orientation of a view direction d with up h: rows d, up, right.
SVNAVUI_EXPORT Quaternion Frame(const Vector3& d, const Vector3& h);
SVNAVUI_EXPORT Quaternion FrameFromDirection(const Vector3& d);

} // namespace Orbitra
