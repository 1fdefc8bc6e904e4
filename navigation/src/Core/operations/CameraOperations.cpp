/*
 * Moves one camera by interactive operations, one per index, and by one shot at a time. Update
 * reads the application's camera into m_currentCamera, steps the operations, then the shot,
 * settles the projection, and applies the result if it changed. The Begin and End methods fill and
 * empty the slots and tell the observers. The fitting methods compute a target camera from scene
 * or global bounds and reach it through a transition shot. The scene's sphere and box share one
 * centre in m_parameters, as do the selection's, so the order of the setters matters.
 */
#include "svnavui/Core/operations/CameraOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/KeyframeShots.h"
#include "svnavui/Core/animation/MotionShots.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/math/Plane.h"
#include "svnavui/Core/operations/Operation.h"
#include "svnavui/Core/operations/OperationFactory.h"

namespace Orbitra {

namespace {

// Compares exactly, so that Update can still apply a shot's last step when IsSameCamera takes the
// two cameras as the same.
bool Identical(const CameraParameters& a, const CameraParameters& b) {
    return a.eye == b.eye && a.center == b.center && a.up == b.up && a.pivot == b.pivot &&
           a.leftAngle == b.leftAngle && a.rightAngle == b.rightAngle && a.topAngle == b.topAngle &&
           a.bottomAngle == b.bottomAngle && a.orthoWidth == b.orthoWidth &&
           a.orthoHeight == b.orthoHeight && a.projection == b.projection &&
           a.autoOrthographic == b.autoOrthographic && a.orthoBlend == b.orthoBlend &&
           a.reserved1 == b.reserved1 && a.reserved2 == b.reserved2 && a.reserved3 == b.reserved3;
}

bool IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

double Tan(double degrees) {
    return std::tan(degrees * kDegreesToRadians);
}

// What the per-frame update needs to know about the current shot.
enum class ShotRole { Other, KeepsPerspective, ViewAlign, ProjectionTransition };

ShotRole RoleOf(const Shot* shot) {
    if (dynamic_cast<const CraneShot*>(shot) || dynamic_cast<const LookShot*>(shot) ||
        dynamic_cast<const OrbitShot*>(shot))
        return ShotRole::KeepsPerspective;
    if (dynamic_cast<const ViewAlignShot*>(shot))
        return ShotRole::ViewAlign;
    if (dynamic_cast<const ProjectionTransitionShot*>(shot))
        return ShotRole::ProjectionTransition;
    return ShotRole::Other;
}

} // namespace

// An eye that falls on the center leaves no view direction, so it is refused along with infinities
// and NaNs.
bool IsUsableCamera(const CameraParameters& c) {
    if (!IsFinite(c.eye) || !IsFinite(c.center) || !IsFinite(c.up) || !IsFinite(c.pivot))
        return false;
    const double values[] = {c.leftAngle,   c.rightAngle, c.topAngle,  c.bottomAngle, c.orthoWidth,
                             c.orthoHeight, c.orthoBlend, c.reserved1, c.reserved2,   c.reserved3};
    for (double value : values)
        if (!std::isfinite(value))
            return false;
    return (c.center - c.eye).Length() > 0.0;
}

CameraOperations::CameraOperations() = default;

// Defined where Shot and Operation are complete types, which the owning pointers need to delete
// them.
CameraOperations::~CameraOperations() = default;

bool CameraOperations::IsEmptyBox(const OrientedBox& box) const {
    return box.HalfSizes().Length() < kEpsilon;
}

// A radius of 0 or less takes the global radius after a recalculation, but center is kept as
// given. The setters for the scene box and the selection follow the same rule.
void CameraOperations::SetSceneSphere(double radius, Vector3 center) {
    if (radius <= 0.0) {
        RecalculateGlobalBounds();
        radius = m_parameters.globalRadius;
    }
    m_parameters.sceneCenter = center;
    m_parameters.sceneRadius = radius;
}

void CameraOperations::SetSceneBox(OrientedBox box, Vector3 center) {
    if (IsEmptyBox(box)) {
        RecalculateGlobalBounds();
        box = m_parameters.globalBox;
    }
    m_parameters.sceneCenter = center;
    m_parameters.sceneBox = box;
}

// Unlike SetSceneSphere, the fallback here takes the centre from the global bounds as well as the
// radius.
void CameraOperations::UseSelectionSphereAsScene() {
    if (m_parameters.selectionRadius > 0.0) {
        m_parameters.sceneCenter = m_parameters.selectionCenter;
        m_parameters.sceneRadius = m_parameters.selectionRadius;
        return;
    }
    RecalculateGlobalBounds();
    m_parameters.sceneCenter = m_parameters.globalCenter;
    m_parameters.sceneRadius = m_parameters.globalRadius;
}

void CameraOperations::UseSelectionBoxAsScene() {
    if (!IsEmptyBox(m_parameters.selectionBox)) {
        m_parameters.sceneCenter = m_parameters.selectionCenter;
        m_parameters.sceneBox = m_parameters.selectionBox;
        return;
    }
    RecalculateGlobalBounds();
    m_parameters.sceneCenter = m_parameters.globalCenter;
    m_parameters.sceneBox = m_parameters.globalBox;
}

void CameraOperations::SetSelectionSphere(double radius, Vector3 center) {
    if (radius <= 0.0) {
        RecalculateGlobalBounds();
        radius = m_parameters.globalRadius;
    }
    m_parameters.selectionCenter = center;
    m_parameters.selectionRadius = radius;
}

void CameraOperations::SetSelectionBox(OrientedBox box, Vector3 center) {
    if (IsEmptyBox(box)) {
        RecalculateGlobalBounds();
        box = m_parameters.globalBox;
    }
    m_parameters.selectionCenter = center;
    m_parameters.selectionBox = box;
}

void CameraOperations::ResetSelectionSphere() {
    RecalculateGlobalBounds();
    m_parameters.selectionCenter = m_parameters.globalCenter;
    m_parameters.selectionRadius = m_parameters.globalRadius;
}

void CameraOperations::ResetSelectionBox() {
    RecalculateGlobalBounds();
    m_parameters.selectionCenter = m_parameters.globalCenter;
    m_parameters.selectionBox = m_parameters.globalBox;
}

bool CameraOperations::HasBoundsOverride() {
    return m_boundsOverride;
}

// The flag makes UpdateSceneBounds prefer the override. With toolSelectionSensitivity set, the
// pivot moves to center too; the camera is read first so that applying it changes only the pivot.
void CameraOperations::SetBoundsOverride(double radius, Vector3 center) {
    m_boundsOverride = true;
    if (radius <= 0.0) {
        RecalculateGlobalBounds();
        radius = m_parameters.globalRadius;
    }
    m_parameters.overrideRadius = radius;
    m_parameters.overrideCenter = center;
    if (m_parameters.toolSelectionSensitivity) {
        QueryCameraParameters(m_currentCamera);
        m_currentCamera.pivot = center;
        ApplyCameraParameters(m_currentCamera);
    }
}

// Resets only the values that sceneBoundsKind selects: the sphere for 0, the box otherwise. With
// the flag down, UpdateSceneBounds reads neither.
void CameraOperations::ClearBoundsOverride() {
    m_boundsOverride = false;
    if (m_parameters.sceneBoundsKind != 0) {
        m_parameters.overrideBox.SetCenter(Vector3());
        m_parameters.overrideBox.SetHalfSizes(Vector3());
    } else {
        m_parameters.overrideRadius = 0.0;
        m_parameters.overrideCenter = Vector3();
    }
}

Vector3 CameraOperations::GetUpVector() {
    return m_parameters.useWorldFrame ? m_parameters.worldUp : m_parameters.localUp;
}

Vector3 CameraOperations::GetFrontVector() {
    return m_parameters.useWorldFrame ? m_parameters.worldFront : m_parameters.localFront;
}

void CameraOperations::StepOperation(int index, double dt) {
    // A step that divides by a vanishing size or collapses the view is not handed on:
    // the camera keeps its last usable state.
    const CameraParameters kept = m_currentCamera;
    m_operations[index]->Update(dt, m_currentCamera);
    if (!IsUsableCamera(m_currentCamera) && IsUsableCamera(kept))
        m_currentCamera = kept;
}

// Runs one frame. The result is true while an operation is active, the shot is still running or
// the projection blend is moving, and the application is then asked for another update.
bool CameraOperations::Update(double time) {
    QueryCameraParameters(m_currentCamera);
    const CameraParameters before = m_currentCamera;
    // A clock that runs backwards gives a step of 0, and the next step counts from the new time.
    m_timeStep = std::max(time - m_lastTime, 0.0);
    m_lastTime = time;

    bool changed = false;
    bool lookType = false;
    for (int i = 0; i < kOperationCount; ++i) {
        if (!m_operations[i])
            continue;
        // Operations 1 and 2 hold an automatic projection in perspective, like the crane, look and
        // orbit shots.
        if (i == 1 || i == 2)
            lookType = true;
        StepOperation(i, m_timeStep);
        changed = true;
        // A copy, so that an observer may add or remove observers in its callback without breaking
        // this loop. One removed before its turn is still called in this round, so it must live
        // until the round ends.
        const std::vector<OperationObserver*> observers = m_observers;
        for (OperationObserver* observer : observers)
            observer->OnOperationUpdate(i, m_timeStep, m_currentCamera);
    }

    bool running = true;
    if (m_shot) {
        const CameraParameters kept = m_currentCamera;
        running = m_shot->Update(m_timeStep, m_currentCamera);
        if (!IsUsableCamera(m_currentCamera) && IsUsableCamera(kept))
            m_currentCamera = kept;
        if (running)
            changed = true;
    }

    for (auto& operation : m_operations)
        if (operation)
            operation->CommitPosition();

    const ShotRole role = RoleOf(m_shot.get());
    if (m_currentCamera.autoOrthographic) {
        double tolerance = kEpsilon;
        // IsAxisAligned asks for a cosine of at least 1 - tolerance. A negative tolerance puts
        // that above 1, out of reach for unit vectors, so the view does not flip to orthographic
        // as it sweeps past an axis.
        if (lookType || role == ShotRole::KeepsPerspective)
            tolerance = -kEpsilon;
        // An alignment shot uses m_alignmentTolerance, so the switch can come before the view is
        // exactly on the axis.
        if (m_parameters.animateProjection && role == ShotRole::ViewAlign)
            tolerance = m_alignmentTolerance;
        m_currentCamera.projection =
            IsAxisAligned(m_currentCamera.eye - m_currentCamera.center, tolerance) ? 1 : 0;
    }

    // Fades orthoBlend towards the projection at 7 per unit of time: steps of 0.05 take it through
    // 0, 0.35, 0.7 and 1, where min cuts off 1.05. During a projection transition shot the blend
    // is not touched here.
    if (m_parameters.animateProjection && role != ShotRole::ProjectionTransition) {
        // An idle call with no time step would add 0 and leave the blend stuck halfway, so it
        // jumps to its end value.
        const bool settle = !changed && m_timeStep < kEpsilon;
        double& blend = m_currentCamera.orthoBlend;
        if (m_currentCamera.projection == 1 && blend < 1.0) {
            blend = settle ? 1.0 : std::min(blend + 7.0 * m_timeStep, 1.0);
            changed = true;
        } else if (m_currentCamera.projection == 0 && blend > 0.0) {
            blend = settle ? 0.0 : std::max(blend - 7.0 * m_timeStep, 0.0);
            changed = true;
        }
    }

    // A shot's last step lands exactly on its end camera, however close the frame before
    // came to it: the end of a shot does not depend on the frame rate.
    const bool shotEnded = m_shot && !running;
    if (!IsSameCamera(&m_currentCamera, &before) ||
        (shotEnded && !Identical(m_currentCamera, before)))
        ApplyCameraParameters(m_currentCamera);
    // Comes after the camera was applied, so a next shot started from OnShotEnd reads the final
    // view. EndShot requests the update itself, since a shot's last step does not set changed.
    if (m_shot && !running)
        EndShot();
    if (changed)
        RequestApplicationUpdate();
    return changed;
}

bool CameraOperations::BeginOperation(int index, int x, int y) {
    if (index < 0 || index >= kOperationCount)
        return false;
    // reset destroys what the slot held, without OnOperationEnd; if nothing is created, the slot
    // is left empty.
    m_operations[index].reset(CreateOperation(index));
    if (!m_operations[index])
        return false;
    // Bounds and camera are refreshed before Begin, because the operation gets this object and can
    // read both from it.
    RecalculateSelectionBounds();
    QueryCameraParameters(m_currentCamera);
    m_operations[index]->Begin(x, y, this);
    const std::vector<OperationObserver*> observers = m_observers;
    for (OperationObserver* observer : observers)
        observer->OnOperationBegin(index, m_currentCamera);
    RequestApplicationUpdate();
    return true;
}

// Ending an empty slot counts as success and notifies nobody, so the call can be repeated, and
// kAllOperations reports just the operations that were active.
bool CameraOperations::EndOperation(int index) {
    if (index == kAllOperations) {
        for (int i = 0; i < kOperationCount; ++i)
            EndOperation(i);
        return true;
    }
    if (index < 0 || index >= kOperationCount)
        return false;
    if (!m_operations[index])
        return true;
    // Emptied before the callbacks, so IsOperationActive is already false for this index when an
    // observer asks.
    m_operations[index].reset();
    const std::vector<OperationObserver*> observers = m_observers;
    for (OperationObserver* observer : observers)
        observer->OnOperationEnd(index);
    RequestApplicationUpdate();
    return true;
}

// Input for a valid but empty slot is dropped and still returns true; false means a bad index.
// SetOperationModifier and SetOperationPosition treat the index the same way.
bool CameraOperations::AddOperationInput(double tx, double ty, double tz, double rx, double ry,
                                         double rz, int index) {
    if (index == kAllOperations) {
        for (int i = 0; i < kOperationCount; ++i)
            AddOperationInput(tx, ty, tz, rx, ry, rz, i);
        return true;
    }
    if (index < 0 || index >= kOperationCount)
        return false;
    if (m_operations[index])
        m_operations[index]->AddInput(tx, ty, tz, rx, ry, rz);
    return true;
}

bool CameraOperations::SetOperationModifier(int key, bool down, int index) {
    if (index == kAllOperations) {
        for (int i = 0; i < kOperationCount; ++i)
            SetOperationModifier(key, down, i);
        return true;
    }
    if (index < 0 || index >= kOperationCount)
        return false;
    if (m_operations[index])
        m_operations[index]->SetModifier(key, down);
    return true;
}

bool CameraOperations::SetOperationPosition(int x, int y, int index) {
    if (index == kAllOperations) {
        for (int i = 0; i < kOperationCount; ++i)
            SetOperationPosition(x, y, i);
        return true;
    }
    if (index < 0 || index >= kOperationCount)
        return false;
    if (m_operations[index])
        m_operations[index]->SetPosition(x, y);
    return true;
}

// Like the Start methods after it, hands a new shot to BeginShot, which takes ownership and ends
// the shot that was running.
bool CameraOperations::StartPathKeyframeShot(const PathKeyframeShotParameters& parameters) {
    return BeginShot(new PathKeyframeShot(parameters));
}

bool CameraOperations::StartLookAtShot(const LookAtShotParameters& parameters) {
    return BeginShot(new LookAtShot(parameters));
}

bool CameraOperations::StartZoomRectShot(const ZoomRectShotParameters& parameters) {
    return BeginShot(new ZoomRectShot(parameters));
}

bool CameraOperations::StartProjectionTransitionShot(
    const ProjectionTransitionShotParameters& parameters) {
    return BeginShot(new ProjectionTransitionShot(parameters));
}

bool CameraOperations::StartPanZoomShot(const PanZoomShotParameters& parameters) {
    return BeginShot(new PanZoomShot(parameters));
}

bool CameraOperations::StartCenterShot(const CenterShotParameters& parameters) {
    return BeginShot(new CenterShot(parameters));
}

bool CameraOperations::StartKeyframeShot(const KeyframeList& parameters) {
    return BeginShot(new KeyframeShot(parameters));
}

bool CameraOperations::StartTransitionShot(const TransitionShotParameters& parameters) {
    return BeginShot(new TransitionShot(parameters));
}

bool CameraOperations::StartClosestViewAlignShot(const ClosestViewAlignShotParameters& parameters) {
    return BeginShot(new ClosestViewAlignShot(parameters));
}

bool CameraOperations::StartViewAlignShot(const ViewAlignShotParameters& parameters) {
    return BeginShot(new ViewAlignShot(parameters));
}

bool CameraOperations::StartLookShot(const LookShotParameters& parameters) {
    return BeginShot(new LookShot(parameters));
}

bool CameraOperations::StartSpinShot(const SpinShotParameters& parameters) {
    return BeginShot(new SpinShot(parameters));
}

bool CameraOperations::StartCraneShot(const CraneShotParameters& parameters) {
    return BeginShot(new CraneShot(parameters));
}

bool CameraOperations::StartOrbitShot(const OrbitShotParameters& parameters) {
    return BeginShot(new OrbitShot(parameters));
}

bool CameraOperations::StartZoomShot(const ZoomShotParameters& parameters) {
    return BeginShot(new ZoomShot(parameters));
}

bool CameraOperations::StartTrackShot(const TrackShotParameters& parameters) {
    return BeginShot(new TrackShot(parameters));
}

// Owns shot from the start, so it is freed even if a later step throws. The old shot ends first,
// and the camera is read after that because its observer may have moved it; Begin then works from
// the current view.
bool CameraOperations::BeginShot(Shot* shot) {
    if (!shot)
        return false;
    std::unique_ptr<Shot> owned(shot);
    EndShot();
    QueryCameraParameters(m_currentCamera);
    owned->Begin(this);
    m_shot = std::move(owned);
    // An observer belongs to one shot, so SetShotObserver has to be called again after each start.
    m_shotObserver = nullptr;
    OnBeginShot(shot);
    RequestApplicationUpdate();
    return true;
}

// With no shot this does nothing and returns true, which also stops the recursion when OnShotEnd
// calls BeginShot.
bool CameraOperations::EndShot() {
    if (!m_shot)
        return true;
    // The shot leaves the slot first: an observer may start the next shot from OnShotEnd.
    std::unique_ptr<Shot> ending = std::move(m_shot);
    ShotObserver* observer = m_shotObserver;
    // Cleared before the callback; clearing it afterwards would wipe an observer set for a shot
    // started in OnShotEnd.
    m_shotObserver = nullptr;
    if (observer)
        observer->OnShotEnd(ending.get(), m_currentCamera);
    OnEndShot(ending.get());
    ending.reset();
    RequestApplicationUpdate();
    return true;
}

// Advances the shot by dt apart from Update: no operation steps, m_lastTime stays and the shot is
// not ended. The camera is applied only if the shot is still running and has changed it; the
// result just tells whether there was a shot.
bool CameraOperations::StepShot(double dt) {
    if (!m_shot)
        return false;
    QueryCameraParameters(m_currentCamera);
    const CameraParameters kept = m_currentCamera;
    const bool running = m_shot->Update(dt, m_currentCamera);
    if (!IsUsableCamera(m_currentCamera) && IsUsableCamera(kept))
        m_currentCamera = kept;
    if (running && !IsSameCamera(&m_currentCamera, &kept)) {
        ApplyCameraParameters(m_currentCamera);
        RequestApplicationUpdate();
    }
    return true;
}

bool CameraOperations::IsOperationActive(int index) {
    if (index == kAllOperations) {
        for (const auto& operation : m_operations)
            if (operation)
                return true;
        return false;
    }
    if (index < 0 || index >= kOperationCount)
        return false;
    return m_operations[index] != nullptr;
}

bool CameraOperations::IsShotActive() {
    return m_shot != nullptr;
}

// Null for a bad index or an empty slot. The object stays owned here, and a later BeginOperation
// or EndOperation for that index destroys it.
Operation* CameraOperations::GetOperation(int index) {
    if (index < 0 || index >= kOperationCount)
        return nullptr;
    return m_operations[index].get();
}

Shot* CameraOperations::GetShot() {
    return m_shot.get();
}

// Works only while a shot is active, so call it after the Start method; a second call replaces the
// first observer.
bool CameraOperations::SetShotObserver(ShotObserver* observer) {
    if (!m_shot || !observer)
        return false;
    m_shotObserver = observer;
    return true;
}

ApplicationParameters& CameraOperations::GetApplicationParameters() {
    return m_parameters;
}

const ApplicationParameters& CameraOperations::GetApplicationParameters() const {
    return m_parameters;
}

// A working copy: a change made through the reference is lost at the next QueryCameraParameters
// unless it is applied first.
CameraParameters& CameraOperations::GetCurrentCamera() {
    return m_currentCamera;
}

const CameraParameters& CameraOperations::GetHomeCamera() {
    return m_parameters.homeCamera;
}

bool CameraOperations::IsSameCamera(const CameraParameters* a, const CameraParameters* b) {
    // The qualified name reaches the free function; without it the method would call itself.
    return Orbitra::IsSameCamera(a, b);
}

// Observers are not owned and not checked for duplicates: one added twice is called twice, and
// RemoveOperationObserver takes out both entries.
void CameraOperations::AddOperationObserver(OperationObserver* observer) {
    if (observer)
        m_observers.push_back(observer);
}

void CameraOperations::RemoveOperationObserver(OperationObserver* observer) {
    if (observer)
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                          m_observers.end());
}

