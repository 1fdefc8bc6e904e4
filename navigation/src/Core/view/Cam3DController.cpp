/*
 * Turns device samples of three translation and three rotation axes, plus button presses, into
 * camera movement. OnMotion filters each sample, opens operation 10 on the first non-zero one,
 * feeds it while samples stay non-zero and closes it on a zero one. StartNavigating overrides some
 * application parameters that StopNavigating restores, so the two must stay paired. A mapped
 * button first stops such a run and then carries out its command, often by starting a camera shot.
 * Captures opened for those shots are closed through m_rewindObserver, which receives the final
 * camera.
 */
#include "svnavui/Core/view/Cam3DController.h"

#include <cmath>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"

namespace Orbitra {

namespace {

constexpr int kCam3DWalkWarning = 104;
constexpr int kCam3DFlyWarning = 105;
constexpr int kCam3DPivotLabel = 42;
constexpr int kCam3DOperation = 10;
constexpr double kCam3DWarningSeconds = 0.5;

// Exact comparison is enough, because FilterAxis returns exactly 0.0 inside the dead band and a
// negated zero still compares equal.
bool IsZeroSample(const Vector3& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// Subtracts the dead band instead of only cutting it out, so output grows from zero at the edge
// without a jump. With a band of 0.1 and sensitivity 2, an input of 0.3 gives 0.4, -0.3 gives
// -0.4, and 0.1 itself gives 0.
double FilterAxis(double v, double deadBand, double sensitivity) {
    if (std::fabs(v) <= deadBand)
        return 0.0;
    return (v > 0 ? v - deadBand : v + deadBand) * sensitivity;
}

} // namespace

Cam3DControllerObserver::~Cam3DControllerObserver() = default;

// Stops itself so the warning is cleared once, then asks for an update because the icon stays on
// screen until the view is redrawn.
void Cam3DHideHUDTimer::OnTimer() {
    Stop();
    m_controller->ClearHeadUpIcon();
    if (CameraOperations* operations = m_controller->GetCameraOperations())
        operations->RequestApplicationUpdate();
}

// Closes the capture that AlignView, RollView, GoHome or FitAll opened before its camera change,
// using the camera at which the shot ended.
void Cam3DControllerRewindShotObserver::OnShotEnd(Shot*, const CameraParameters& camera) {
    if (RewindShot* history = m_controller->GetRewindHistory())
        history->EndCapture(camera);
}

Cam3DController::Cam3DController()
    : m_rewindObserver(std::make_unique<Cam3DControllerRewindShotObserver>(this)),
      m_hideTimer(std::make_unique<Cam3DHideHUDTimer>(this)) {}

Cam3DController::~Cam3DController() = default;

bool Cam3DController::Initialize() {
    // The renderer has to be set beforehand, since the warning icons are acquired from it.
    if (!m_renderer)
        return false;
    m_walkWarning = m_renderer->AcquireStringIcon(kCam3DWalkWarning);
    m_flyWarning = m_renderer->AcquireStringIcon(kCam3DFlyWarning);
    return true;
}

bool Cam3DController::Shutdown() {
    if (!m_renderer)
        return false;
    // m_hud may point at one of the two icons, so the timer is stopped and the pointer cleared
    // before they are released.
    m_hideTimer->Stop();
    m_hud = nullptr;
    m_walkWarning = m_renderer->ReleaseStringIcon(kCam3DWalkWarning);
    m_flyWarning = m_renderer->ReleaseStringIcon(kCam3DFlyWarning);
    return true;
}

// Draws the current warning centred horizontally, in screen coordinates. Returns false when there
// is nothing to show or rendering cannot begin.
bool Cam3DController::Render() {
    if (!m_hud || !m_renderer || !m_operations)
        return false;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const double w = p.viewportWidth, h = p.viewportHeight;
    m_hud->SetPosition(Vector2(w * 0.5, m_hud->Height()));
    if (!m_renderer->BeginRender(Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2)),
                                 m_operations->GetCurrentCamera(), Renderer::RenderModeScreen))
        return false;
    m_renderer->Render(m_hud);
    m_renderer->EndRender();
    return true;
}

