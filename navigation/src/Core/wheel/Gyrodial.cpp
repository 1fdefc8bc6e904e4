/*
 * Runs a family of wheel menus, at most one of them current, together with an optional welcome
 * panel that leads into them. Create builds the menus from the layout tables, giving each region a
 * listener that carries out its action. Pointer and key events go to the current menu and are
 * reported to the observers, while ShowWheel does the switching and keeps cursor, timers and
 * modifier state in step. Set the renderer and camera operations before Create, since the pivot
 * ball and the reactivation message pick them up there.
 */
#include "svnavui/Core/wheel/Gyrodial.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/wheel/ButtonRegionListeners.h"
#include "svnavui/Core/wheel/OperationRegionListeners.h"
#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/Core/wheel/RewindRegionListener.h"
#include "svnavui/Core/wheel/ToolRegionListeners.h"
#include "svnavui/Core/wheel/TrackMenu.h"
#include "svnavui/Core/wheel/WheelLayouts.h"

namespace Orbitra {

namespace {

// KeyDown and KeyUp treat key 0 as Shift and key 1 as Ctrl; this one opens or closes the wheel
// when it is released.
constexpr int kToggleKey = 2;
constexpr int kReactivationString = 33; // "Press Shift+W to Show/Hide the Wheel"

// Region switches (menu, region turned off, region turned on).
struct RegionSwitch {
    int menu, off, on;
};
// For example {2, 10, 11}: pressing Shift disables region 10 of menu 2 and enables region 11, and
// releasing it swaps them back.
constexpr RegionSwitch kShiftSwitches[] = {{2, 10, 11}, {5, 1, 2}, {6, 8, 9}};
// Kept apart because a Shift press skips these while preserveSceneUp is set.
constexpr RegionSwitch kShiftRollSwitches[] = {{2, 3, 5}, {4, 2, 4}, {6, 2, 4}};
constexpr RegionSwitch kCtrlSwitches[] = {{2, 3, 4}, {4, 2, 3}, {6, 2, 3}};

// Frees what a record owns when the menu refused it.
void Discard(MenuRegion& region) {
    delete region.listener;
    delete region.highlightIcon;
    delete region.wordsIcon;
    // Resetting the record leaves no pointers to the deleted objects in it.
    region = MenuRegion();
}

} // namespace

GyrodialObserver::~GyrodialObserver() = default;
void GyrodialObserver::OnWheelShown(int) {}
void GyrodialObserver::OnWheelClosed() {}
void GyrodialObserver::OnRegionClicked(int) {}
void GyrodialObserver::OnRegionDragStarted(int) {}
void GyrodialObserver::OnRegionDragEnded() {}
void GyrodialObserver::OnKeyDown(int) {}
void GyrodialObserver::OnKeyUp(int) {}
void GyrodialObserver::OnWelcomeAction(int) {}
void GyrodialObserver::OnWelcomeClosed() {}
void GyrodialObserver::OnWelcomeHoverStarted() {}
void GyrodialObserver::OnWelcomeHoverEnded() {}

void GyrodialCloseHUDTimer::OnTimer() {
    // Asks for another frame so that RenderCloseMessage can notice that its time is up; otherwise
    // the message could linger until something else redrew the view.
    if (operations)
        operations->RequestApplicationUpdate();
}

void GyrodialTooltipTimer::OnTimer() {
    TrackMenu* menu = wheel ? wheel->CurrentMenu() : nullptr;
    // A redraw is requested only when the menu's tooltip update returns true, so the ticks do not
    // keep redrawing an idle view.
    if (menu && menu->UpdateTooltipVisibility() && menu->GetCameraOperations())
        menu->GetCameraOperations()->RequestApplicationUpdate();
}

Gyrodial::Gyrodial() : rewindHistory(new RewindShot), welcomeMenu(new TrackMenu) {
    for (auto& menu : menus)
        menu.reset(new TrackMenu);
    // Row 0 serves the audience familiar with 3D and row 1 the other one. A -1 leaves its slot
    // null; WelcomePicture then returns null, which SetWelcomeImage ignores.
    const TextureID pictures[2][6] = {{77, 78, 79, 80, 81, 82}, {84, 85, 86, 87, -1, -1}};
    for (int set = 0; set < 2; ++set)
        for (int kind = 0; kind < 6; ++kind)
            if (pictures[set][kind] >= 0)
                welcomePictures[set][kind].reset(new ResourceIcon2D(pictures[set][kind]));
    rewindHistory->SetThumbnailSize(64.0f);
    rewindHistory->SetThumbnailGap(4.0f);
    tooltipTimer.wheel = this;
}

Gyrodial::~Gyrodial() {
    // The timers stop first because the tooltip timer reaches back into this object and its
    // current menu. The pivot ball is deleted only if Create made it.
    tooltipTimer.Stop();
    closeHUDTimer.Stop();
    currentMenu = nullptr;
    for (auto& menu : menus)
        menu.reset();
    welcomeMenu.reset();
    if (ownsPivotBall)
        delete pivotBall;
}

void Gyrodial::RequestUpdate() {
    if (cameraOperations)
        cameraOperations->RequestApplicationUpdate();
}

void Gyrodial::SetCameraOperations(CameraOperations* operations) {
    // The pointer is passed on to every holder that keeps its own copy. The pivot ball is not
    // among them: it gets its operations in CreatePivotBall, so set them before Create.
    cameraOperations = operations;
    for (auto& menu : menus)
        menu->SetCameraOperations(operations);
    if (welcomeMenu)
        welcomeMenu->SetCameraOperations(operations);
    rewindHistory->SetCameraOperations(operations);
    closeHUDTimer.operations = operations;
}

void Gyrodial::SetRenderer(Renderer* r) {
    renderer = r;
    for (auto& menu : menus)
        menu->SetRenderer(r);
    if (welcomeMenu)
        welcomeMenu->SetRenderer(r);
    rewindHistory->SetRenderer(r);
}

void Gyrodial::SetPivotBall(PivotBall* ball) {
    // A ball made by Create is deleted when another replaces it. Passing the same ball again keeps
    // it alive but hands its ownership to the caller, as a supplied ball is not deleted here.
    if (ownsPivotBall && ball != pivotBall)
        delete pivotBall;
    pivotBall = ball;
    ownsPivotBall = false;
}

PivotBall* Gyrodial::CreatePivotBall() {
    auto* ball = new PivotBall;
    ball->SetCameraOperations(cameraOperations);
    ball->SetRenderer(renderer);
    return ball;
}

TrackMenu* Gyrodial::Menu(int index) const {
    return index >= 0 && index < kWheelCount ? menus[index].get() : nullptr;
}

bool Gyrodial::Create() {
    if (renderer && !reactivationMessage)
        reactivationMessage = renderer->AcquireStringIcon(kReactivationString);
    bool result = true;
    // A ball supplied through SetPivotBall is used as it is; only one made here is created and
    // owned by the wheel.
    if (!pivotBall) {
        pivotBall = CreatePivotBall();
        ownsPivotBall = true;
        result = pivotBall ? pivotBall->Create() : true;
    }
    // The && stops at the first failure, so the menus after a failed one are neither created nor
    // set up.
    for (int i = 0; i < kWheelCount; ++i)
        result = result && menus[i]->Create() && SetupWheel(i);
    if (welcomeMenu) {
        // The panel is dropped entirely when it is suppressed, or when it has been shown before
        // and is not meant to return each time. This is why the other methods test welcomeMenu
        // before using it.
        if (parameters.suppressWelcome ||
            (parameters.haveShownWelcome && !parameters.alwaysShowWelcome)) {
            welcomeMenu.reset();
        } else {
            welcomeMenu->Create();
            welcomeMenu->sizeFixed = false;
            result = result && SetupWelcome();
        }
    }
    tooltipTimer.wheel = this;
    // Sizes and opacities are applied after SetupWheel, which gives the small wheels cursor 0;
    // SetMiniWheelSize then decides their final cursor.
    SetLargeWheelSize(parameters.largeWheelSize);
    SetMiniWheelSize(parameters.miniWheelSize);
    const float large = static_cast<float>(parameters.largeWheelOpacityFactor);
    SetLargeWheelOpacity(large);
    const float mini = static_cast<float>(parameters.miniWheelOpacityFactor);
    SetMiniWheelOpacity(mini);
    if (cameraOperations) {
        ApplicationParameters& app = cameraOperations->GetApplicationParameters();
        // The application's own speed is read once, so a second Create does not mistake a scaled
        // speed for the base. With base 2 and factor 3 the speed is 6; reading that again would
        // give 18.
        if (!haveWalkSpeedBase) {
            walkSpeedBase = app.GetWalkSpeed();
            haveWalkSpeedBase = true;
        }
        SetWalkSpeedFromFactor();
    }
    return result;
}

bool Gyrodial::Destroy() {
    tooltipTimer.Stop();
    rewindHistory->Clear();
    bool result = true;
    for (auto& menu : menus)
        result = result && menu->Destroy();
    if (welcomeMenu) {
        result = result && welcomeMenu->Destroy();
        // Returns the texture reference that SetWelcomeImage took for the picture on display.
        if (welcomeImage && renderer)
            renderer->RemoveTextureReference(welcomeImage->TextureId());
        welcomeImage = nullptr;
    }
    // A supplied ball is shut down but not deleted. The pointer is cleared either way, so a later
    // Create makes a ball of its own unless one is set again.
    if (pivotBall) {
        pivotBall->Destroy();
        if (ownsPivotBall)
            delete pivotBall;
        pivotBall = nullptr;
        ownsPivotBall = false;
    }
    if (reactivationMessage && renderer) {
        reactivationMessage = renderer->ReleaseStringIcon(kReactivationString);
    }
    if (renderer)
        renderer->UpdateResources();
    return result;
}

// Turns a behaviour code from the layout table into a new listener, which goes into the region
// record. Unlisted codes get a NullRegionListener, so a region built by SetupWheel has a listener
// in every case. Some behaviours also depend on the wheel index, because wheels differ in their
// hints and options.
RegionListener* Gyrodial::MakeBehaviour(int behaviour, TrackMenu* menu, int index, int row) {
    constexpr int kNone = WheelLayout::kNone;
    switch (behaviour) {
    case WheelLayout::Close:
        return new CloseRegionListener(menu, this);
    case WheelLayout::Menu:
        return new MenuRegionListener(menu, this);
    case WheelLayout::Orbit:
        // The View Object wheel keeps the scene upright and never offers the roll hint.
        return index == 0 ? new OrbitRegionListener(menu, this, 42, kNone, true)
                          : new OrbitRegionListener(menu, this, 42, 36, false);
    case WheelLayout::Zoom: {
        if (index == 0)
            return new ZoomRegionListener(menu, this, 40, 30, 31, true, false);
        if (index == 3)
            return new ZoomRegionListener(menu, this, 40, kNone, kNone, false, true);
        // Finds out whether this row is the wheel's first Zoom row. If rows 1 and 2 are both Zoom,
        // row 1 keeps first true, while for row 2 the loop meets row 1 and clears it. On wheel 4
        // only the first one gets the variant with hints 30 and 31.
        bool first = true;
        for (int i = 0; i < row; ++i)
            first = first && WheelLayout::kLayouts[index].regions[i].behaviour != WheelLayout::Zoom;
        if (index == 4 && first)
            return new ZoomRegionListener(menu, this, 42, 30, 31, true, true);
        return new ZoomRegionListener(menu, this, 42, kNone, kNone, false, true);
    }
    case WheelLayout::Center:
        return new CenterRegionListener(menu, this, index == 0 ? 40 : 42);
    case WheelLayout::Pan:
        return new PanRegionListener(menu, this);
    case WheelLayout::Look:
        return new LookRegionListener(menu, this);
    case WheelLayout::Height:
        return new HeightRegionListener(menu, this);
    case WheelLayout::PivotPick:
        return new PivotPickRegionListener(menu, this);
    case WheelLayout::Rewind:
        return new RewindRegionListener(menu, this);
    case WheelLayout::Roll:
        return new RollRegionListener(menu, this);
    case WheelLayout::Forward:
        return new ForwardRegionListener(menu, this);
    case WheelLayout::Walk:
        return new WalkRegionListener(menu, this);
    case WheelLayout::LookMove:
        return new LookMoveRegionListener(menu, this);
    default:
        return new NullRegionListener(menu);
    }
}

bool Gyrodial::SetupWheel(int index) {
    // An index out of range counts as nothing to do, not as a failure.
    if (index < 0 || index >= kWheelCount)
        return true;
    TrackMenu& menu = *menus[index];
    const WheelLayout::Layout& layout = WheelLayout::kLayouts[index];
    // Wheels 0 to 3 are the large ones and the rest are small; the size and opacity setters split
    // them at the same index.
    const bool large = index < 4;
    if (index >= 2)
        menu.SetDisplaySwitches(&parameters.showToolTips, &parameters.showHUDMessages,
                                &parameters.showToolCursorText);
    menu.LoadColorMap(layout.colorMap);
    menu.SetMenuID(layout.menuId);
    menu.shownCursor = large ? kArrowCursor : 0;

    // The default region applies where no other region matches; it does nothing when pressed and
    // shows the disabled picture.
    MenuRegion def;
    def.listener = new NullRegionListener(&menu);
    def.highlightIcon = new ResourceIcon2D(layout.disabled);
    if (large && layout.words >= 0) {
        def.wordsIcon = new ResourceIcon2D(layout.words);
        def.wordsIcon->SetOpacity(0.5);
    }
    // A refused record still belongs to this method, so Discard must free its listener and icons;
    // the same holds for AddRegion below.
    if (!menu.SetDefaultRegion(def))
        Discard(def);

    for (int i = 0; i < layout.count; ++i) {
        const WheelLayout::Region& row = layout.regions[i];
        MenuRegion region;
        region.color[0] = row.red;
        region.color[1] = row.green;
        region.color[2] = row.blue;
        region.listener = MakeBehaviour(row.behaviour, &menu, index, i);
        region.highlightIcon = new ResourceIcon2D(row.highlight);
        if (large && layout.words >= 0)
            region.wordsIcon = new ResourceIcon2D(layout.words);
        region.labelStringId = row.label;
        // The tooltip is picked once, from the parameter values at setup time, so changing those
        // switches later does not alter it by itself.
        bool switched = false;
        if (row.tooltipSwitch == WheelLayout::ZoomWindowWithShift)
            switched = parameters.zoomWindowWithShift;
        else if (row.tooltipSwitch == WheelLayout::LookAtWithShift)
            switched = parameters.lookAtWithShift;
        region.tooltipStringId = switched ? row.tooltipWhenSet : row.tooltip;
        region.cursorTextStringId = row.cursorText;
        region.cursor = row.cursor;
        region.sticky = row.sticky;
        region.enabled = row.enabled;
        region.wrapsPointer = row.wrapsPointer;
        region.id = row.id;
        if (!menu.AddRegion(region))
            Discard(region);
    }
    return true;
}

bool Gyrodial::SetupWelcome() {
    if (!welcomeMenu)
        return false;
    TrackMenu& menu = *welcomeMenu;
    menu.sizeFixed = false;
    menu.showsOverlayImage = true;
    menu.LoadColorMap(WheelLayout::kFamiliarWelcomeMap);
    menu.LoadAlternateColorMap(WheelLayout::kNewWelcomeMap);
    menu.SetFixedPosition(true);
    // 256 is half of the 512 picture, which places the panel in the corner; SetReservedMargins
    // shifts it later.
    menu.MoveTo(256, 256);
    menu.SetShown(true);
    // Welcome regions carry a colour and no listener or icons, because UpdateWelcomeHover and
    // HandleWelcomeClick work out the action from the colour and the picture.
    auto plain = [&](double r, double g, double b) {
        MenuRegion region;
        region.color[0] = r;
        region.color[1] = g;
        region.color[2] = b;
        return region;
    };
    for (const WheelLayout::WelcomeKey& k : WheelLayout::kWelcomeKeys)
        menu.AddRegion(plain(k.red, k.green, k.blue));
    menu.SetDefaultRegion(plain(0, 0, 0));
    // The audience flag, the colour map and the picture set must change together, or the keys
    // under the pointer would not fit the picture shown.
    if (parameters.familiarWith3D) {
        SetWelcomeImage(WelcomePicture(0, 0));
        familiarAudience = true;
    } else {
        menu.UseAlternateColorMap(true);
        SetWelcomeImage(WelcomePicture(1, 0));
        familiarAudience = false;
    }
    welcomeHovered = false;
    return true;
}

ResourceIcon2D* Gyrodial::WelcomePicture(int set, int kind) const {
    if (set < 0 || set > 1 || kind < 0 || kind > 5)
        return nullptr;
    return welcomePictures[set][kind].get();
}

void Gyrodial::SetWelcomeImage(ResourceIcon2D* picture) {
    // Setting the picture already shown is ignored, so the wheel holds exactly one texture
    // reference for it.
    if (!renderer || !picture || picture == welcomeImage)
        return;
    if (welcomeImage)
        renderer->RemoveTextureReference(welcomeImage->TextureId());
    renderer->AddTextureReference(picture->TextureId());
    renderer->UpdateResources();
    welcomeImage = picture;
    picture->SetSize(512, 512);
    // The centre is offset by the reserved margins, so a left margin of 100 puts it at x = 356.
    picture->SetPosition(Vector2(reservedLeft + 256, reservedBottom + 256));
    picture->SetOpacity(1.0);
    picture->visible = true;
    if (welcomeMenu) {
        welcomeMenu->overlayImage = picture;
        if (welcomeMenu->GetCameraOperations())
            welcomeMenu->GetCameraOperations()->RequestApplicationUpdate();
    }
}

void Gyrodial::SetReservedMargins(int left, int bottom) {
    reservedLeft = left;
    reservedBottom = bottom;
    // Without a colour map the panel has not been set up yet. Panel and picture move together, so
    // that the colour lookup stays aligned with what is drawn.
    if (welcomeMenu && welcomeMenu->GetColorMap()) {
        welcomeMenu->MoveTo(left + 256, bottom + 256);
        if (welcomeImage)
            welcomeImage->SetPosition(Vector2(left + 256, bottom + 256));
    }
}

bool Gyrodial::IsWelcomeActive() const {
    return welcomeMenu && welcomeMenu->IsShown() && welcomeHovered;
}

namespace {
// Welcome keys are compared exactly.
int WelcomeKeyOf(const MenuRegion& region) {
    // Gives the index in kWelcomeKeys, or -1 when no key has the region's colour. The exact
    // comparison works because SetupWelcome fills the regions from this same table. The bound 11
    // has to follow the length of the table.
    for (int k = 0; k < 11; ++k) {
        const WheelLayout::WelcomeKey& key = WheelLayout::kWelcomeKeys[k];
        if (region.color[0] == key.red && region.color[1] == key.green &&
            region.color[2] == key.blue)
            return k;
    }
    return -1;
}
} // namespace

bool Gyrodial::UpdateWelcomeHover() {
    if (!welcomeMenu)
        return false;
    // The panel opens only over key 0 or 1. Once open, keys 0, 2, 3 and 4 leave the picture alone,
    // the action keys show a picture of their own, and anything else folds the panel. For the
    // familiar audience key 5 shows picture (0, 2), while key 9 brings back (0, 0) and ends the
    // hover.
    const int c = WelcomeKeyOf(*welcomeMenu->GetCurrentRegion());
    bool h = welcomeHovered;
    const int set = familiarAudience ? 0 : 1;
    if (c == 0 || c == 1) {
        SetWelcomeImage(WelcomePicture(set, 1));
        h = true;
    }
    if (h) {
        const int viewObjectKey = familiarAudience ? 5 : 9;
        const int tourKey = familiarAudience ? 6 : 10;
        if (c == 1)
            SetWelcomeImage(WelcomePicture(set, 1));
        else if (c == viewObjectKey)
            SetWelcomeImage(WelcomePicture(set, 2));
        else if (c == tourKey)
            SetWelcomeImage(WelcomePicture(set, 3));
        else if (familiarAudience && c == 7)
            SetWelcomeImage(WelcomePicture(0, 4));
        else if (familiarAudience && c == 8)
            SetWelcomeImage(WelcomePicture(0, 5));
        else if (c != 0 && c != 2 && c != 3 && c != 4) {
            SetWelcomeImage(WelcomePicture(set, 0));
            h = false;
        }
    }
    if (h != welcomeHovered) {
        welcomeHovered = h;
        // Opening the panel once counts as having shown it, which makes a later Create drop it
        // unless alwaysShowWelcome is set.
        if (h && !parameters.haveShownWelcome)
            parameters.haveShownWelcome = true;
        // Iterating over a copy lets a callback add or remove observers without breaking the loop.
        // An observer removed midway is still called in this round, so it must outlive it. The
        // other notification loops work the same way.
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told)
            h ? o->OnWelcomeHoverStarted() : o->OnWelcomeHoverEnded();
    }
    return h;
}