// Returns false and changes no setting when the pivot is in view. Otherwise the pivot moves onto
// the view axis at its old depth. In perspective with angles of 45 degrees, a pivot 12 to the side
// at depth 10 exceeds the half width of 10 and goes to depth 10 on the axis.
bool CameraOperations::CenterPivotInView() {
    QueryCameraParameters(m_currentCamera);
    CameraParameters& c = m_currentCamera;
    const Vector3 view = c.center - c.eye;
    const Vector3 f = view.Normalized();
    const Vector3 right = c.up.Cross(view).Normalized();
    const Vector3 trueUp = right.Cross(view).Normalized();
    const Vector3 q = c.pivot - c.eye;
    const double hq = q.Dot(right);
    const double vq = q.Dot(trueUp);
    const double z = q.Dot(f);
    double halfWidth;
    double halfHeight;
    if (c.projection == 1) {
        halfWidth = c.orthoWidth;
        halfHeight = c.orthoHeight;
    } else {
        halfWidth = std::max(Tan(c.leftAngle), Tan(c.rightAngle)) * z;
        halfHeight = std::max(Tan(c.topAngle), Tan(c.bottomAngle)) * z;
    }
    if (std::fabs(hq) <= halfWidth && std::fabs(vq) <= halfHeight && z > 0.0)
        return false;
    c.pivot = c.eye + f * std::fabs(z);
    UpdateSceneBounds();
    const Vector3 s = m_parameters.sceneCenter;
    // A scene centre between eye and pivot in depth makes center count from the eye, otherwise
    // from the pivot. On the axis, with the pivot at depth 10, a scene centre at 4 puts center at
    // 4, and one at 15 puts it at 10 + 5 = 15.
    const double eyeSide = (s - c.eye).Dot(f);
    const double pivotSide = (s - c.pivot).Dot(f);
    if ((eyeSide > 0.0) != (pivotSide > 0.0))
        c.center = c.eye + f * (s - c.eye).Length();
    else
        c.center = c.pivot + f * (s - c.pivot).Length();
    ApplyCameraParameters(c);
    QueryCameraParameters(m_currentCamera);
    return true;
}