void Cam3DController::ClearHeadUpIcon() {
    m_hud = nullptr;
}

bool Cam3DController::SetEnabled(bool enabled) {
    const bool previous = m_enabled;
    // Disabling during a run has to close the operation and restore the borrowed parameters.
    // StopNavigating then returns true, which is also the previous enabled state, so the return
    // value keeps its meaning while m_operations is set.
    if (m_enabled && !enabled && m_navigating) {
        m_enabled = enabled;
        return StopNavigating();
    }
    m_enabled = enabled;
    return previous;
}

void Cam3DController::SetNavigationMode(int mode) {
    if (mode == m_parameters.navigationMode)
        return;
    // Remembered so that Toggle2DMode can go back: from mode 2 the first toggle selects 3 and the
    // next one selects 2 again.
    if (mode == 3)
        m_modeBefore2D = m_parameters.navigationMode;
    // A run keeps the application parameters it was started with, so it ends before the mode
    // changes. An out-of-range mode is refused only after this.
    if (m_navigating)
        StopNavigating();
    if (mode < 0 || mode > 3)
        return;
    m_parameters.navigationMode = mode;
    for (Cam3DControllerObserver* observer : m_observers)
        observer->OnNavigationModeChanged(mode);
}

void Cam3DController::Toggle2DMode() {
    SetNavigationMode(m_parameters.navigationMode == 3 ? m_modeBefore2D : 3);
}

// Applies dead band and sensitivity first, then the scale of the current mode per axis, so a scale
// of 0 locks an axis. Mode 3 has no rotation at all.
void Cam3DController::Filter(Vector3& t, Vector3& r) const {
    const double band = m_parameters.deadBand, s = m_parameters.sensitivity;
    const int mode = m_parameters.navigationMode;
    const Vector3 ts = TranslationScale(mode);
    const Vector3 rs = mode == 3 ? Vector3() : RotationScale(mode);
    t = Vector3(FilterAxis(t.x, band, s) * ts.x, FilterAxis(t.y, band, s) * ts.y,
                FilterAxis(t.z, band, s) * ts.z);
    r = Vector3(FilterAxis(r.x, band, s) * rs.x, FilterAxis(r.y, band, s) * rs.y,
                FilterAxis(r.z, band, s) * rs.z);
}

// Both vectors are changed in place, so the caller and the observers see filtered values rather
// than raw device input.
bool Cam3DController::OnMotion(Vector3& t, Vector3& r) {
    if (!m_enabled)
        return false;
    const int mode = m_parameters.navigationMode;
    if (!m_parameters.rotationEnabled || mode == 3)
        r = Vector3();
    if (!m_parameters.translationEnabled)
        t = Vector3();
    Filter(t, r);
    if (!m_navigating) {
        if (!IsZeroSample(t) || !IsZeroSample(r)) {
            if (m_operations && (mode == 1 || mode == 2)) {
                CameraParameters& camera = m_operations->GetCurrentCamera();
                // Modes 1 and 2 need a perspective camera. If the projection may not be changed, a
                // warning appears for half a second and the sample is consumed without reaching
                // the observers.
                if (camera.projection == 1 || camera.autoOrthographic) {
                    if (!m_operations->GetApplicationParameters().allowProjectionChange) {
                        m_hud = mode == 1 ? m_walkWarning : m_flyWarning;
                        m_hideTimer->Start(kCam3DWarningSeconds, false);
                        m_operations->RequestApplicationUpdate();
                        return true;
                    }
                    CameraParameters perspective = camera;
                    perspective.projection = 0;
                    perspective.autoOrthographic = false;
                    camera = perspective;
                    m_operations->ApplyCameraParameters(perspective);
                    m_hud = nullptr;
                    m_hideTimer->Stop();
                }
            }
            // The deflecting sample drives the operation too, so that it counts as the first
            // rotating sample of the pivot ball's run.
            if (StartNavigating())
                ContinueNavigating(t, r);
        }
    } else if (!IsZeroSample(t)) {
        // A sample with either translation or rotation continues the run; only one that is zero on
        // all six axes ends it.
        ContinueNavigating(t, r);
    } else if (IsZeroSample(r)) {
        StopNavigating();
    } else {
        ContinueNavigating(t, r);
    }
    for (Cam3DControllerObserver* observer : m_observers)
        observer->OnMotion(t.x, t.y, t.z, r.x, r.y, r.z);
    return true;
}