bool Gyrodial::HandleWelcomeClick() {
    if (!welcomeMenu || !welcomeHovered)
        return false;
    const int c = WelcomeKeyOf(*welcomeMenu->GetCurrentRegion());
    int code = -1, wheelIndex = -1;
    // Keys 3 and 4 swap the audience and leave wheelIndex at -1, so the panel stays open on the
    // other picture set.
    if (c == 3) {
        familiarAudience = true;
        welcomeMenu->UseAlternateColorMap(false);
        SetWelcomeImage(WelcomePicture(0, 1));
        code = 2;
    } else if (c == 4) {
        familiarAudience = false;
        welcomeMenu->UseAlternateColorMap(true);
        SetWelcomeImage(WelcomePicture(1, 1));
        code = 3;
    } else {
        // Other clicks are decided by the picture on display, not by the key. With picture (0, 5)
        // showing, the row {0, 5, 4, 2} reports action 4 and opens wheel 2. UpdateWelcomeHover
        // must therefore have run for the current pointer position.
        const struct {
            int set, kind, code, wheel;
        } table[] = {{0, 1, 0, 2}, {1, 1, 1, 0}, {0, 5, 4, 2}, {0, 4, 5, 6},
                     {0, 3, 6, 5}, {0, 2, 7, 4}, {1, 3, 8, 1}, {1, 2, 9, 0}};
        for (const auto& t : table)
            if (welcomeImage && welcomeImage == WelcomePicture(t.set, t.kind)) {
                code = t.code;
                wheelIndex = t.wheel;
            }
        if (code < 0)
            return false; // the folded panel
    }
    const std::set<GyrodialObserver*> told = observers;
    for (GyrodialObserver* o : told)
        o->OnWelcomeAction(code);
    if (wheelIndex >= 0) {
        ShowWheel(wheelIndex);
        // The press has just opened a wheel under the pointer. This flag makes ButtonUp keep the
        // matching release from the new wheel, while pressTaken still reports it as handled.
        welcomeClickTaken = true;
        pressTaken = true;
    }
    return true;
}

