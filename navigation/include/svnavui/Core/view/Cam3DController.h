#pragma once

#include <map>
#include <memory>
#include <set>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/timing/IntervalTimer.h"
#include "svnavui/Core/timing/Stopwatch.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class Cam3DController;
class CameraOperations;
class DynamicIcon2D;
class PivotBall;
class Renderer;
class RewindShot;

// The controller's settings. Modes: 0 object, 1 walk, 2 fly, 3 2D.
struct SVNAVUI_EXPORT Cam3DControllerParameters {
    int navigationMode = 0;
    double sensitivity = 0.0009;
    double deadBand = 5.0;
    int pivotFrames = 3;
    double pivotHideDelay = 0.5;
    bool rotationEnabled = true;
    bool translationEnabled = true;
    bool keepSceneUpright = true;
    Vector3 translationScale[4] = {
        {0.6, 0.5, 0.8}, {0.3, 0.1, 0.4}, {0.5, 0.5, 0.5}, {0.8, 0.8, 1.0}};
    Vector3 rotationScale[3] = {{1.0, 1.0, 1.0}, {0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}};
};

// Told what the device did; registered observers are not owned.
class SVNAVUI_EXPORT Cam3DControllerObserver {
public:
    virtual ~Cam3DControllerObserver();
    virtual void OnMotion(double, double, double, double, double, double) {}
    virtual void OnButtonDown(int /*command*/) {}
    virtual void OnButtonUp(int /*command*/) {}
    virtual void OnNavigationModeChanged(int /*mode*/) {}
};

// Clears the head-up warning a moment after it was shown.
class SVNAVUI_EXPORT Cam3DHideHUDTimer : public IntervalTimer {
public:
    explicit Cam3DHideHUDTimer(Cam3DController* controller) : m_controller(controller) {}
    void OnTimer() override;

private:
    Cam3DController* m_controller;
};

// Completes the rewind capture of a command when the shot it started ends.
class SVNAVUI_EXPORT Cam3DControllerRewindShotObserver : public ShotObserver {
public:
    explicit Cam3DControllerRewindShotObserver(Cam3DController* controller)
        : m_controller(controller) {}
    void OnShotEnd(Shot* shot, const CameraParameters& camera) override;

private:
    Cam3DController* m_controller;
};

// Turns the samples and buttons of a six-axis 3D mouse, handed in by its host, into camera
// motion: filters the values, runs the 3D-mouse operation while the device is deflected, shows
// the pivot ball while rotating in object mode, maps buttons to view commands and records each
// motion and command in the rewind history. It reads no device itself.
class SVNAVUI_EXPORT Cam3DController {
public:
    static constexpr int kMaxCommand = 21;

    Cam3DController();
    Cam3DController(const Cam3DController&) = delete;
    Cam3DController& operator=(const Cam3DController&) = delete;
    virtual ~Cam3DController();

    virtual void SetPivotBall(PivotBall* ball) { m_pivotBall = ball; }
    virtual PivotBall* GetPivotBall() { return m_pivotBall; }
    virtual void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    virtual Renderer* GetRenderer() { return m_renderer; }
    // False without a renderer; takes the walk and fly warning texts.
    virtual bool Initialize();
    // False without a renderer; gives the warning texts back.
    virtual bool Shutdown();
    // Draws the head-up message, when one is shown, centred at the bottom of the view.
    virtual bool Render();
    virtual bool IsNavigating() const { return m_navigating; }
    // Returns the previous enabled state (or the result of stopping a motion).
    virtual bool SetEnabled(bool enabled);
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetNavigationMode(int mode);
    virtual void Toggle2DMode();
    // One device sample; both vectors are filtered in place.
    virtual bool OnMotion(Vector3& translation, Vector3& rotation);
    virtual bool OnButtonDown(int button);
    virtual bool OnButtonUp(int button);
    virtual bool AlignView(int face);
    virtual bool FitAll();
    virtual bool GoHome();
    virtual bool RollView(double degrees);
    virtual bool StepRewind(bool forward);

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRewindHistory(RewindShot* history) { m_rewind = history; }
    CameraOperations* GetCameraOperations() const { return m_operations; }
    RewindShot* GetRewindHistory() const { return m_rewind; }
    bool AddObserver(Cam3DControllerObserver* observer);
    int RemoveObserver(Cam3DControllerObserver* observer);
    bool MapButton(int button, int command);
    int NavigationMode() const { return m_parameters.navigationMode; }
    Cam3DControllerParameters& Parameters() { return m_parameters; }
    void SetSensitivity(double v) { m_parameters.sensitivity = v; }
    void SetDeadBand(double v) { m_parameters.deadBand = v; }
    void SetPivotFrames(int v) { m_parameters.pivotFrames = v; }
    void SetRotationEnabled(bool v) { m_parameters.rotationEnabled = v; }
    void SetTranslationEnabled(bool v) { m_parameters.translationEnabled = v; }
    void SetKeepSceneUpright(bool v) { m_parameters.keepSceneUpright = v; }
    bool SelectionSensitivity(bool& value) const;
    bool SetSelectionSensitivity(bool value);
    Vector3 TranslationScale(int mode) const;
    void SetTranslationScale(int mode, const Vector3& scale);
    Vector3 RotationScale(int mode) const;
    void SetRotationScale(int mode, const Vector3& scale);
    DynamicIcon2D* HeadUpIcon() const { return m_hud; }
    void ClearHeadUpIcon();
    bool IsHideTimerRunning() const { return m_hideTimer->IsRunning(); }

private:
    void Filter(Vector3& translation, Vector3& rotation) const;
    bool StartNavigating();
    void ContinueNavigating(Vector3 translation, Vector3 rotation);
    bool StopNavigating();
    void BeginCapture();
    void WatchShot();

    Cam3DControllerParameters m_parameters;
    std::set<Cam3DControllerObserver*> m_observers;
    bool m_enabled = true;
    CameraOperations* m_operations = nullptr;
    bool m_navigating = false;
    RewindShot* m_rewind = nullptr;
    int m_rotatingSamples = 0;
    PivotBall* m_pivotBall = nullptr;
    Renderer* m_renderer = nullptr;
    std::unique_ptr<Cam3DControllerRewindShotObserver> m_rewindObserver;
    int m_savedMode = 0;
    bool m_savedKeepUpright = true;
    bool m_savedUpright = true;
    std::map<int, int> m_buttons;
    int m_modeBefore2D = 0;
    DynamicIcon2D* m_walkWarning = nullptr;
    DynamicIcon2D* m_flyWarning = nullptr;
    DynamicIcon2D* m_hud = nullptr;
    std::unique_ptr<Cam3DHideHUDTimer> m_hideTimer;
    Stopwatch m_stopwatch;
};

} // namespace Orbitra