bool Cam3DController::StartNavigating() {
    // Refused while a shot is moving the camera, so the device does not compete with it. A later
    // non-zero sample tries again.
    if (!m_operations || m_operations->IsShotActive())
        return false;
    ApplicationParameters& a = m_operations->GetApplicationParameters();
    // These three values must be saved before the lines below overwrite them; StopNavigating
    // writes them back.
    m_savedMode = a.cam3DNavigationMode;
    m_savedKeepUpright = a.keepSceneUpright;
    m_savedUpright = a.uprightConstraint;
    const int mode = m_parameters.navigationMode;
    a.cam3DNavigationMode = mode;
    // Every mode except 0 forces the scene upright; in mode 0 the user's setting decides.
    a.keepSceneUpright = a.uprightConstraint = (mode != 0 || m_parameters.keepSceneUpright);
    // Captured before the operation starts, so the history records the camera from before the
    // movement.
    BeginCapture();
    m_navigating = true;
    m_rotatingSamples = 0;
    m_stopwatch.Reset();
    m_operations->BeginOperation(kCam3DOperation, 0, 0);
    return true;
}

void Cam3DController::ContinueNavigating(Vector3 t, Vector3 r) {
    const int mode = m_parameters.navigationMode;
    // The vectors are passed by value, so reversing the rotation for modes 1 and 2 does not change
    // what OnMotion reports to observers.
    if (mode == 1 || mode == 2)
        r = r * -1.0;
    // Counts consecutive rotating samples, so one sample without rotation starts the count again.
    m_rotatingSamples = IsZeroSample(r) ? 0 : m_rotatingSamples + 1;
    if (m_pivotBall) {
        // The ball waits for a sustained rotation: with pivotFrames at 5 it appears on the sixth
        // rotating sample in a row. Size and label are set only when it is about to appear.
        if (mode == 0 && m_rotatingSamples > m_parameters.pivotFrames) {
            if (!m_pivotBall->IsVisible()) {
                m_pivotBall->UpdateSize(m_operations->GetCurrentCamera());
                m_pivotBall->SetLabelString(kCam3DPivotLabel);
            }
            m_pivotBall->SetVisible(true);
            m_stopwatch.Reset();
        } else if (m_rotatingSamples == 0 && m_pivotBall->IsVisible()) {
            m_stopwatch.Stop();
            if (m_stopwatch.Lap() == 0.0) {
                m_stopwatch.Start();
            } else if (m_stopwatch.Lap() > m_parameters.pivotHideDelay) {
                m_pivotBall->SetVisible(false);
                m_stopwatch.Reset();
            }
        }
    }
    m_operations->AddOperationInput(t.x, t.y, t.z, r.x, r.y, r.z, kCam3DOperation);
}

bool Cam3DController::StopNavigating() {
    if (!m_navigating || !m_operations)
        return false;
    ApplicationParameters& a = m_operations->GetApplicationParameters();
    // Puts back what StartNavigating saved. The m_navigating check above matters here: without a
    // run, stale values would overwrite the current settings.
    a.cam3DNavigationMode = m_savedMode;
    a.keepSceneUpright = m_savedKeepUpright;
    a.uprightConstraint = m_savedUpright;
    if (m_rewind)
        m_rewind->EndCapture(m_operations->GetCurrentCamera());
    m_navigating = false;
    // Clears the last deflection from the operation before ending it.
    m_operations->AddOperationInput(0, 0, 0, 0, 0, 0, kCam3DOperation);
    m_operations->EndOperation(kCam3DOperation);
    if (m_pivotBall)
        m_pivotBall->SetVisible(false);
    return true;
}

