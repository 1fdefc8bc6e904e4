#pragma once

#include <cstdint>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

// The motion shots move the camera over a fixed duration with a sine ease. Where the start
// camera lies on the motion is the target camera position: 0 at the start, 1 half-way, 2 at
// the end. Distances are scene units, angles degrees, durations seconds.

struct SVNAVUI_EXPORT TrackShotParameters {
    int32_t direction;            // 0 right, 1 left, 2 forward, 3 backward
    int32_t targetCameraPosition; // 0, 1, 2
    double duration;
    double distance;
    bool lookAtCenter;
};

struct SVNAVUI_EXPORT ZoomShotParameters {
    int32_t direction; // 0 in, 1 out
    int32_t targetCameraPosition;
    double duration;
    double fraction; // of the start distance from eye to pivot
};

struct SVNAVUI_EXPORT OrbitShotParameters {
    int32_t targetCameraPosition;
    double duration;
    double horizontalAngle;
    double verticalAngle;
};

struct SVNAVUI_EXPORT CraneShotParameters {
    int32_t direction; // 0 down, 1 up
    int32_t targetCameraPosition;
    double duration;
    double verticalDistance; // its absolute value is used
    double sideDistance;     // positive to the camera's right
    double depthRatio;       // horizontal depth of the arc per unit of vertical distance
    bool lookAtCenter;
};

struct SVNAVUI_EXPORT SpinShotParameters {
    int32_t axis; // 0 world up, 1 horizontal axis
    int32_t targetCameraPosition;
    double duration;
    double angle;
};

struct SVNAVUI_EXPORT LookShotParameters {
    int32_t targetCameraPosition;
    double duration;
    double horizontalAngle;
    double verticalAngle;
};

// Slides the eye sideways or along the view.
class SVNAVUI_EXPORT TrackShot : public Shot {
public:
    explicit TrackShot(const TrackShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    TrackShotParameters m_parameters;
    CameraParameters m_start;
};

// Moves the eye toward or away from the pivot.
class SVNAVUI_EXPORT ZoomShot : public Shot {
public:
    explicit ZoomShot(const ZoomShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    ZoomShotParameters m_parameters;
    CameraParameters m_start;
};

// Turns the eye around the centre.
class SVNAVUI_EXPORT OrbitShot : public Shot {
public:
    explicit OrbitShot(const OrbitShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    OrbitShotParameters m_parameters;
    CameraParameters m_start;
    Vector3 m_worldUp;
};

// Rises or sinks on a quarter-ellipse arc.
class SVNAVUI_EXPORT CraneShot : public Shot {
public:
    explicit CraneShot(const CraneShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    CraneShotParameters m_parameters;
    CameraParameters m_start;
};

// Turns the view direction in place; the centre ends one unit in front of the eye.
class SVNAVUI_EXPORT SpinShot : public Shot {
public:
    explicit SpinShot(const SpinShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    SpinShotParameters m_parameters;
    CameraParameters m_start;
    Vector3 m_worldUp;
};

// Looks around from a fixed eye.
class SVNAVUI_EXPORT LookShot : public Shot {
public:
    explicit LookShot(const LookShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    LookShotParameters m_parameters;
    CameraParameters m_start;
    Vector3 m_worldFront;
    Vector3 m_worldUp;
    Vector3 m_worldRight;
};

} // namespace Orbitra
