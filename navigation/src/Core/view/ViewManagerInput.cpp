// The view manager's input: the pointer, wheel and keys handed to the storyboard, the cube, the
// wheel, the bars and the current tool in turn, the mouse shortcuts (orbit, pan, wheel zoom) and
// the predicates that decide who may take an event.

#include <cmath>

#include "ViewManagerPrivate.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PanTool.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/Tool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/view/Cam3DController.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

using namespace viewcursors;

namespace {

// These codes are compared with the code argument of KeyDown and KeyUp.
constexpr int kKeyShift = 0;
constexpr int kKeyCtrl = 1;
constexpr int kKeySpace = 12;
// String ids for the pivot ball's label and for the cursor labels of the shortcut tools. A cursor
// label acquired when a shortcut starts is released under the same id when it ends.
constexpr int kPivotString = 42;
constexpr int kOrbitString = 51;
constexpr int kPanString = 52;
constexpr int kZoomString = 56;

} // namespace

// ---------------------------------------------------------------------------------------------
// Input

bool ViewManager::StoryboardPlaying() const {
    return m_storyboard && m_storyboard->IsPlaying();
}

bool ViewManager::StoryboardUnderCursor() const {
    return m_storyboard && m_storyboard->IsVisible() && m_storyboard->IsPointerOverStrip();
}
bool ViewManager::StoryboardScrolling() const {
    return m_storyboard && m_storyboard->IsScrolling();
}

bool ViewManager::IsCursorOverBar() const {
    return m_bar && m_bar->GetToolbar() && m_bar->IsVisible() && m_bar->IsCursorInBar();
}

void ViewManager::TellController(bool enabled) {
    if (m_controller)
        m_controller->SetEnabled(enabled);
}

// Requests an update only when the flag was really set, so a plain click that never started a drag
// costs no extra request.
void ViewManager::ClearContinuousUpdate() {
    if (!m_operations)
        return;
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    if (p.continuousUpdate) {
        p.continuousUpdate = false;
        m_operations->RequestApplicationUpdate();
    }
}

// Offers the pointer to the shortcut tools, the bar, the toolbars, the cube, the wheel, the
// current tool and the storyboard in that order; the first taker hides the event from the rest.
// Along the way it works out whether something is being dragged and so needs continuous updates.
bool ViewManager::MouseMove(int x, int y) {
    // A repeated move at the press point with the left button held is dropped. After a press at
    // (200, 150), a move to (200, 150) is ignored, but going to (201, 150) and back is handled,
    // because the stored cursor has changed by then.
    if (m_left && x == m_cursorX && y == m_cursorY && x == m_leftPressX && y == m_leftPressY)
        return false;
    // Must be read before the cursor is overwritten, since IsInReservedCorner looks at m_cursorX
    // and m_cursorY. The comparison below needs the old answer.
    const bool wasInCorner = IsInReservedCorner();
    m_cursorX = x;
    m_cursorY = y;
    bool continuous = false;
    bool taken = false;
    Tool* shortcuts[] = {m_orbitTool.get(), m_panTool.get(), m_zoomTool.get()};
    for (Tool* tool : shortcuts) {
        if (!tool)
            continue;
        taken = tool->MouseMove(x, y);
        // Collected before the break, so the tool that takes the event still counts.
        continuous = continuous || tool->IsDragging();
        if (taken)
            break;
    }
    if (!taken && m_bar)
        taken = m_bar->MouseMove(x, y);
    for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
        taken = (*it)->MouseMove(x, y);
    if (!taken && m_cube) {
        taken = m_cube->MouseMove(x, y);
        // The cube gets y counted from the other edge: in a view 600 high, y 0 becomes 599 and y
        // 599 becomes 0.
        m_cube->SetCursorPosition(x, m_height - y - 1);
        if (m_cube->IsDragging()) {
            // The first move of a cube drag places the pivot ball at the camera's pivot and shows
            // it. Later moves only watch for the pointer leaving the cube, and LeftButtonUp ends
            // this state.
            if (!m_pivotShown) {
                m_pivotShown = true;
                m_cursorLeftCube = false;
                if (m_pivotBall && m_operations) {
                    const CameraParameters camera = m_operations->GetCurrentCamera();
                    m_pivotBall->SetPosition(camera.pivot);
                    m_pivotBall->UpdateSize(camera);
                    m_pivotBall->SetLabelString(kPivotString);
                    m_pivotBall->SetVisible(true);
                }
            } else if (!m_cube->IsNear()) {
                // Stays set for the rest of the drag even if the pointer comes back. It blanks the
                // cursor in RenderOverlay and makes LeftButtonUp return the pointer to the press
                // point.
                m_cursorLeftCube = true;
            }
            continuous = true;
        }
    }
    if (!taken && m_wheel) {
        taken = m_wheel->MouseMove(x, y);
        continuous = continuous || m_wheel->HasActiveTool();
    }
    if (!taken && m_currentTool) {
        taken = m_currentTool->MouseMove(x, y);
        continuous = continuous || m_currentTool->IsDragging();
    }
    if (!taken && m_storyboard) {
        taken = m_storyboard->MouseMove(x, y);
        continuous = continuous || StoryboardScrolling();
    }
    if (m_operations) {
        ApplicationParameters& p = m_operations->GetApplicationParameters();
        bool changed = false;
        if (p.continuousUpdate != continuous) {
            p.continuousUpdate = continuous;
            changed = true;
        }
        // An update is requested when the continuous flag flips or the pointer crosses the edge of
        // the reserved corner, not on every move.
        if (changed || wasInCorner != IsInReservedCorner())
            m_operations->RequestApplicationUpdate();
    }
    return taken;
}