void Cam3DController::BeginCapture() {
    if (m_rewind && m_operations)
        m_rewind->BeginCapture(m_operations->GetCurrentCamera());
}

// Callers must have checked m_operations. They call this after starting their shot, to have its
// end close the capture they opened.
void Cam3DController::WatchShot() {
    if (m_rewind)
        m_operations->SetShotObserver(m_rewindObserver.get());
}

bool Cam3DController::OnButtonDown(int button) {
    if (!m_enabled || !m_operations)
        return false;
    auto it = m_buttons.find(button);
    if (it == m_buttons.end())
        return false;
    const int command = it->second;
    // Ends any run in progress so the command does not work against the operation. Enabling again
    // below is correct because a disabled controller has already returned.
    SetEnabled(false);
    // The face numbers are those of FaceAlignParameters: command 1 selects face 2, which sets
    // addUp. A mapped command without a case does nothing here but is still reported to the
    // observers.
    switch (command) {
    case 1:
        AlignView(2);
        break;
    case 2:
        AlignView(3);
        break;
    case 3:
        AlignView(5);
        break;
    case 4:
        AlignView(4);
        break;
    case 5:
        AlignView(1);
        break;
    case 6:
        AlignView(0);
        break;
    case 7:
        GoHome();
        break;
    case 8:
        RollView(-90.0);
        break;
    case 9:
        RollView(90.0);
        break;
    case 10:
        StepRewind(true);
        break;
    case 11:
        StepRewind(false);
        break;
    case 15:
        FitAll();
        break;
    case 21:
        Toggle2DMode();
        break;
    default:
        break;
    }
    SetEnabled(true);
    for (Cam3DControllerObserver* observer : m_observers)
        observer->OnButtonDown(command);
    return true;
}

bool Cam3DController::OnButtonUp(int button) {
    if (!m_enabled)
        return false;
    auto it = m_buttons.find(button);
    if (it == m_buttons.end())
        return false;
    for (Cam3DControllerObserver* observer : m_observers)
        observer->OnButtonUp(it->second);
    return true;
}

namespace {

// Sets at most one of the six direction flags. Face -1 sets none, which leaves the roll angle as
// the only change requested.
ViewAlignShotParameters FaceAlignParameters(int face, double roll) {
    ViewAlignShotParameters p{};
    p.addFront = face == 0;
    p.subtractFront = face == 1;
    p.addUp = face == 2;
    p.subtractUp = face == 3;
    p.addRight = face == 4;
    p.subtractRight = face == 5;
    p.duration = 0.4;
    p.rollAngle = roll;
    p.spinAngle = 0.0;
    p.fitScene = false;
    p.keepUp = false;
    p.useExplicitFrame = false;
    return p;
}

} // namespace

bool Cam3DController::AlignView(int face) {
    if (!m_operations)
        return false;
    BeginCapture();
    const bool started = m_operations->StartViewAlignShot(FaceAlignParameters(face, 0.0));
    WatchShot();
    return started;
}

bool Cam3DController::RollView(double degrees) {
    if (!m_operations)
        return false;
    const Vector3 u = m_operations->GetUpVector().Normalized();
    const Vector3 f = m_operations->GetFrontVector().Normalized();
    const Vector3 s = f.Cross(u);
    const CameraParameters& camera = m_operations->GetCurrentCamera();
    const Vector3 d = (camera.center - camera.eye).Normalized();
    auto near = [](double a, double b) { return std::fabs(a - b) <= kEpsilon; };
    // Finds the face being viewed so that the roll also squares the view to it. The view direction
    // is opposite to the face's side: with up (0, 1, 0), looking along (0, -1, 0) gives d.Dot(u) =
    // -1 and face 2. A view along none of the axes keeps -1.
    int face = -1;
    if (near(d.Dot(u), 1.0))
        face = 3;
    else if (near(d.Dot(u), -1.0))
        face = 2;
    else if (near(d.Dot(f), 1.0))
        face = 1;
    else if (near(d.Dot(f), -1.0))
        face = 0;
    else if (near(d.Dot(s), 1.0))
        face = 5;
    else if (near(d.Dot(s), -1.0))
        face = 4;
    BeginCapture();
    const bool started = m_operations->StartViewAlignShot(FaceAlignParameters(face, degrees));
    WatchShot();
    return started;
}

