/*
 * Turns button, pointer and key events on the regions of a navigation menu into calls on camera
 * tools. A press runs the base handler, hides the menu, lends the tool its camera operations,
 * renderer and rewind history, sets it up from the wheel's parameters and only then passes the
 * event on; a release runs the same path back and shows the menu. Listeners with two tools choose
 * one at the press, keep the choice in mode, and route later events by it. Tools that may run on
 * after the release set the menu's busy flag, which freezes its hover lookup, and Render clears it
 * once they are idle. Label icons are taken and given back in SetActive, so they may be null at
 * any other time.
 */
#include "svnavui/Core/wheel/ToolRegionListeners.h"

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/FlyOperation.h"
#include "svnavui/Core/parameters/GyrodialParameters.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/timing/Animation.h"
#include "svnavui/Core/tools/CenterTool.h"
#include "svnavui/Core/tools/LookAtTool.h"
#include "svnavui/Core/tools/LookTool.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PanTool.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/WalkTool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

namespace {

constexpr int kZoomLabel = 56;       // "Zoom Tool"
constexpr int kZoomWindowLabel = 57; // "Zoom Window Tool"
constexpr int kWalkHint = 35, kWalkWarning = 37, kHeightHint = 39;
constexpr int kArrowHint = 29, kLookLabel = 50, kLookAtLabel = 58;
constexpr int kPlusKey = 11;
constexpr int kFlyOperation = 3;
constexpr TextureID kWalkInactive = 93, kWalkActive = 94;

// Gives the icon an opacity animation of one linear segment and starts it.
void Fade(DynamicIcon2D* icon, double from, double to) {
    // The callers pass icons from StringIcon, which yields null when there is no menu or renderer,
    // so a missing icon simply does not fade.
    if (!icon)
        return;
    AnimationSequence fade;
    fade.Append(Animation(from, to, 0.8, Animation::kLinear));
    icon->SetOpacityAnimation(fade);
    icon->OpacityAnimation().Start();
}

// One call serves both directions: acquire true takes a reference to the string's icon, false
// gives it back. The SetActive methods store the result either way, so their pointers follow what
// the renderer last returned.
DynamicIcon2D* StringIcon(TrackMenu* menu, int id, bool acquire) {
    Renderer* r = menu ? menu->GetRenderer() : nullptr;
    return r ? r->SetStringIconReference(id, acquire) : nullptr;
}

PivotBall* BallOf(Gyrodial* wheel) {
    return wheel ? wheel->GetPivotBall() : nullptr;
}

} // namespace

ToolRegionListener::~ToolRegionListener() = default;

// Passes null for whatever is missing, which also clears what an earlier call lent. Most listeners
// call it at every press, before the tool's ButtonDown, so that the tool works with the menu's and
// the wheel's present objects.
void ToolRegionListener::Lend(Tool& tool) {
    tool.SetCameraOperations(menu ? menu->GetCameraOperations() : nullptr);
    tool.SetRenderer(menu ? menu->GetRenderer() : nullptr);
    tool.SetRewindHistory(wheel ? wheel->RewindHistory() : nullptr);
}

// The menu refuses to show while its own button flag is set, so ShowMenu(true) takes effect only
// after TrackMenu::ButtonUp has cleared that flag.
void ToolRegionListener::ShowMenu(bool show) {
    if (menu)
        menu->SetShown(show);
}

bool ToolRegionListener::ShowsHUDMessages() const {
    return wheel && wheel->Parameters().showHUDMessages;
}

bool ToolRegionListener::OnBasicWheel() const {
    return wheel && Gyrodial::IsBasicWheelIndex(wheel->CurrentWheelIndex());
}

// The pivot ball is fetched from the wheel once, here; without a wheel the tool gets null. The
// label and hint are kept as string ids, because icons can be had only once the menu has a
// renderer.
OrbitRegionListener::OrbitRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel,
                                         int hintString, bool upright)
    : ToolRegionListener(owner, gyrodial), ballLabelId(ballLabel), hintStringId(hintString),
      alwaysUpright(upright), tool(new OrbitTool) {
    tool->SetPivotBall(BallOf(gyrodial));
}

OrbitRegionListener::~OrbitRegionListener() = default;

void OrbitRegionListener::SetActive(bool active) {
    hintIcon = StringIcon(menu, hintStringId, active);
}

void OrbitRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    Lend(*tool);
    // The zoom listener writes its own label to the wheel's ball too, so the label is set again at
    // each press instead of once at construction.
    if (PivotBall* ball = BallOf(wheel))
        ball->SetLabelString(ballLabelId);
    // The listener's own flag wins over the user's parameter: with alwaysUpright set, a false
    // preserveSceneUp changes nothing. With neither set, or without a wheel, orbiting may roll.
    const bool upright = alwaysUpright || (wheel && wheel->Parameters().preserveSceneUp);
    tool->SetUpright(upright);
    // The roll hint only where orbiting may roll.
    tool->SetToolLabel(ShowsHUDMessages() && !upright ? hintIcon : nullptr);
    tool->ButtonDown(x, y);
}

void OrbitRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    tool->MouseMove(x, y);
}

void OrbitRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    tool->ButtonUp(x, y);
    // Takes the hint off after the release, so the tool does not hold on to an icon that a later
    // SetActive(false) gives back.
    tool->SetToolLabel(nullptr);
    ShowMenu(true);
}

void OrbitRegionListener::Render() {
    tool->Render();
}

PanRegionListener::PanRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
    : ToolRegionListener(owner, gyrodial), tool(new PanTool) {}

PanRegionListener::~PanRegionListener() = default;

// Panning reads none of the wheel's parameters; lending is all the set-up it needs before the
// press.
void PanRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    Lend(*tool);
    tool->ButtonDown(x, y);
}

void PanRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    tool->MouseMove(x, y);
}

void PanRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    tool->ButtonUp(x, y);
    ShowMenu(true);
}

void PanRegionListener::Render() {
    tool->Render();
}

LookRegionListener::LookRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
    : ToolRegionListener(owner, gyrodial), tool(new LookTool) {}

LookRegionListener::~LookRegionListener() = default;

void LookRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    Lend(*tool);
    // Read at each press, so a changed setting counts from the next drag and never turns the axis
    // in the middle of one. Without a wheel the axis is not inverted.
    tool->SetInvert(wheel && wheel->Parameters().invertVerticalAxis);
    tool->ButtonDown(x, y);
}

void LookRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    tool->MouseMove(x, y);
}

void LookRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    tool->ButtonUp(x, y);
    ShowMenu(true);
}

void LookRegionListener::Render() {
    tool->Render();
}

CenterRegionListener::CenterRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel)
    : ToolRegionListener(owner, gyrodial), tool(new CenterTool(ballLabel)) {
    // The ball is set only here, while Lend is repeated in SetActive; ButtonDown relies on that
    // and does not lend.
    tool->SetPivotBall(BallOf(gyrodial));
    Lend(*tool);
}

CenterRegionListener::~CenterRegionListener() = default;

void CenterRegionListener::SetActive(bool active) {
    hintIcon = StringIcon(menu, hintStringId, active);
    // The tool was lent at construction, before the menu had its renderer: lend it again.
    Lend(*tool);
    // Has to follow Lend, so that the tool takes or gives back its resources with the current
    // renderer.
    if (active)
        tool->AcquireResources();
    else
        tool->ReleaseResources();
}

void CenterRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    // While busy is set, TrackMenu::UpdateHover returns at once, so the current region stays this
    // one even if the pointer passes over others. A tool that is already handled leaves the flag
    // as it is.
    if (!tool->IsHandled() && menu)
        menu->busy = true;
    // The basic wheels show the hint even when HUD messages are switched off; the other wheels
    // follow the switch.
    tool->SetToolLabel(ShowsHUDMessages() || OnBasicWheel() ? hintIcon : nullptr);
    tool->ButtonDown(x, y);
}

void CenterRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    tool->MouseMove(x, y);
}

void CenterRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    tool->ButtonUp(x, y);
    ShowMenu(true);
    // If the tool still counts as handled here, busy stays set and Render clears it later. The
    // menu has been shown by then, but its hover lookup waits.
    if (!tool->IsHandled() && menu)
        menu->busy = false;
}

void CenterRegionListener::Render() {
    tool->Render();
    // The menu comes back once the centring shot has ended.
    if (!tool->IsHandled() && !tool->IsActive() && !pressed && menu && menu->busy) {
        ShowMenu(true);
        menu->busy = false;
    }
}