bool ViewManager::MouseWheel(int x, int y, int delta) {
    m_cursorX = x;
    m_cursorY = y;
    // Stored because StartWheelZoom passes it to the zoom tool as the first step of the zoom.
    m_wheelDelta = delta;
    // A zoom already under way gets the next wheel step first, without going through the start
    // conditions again.
    if (m_wheelZoom && !m_presentation && m_zoomTool && m_zoomTool->MouseWheel(x, y, delta))
        return true;
    // A new zoom may start only with an active wheel of a suitable kind, no orbit or pan running,
    // the left button up and no continuous update in progress. Otherwise the event falls through
    // to the current tool.
    if (!m_mouseOrbit && !m_mousePan && CanStartShortcut() && !m_presentation && !m_left &&
        !(m_operations && m_operations->GetApplicationParameters().continuousUpdate)) {
        if (StartWheelZoom())
            return true;
    }
    return m_currentTool ? m_currentTool->MouseWheel(x, y, delta) : false;
}

bool ViewManager::LeftButtonDown(int x, int y) {
    // Recorded even when the press is then ignored, because the other button handlers test m_left
    // to refuse a second button.
    m_left = true;
    m_cursorX = m_leftPressX = x;
    m_cursorY = m_leftPressY = y;
    if (m_middle || m_right)
        return false;
    m_wrapCursor = false;
    // The controller is switched off for the length of a press. It comes back below if nobody
    // takes the press, otherwise in LeftButtonUp.
    TellController(false);
    bool taken = false;
    if (!m_presentation && m_bar)
        taken = m_bar->LeftButtonDown(x, y);
    for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
        taken = (*it)->LeftButtonDown(x, y);
    // An active reserved corner swallows the press, so the cube, wheel, storyboard and current
    // tool never see it.
    if (!taken && IsReservedCornerActive() && IsInReservedCorner())
        taken = true;
    else if (!taken) {
        if (!m_presentation && m_cube) {
            taken = m_cube->LeftButtonDown(x, y);
            // Wrapping is for drags on the cube itself; a press on one of its buttons leaves it
            // off.
            m_wrapCursor = taken && !m_cube->IsOverButton();
        }
        if (!taken && !m_presentation && m_wheel) {
            taken = m_wheel->ButtonDown(x, y);
            m_wrapCursor = taken && m_wheel->HasActiveTool();
        }
        if (!taken && m_storyboard)
            taken = m_storyboard->MouseDown(x, y);
        // CanToolTakeInput judges by the stored cursor position, which is why that was updated at
        // the top.
        if (!taken && m_currentTool && CanToolTakeInput()) {
            taken = m_currentTool->ButtonDown(x, y);
            m_wrapCursor = taken && m_currentTool->WantsCursorWrap();
        }
        if (!taken)
            TellController(Is3DMouseAllowed());
    }
    // Not reached when another button was already down, so the release of such an ignored press is
    // normally not dispatched either.
    m_leftPressSeen = true;
    return taken;
}