bool CameraOperations::AlignUpToWorld(double duration) {
    CameraParameters camera;
    QueryCameraParameters(camera);
    if (!AlignUpToDirection(camera, m_parameters.worldUp))
        return false;
    TransitionShotParameters transition;
    transition.camera = camera;
    transition.completeFraction = 1.0;
    transition.duration = duration;
    StartTransitionShot(transition);
    return true;
}

// Keeps the view direction and starts a transition to the fitted camera. A radius of 0 or less
// leaves the target as a copy of the current camera; the shot is started all the same.
bool CameraOperations::FitSphere(const Vector3& center, double radius) {
    CameraParameters camera = m_currentCamera;
    const Vector3 d = (camera.center - camera.eye).Normalized();
    ComputeSphereFitCamera(center, radius, d, camera.up, camera);
    TransitionShotParameters transition;
    transition.camera = camera;
    transition.completeFraction = 1.0;
    transition.duration = 0.5;
    StartTransitionShot(transition);
    return true;
}

bool CameraOperations::FitBox(const Vector3& center, OrientedBox box) {
    CameraParameters camera = m_currentCamera;
    const Vector3 d = (camera.center - camera.eye).Normalized();
    ComputeBoxFitCamera(center, box, d, camera.up, camera);
    TransitionShotParameters transition;
    transition.camera = camera;
    transition.completeFraction = 1.0;
    transition.duration = 0.5;
    StartTransitionShot(transition);
    return true;
}