// Both tools are made up front and share the wheel's pivot ball, since the choice between them is
// made anew at each press. Only the plain zoom knows the scene limit.
ZoomRegionListener::ZoomRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel,
                                       int zoomInLimit, int zoomOutLimit, bool limitToScene,
                                       bool allowed)
    : ToolRegionListener(owner, gyrodial), zoomTool(new ZoomTool), ballLabelId(ballLabel),
      zoomInLimitString(zoomInLimit), zoomOutLimitString(zoomOutLimit), zoomWindowAllowed(allowed),
      rectTool(new RectZoomTool) {
    zoomTool->SetLimitToScene(limitToScene);
    zoomTool->SetPivotBall(BallOf(gyrodial));
    rectTool->SetPivotBall(BallOf(gyrodial));
}

ZoomRegionListener::~ZoomRegionListener() = default;

// One handled tool blocks both. ButtonDown, MouseMove and ButtonUp ask this after the base handler
// has run, so the press state is still recorded while the tools are left alone.
bool ZoomRegionListener::ToolsHandled() const {
    return zoomTool->IsHandled() || rectTool->IsHandled();
}

void ZoomRegionListener::SetActive(bool active) {
    zoomInLimitIcon = StringIcon(menu, zoomInLimitString, active);
    zoomOutLimitIcon = StringIcon(menu, zoomOutLimitString, active);
    zoomLabelIcon = StringIcon(menu, kZoomLabel, active);
    zoomWindowLabelIcon = StringIcon(menu, kZoomWindowLabel, active);
}

void ZoomRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    // Leaves before the menu is hidden or busy is set, so a press during a handled zoom changes
    // neither.
    if (ToolsHandled())
        return;
    ShowMenu(false);
    if (menu)
        menu->busy = true;
    const bool shift = menu && menu->IsShiftDown();
    const bool ctrl = menu && menu->IsCtrlDown();
    const bool windowOn = wheel && wheel->Parameters().zoomWindowWithShift;
    // The zoom window needs all three: Shift held, a listener that allows it, and the parameter
    // switched on. If one is missing, mode is 0 and the press is a plain zoom.
    mode = shift && zoomWindowAllowed && windowOn ? 1 : 0;
    // Keys may have changed while another region was current, so the present state of Shift (0)
    // and Ctrl (1) is replayed to the tools before the press reaches them.
    shift ? KeyDown(0) : KeyUp(0);
    ctrl ? KeyDown(1) : KeyUp(1);
    Lend(*zoomTool);
    Lend(*rectTool);
    if (PivotBall* ball = BallOf(wheel))
        ball->SetLabelString(ballLabelId);
    zoomTool->SetLimitLabels(zoomInLimitIcon, zoomOutLimitIcon);
    const bool basic = OnBasicWheel();
    // A basic wheel zooms on a click whatever the parameter says, while the other wheels need
    // incrementalZoom.
    zoomTool->SetClickZoom(basic || (wheel && wheel->Parameters().incrementalZoom));
    // A basic wheel keeps the pivot at every press; on other wheels Ctrl has to be down when the
    // press starts.
    zoomTool->SetKeepPivot(basic || ctrl);
    // Both branches below write the same three fields, since the record may still hold the values
    // of the other mode.
    MenuRegion* region = menu ? menu->GetCurrentRegion() : nullptr;
    if (mode == 1) {
        if (region) {
            region->cursorTextStringId = kZoomWindowLabel;
            region->cursorTextIcon = zoomWindowLabelIcon;
            region->wrapsPointer = false;
        }
        rectTool->ButtonDown(x, y);
    } else {
        if (region) {
            region->cursorTextStringId = kZoomLabel;
            region->cursorTextIcon = zoomLabelIcon;
            region->wrapsPointer = true;
        }
        zoomTool->ButtonDown(x, y);
    }
}

void ZoomRegionListener::MouseMove(int x, int y) {
    if (menu && menu->IsShiftDown() && zoomTool->IsActive() && !dragged) {
        // Shift before the pointer moved: the press goes on as a zoom window from its point.
        const int px = zoomTool->PressX(), py = zoomTool->PressY();
        // The press is ended at the point where it began, which would count as a click. Click zoom
        // is therefore off for this one release and put back afterwards, before ButtonDown picks
        // the mode again with Shift down.
        const bool click = zoomTool->ClickZoom();
        zoomTool->SetClickZoom(false);
        zoomTool->ButtonUp(px, py);
        zoomTool->SetClickZoom(click);
        ButtonDown(px, py);
    }
    RegionListener::MouseMove(x, y);
    if (ToolsHandled())
        return;
    if (mode == 1)
        rectTool->MouseMove(x, y);
    else
        zoomTool->MouseMove(x, y);
}