bool ViewManager::LeftButtonUp(int x, int y) {
    m_left = false;
    m_cursorX = x;
    m_cursorY = y;
    bool taken = false;
    if (m_leftPressSeen) {
        m_leftPressSeen = false;
        m_wrapCursor = false;
        if (!m_presentation && m_bar) {
            // The toolbar learns the cube's current footprint and corner before it handles the
            // release.
            if (Toolbar* toolbar = m_bar->GetToolbar()) {
                toolbar->SetObstacle(FacetronFootprint());
                if (m_cube)
                    toolbar->SetObstacleCorner(m_cube->Parameters().screenLocation);
            }
            taken = m_bar->LeftButtonUp(x, y);
        }
        for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
            taken = (*it)->LeftButtonUp(x, y);
        if (!taken && !m_presentation && m_cube)
            taken = m_cube->LeftButtonUp(x, y);
        if (!taken && !m_presentation && m_wheel)
            taken = m_wheel->ButtonUp(x, y);
        if (!taken && m_storyboard)
            taken = m_storyboard->MouseUp(x, y);
        // Unlike the press, the release does not ask CanToolTakeInput, so a drag that began in the
        // view can still end with the pointer over the cube or the storyboard.
        if (!taken && m_currentTool)
            taken = m_currentTool->ButtonUp(x, y);
    }
    // Ends what MouseMove began for a cube drag: the pivot ball is hidden and the wheel gets its
    // state back.
    if (m_pivotShown) {
        m_pivotShown = false;
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
        // The pointer left the cube during the drag, so it is put back where the press happened.
        // The wheel and cube are then sent that position, or their hover state would still belong
        // to the place the drag ended.
        if (m_cursorLeftCube) {
            m_cursorLeftCube = false;
            if (m_renderer) {
                m_renderer->SetCursorPosition(m_leftPressX, m_leftPressY);
                m_renderer->SetCursor(kDefaultCursor);
            }
            m_cursorX = m_leftPressX;
            m_cursorY = m_leftPressY;
            if (m_wheel)
                m_wheel->MouseMove(m_leftPressX, m_leftPressY);
            if (m_cube) {
                m_cube->MouseMove(m_leftPressX, m_leftPressY);
                m_cube->SetCursorPosition(m_leftPressX, m_height - m_leftPressY - 1);
            }
        }
        if (m_wheel) {
            m_wheel->SetMenusInteractive(!(m_cube && m_cube->IsNear()));
            m_wheel->SetVisible(!(m_cube && m_cube->IsDragging()));
        }
    }
    ClearContinuousUpdate();
    // Comes after the cube has handled its release, because Is3DMouseAllowed refuses while the
    // cube is being dragged.
    TellController(Is3DMouseAllowed());
    return taken;
}

bool ViewManager::MiddleButtonDown(int x, int y) {
    m_middle = true;
    m_cursorX = x;
    m_cursorY = y;
    if (m_left || m_right)
        return false;
    // Shift held gives an orbit, otherwise a pan; both need an active wheel.
    const bool started = StartMouseShortcut();
    if (started)
        m_wrapCursor = true;
    // Remembered so that the release clears m_wrapCursor only if this press set it.
    m_middleStartedShortcut = started;
    return started;
}

bool ViewManager::MiddleButtonUp(int x, int y) {
    m_middle = false;
    m_cursorX = x;
    m_cursorY = y;
    if (m_middleStartedShortcut) {
        m_middleStartedShortcut = false;
        m_wrapCursor = false;
    }
    // Ends whichever shortcut is running, a wheel zoom included, and returns false if there was
    // none.
    return EndMouseShortcut();
}