void CameraOperations::FitGlobalBounds() {
    RecalculateGlobalBounds();
    if (m_parameters.sceneBoundsKind == 1)
        FitBox(m_parameters.globalCenter, m_parameters.globalBox);
    else
        FitSphere(m_parameters.globalCenter, m_parameters.globalRadius);
}

void CameraOperations::FitSceneBounds() {
    UpdateSceneBounds();
    if (m_parameters.sceneBoundsKind == 1)
        FitBox(m_parameters.sceneCenter, m_parameters.sceneBox);
    else
        FitSphere(m_parameters.sceneCenter, m_parameters.sceneRadius);
}

bool CameraOperations::RestorePerspective() {
    QueryCameraParameters(m_currentCamera);
    CameraParameters& c = m_currentCamera;
    if (c.projection == 0 && !c.autoOrthographic)
        return true;
    if (!m_parameters.allowProjectionChange || (c.projection != 1 && !c.autoOrthographic))
        return false;
    // Starts the blend just below 1; Update then fades it down to 0.
    if (m_parameters.animateProjection)
        c.orthoBlend = 1.0 - kEpsilon;
    c.projection = 0;
    // With autoOrthographic still on, Update could turn an axis-aligned view orthographic again.
    c.autoOrthographic = false;
    ApplyCameraParameters(c);
    return true;
}

