#pragma once

#include <memory>
#include <set>

#include "svnavui/Core/parameters/GyrodialParameters.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/Core/timing/IntervalTimer.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class Gyrodial;
class PivotBall;
class RegionListener;
class ResourceIcon2D;
class Renderer;
class RewindShot;
class TrackMenu;

// Told what the wheel does; registered observers are not owned by the wheel.
class SVNAVUI_EXPORT GyrodialObserver {
public:
    virtual ~GyrodialObserver();
    virtual void OnWheelShown(int index);
    virtual void OnWheelClosed();
    virtual void OnRegionClicked(int regionId);
    virtual void OnRegionDragStarted(int regionId);
    virtual void OnRegionDragEnded();
    virtual void OnKeyDown(int key);
    virtual void OnKeyUp(int key);
    virtual void OnWelcomeAction(int code);
    virtual void OnWelcomeClosed();
    virtual void OnWelcomeHoverStarted();
    virtual void OnWelcomeHoverEnded();
};

// Ends the "press Shift+W" message a while after the wheel was closed.
class SVNAVUI_EXPORT GyrodialCloseHUDTimer : public IntervalTimer {
public:
    void OnTimer() override;
    CameraOperations* operations = nullptr;
};

// Asks the shown menu every half second whether its tooltip's delay window was entered or left.
class SVNAVUI_EXPORT GyrodialTooltipTimer : public IntervalTimer {
public:
    void OnTimer() override;
    Gyrodial* wheel = nullptr;
};

// The navigation wheel: seven picture-based wheel menus, at most one shown, that follow the
// pointer and hand presses on their regions to the region behaviours.
class SVNAVUI_EXPORT Gyrodial {
public:
    static constexpr int kClosed = 8;
    static constexpr int kWheelCount = 7;

    Gyrodial();
    Gyrodial(const Gyrodial&) = delete;
    Gyrodial& operator=(const Gyrodial&) = delete;
    virtual ~Gyrodial();

    virtual void SetCameraOperations(CameraOperations* operations);
    virtual CameraOperations* GetCameraOperations() { return cameraOperations; }
    virtual void SetRenderer(Renderer* r);
    virtual bool Create();
    virtual bool Destroy();
    virtual void ShowWheel(int index);
    virtual int CurrentWheelIndex();
    virtual void Render();
    virtual void RenderPivotBall();
    virtual void RenderMenus();
    virtual bool ShowContextMenu();
    virtual bool MouseMove(int x, int y);
    virtual bool ButtonDown(int x, int y);
    virtual bool ButtonUp(int x, int y);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual PivotBall* CreatePivotBall();
    virtual bool SetupWheel(int index);
    virtual bool SetupWelcome();

    void Resize(int width, int height);
    void SetVisible(bool on);
    bool IsVisible() const { return visible; }
    void SetMenusInteractive(bool on);
    bool IsActive() const;
    bool HasActiveTool() const;
    CursorID CurrentCursor() const;
    GyrodialParameters& Parameters() { return parameters; }
    RewindShot* RewindHistory() { return rewindHistory.get(); }
    PivotBall* GetPivotBall() { return pivotBall; }
    // The view manager lends its pivot ball before Create and takes it back before Destroy.
    void SetPivotBall(PivotBall* ball);
    TrackMenu* Menu(int index) const;
    TrackMenu* CurrentMenu() const { return currentMenu; }
    void SetDefaultWheelType(int index);
    int DefaultWheelType() const { return defaultWheelType; }
    static bool IsBasicWheelIndex(int index) { return index == 0 || index == 1; }
    // The walk speed every speed factor multiplies.
    double WalkSpeedBase() const { return walkSpeedBase; }
    void DecreaseWalkSpeed();
    void IncreaseWalkSpeed();
    void ApplyParameters();
    void SetLargeWheelSize(int size);
    void SetMiniWheelSize(int size);
    void SetLargeWheelOpacity(float opacity);
    void SetMiniWheelOpacity(float opacity);
    bool AddObserver(GyrodialObserver* observer);
    void RemoveObserver(GyrodialObserver* observer);
    // The welcome panel.
    void SetReservedMargins(int left, int bottom);
    bool IsWelcomeActive() const;
    bool UpdateWelcomeHover();
    bool HandleWelcomeClick();
    void SetWelcomeImage(ResourceIcon2D* picture);
    TrackMenu* WelcomeMenu() const { return welcomeMenu.get(); }
    ResourceIcon2D* WelcomeImage() const { return welcomeImage; }
    bool IsFamiliarAudience() const { return familiarAudience; }
    // The pictures by set (0 familiar, 1 new) and kind (0 wheel only, 1 default, 2 view object,
    // 3 tour building, 4 full navigation, 5 large wheel); null where a set has none.
    ResourceIcon2D* WelcomePicture(int set, int kind) const;
    bool IsCloseMessageShowing() const { return closeHUDTimer.IsRunning(); }
    bool IsTooltipTimerRunning() const { return tooltipTimer.IsRunning(); }

protected:
    // The behaviour of region row of the layout of wheel index.
    virtual RegionListener* MakeBehaviour(int behaviour, TrackMenu* menu, int index, int row);

private:
    void Switch(int menu, int a, int b);
    void ApplyShiftSwitches(bool down);
    void ApplyCtrlSwitches(bool down);
    void SetWalkSpeedFromFactor();
    void RequestUpdate();
    void RenderCloseMessage();

    GyrodialParameters parameters;
    bool visible = true;
    Renderer* renderer = nullptr;
    TrackMenu* currentMenu = nullptr;
    std::unique_ptr<TrackMenu> menus[kWheelCount];
    std::unique_ptr<RewindShot> rewindHistory;
    PivotBall* pivotBall = nullptr;
    bool ownsPivotBall = false;
    int defaultWheelType = 2;
    CameraOperations* cameraOperations = nullptr;
    GyrodialCloseHUDTimer closeHUDTimer;
    GyrodialTooltipTimer tooltipTimer;
    DynamicIcon2D* reactivationMessage = nullptr;
    std::unique_ptr<TrackMenu> welcomeMenu;
    std::unique_ptr<ResourceIcon2D> welcomePictures[2][6];
    ResourceIcon2D* welcomeImage = nullptr;
    bool familiarAudience = false;
    bool welcomeHovered = false;
    int viewWidth = 0, viewHeight = 0;
    int reservedLeft = 0, reservedBottom = 0;
    bool welcomeClickTaken = false;
    bool pressTaken = false;
    bool shiftAtPress = false, ctrlAtPress = false;
    bool pressActive = false;
    bool shiftDown = false, ctrlDown = false;
    bool buttonDown = false;
    bool dragged = false;
    int pressedRegionId = -1;
    // The walk speed the application had when the wheel was first created: every speed the
    // wheel sets is this times the speed factor, so repeated applications never compound.
    double walkSpeedBase = 1.0;
    bool haveWalkSpeedBase = false;
    std::set<GyrodialObserver*> observers;
};

} // namespace Orbitra