bool ViewManager::RightButtonDown(int x, int y) {
    m_right = true;
    m_cursorX = x;
    m_cursorY = y;
    if (m_left || m_middle)
        return false;
    TellController(false);
    bool taken = false;
    // During playback the press is reported as taken and goes to none of the parts.
    if (StoryboardPlaying()) {
        taken = true;
    } else {
        if (!m_presentation && m_bar)
            taken = m_bar->RightButtonDown(x, y);
        for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
            taken = (*it)->RightButtonDown(x, y);
        if (!taken && m_cube)
            taken = m_cube->RightButtonDown();
        // Only claims the press; the menus of the wheel and the storyboard open on release, in
        // RightButtonUp.
        if (!taken && ((m_wheel && m_wheel->IsActive()) || StoryboardUnderCursor()))
            taken = true;
        if (!taken)
            TellController(Is3DMouseAllowed());
    }
    m_rightTaken = taken;
    return taken;
}

bool ViewManager::RightButtonUp(int x, int y) {
    m_right = false;
    m_rightTaken = false;
    m_cursorX = x;
    m_cursorY = y;
    if (StoryboardPlaying())
        return true;
    // The release goes through the bar, the toolbars and the cube before a context menu is tried,
    // so at most one of them answers.
    bool taken = false;
    if (!m_presentation && m_bar)
        taken = m_bar->RightButtonUp(x, y);
    for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
        taken = (*it)->RightButtonUp(x, y);
    if (!taken && !m_presentation && m_cube)
        taken = m_cube->RightButtonUp();
    if (!taken && !m_presentation && m_wheel)
        taken = m_wheel->ShowContextMenu();
    if (!taken && m_storyboard && StoryboardUnderCursor())
        taken = m_storyboard->OpenContextMenu();
    TellController(Is3DMouseAllowed());
    return taken;
}

bool ViewManager::KeyDown(int code) {
    if (code == kKeyShift) {
        m_shift = true;
        // Pressing Shift during a pan turns it into an orbit without releasing the button. The pan
        // must end first, because StartMouseOrbit refuses while m_mousePan is set. The wheel stays
        // hidden, and the offset saved when the shortcut began is kept.
        if (m_mousePan) {
            EndMousePan();
            StartMouseOrbit();
        }
    } else if (code == kKeyCtrl) {
        m_ctrl = true;
    }
    bool taken = false;
    if (m_wheel) {
        taken = m_wheel->KeyDown(code);
        m_wrapCursor = taken && m_wheel->HasActiveTool();
    }
    // Space is withheld from the storyboard while the left button is down.
    if (!taken && m_storyboard && !(code == kKeySpace && m_left))
        taken = m_storyboard->KeyDown(code);
    if (!taken && m_currentTool) {
        taken = m_currentTool->KeyDown(code);
        m_wrapCursor = taken && m_currentTool->WantsCursorWrap();
    }
    return taken;
}