void ZoomRegionListener::ButtonUp(int x, int y) {
    // Read before the base ButtonUp runs, because the base class keeps this flag and may change it
    // there.
    const bool wasDragged = dragged;
    RegionListener::ButtonUp(x, y);
    if (ToolsHandled())
        return;
    if (mode == 0) {
        zoomTool->ButtonUp(x, y);
        // The limit labels belong to one press; ButtonDown hands them over again at the next.
        zoomTool->SetLimitLabels(nullptr, nullptr);
        // A click's zoom shot keeps the menu hidden until Render sees it end.
        if (!ToolsHandled())
            ShowMenu(true);
        return;
    }
    rectTool->ButtonUp(x, y);
    if (!wasDragged && menu && menu->IsShiftDown()) {
        // A Shift click without a drag zooms as a plain click.
        if (MenuRegion* region = menu->GetCurrentRegion()) {
            region->cursorTextStringId = kZoomLabel;
            region->cursorTextIcon = zoomLabelIcon;
        }
        // Press and release at one point make the click. Mode goes to 0 afterwards so that Render
        // draws the zoom tool and not the window tool.
        zoomTool->ButtonDown(x, y);
        zoomTool->ButtonUp(x, y);
        mode = 0;
    }
    if (!ToolsHandled())
        ShowMenu(true);
}

// The window tool hears keys only while its parameter is on, but the plain zoom hears them in both
// modes. ButtonDown also calls this to replay held keys.
void ZoomRegionListener::KeyDown(int key) {
    zoomTool->KeyDown(key);
    if (wheel && wheel->Parameters().zoomWindowWithShift)
        rectTool->KeyDown(key);
}

void ZoomRegionListener::KeyUp(int key) {
    zoomTool->KeyUp(key);
    if (wheel && wheel->Parameters().zoomWindowWithShift)
        rectTool->KeyUp(key);
}

void ZoomRegionListener::Render() {
    if (mode == 1)
        rectTool->Render();
    else
        zoomTool->Render();
    // Needs both tools idle and the button up. Clearing busy makes this run once for a press and
    // lets the menu look up its region again at its next Update.
    if (!zoomTool->IsActive() && !rectTool->IsActive() && !ToolsHandled() && !pressed && menu &&
        menu->busy) {
        ShowMenu(true);
        menu->busy = false;
    }
}

WalkRegionListener::WalkRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
    : ToolRegionListener(owner, gyrodial), tool(new WalkTool) {}

WalkRegionListener::~WalkRegionListener() = default;

void WalkRegionListener::SetActive(bool active) {
    if (Renderer* r = menu ? menu->GetRenderer() : nullptr) {
        r->SetTextureReference(kWalkActive, active);
        r->SetTextureReference(kWalkInactive, active);
    }
    walkHint = StringIcon(menu, kWalkHint, active);
    warningLabel = StringIcon(menu, kWalkWarning, active);
    heightHint = StringIcon(menu, kHeightHint, active);
    // Also runs when the icons are given back, so the tool gets the new pointers and does not keep
    // the earlier ones.
    tool->SetHints(walkHint, warningLabel, heightHint);
}

void WalkRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    ShowMenu(false);
    Lend(*tool);
    if (wheel)
        tool->SetCaptureInterval(wheel->Parameters().walkCaptureInterval);
    tool->ButtonDown(x, y);
    // Shift stored a pointer position in KeyDown. The next press puts the cursor back there once,
    // then drops the request.
    if (restorePointerPending) {
        if (Renderer* r = menu ? menu->GetRenderer() : nullptr)
            r->SetCursorPosition(savedX, savedY);
        restorePointerPending = false;
    }
}

void WalkRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    tool->MouseMove(x, y);
}

void WalkRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    // Has to come before the tool's ButtonUp: KeyUp returns early for an inactive tool, and the
    // raised speed factor would then stay in the parameters.
    if (savedSpeedFactor >= 0.0)
        KeyUp(kPlusKey); // plus still held: its release happens now
    tool->ButtonUp(x, y);
    ShowMenu(true);
    // Arms both hints again, so the next walk starts its sequence from the beginning.
    if (ShowsHUDMessages()) {
        walkHintArmed = true;
        heightHintArmed = true;
    }
}

void WalkRegionListener::KeyDown(int key) {
    tool->KeyDown(key);
    if (key == 0) {
        savedX = positionX;
        savedY = positionY;
        restorePointerPending = true;
    } else if (key == kPlusKey && tool->IsActive() && wheel) {
        // A negative value means that nothing is saved. Only the first plus stores the factor, so
        // with 1.0 saved, repeats of the key raise the speed further but the release still returns
        // to 1.0.
        if (savedSpeedFactor < 0.0)
            savedSpeedFactor = wheel->Parameters().speedFactor;
        wheel->IncreaseWalkSpeed();
    }
}

void WalkRegionListener::KeyUp(int key) {
    tool->KeyUp(key);
    // A plus that came while no walk was running saved nothing, so its release must not write the
    // parameters.
    if (key != kPlusKey || !tool->IsActive() || !wheel || savedSpeedFactor < 0.0)
        return;
    wheel->Parameters().speedFactor = savedSpeedFactor;
    savedSpeedFactor = -1.0;
    // Eases back to the speed of the restored factor, on the wheel's one base speed.
    if (CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr) {
        // The target is the base speed times the restored factor: a base of 4 and a factor of 0.5
        // give 2. The animation starts from the present walk speed, so there is no jump.
        ApplicationParameters& app = ops->GetApplicationParameters();
        app.AnimateWalkSpeed(app.GetWalkSpeed(),
                             wheel->WalkSpeedBase() * wheel->Parameters().speedFactor, 0.5);
    }
}

// Runs before each drawing and steps through two hints. In the dead zone the walk hint fades in
// once; on leaving it the hint fades out, and when that fade has ended the height hint fades in
// once. The armed flags stop a hint from starting again on every frame.
void WalkRegionListener::UpdateHints() {
    if (!ShowsHUDMessages() && !OnBasicWheel()) {
        tool->SetToolLabel(nullptr);
        return;
    }
    CameraOperations* ops = menu ? menu->GetCameraOperations() : nullptr;
    auto* fly = ops ? dynamic_cast<FlyOperation*>(ops->GetOperation(kFlyOperation)) : nullptr;
    if (!fly)
        return;
    if (fly->IsInDeadZone()) {
        // Already shown during this walk: coming back to the dead zone does not bring the hint up
        // again.
        if (!walkHintArmed)
            return;
        Fade(walkHint, 0.0, 1.0);
        tool->SetToolLabel(walkHint);
        walkHintShown = true;
        heightHintArmed = true;
        walkHintArmed = false;
        return;
    }
    // First frame outside the dead zone after the walk hint was shown. The label stays on the tool
    // so that the fade out can be seen.
    if (walkHintShown && !walkHintArmed) {
        Fade(walkHint, 1.0, 0.0);
        walkHintShown = false;
        heightHintArmed = true;
    }
    // Evaluating the opacity brings the fade's running state up to the clock.
    if ((walkHint && (walkHint->Opacity(), walkHint->OpacityAnimation().IsRunning())) ||
        !heightHintArmed)
        return;
    // Reached at once if the pointer left the dead zone before the walk hint ever showed.
    // Disarming both flags below then keeps the walk hint away for the rest of this walk.
    Fade(heightHint, 0.0, 1.0);
    tool->SetToolLabel(heightHint);
    walkHintShown = false;
    heightHintArmed = false;
    walkHintArmed = false;
}

void WalkRegionListener::Render() {
    // Comes before the tool's Render so that a label chosen now is drawn in the same frame.
    UpdateHints();
    tool->Render();
}

LookMoveRegionListener::LookMoveRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
    : ToolRegionListener(owner, gyrodial), lookMoveTool(new LookMoveTool),
      lookAtTool(new LookAtTool) {}

LookMoveRegionListener::~LookMoveRegionListener() = default;

bool LookMoveRegionListener::ToolsHandled() const {
    return lookMoveTool->IsHandled() || lookAtTool->IsHandled();
}

