#pragma once

#include <memory>
#include <vector>

#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class Operation;
class OperationObserver;
class Shot;
class ShotObserver;
struct CenterShotParameters;
struct ClosestViewAlignShotParameters;
struct CraneShotParameters;
struct KeyframeList;
struct LookAtShotParameters;
struct LookShotParameters;
struct OrbitShotParameters;
struct PanZoomShotParameters;
struct PathKeyframeShotParameters;
struct ProjectionTransitionShotParameters;
struct SpinShotParameters;
struct TrackShotParameters;
struct TransitionShotParameters;
struct ViewAlignShotParameters;
struct ZoomRectShotParameters;
struct ZoomShotParameters;

// The hub between the navigation component and the application. The application derives
// from it and supplies three operations (apply a camera record, query the camera, request
// a redraw); the class owns and runs everything that moves the camera: the current camera
// record, the application parameters, one slot per operation index (0 pan, 1 orbit, 2
// look, 3 fly, 4 dolly, 5 zoom, 6 zoom 2D, 7 height, 8 slide, 9 roll, 10 3D mouse; 12
// addresses all where a call allows it), the current shot and the scene bounds.
class SVNAVUI_EXPORT CameraOperations {
public:
    static constexpr int kOperationCount = 11;
    static constexpr int kAllOperations = 12;

    CameraOperations();
    CameraOperations(const CameraOperations&) = delete;
    CameraOperations& operator=(const CameraOperations&) = delete;
    // Ends nothing: the owner ends the shot and the operations first.
    virtual ~CameraOperations();

    virtual void ApplyCameraParameters(const CameraParameters& camera) = 0;
    virtual void QueryCameraParameters(CameraParameters& camera) const = 0;
    virtual void RequestApplicationUpdate() = 0;

    virtual void SetSceneSphere(double radius, Vector3 center);
    virtual void SetSceneBox(OrientedBox box, Vector3 center);
    virtual void UseSelectionSphereAsScene();
    virtual void UseSelectionBoxAsScene();
    virtual void SetSelectionSphere(double radius, Vector3 center);
    virtual void SetSelectionBox(OrientedBox box, Vector3 center);
    virtual void ResetSelectionSphere();
    virtual void ResetSelectionBox();
    virtual bool HasBoundsOverride();
    virtual void SetBoundsOverride(double radius, Vector3 center);
    virtual void ClearBoundsOverride();
    virtual Vector3 GetUpVector();
    virtual Vector3 GetFrontVector();

    // Once per frame before the host renders, with its frame time in seconds.
    virtual bool Update(double time);
    virtual bool BeginOperation(int index, int x, int y);
    virtual bool EndOperation(int index);
    virtual bool AddOperationInput(double tx, double ty, double tz, double rx, double ry, double rz,
                                   int index);
    virtual bool SetOperationModifier(int key, bool down, int index);
    virtual bool SetOperationPosition(int x, int y, int index);

    // Shot factories: each creates its shot from a copy of the record and begins it.
    virtual bool StartPathKeyframeShot(const PathKeyframeShotParameters& parameters);
    virtual bool StartLookAtShot(const LookAtShotParameters& parameters);
    virtual bool StartZoomRectShot(const ZoomRectShotParameters& parameters);
    virtual bool
    StartProjectionTransitionShot(const ProjectionTransitionShotParameters& parameters);
    virtual bool StartPanZoomShot(const PanZoomShotParameters& parameters);
    virtual bool StartCenterShot(const CenterShotParameters& parameters);
    virtual bool StartKeyframeShot(const KeyframeList& parameters);
    virtual bool StartTransitionShot(const TransitionShotParameters& parameters);
    virtual bool StartClosestViewAlignShot(const ClosestViewAlignShotParameters& parameters);
    virtual bool StartViewAlignShot(const ViewAlignShotParameters& parameters);
    virtual bool StartLookShot(const LookShotParameters& parameters);
    virtual bool StartSpinShot(const SpinShotParameters& parameters);
    virtual bool StartCraneShot(const CraneShotParameters& parameters);
    virtual bool StartOrbitShot(const OrbitShotParameters& parameters);
    virtual bool StartZoomShot(const ZoomShotParameters& parameters);
    virtual bool StartTrackShot(const TrackShotParameters& parameters);

    virtual bool EndShot();
    // Steps only the current shot and applies its camera when it changed; never ends it.
    virtual bool StepShot(double dt);
    virtual bool IsOperationActive(int index);
    virtual bool IsShotActive();
    virtual Operation* GetOperation(int index);
    virtual Shot* GetShot();
    virtual bool SetShotObserver(ShotObserver* observer);
    virtual ApplicationParameters& GetApplicationParameters();
    virtual const ApplicationParameters& GetApplicationParameters() const;
    virtual CameraParameters& GetCurrentCamera();
    virtual const CameraParameters& GetHomeCamera();
    virtual bool IsSameCamera(const CameraParameters* a, const CameraParameters* b);
    virtual void AddOperationObserver(OperationObserver* observer);
    virtual void RemoveOperationObserver(OperationObserver* observer);
    virtual bool CenterPivotInView();
    virtual bool AlignUpToWorld(double duration);
    virtual bool RestorePerspective();
    virtual bool IsSceneOutsideView(const CameraParameters& camera);
    // The framings keep the view direction and end in a 0.5 s transition shot.
    virtual void FitGlobalBounds();
    virtual bool FitBox(const Vector3& center, OrientedBox box);
    virtual bool FitSphere(const Vector3& center, double radius);
    virtual void FitSceneBounds();
    virtual void UpdateSceneBounds();
    virtual void RecalculateSelectionBounds();
    virtual void RecalculateGlobalBounds();
    virtual void OnBeginShot(Shot* shot);
    virtual void OnEndShot(Shot* shot);

    // Ends the current shot, queries the camera, begins the new one and makes it current
    // (the camera operations own it from here on).
    bool BeginShot(Shot* shot);
    bool ComputeSphereFitCamera(const Vector3& center, double radius, Vector3 direction, Vector3 up,
                                CameraParameters& camera);
    bool ComputeBoxFitCamera(const Vector3& center, const OrientedBox& box, Vector3 direction,
                             Vector3 up, CameraParameters& camera);
    // Whether the direction lies within tolerance of one of the world frame's axes.
    bool IsAxisAligned(const Vector3& direction, double tolerance) const;
    static Vector3 MakePerpendicular(const Vector3& vector, const Vector3& axis);

    double TimeStep() const { return m_timeStep; }
    double AlignmentTolerance() const { return m_alignmentTolerance; }

protected:
    CameraParameters m_currentCamera;
    ApplicationParameters m_parameters;

private:
    bool IsEmptyBox(const OrientedBox& box) const;
    void StepOperation(int index, double dt);

    std::unique_ptr<Operation> m_operations[kOperationCount];
    std::unique_ptr<Shot> m_shot;
    ShotObserver* m_shotObserver = nullptr;
    double m_timeStep = 0.0;
    double m_lastTime = 0.0;
    std::vector<OperationObserver*> m_observers;
    bool m_boundsOverride = false;
    double m_alignmentTolerance = 0.01;
};

// A camera that operations and shots may hand to the application: every value finite and
// eye and centre apart.
SVNAVUI_EXPORT bool IsUsableCamera(const CameraParameters& camera);

} // namespace Orbitra