bool Cam3DController::GoHome() {
    if (!m_operations)
        return false;
    BeginCapture();
    TransitionShotParameters p{};
    p.camera = m_operations->GetHomeCamera();
    p.completeFraction = 1.0;
    p.duration = 0.5;
    const bool started = m_operations->StartTransitionShot(p);
    WatchShot();
    return started;
}

bool Cam3DController::FitAll() {
    if (!m_operations)
        return false;
    BeginCapture();
    m_operations->FitGlobalBounds();
    WatchShot();
    // The ball is moved and resized to match the pivot and camera after the fit.
    if (m_pivotBall) {
        const CameraParameters& camera = m_operations->GetCurrentCamera();
        m_pivotBall->SetPosition(camera.pivot);
        m_pivotBall->UpdateSize(camera);
    }
    return true;
}

bool Cam3DController::StepRewind(bool forward) {
    if (!m_operations || !m_rewind)
        return false;
    // Moves through existing history, so unlike the other commands it neither opens a capture nor
    // watches the shot. False means there was no entry in that direction.
    if (!(forward ? m_rewind->StepForward() : m_rewind->StepBack()))
        return false;
    TransitionShotParameters p{};
    if (!m_rewind->GetCurrentCamera(p.camera))
        return true;
    // A stored camera may be tilted, for example after free movement in mode 0, so it is levelled
    // whenever the current settings demand an upright scene, by the same rule as in
    // StartNavigating.
    if (m_parameters.navigationMode != 0 || m_parameters.keepSceneUpright)
        AlignUpToDirection(p.camera, m_operations->GetApplicationParameters().worldUp);
    p.completeFraction = 1.0;
    p.duration = 0.5;
    m_operations->StartTransitionShot(p);
    return true;
}

// The pointer is kept and called later, so the observer must stay alive until it is removed. It
// must not remove itself from inside a callback, since the notifying loops iterate over this
// container directly.
bool Cam3DController::AddObserver(Cam3DControllerObserver* observer) {
    if (!observer)
        return false;
    m_observers.insert(observer);
    return true;
}

int Cam3DController::RemoveObserver(Cam3DControllerObserver* observer) {
    return int(m_observers.erase(observer));
}

bool Cam3DController::MapButton(int button, int command) {
    if (command > kMaxCommand)
        return false;
    // Mapping a button again replaces its earlier command.
    m_buttons[button] = command;
    return true;
}

bool Cam3DController::SelectionSensitivity(bool& value) const {
    if (!m_operations)
        return false;
    value = m_operations->GetApplicationParameters().toolSelectionSensitivity;
    return true;
}

bool Cam3DController::SetSelectionSensitivity(bool value) {
    if (!m_operations)
        return false;
    m_operations->GetApplicationParameters().toolSelectionSensitivity = value;
    return true;
}

Vector3 Cam3DController::TranslationScale(int mode) const {
    return mode >= 0 && mode <= 3 ? m_parameters.translationScale[mode] : Vector3();
}

void Cam3DController::SetTranslationScale(int mode, const Vector3& scale) {
    if (mode >= 0 && mode <= 3)
        m_parameters.translationScale[mode] = scale;
}

// Only modes 0 to 2 have a rotation scale. Mode 3 and invalid modes get zero, which suppresses
// rotation in Filter, while the setter ignores them.
Vector3 Cam3DController::RotationScale(int mode) const {
    return mode >= 0 && mode <= 2 ? m_parameters.rotationScale[mode] : Vector3();
}

void Cam3DController::SetRotationScale(int mode, const Vector3& scale) {
    if (mode >= 0 && mode <= 2)
        m_parameters.rotationScale[mode] = scale;
}

} // namespace Orbitra
