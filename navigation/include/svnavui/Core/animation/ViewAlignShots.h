#pragma once

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

struct SVNAVUI_EXPORT ViewAlignShotParameters {
    // The target view direction (from the centre toward the eye) is the sum of the flagged
    // frame axes: a face sets one flag, an edge two, a corner three.
    bool addFront;
    bool subtractFront;
    bool addUp;
    bool subtractUp;
    bool addRight;
    bool subtractRight;
    double duration;
    double rollAngle; // degrees about the target's view axis
    double spinAngle; // degrees about the target's up
    bool fitScene;
    bool keepUp;
    Vector3 explicitDirection; // coefficients (front, up, right)
    Vector3 explicitUp;
    Vector3 explicitFront;
    bool useExplicitFrame = false;
};

struct SVNAVUI_EXPORT TransitionShotParameters {
    CameraParameters camera;
    double completeFraction; // the motion completes at this fraction of the duration
    double duration;
};

struct SVNAVUI_EXPORT ClosestViewAlignShotParameters {
    bool keepUp;
    bool smooth;
    double tolerance;
};

// Turns the camera to view the scene from one of the 26 standard directions of the world
// frame (or an explicit one), optionally framing the scene.
class SVNAVUI_EXPORT ViewAlignShot : public Shot {
public:
    explicit ViewAlignShot(const ViewAlignShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

    const CameraParameters& TargetCamera() const { return m_target; }

private:
    ViewAlignShotParameters m_parameters;
    CameraParameters m_start;
    CameraParameters m_target;
    Quaternion m_startOrientation;
    Quaternion m_targetOrientation;
    double m_startDistance = 0.0;
    double m_targetDistance = 0.0;
};

// Flies from the current camera to a given camera.
class SVNAVUI_EXPORT TransitionShot : public Shot {
public:
    explicit TransitionShot(const TransitionShotParameters& parameters)
        : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    TransitionShotParameters m_parameters;
    CameraParameters m_start;
    Quaternion m_startOrientation;
    Quaternion m_targetOrientation;
};

// Without end: pulls the live camera toward the closest standard direction and up axis.
class SVNAVUI_EXPORT ClosestViewAlignShot : public Shot {
public:
    explicit ClosestViewAlignShot(const ClosestViewAlignShotParameters& parameters)
        : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    ClosestViewAlignShotParameters m_parameters;
    Vector3 m_candidates[26];
    Vector3 m_front;
    Vector3 m_up;
    Vector3 m_right;
};

// The rotation that turns a onto b (for our Rotate), the shortest way.
SVNAVUI_EXPORT Quaternion ShortestArc(const Vector3& a, const Vector3& b);

} // namespace Orbitra