int Gyrodial::CurrentWheelIndex() {
    for (int i = 0; i < kWheelCount; ++i)
        if (currentMenu && menus[i].get() == currentMenu)
            return i;
    return kClosed;
}

void Gyrodial::ShowWheel(int index) {
    // Remembered so that the cursor change, the hiding of the old menu and the observer calls
    // below happen only when the current menu really changes.
    TrackMenu* previous = currentMenu;
    if (index >= 0 && index < kWheelCount) {
        currentMenu = menus[index].get();
        // Key events reach only the current menu, so one that was closed may hold an old modifier
        // state. It is brought into line before it is shown.
        if (shiftDown != currentMenu->IsShiftDown()) {
            if (shiftDown)
                currentMenu->KeyDown(0);
            else
                currentMenu->KeyUp(0);
        }
        if (ctrlDown != currentMenu->IsCtrlDown()) {
            if (ctrlDown)
                currentMenu->KeyDown(1);
            else
                currentMenu->KeyUp(1);
        }
        // The toggle key reopens this wheel after a close.
        defaultWheelType = CurrentWheelIndex();
        if (welcomeMenu) {
            // Opening any wheel puts the welcome panel away, and the observers are told so even if
            // it was already hidden.
            welcomeMenu->SetShown(false);
            welcomeMenu->SetResourcesLoaded(false);
            welcomeMenu->SetInteractive(false);
            const std::set<GyrodialObserver*> told = observers;
            for (GyrodialObserver* o : told)
                o->OnWelcomeClosed();
        }
        tooltipTimer.Start(0.5, true);
    } else if (index == kClosed) {
        currentMenu = nullptr;
        pressActive = false;
        // The message about the toggle key stays up for three seconds; RenderCloseMessage draws it
        // only while this timer runs.
        if (parameters.showHUDMessages)
            closeHUDTimer.Start(3.0, false);
        if (renderer)
            renderer->SetCursor(kArrowCursor);
        tooltipTimer.Stop();
    }
    if (currentMenu != previous) {
        if (previous) {
            previous->SetShown(false);
            previous->SetResourcesLoaded(false);
        }
        if (renderer && currentMenu && currentMenu->IsInteractive())
            renderer->SetCursor(currentMenu->shownCursor);
    }
    if (currentMenu) {
        currentMenu->SetShown(true);
        // The size is set on every call, so showing the current wheel again also picks up a
        // changed size parameter.
        const int s = index < 4 ? parameters.largeWheelSize : parameters.miniWheelSize;
        currentMenu->SetSize(s, s);
    }
    if (renderer)
        renderer->UpdateResources();
    RequestUpdate();
    // Observers hear of the change last, when menu, cursor, timers and sizes are already settled.
    if (currentMenu != previous) {
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told) {
            if (index == kClosed)
                o->OnWheelClosed();
            else
                o->OnWheelShown(index);
        }
    }
}

