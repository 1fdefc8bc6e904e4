#pragma once

#include <cstdint>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

struct SVNAVUI_EXPORT CenterShotParameters {
    Vector3 point; // the new centre
    double completeFraction;
    double duration;
};

struct SVNAVUI_EXPORT PanZoomShotParameters {
    int32_t targetCameraPosition;
    double duration;
    double sideDistance;     // along the camera's right
    double verticalDistance; // along the camera's up
    double zoomDistance;     // along the view
};

struct SVNAVUI_EXPORT ZoomRectShotParameters {
    int64_t reserved; // not read
    double duration;
    double rightOffset; // the eye's displacement in the camera's right, up and view directions
    double upOffset;
    double forwardOffset;
};

struct SVNAVUI_EXPORT LookAtShotParameters {
    int32_t reserved; // not read
    double duration;
    Vector3 point;  // the point to look at
    Vector3 normal; // the side to look from
    double distance;
};

struct SVNAVUI_EXPORT ProjectionTransitionShotParameters {
    double completeFraction;
    double duration;
    int32_t projection; // the target: 0 perspective, 1 orthographic
};

// Pans so that a point becomes the view centre.
class SVNAVUI_EXPORT CenterShot : public Shot {
public:
    explicit CenterShot(const CenterShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    CenterShotParameters m_parameters;
    CameraParameters m_start;
    CameraParameters m_target;
};

// Pans sideways and vertically while moving along the view.
class SVNAVUI_EXPORT PanZoomShot : public Shot {
public:
    explicit PanZoomShot(const PanZoomShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    PanZoomShotParameters m_parameters;
    CameraParameters m_start;
};

// Moves by a precomputed displacement and rescales the orthographic size: the zoom to a
// screen rectangle.
class SVNAVUI_EXPORT ZoomRectShot : public Shot {
public:
    explicit ZoomRectShot(const ZoomRectShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;
    virtual double ZoomFactor() const { return m_zoomFactor; }

private:
    ZoomRectShotParameters m_parameters;
    CameraParameters m_start;
    double m_zoomFactor = 1.0;
    Vector3 m_displacement;
    bool m_valid = false;
};

// Flies to a point seen from along a surface normal, turning first about the world up and
// then about the horizontal axis.
class SVNAVUI_EXPORT LookAtShot : public Shot {
public:
    explicit LookAtShot(const LookAtShotParameters& parameters) : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    LookAtShotParameters m_parameters;
    CameraParameters m_start;
    Vector3 m_worldUp;
    Vector3 m_displacement;
    double m_yaw = 0.0;
    double m_pitch = 0.0;
    bool m_alongUp = false;
    double m_targetWidth = 0.0;
    double m_targetHeight = 0.0;
    double m_startViewDistance = 0.0;
};

// Animates the blend between perspective and orthographic projection.
class SVNAVUI_EXPORT ProjectionTransitionShot : public Shot {
public:
    explicit ProjectionTransitionShot(const ProjectionTransitionShotParameters& parameters)
        : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    ProjectionTransitionShotParameters m_parameters;
    CameraParameters m_start;
    CameraParameters m_target;
    bool m_switching = false;
};

} // namespace Orbitra