void LookMoveRegionListener::SetActive(bool active) {
    arrowHint = StringIcon(menu, kArrowHint, active);
    lookLabel = StringIcon(menu, kLookLabel, active);
    lookAtLabel = StringIcon(menu, kLookAtLabel, active);
}

void LookMoveRegionListener::ButtonDown(int x, int y) {
    RegionListener::ButtonDown(x, y);
    if (ToolsHandled())
        return;
    ShowMenu(false);
    if (menu)
        menu->busy = true;
    const bool shift = menu && menu->IsShiftDown();
    // Mode 1 is the look-at tool and needs Shift, a listener that allows it, a wheel and the
    // parameter. Mode 0 is free looking with movement by the arrow keys.
    mode = shift && lookAtAllowed && wheel && wheel->Parameters().lookAtWithShift ? 1 : 0;
    MenuRegion* region = menu ? menu->GetCurrentRegion() : nullptr;
    if (mode == 1) {
        if (region) {
            region->cursorTextStringId = kLookAtLabel;
            region->cursorTextIcon = lookAtLabel;
            region->cursor = 5; // GDLookSurface
            region->wrapsPointer = false;
        }
        Lend(*lookAtTool);
        // Only the chosen tool is lent to and set up, so the ball is passed here at each press and
        // not in the constructor.
        lookAtTool->SetPivotBall(wheel ? wheel->GetPivotBall() : nullptr);
        lookAtTool->ButtonDown(x, y);
        return;
    }
    if (region) {
        region->cursorTextStringId = kLookLabel;
        region->cursorTextIcon = lookLabel;
        region->cursor = 4; // GDLook
        region->wrapsPointer = true;
    }
    Lend(*lookMoveTool);
    // Without a wheel the tool keeps the settings it already has.
    if (wheel) {
        lookMoveTool->SetInvert(wheel->Parameters().invertVerticalAxis);
        lookMoveTool->SetUpright(wheel->Parameters().preserveSceneUp);
        lookMoveTool->SetArrowSpeed(wheel->Parameters().speedFactor);
    }
    lookMoveTool->ButtonDown(x, y);
    lookMoveTool->SetToolLabel(ShowsHUDMessages() || OnBasicWheel() ? arrowHint : nullptr);
}

void LookMoveRegionListener::MouseMove(int x, int y) {
    RegionListener::MouseMove(x, y);
    if (ToolsHandled())
        return;
    if (mode == 1) {
        lookAtTool->MouseMove(x, y);
        return;
    }
    // The speed factor can change while the button is held, so it is read again at each move and
    // key and not only at the press.
    if (wheel)
        lookMoveTool->SetArrowSpeed(wheel->Parameters().speedFactor);
    lookMoveTool->MouseMove(x, y);
}

void LookMoveRegionListener::ButtonUp(int x, int y) {
    RegionListener::ButtonUp(x, y);
    // There is no ToolsHandled check here, so the tool that mode names gets its release in either
    // case.
    if (mode == 1)
        lookAtTool->ButtonUp(x, y);
    else
        lookMoveTool->ButtonUp(x, y);
    ShowMenu(true);
}

void LookMoveRegionListener::KeyDown(int key) {
    if (mode == 1) {
        lookAtTool->KeyDown(key);
        return;
    }
    if (wheel)
        lookMoveTool->SetArrowSpeed(wheel->Parameters().speedFactor);
    lookMoveTool->KeyDown(key);
}

void LookMoveRegionListener::KeyUp(int key) {
    if (mode == 1) {
        lookAtTool->KeyUp(key);
        return;
    }
    if (wheel)
        lookMoveTool->SetArrowSpeed(wheel->Parameters().speedFactor);
    lookMoveTool->KeyUp(key);
}

void LookMoveRegionListener::Render() {
    if (mode == 1)
        lookAtTool->Render();
    else
        lookMoveTool->Render();
    // ButtonUp shows the menu but leaves busy set. This clears it when both tools are idle, so a
    // look-at that runs on after the release keeps its region until it ends.
    if (!ToolsHandled() && !lookMoveTool->IsActive() && !lookAtTool->IsActive() && !pressed &&
        menu && menu->busy) {
        menu->busy = false;
        ShowMenu(true);
    }
}

} // namespace Orbitra