void Gyrodial::Render() {
    // The ball is drawn first so that the menus lie on top of it.
    RenderPivotBall();
    RenderMenus();
}

void Gyrodial::RenderPivotBall() {
    if (visible && currentMenu && pivotBall)
        pivotBall->Render();
}

void Gyrodial::RenderMenus() {
    if (!visible)
        return;
    if (currentMenu)
        currentMenu->Render();
    else
        RenderCloseMessage();
    if (welcomeMenu && welcomeMenu->IsShown())
        welcomeMenu->Render();
}

void Gyrodial::RenderCloseMessage() {
    if (!closeHUDTimer.IsRunning() || !parameters.showHUDMessages || !renderer ||
        !reactivationMessage)
        return;
    // No wheel is current at this point, so menu 0 merely supplies the view size and the camera.
    TrackMenu& first = *menus[0];
    const double w = first.GetViewWidth(), h = first.GetViewHeight();
    CameraParameters camera;
    if (first.GetCameraOperations())
        camera = first.GetCameraOperations()->GetCurrentCamera();
    if (!renderer->BeginRender(Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2)), camera,
                               Renderer::RenderModeScreen))
        return;
    reactivationMessage->SetPosition(Vector2(w * 0.5, reactivationMessage->Height()));
    renderer->Render(reactivationMessage);
    renderer->EndRender();
}