// Tests the global sphere against the eye plane and four side planes with normals pointing into
// the view; it is outside when its centre lies more than r behind one of them. In perspective with
// 45 degree angles, a centre 10 to the right and 1 ahead is (1 - 10) / sqrt(2), about -6.4, from
// the right plane: radius 1 is outside, radius 7 is not.
bool CameraOperations::IsSceneOutsideView(const CameraParameters& camera) {
    const Vector3 b = (camera.eye - camera.center).Normalized();
    const Vector3 right = camera.up.Cross(b).Normalized();
    const Vector3 t = b.Cross(right).Normalized();
    RecalculateGlobalBounds();
    const Vector3 c = m_parameters.globalCenter;
    const double r = m_parameters.globalRadius;
    const bool ortho = camera.projection == 1;
    const double width = ortho ? camera.orthoWidth / 2.0
                               : 0.001 * std::max(Tan(camera.leftAngle), Tan(camera.rightAngle));
    const double height = ortho ? camera.orthoHeight / 2.0
                                : 0.001 * std::max(Tan(camera.topAngle), Tan(camera.bottomAngle));
    const Vector3 n = camera.eye - b * 0.001;
    const Vector3 top = n + t * height;
    const Vector3 bottom = n - t * height;
    const Vector3 left = n - right * width;
    const Vector3 rightPoint = n + right * width;
    Plane planes[5];
    planes[0].Set(-b, camera.eye);
    if (ortho) {
        planes[1].Set(-t, top);
        planes[2].Set(t, bottom);
        planes[3].Set(right, left);
        planes[4].Set(-right, rightPoint);
    } else {
        auto e = [&](const Vector3& p) { return (p - camera.eye).Normalized(); };
        planes[1].Set(e(top).Cross(right), top);
        planes[2].Set(right.Cross(e(bottom)), bottom);
        planes[3].Set(e(left).Cross(t), left);
        planes[4].Set(t.Cross(e(rightPoint)), rightPoint);
    }
    for (const Plane& plane : planes) {
        const double d = plane.SignedDistance(c);
        // A sphere beyond a corner can miss the view and still pass the planes, so false does not
        // prove it visible.
        if (d < 0.0 && std::fabs(d) > r)
            return true;
    }
    return false;
}