bool ViewManager::KeyUp(int code) {
    if (code == kKeyShift) {
        m_shift = false;
        // The reverse of the switch in KeyDown: letting go of Shift turns the orbit back into a
        // pan, again ending one before starting the other.
        if (m_mouseOrbit) {
            EndMouseOrbit();
            StartMousePan();
        }
    } else if (code == kKeyCtrl) {
        m_ctrl = false;
    }
    bool taken = false;
    if (m_wheel) {
        taken = m_wheel->KeyUp(code);
        m_wrapCursor = taken && m_wheel->HasActiveTool();
    }
    if (!taken && m_storyboard)
        taken = m_storyboard->KeyUp(code);
    if (!taken && m_currentTool) {
        taken = m_currentTool->KeyUp(code);
        m_wrapCursor = taken && m_currentTool->WantsCursorWrap();
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Shortcuts

void ViewManager::HideWheelForShortcut() {
    if (!m_wheel)
        return;
    if (TrackMenu* menu = m_wheel->CurrentMenu())
        if (PixelIcon2D* map = menu->GetColorMap()) {
            // Keeps the menu's offset from the pointer so EndMouseShortcut can restore it. With
            // the icon at x 320 and the pointer at 300 the offset is 20; if the pointer ends at
            // 450, the menu moves to 470.
            m_wheelOffsetX = int(std::lround(map->Position().x)) - m_cursorX;
            m_wheelOffsetY = int(std::lround(map->Position().y)) - m_cursorY;
        }
    m_wheel->SetVisible(false);
}

bool ViewManager::StartMouseShortcut() {
    if (!CanStartShortcut() || m_mouseOrbit || m_mousePan)
        return false;
    // A running wheel zoom would make both StartMouseOrbit and StartMousePan refuse.
    EndWheelZoom();
    const bool started = m_shift ? StartMouseOrbit() : StartMousePan();
    // Hidden only after a successful start, so a refused shortcut leaves the wheel as it was.
    if (started)
        HideWheelForShortcut();
    return started;
}

bool ViewManager::EndMouseShortcut() {
    // The calls stop at the first one that ended something. That is enough, since each start
    // function refuses while another shortcut is running.
    if (!EndMousePan() && !EndMouseOrbit() && !EndWheelZoom())
        return false;
    if (m_wheel) {
        if (TrackMenu* menu = m_wheel->CurrentMenu())
            menu->MoveTo(m_cursorX + m_wheelOffsetX, m_cursorY + m_wheelOffsetY);
        m_wheel->SetVisible(true);
        if (m_renderer)
            m_renderer->SetCursor(m_wheel->CurrentCursor());
    }
    ClearContinuousUpdate();
    return true;
}

// Returns true if an orbit is already running and false if a pan or zoom stands in its way, so a
// repeated call does not press the tool twice.
bool ViewManager::StartMouseOrbit() {
    if (m_mouseOrbit || m_mousePan || m_wheelZoom)
        return m_mouseOrbit;
    if (!m_orbitTool || !m_orbitTool->ButtonDown(m_cursorX, m_cursorY))
        return false;
    m_mouseOrbit = true;
    // Paired with ReleaseStringIcon in EndMouseOrbit; each start needs its matching end.
    if (m_renderer)
        m_orbitTool->SetCursorLabel(m_renderer->AcquireStringIcon(kOrbitString));
    if (m_pivotBall)
        m_pivotBall->SetLabelString(kPivotString);
    return true;
}

bool ViewManager::StartMousePan() {
    if (m_mouseOrbit || m_mousePan || m_wheelZoom)
        return m_mousePan;
    if (!m_panTool || !m_panTool->ButtonDown(m_cursorX, m_cursorY))
        return false;
    m_mousePan = true;
    if (m_renderer)
        m_panTool->SetCursorLabel(m_renderer->AcquireStringIcon(kPanString));
    return true;
}

bool ViewManager::StartWheelZoom() {
    if (m_mouseOrbit || m_mousePan || m_wheelZoom)
        return m_wheelZoom;
    if (!m_zoomTool)
        return false;
    // An inactive wheel counts as closed, whatever index it still reports.
    int index = m_wheel ? m_wheel->CurrentWheelIndex() : Gyrodial::kClosed;
    if (m_wheel && !m_wheel->IsActive())
        index = Gyrodial::kClosed;
    // Ctrl, or an active wheel with index 0, makes the zoom keep its pivot.
    m_zoomTool->SetKeepPivot(m_ctrl || index == 0);
    // The tool gets the stored wheel step at once; if it declines, no state has been set and the
    // wheel stays visible.
    if (!m_zoomTool->MouseWheel(m_cursorX, m_cursorY, m_wheelDelta))
        return false;
    m_wheelZoom = true;
    HideWheelForShortcut();
    if (m_renderer)
        m_zoomTool->SetCursorLabel(m_renderer->AcquireStringIcon(kZoomString));
    if (m_pivotBall)
        m_pivotBall->SetLabelString(kPivotString);
    // No button is held during a wheel zoom, so updates are kept running from here. RenderOverlay
    // notices when the tool has finished and ends the shortcut.
    if (m_operations) {
        ApplicationParameters& p = m_operations->GetApplicationParameters();
        if (!p.continuousUpdate) {
            p.continuousUpdate = true;
            m_operations->RequestApplicationUpdate();
        }
    }
    return true;
}

bool ViewManager::EndMouseOrbit() {
    if (!m_mouseOrbit)
        return false;
    // The tool is used unchecked because m_mouseOrbit is set only after StartMouseOrbit has found
    // one.
    m_orbitTool->ButtonUp(m_cursorX, m_cursorY);
    m_mouseOrbit = false;
    if (m_renderer) {
        m_orbitTool->SetCursorLabel(m_renderer->ReleaseStringIcon(kOrbitString));
        m_renderer->UpdateResources();
    }
    return true;
}

bool ViewManager::EndMousePan() {
    if (!m_mousePan)
        return false;
    m_panTool->ButtonUp(m_cursorX, m_cursorY);
    m_mousePan = false;
    if (m_renderer) {
        m_panTool->SetCursorLabel(m_renderer->ReleaseStringIcon(kPanString));
        m_renderer->UpdateResources();
    }
    return true;
}

bool ViewManager::EndWheelZoom() {
    if (!m_wheelZoom)
        return false;
    // The zoom was begun by a wheel step and not a button press, so it ends with EndZoom instead
    // of ButtonUp.
    m_zoomTool->EndZoom();
    m_wheelZoom = false;
    if (m_renderer) {
        m_zoomTool->SetCursorLabel(m_renderer->ReleaseStringIcon(kZoomString));
        m_renderer->UpdateResources();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Predicates

bool ViewManager::CanToolTakeInput() {
    // Covers both groups of cube elements that RenderOverlay tells apart, 0 to 25 and 26 to 57; a
    // negative value means nothing here blocks the tool.
    if (m_cube && m_cube->HoveredElement() >= 0 && m_cube->HoveredElement() <= 57)
        return false;
    if (m_wheel && (m_wheel->IsActive() || m_wheel->IsWelcomeActive()))
        return false;
    if (StoryboardUnderCursor() || m_playback)
        return false;
    return !IsCursorOverBar() && !IsInReservedCorner() && !IsCursorOverToolbar();
}

bool ViewManager::Is3DMouseAllowed() {
    if (m_cube && m_cube->IsDragging())
        return false;
    return !(m_playback && m_storyboard);
}

bool ViewManager::CanStartShortcut() {
    if (!m_wheel || !m_wheel->IsActive())
        return false;
    const int index = m_wheel->CurrentWheelIndex();
    // Wheel index 1 and a closed wheel allow no shortcut. The middle button is not tested, as it
    // is the one that starts orbit and pan.
    return index != Gyrodial::kClosed && index != 1 && !m_left && !m_right && !StoryboardPlaying();
}

bool ViewManager::CanUseWheelMenus() {
    if (m_cube && m_cube->IsNear() && m_cube->Parameters().visible)
        return false;
    if (StoryboardUnderCursor() || StoryboardScrolling())
        return false;
    return !IsCursorOverBar() && !IsInReservedCorner() && !IsCursorOverToolbar();
}

// Hides the wheel while something else owns the pointer or the view: a cube drag, the storyboard
// playing, recording or scrolling, a pressed bar item or a running shortcut.
bool ViewManager::IsGyrodialShown() {
    if (m_cube && m_cube->IsDragging())
        return false;
    if (m_storyboard &&
        (m_storyboard->IsPlaying() || m_storyboard->IsRecording() || StoryboardScrolling()))
        return false;
    if (m_bar && m_bar->GetToolbar() && m_bar->IsItemPressed())
        return false;
    return !m_mouseOrbit && !m_mousePan && !m_wheelZoom;
}

bool ViewManager::IsFacetronActive() {
    if (StoryboardUnderCursor() || StoryboardScrolling())
        return false;
    // The reserved corner makes the cube inactive, except during a drag, which may pass through
    // the corner without being cut off.
    return !(IsInReservedCorner() && !(m_cube && m_cube->IsDragging()));
}

bool ViewManager::IsInReservedCorner() {
    // The corner starts at x 0 and reaches the largest y. In a view 600 high with a reserved area
    // of 200 by 100, it covers x 0 to 199 and y from 500.
    return m_reservedEnabled && m_cursorX >= 0 && m_cursorX < m_reservedWidth &&
           m_cursorY >= m_height - m_reservedHeight;
}

bool ViewManager::IsCursorOverToolbar() {
    for (Toolbar* toolbar : m_toolbars)
        if (toolbar->IsCursorInBar())
            return true;
    return false;
}

} // namespace Orbitra