bool Gyrodial::ShowContextMenu() {
    // Refused while a button is held. The menu region's listener goes to the menu directly, so its
    // release is not blocked by this test.
    if (visible && currentMenu && !buttonDown)
        return currentMenu->ShowContextMenu();
    return false;
}

void Gyrodial::Switch(int menu, int a, int b) {
    // Only the enabled flags change; an index without a region is skipped.
    if (MenuRegion* off = menus[menu]->GetRegion(a))
        off->enabled = false;
    if (MenuRegion* on = menus[menu]->GetRegion(b))
        on->enabled = true;
}

void Gyrodial::ApplyShiftSwitches(bool down) {
    // The switches apply to the listed menus whether or not they are current, so a wheel opened
    // with Shift held already offers the right regions.
    for (const RegionSwitch& s : kShiftSwitches)
        down ? Switch(s.menu, s.off, s.on) : Switch(s.menu, s.on, s.off);
    // Releasing Shift restores the Orbit regions whether or not the press switched them.
    if (!down || !parameters.preserveSceneUp)
        for (const RegionSwitch& s : kShiftRollSwitches)
            down ? Switch(s.menu, s.off, s.on) : Switch(s.menu, s.on, s.off);
}

void Gyrodial::ApplyCtrlSwitches(bool down) {
    for (const RegionSwitch& s : kCtrlSwitches)
        down ? Switch(s.menu, s.off, s.on) : Switch(s.menu, s.on, s.off);
}