// The override comes first, then the selection, unless useWorldFrame asks for the global bounds;
// lockSceneBounds freezes what is there. An empty selection falls back to the global size inside
// the setters.
void CameraOperations::UpdateSceneBounds() {
    if (m_parameters.lockSceneBounds)
        return;
    RecalculateSelectionBounds();
    if (m_boundsOverride) {
        // Passes the old centre for now; the SetSceneBox call after it writes overrideCenter to
        // the same field.
        SetSceneSphere(m_parameters.overrideRadius, m_parameters.sceneCenter);
        SetSceneBox(m_parameters.overrideBox, m_parameters.overrideCenter);
    } else if (!m_parameters.useWorldFrame) {
        SetSceneSphere(m_parameters.selectionRadius, m_parameters.selectionCenter);
        SetSceneBox(m_parameters.selectionBox, m_parameters.selectionCenter);
    } else {
        RecalculateGlobalBounds();
        SetSceneSphere(m_parameters.globalRadius, m_parameters.globalCenter);
        SetSceneBox(m_parameters.globalBox, m_parameters.globalCenter);
    }
}

// Does nothing here, as does RecalculateGlobalBounds: callers go on with the bounds that
// m_parameters holds.
void CameraOperations::RecalculateSelectionBounds() {}

void CameraOperations::RecalculateGlobalBounds() {}

void CameraOperations::OnBeginShot(Shot*) {}

// Called after the shot has left its slot and before it is destroyed.
void CameraOperations::OnEndShot(Shot*) {}