bool Gyrodial::KeyDown(int key) {
    if (key == 0) {
        ApplyShiftSwitches(true);
        shiftDown = true;
    } else if (key == 1) {
        ApplyCtrlSwitches(true);
        ctrlDown = true;
    } else if (key == kToggleKey) {
        // The press is only claimed here; KeyUp does the toggling, so a held key cannot flip the
        // wheel repeatedly.
        return true;
    }
    if (visible && currentMenu) {
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told)
            o->OnKeyDown(key);
    }
    if (currentMenu) {
        currentMenu->KeyDown(key);
        // A key may end the press inside the menu, and pressActive must then drop too or the
        // toggle key would stay blocked.
        pressActive = pressActive && currentMenu->IsPressed();
    }
    // Apart from the toggle key, keys count as handled only while the wheel holds a mouse press.
    return pressTaken;
}

bool Gyrodial::KeyUp(int key) {
    if (key == 0) {
        ApplyShiftSwitches(false);
        shiftDown = false;
    } else if (key == 1) {
        ApplyCtrlSwitches(false);
        ctrlDown = false;
    } else if (key == kToggleKey) {
        // During a press the toggle key is swallowed, since closing the wheel would pull the menu
        // away from a running operation.
        if (pressActive)
            return true;
        if (currentMenu) {
            if (!currentMenu->IsPressed())
                ShowWheel(kClosed);
        } else {
            ShowWheel(defaultWheelType);
        }
        return true;
    }
    if (visible && currentMenu) {
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told)
            o->OnKeyUp(key);
    }
    if (currentMenu)
        currentMenu->KeyUp(key);
    return pressTaken;
}

bool Gyrodial::MouseMove(int x, int y) {
    // The first move after pressing a region with an id of 0 or more turns the press into a drag,
    // with no minimum distance. The flag makes sure that observers hear of it once per press.
    if (buttonDown && !dragged && pressedRegionId >= 0) {
        dragged = true;
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told)
            o->OnRegionDragStarted(pressedRegionId);
    }
    if (currentMenu)
        currentMenu->MouseMove(x, y);
    else if (TrackMenu* closed = Menu(defaultWheelType))
        closed->MouseMove(x, y); // the closed wheel keeps following, to open at the pointer
    if (welcomeMenu && welcomeMenu->IsShown()) {
        welcomeMenu->MouseMove(x, y);
        // Runs after the panel's own MouseMove, because it reads the region which that call has
        // just updated.
        UpdateWelcomeHover();
    }
    return currentMenu && currentMenu->IsInteractive() ? dragged : false;
}

bool Gyrodial::ButtonDown(int x, int y) {
    buttonDown = true;
    dragged = false;
    // Cleared on every press, so one that misses the wheel cannot report the region of an earlier
    // press on release.
    pressedRegionId = -1;
    // The welcome panel gets the press first, and a click it handles does not reach the wheel.
    if (welcomeMenu && welcomeMenu->IsShown()) {
        welcomeMenu->ButtonDown(x, y);
        if (HandleWelcomeClick())
            return true;
    }
    if (!currentMenu || !currentMenu->IsInteractive())
        return false;
    pressedRegionId = currentMenu->GetCurrentRegion()->id;
    // ButtonUp compares these with the state at release, to find modifiers let go in between.
    shiftAtPress = currentMenu->IsShiftDown();
    ctrlAtPress = currentMenu->IsCtrlDown();
    currentMenu->ButtonDown(x, y);
    pressActive = true;
    pressTaken = true;
    return true;
}

bool Gyrodial::ButtonUp(int x, int y) {
    // Saved before the flag is cleared, since the return value must tell whether this press had
    // been taken.
    const bool result = pressTaken;
    pressTaken = false;
    if (buttonDown && pressedRegionId >= 0 && !welcomeClickTaken) {
        // Local copies keep the report the same for all observers, even if a callback changes the
        // wheel's state.
        const int id = pressedRegionId;
        const bool wasDragged = dragged;
        const std::set<GyrodialObserver*> told = observers;
        for (GyrodialObserver* o : told) {
            if (wasDragged)
                o->OnRegionDragEnded();
            else
                o->OnRegionClicked(id);
        }
    }
    buttonDown = false;
    dragged = false;
    if (welcomeClickTaken) {
        welcomeClickTaken = false;
        return result;
    }
    if (currentMenu) {
        // The menu's ButtonUp can close the wheel through CloseRegionListener and set currentMenu
        // to null. The local pointer and the modifier states read beforehand keep this block
        // independent of that, and currentMenu is tested again further down.
        TrackMenu* menu = currentMenu;
        const bool shiftNow = menu->IsShiftDown();
        const bool ctrlNow = menu->IsCtrlDown();
        menu->ButtonUp(x, y);
        // A modifier released during the press reaches the switches now.
        if (shiftAtPress && !shiftNow)
            KeyUp(0);
        // Example: Ctrl held at the press and up by the release gives ctrlAtPress true and ctrlNow
        // false, so KeyUp(1) restores the regions and tells the observers if a wheel is still
        // open.
        if (ctrlAtPress && !ctrlNow)
            KeyUp(1);
    }
    shiftAtPress = ctrlAtPress = false;
    if (currentMenu && currentMenu->GetCameraOperations())
        currentMenu->GetCameraOperations()->CenterPivotInView();
    if (welcomeMenu && welcomeMenu->IsShown())
        welcomeMenu->ButtonUp(x, y);
    return result;
}

void Gyrodial::Resize(int width, int height) {
    for (auto& menu : menus)
        menu->Resize(width, height);
    if (welcomeMenu)
        welcomeMenu->Resize(width, height);
    rewindHistory->SetViewportSize(width, height);
    viewWidth = width;
    viewHeight = height;
}