// Compares cosines with worldUp, worldFront and their cross product; fabs lets both directions of
// an axis count. A tolerance of 0.01 accepts about 8 degrees off an axis. The world vectors need
// length 1 and a right angle between them.
bool CameraOperations::IsAxisAligned(const Vector3& direction, double tolerance) const {
    const Vector3 d = direction.Normalized();
    const Vector3& up = m_parameters.worldUp;
    const Vector3& front = m_parameters.worldFront;
    const Vector3 axes[3] = {up, front, up.Cross(front)};
    for (const Vector3& axis : axes)
        if (1.0 - tolerance <= std::fabs(d.Dot(axis)))
            return true;
    return false;
}

// Subtracts the part of vector that lies along axis. If nothing is left, the first candidate at a
// right angle to axis is used: for axis (0, 1, 0) the first has dot 1, and the second, (1, 0, 0),
// has dot 0 and is taken.
Vector3 CameraOperations::MakePerpendicular(const Vector3& vector, const Vector3& axis) {
    if (std::fabs(axis.Dot(vector)) < kEpsilon)
        return vector.Normalized();
    const Vector3 a = axis.Normalized();
    Vector3 result = vector - a * a.Dot(vector);
    if (result.Length() < kEpsilon) {
        static const Vector3 candidates[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1},
                                             {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
        result = Vector3();
        for (const Vector3& candidate : candidates) {
            if (std::fabs(candidate.Dot(axis)) < kEpsilon) {
                result = candidate;
                break;
            }
        }
    }
    return result.Normalized();
}

// Fits a sphere while keeping the view direction d, working in right, up and forward coordinates
// from the old eye. A radius of 0 or less returns false and leaves camera untouched.
bool CameraOperations::ComputeSphereFitCamera(const Vector3& c, double r, Vector3 d, Vector3 u,
                                              CameraParameters& camera) {
    if (r <= 0.0)
        return false;
    u = MakePerpendicular(u, d);
    camera.up = u;
    d.Normalize();
    u.Normalize();
    const Vector3 right = d.Cross(u).Normalized();

    const Vector3 p = c - camera.eye;
    const double x = p.Dot(right), y = p.Dot(u), z = p.Dot(d);

    // Half the opening angle. The sphere touches both side planes at distance r / sin of it: r = 1
    // at 30 degrees needs 2.
    const double aH = (camera.leftAngle + camera.rightAngle) / 2.0 * kDegreesToRadians;
    const double aV = (camera.topAngle + camera.bottomAngle) / 2.0 * kDegreesToRadians;
    const double dH = std::fabs(r / std::sin(aH));
    const double dV = std::fabs(r / std::sin(aV));

    const double sH = (camera.rightAngle - camera.leftAngle) / 2.0 * kDegreesToRadians;
    const double sV = (camera.topAngle - camera.bottomAngle) / 2.0 * kDegreesToRadians;
    // Direction through the middle of the view, straight ahead for equal angles. The sign flip
    // keeps z positive, so going back along the line moves away from the sphere.
    auto centreLine = [](double skew, bool horizontal) {
        Vector3 line(0, 0, 1);
        if (std::fabs(skew) >= kEpsilon) {
            line = horizontal ? Vector3(1, 0, 1.0 / std::tan(skew))
                              : Vector3(0, 1, 1.0 / std::tan(skew));
            if (skew < 0.0)
                line = -line;
        }
        return line.Normalized();
    };
    const Vector3 h = centreLine(sH, true);
    const Vector3 v = centreLine(sV, false);

    // H and V are the eye positions that fit the sphere across and up. The nearer one slides back
    // along its centre line to the other's depth, which keeps the sphere centred. With the sphere
    // at z = 10, dH = 2 and dV = 4, equal angles give depths 8 and 6, so H goes back to 6.
    Vector3 H = Vector3(x, 0, z) - h * dH;
    Vector3 V = Vector3(0, y, z) - v * dV;
    if (V.z > H.z)
        V = V - v * ((V.z - H.z) / v.z);
    else
        H = H - h * ((H.z - V.z) / h.z);
    const Vector3 e(H.x, V.y, V.z > H.z ? V.z : H.z);

    // An orthographic size of 0 cannot be scaled to the sphere; it is left as it is.
    const double smaller = std::min(camera.orthoWidth, camera.orthoHeight);
    if (smaller > kEpsilon) {
        // The smaller side becomes the diameter and the aspect stays: 4 by 2 with r = 3 gives k =
        // 3 and 12 by 6.
        const double k = 2.0 * r / smaller;
        camera.orthoWidth *= k;
        camera.orthoHeight *= k;
    }

    const Vector3 framingEye = camera.eye + right * e.x + u * e.y + d * e.z;
    const Vector3 framingCenter = framingEye + d * (c - framingEye).Length();
    // The narrower opening needs the larger distance, so it decides.
    const double D = aH > aV ? dV : dH;
    const Vector3 centredEye = c - d * D;

    bool centred;
    // An automatic camera near an axis is framed as orthographic, whatever its projection is now:
    // the eye goes straight in front of c, without the skew offset.
    if (camera.autoOrthographic)
        centred = IsAxisAligned(d, m_alignmentTolerance);
    else
        centred = camera.projection == 1;
    camera.eye = centred ? centredEye : framingEye;
    camera.center = centred ? c : framingCenter;
    camera.pivot = camera.center;
    return true;
}

// Moves the eye until the side planes just enclose the eight corners, with the direction d kept.
// Offsets count from the old camera.eye, so it must not change before the end.
bool CameraOperations::ComputeBoxFitCamera(const Vector3& c, const OrientedBox& box, Vector3 d,
                                           Vector3 u, CameraParameters& camera) {
    d.Normalize();
    u = MakePerpendicular(u, d);
    camera.up = u;
    const Vector3 right = d.Cross(u).Normalized();

    double cx[8], cy[8], cz[8];
    double minX = std::numeric_limits<double>::max(), maxX = -minX;
    double minY = minX, maxY = -minX;
    for (int i = 0; i < 8; ++i) {
        const Vector3 p = box.Corner(i) - camera.eye;
        cx[i] = p.Dot(right);
        cy[i] = p.Dot(u);
        cz[i] = p.Dot(d);
        minX = std::min(minX, cx[i]);
        maxX = std::max(maxX, cx[i]);
        minY = std::min(minY, cy[i]);
        maxY = std::max(maxY, cy[i]);
    }

    const double w = maxX - minX;
    const double h = maxY - minY;
    // Sizes that would divide by zero keep the record's orthographic size.
    if (camera.orthoWidth > kEpsilon && camera.orthoHeight > kEpsilon) {
        // The extent that fills the view first decides. At aspect 2, a 4 by 3 box has ratio 1.33
        // and gives 6 by 3; an 8 by 2 box has ratio 4 and gives 8 by 4.
        const double aspect = camera.orthoWidth / camera.orthoHeight;
        if (h > kEpsilon && w / h <= aspect) {
            camera.orthoWidth = aspect * h;
            camera.orthoHeight = h;
        } else if (w > kEpsilon) {
            camera.orthoWidth = w;
            camera.orthoHeight = w / aspect;
        }
    }
    const double centredX = (minX + maxX) / 2.0;
    const double centredY = (minY + maxY) / 2.0;

    const double right_ = camera.rightAngle * kDegreesToRadians;
    const double left = camera.leftAngle * kDegreesToRadians;
    const double top = camera.topAngle * kDegreesToRadians;
    const double bottom = camera.bottomAngle * kDegreesToRadians;
    const double sR = 1.0 / std::tan(right_);
    const double sL = -1.0 / std::tan(left);
    const double sT = 1.0 / std::tan(top);
    const double sB = -1.0 / std::tan(bottom);

    const double big = std::numeric_limits<double>::max();
    double kL = left < 0.0 ? -big : big;
    double kR = right_ < 0.0 ? -big : big;
    double kT = top < 0.0 ? -big : big;
    double kB = bottom < 0.0 ? -big : big;
    // Each corner gives the depth k at which a side plane through it crosses the view axis. The
    // smallest k keeps the corners inside; a negative angle turns the comparison round and needs
    // the largest, hence the two start values.
    auto keep = [](double& kept, double value, double angle) {
        if (angle < 0.0 ? value >= kept : value <= kept)
            kept = value;
    };
    for (int i = 0; i < 8; ++i) {
        keep(kL, cz[i] - cx[i] * sL, left);
        keep(kR, cz[i] - cx[i] * sR, right_);
        keep(kT, cz[i] - cy[i] * sT, top);
        keep(kB, cz[i] - cy[i] * sB, bottom);
    }

    // The two planes of a pair meet where the eye fits that direction. With corners at x = -1 and
    // 1, nearest depth 5 and 45 degree angles, kL = kR = 4, so xH = 0 and zH = 4: the near face is
    // 1 ahead with half width 1.
    double xH = (kR - kL) / (sL - sR);
    const double zH = xH * sL + kL;
    double yV = (kB - kT) / (sT - sB);
    const double zV = yV * sT + kT;

    double depth;
    // The smaller depth is further back and fits both directions. The other offset follows its
    // centre line to that depth; with equal angles t is 0 and it stays.
    if (zV < zH) {
        const double half = (right_ - left) / 2.0;
        const double t = std::fabs(half) > kEpsilon ? std::tan(half) : 0.0;
        xH = xH - t * zH + t * zV;
        depth = zV;
    } else {
        const double half = (top - bottom) / 2.0;
        const double t = std::fabs(half) > kEpsilon ? std::tan(half) : 0.0;
        yV = yV - t * zV + t * zH;
        depth = zH;
    }

    bool centred;
    if (camera.autoOrthographic)
        centred = IsAxisAligned(d, m_alignmentTolerance);
    else
        centred = camera.projection == 1;
    // An orthographic image does not depend on distance, so the middle of the extents is enough
    // there.
    const double offsetX = centred ? centredX : xH;
    const double offsetY = centred ? centredY : yV;

    camera.eye += right * offsetX + u * offsetY + d * depth;
    // Projects c onto the view line, so center stays on the line along d even when c is off it;
    // the pivot is c itself.
    camera.center = camera.eye + d * (c - camera.eye).Dot(d);
    camera.pivot = c;
    return true;
}

} // namespace Orbitra