void Gyrodial::SetVisible(bool on) {
    if (on == visible)
        return;
    visible = on;
    RequestUpdate();
}

void Gyrodial::SetMenusInteractive(bool on) {
    for (auto& menu : menus)
        if (!menu->IsPressed())
            menu->SetInteractive(on);
}

bool Gyrodial::IsActive() const {
    return currentMenu && currentMenu->IsInteractive();
}

bool Gyrodial::HasActiveTool() const {
    // Being over a region that wraps the pointer is enough; no button has to be down.
    return currentMenu && currentMenu->GetCurrentRegion() &&
           currentMenu->GetCurrentRegion()->wrapsPointer;
}

CursorID Gyrodial::CurrentCursor() const {
    return currentMenu ? currentMenu->shownCursor : kArrowCursor;
}

void Gyrodial::SetDefaultWheelType(int index) {
    // Has an effect only while the wheel is closed, because an open wheel has already made itself
    // the default in ShowWheel.
    if (!currentMenu && index >= 0 && index < kWheelCount)
        defaultWheelType = index;
}

void Gyrodial::SetWalkSpeedFromFactor() {
    if (cameraOperations)
        cameraOperations->GetApplicationParameters().SetWalkSpeed(walkSpeedBase *
                                                                  parameters.speedFactor);
}

namespace {
double ClampSpeedFactor(double x) {
    // Keeps the factor between 0.1 and 50, whichever way it was stepped.
    if (x <= 0.1)
        return 0.1;
    if (x >= 50.0)
        return 50.0;
    return x;
}
} // namespace

void Gyrodial::DecreaseWalkSpeed() {
    const double x = parameters.speedFactor;
    // Below 0.8 the factor drops by a tenth; from there on it shrinks to 0.8 of its value, rounded
    // down to a tenth. From 2.0, y is 16.1, floored to 16, giving 1.6; from 0.5, y is 4, giving
    // 0.4. The added 0.1 stops a rounding error from costing a whole extra step.
    const double y = x < 0.8 ? (x - 0.1) * 10.0 : x * 8.0 + 0.1;
    parameters.speedFactor = ClampSpeedFactor(std::floor(y) * 0.1);
    SetWalkSpeedFromFactor();
}

void Gyrodial::IncreaseWalkSpeed() {
    const double x = parameters.speedFactor;
    // The counterpart adds a tenth below 0.6 and otherwise multiplies by 1.25, rounded up to a
    // tenth. From 1.0, 12.4 rises to 13, giving 1.3; from 0.8, 9.9 rises to 10, giving 1.0. Taking
    // off 0.1 keeps a product just above a whole number from jumping one step too far.
    const double y = x < 0.6 ? std::floor((x + 0.1) * 10.0) * 0.1 : std::ceil(x * 12.5 - 0.1) * 0.1;
    parameters.speedFactor = ClampSpeedFactor(y);
    SetWalkSpeedFromFactor();
}

void Gyrodial::SetLargeWheelSize(int size) {
    parameters.largeWheelSize = size;
    for (int i = 0; i < 4; ++i)
        menus[i]->SetSize(size, size);
}

void Gyrodial::SetMiniWheelSize(int size) {
    parameters.miniWheelSize = size;
    for (int i = 4; i < kWheelCount; ++i) {
        menus[i]->SetSize(size, size);
        // A small wheel marks the pointer itself, so the cursor goes.
        menus[i]->shownCursor = size < 128 ? 0 : kArrowCursor;
    }
}

void Gyrodial::SetLargeWheelOpacity(float opacity) {
    parameters.largeWheelOpacityFactor = opacity;
    for (int i = 0; i < 4; ++i)
        menus[i]->SetOpacity(opacity);
}

void Gyrodial::SetMiniWheelOpacity(float opacity) {
    parameters.miniWheelOpacityFactor = opacity;
    for (int i = 4; i < kWheelCount; ++i)
        menus[i]->SetOpacity(opacity);
}

void Gyrodial::ApplyParameters() {
    // For use after parameters has been edited directly: the setters push its values on to the
    // menus and the walk speed. Tooltips chosen in SetupWheel are not picked again.
    SetLargeWheelSize(parameters.largeWheelSize);
    SetMiniWheelSize(parameters.miniWheelSize);
    SetLargeWheelOpacity(static_cast<float>(parameters.largeWheelOpacityFactor));
    SetMiniWheelOpacity(static_cast<float>(parameters.miniWheelOpacityFactor));
    SetWalkSpeedFromFactor();
}

bool Gyrodial::AddObserver(GyrodialObserver* observer) {
    if (!observer)
        return false;
    // The set keeps one entry per observer, so adding it twice still succeeds and brings one call
    // per event. Observers are not owned and must be removed before they are destroyed.
    observers.insert(observer);
    return true;
}

void Gyrodial::RemoveObserver(GyrodialObserver* observer) {
    observers.erase(observer);
}

} // namespace Orbitra
