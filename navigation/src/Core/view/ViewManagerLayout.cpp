// The view manager's layout and drawing: where the cube, the navigation bar, the toolbars and
// the storyboard go in the view, the overlay drawn over the scene, and the cursor it asks for.

#include <algorithm>
#include <cmath>

#include "ViewManagerPrivate.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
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

namespace Orbitra {

using namespace viewcursors;

namespace {

// The bar item whose checked state follows the storyboard's visibility in UpdateLayout.
constexpr int kStoryboardItem = 13;

} // namespace

// ---------------------------------------------------------------------------------------------
// Layout

void ViewManager::FacetronFootprintSize(int& w, int& h) const {
    // Without a visible cube the footprint is 0 by 0, so it takes no room in the layout.
    w = h = 0;
    if (!m_cube || !m_cube->Parameters().visible)
        return;
    m_cube->GetFootprint(w, h);
    // A bar that is not linked to the cube (location other than 0) adds 10 to the height.
    if (m_bar && m_bar->GetToolbar() && m_bar->Location() != 0)
        h += 10;
}

// Builds the box as centre and half size, in the same y direction as the pointer. In a view of 800
// by 600, a 120 by 120 footprint at location 1 has its centre at (740, 60).
Box2 ViewManager::FacetronFootprint() const {
    int w = 0, h = 0;
    FacetronFootprintSize(w, h);
    const int hw = w / 2, hh = h / 2;
    double cx = 0, cy = 0;
    switch (m_cube ? m_cube->Parameters().screenLocation : 0) {
    case 1:
        cx = m_width - hw;
        cy = hh;
        break;
    case 2:
        cx = hw;
        // Location 2 shares its corner with the reserved area, so the box is moved clear of it
        // whenever that area is enabled.
        cy = m_reservedEnabled ? m_height - m_reservedHeight - hh : m_height - hh;
        break;
    case 3:
        cx = hw;
        cy = hh;
        break;
    default:
        cx = m_width - hw;
        // On the opposite side the reserved area matters only if it reaches under the cube. In a
        // view 800 wide with 700 reserved, 100 is left, so a footprint 120 wide is moved.
        cy = (m_reservedEnabled && m_width - m_reservedWidth < w) ? m_height - m_reservedHeight - hh
                                                                  : m_height - hh;
        break;
    }
    return Box2(Vector2(cx, cy), Vector2(hw, hh));
}

void ViewManager::Resize(int width, int height) {
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_operations) {
        ApplicationParameters& p = m_operations->GetApplicationParameters();
        p.viewportWidth = width;
        p.viewportHeight = height;
    }
    if (m_bar && m_bar->GetToolbar()) {
        m_bar->GetToolbar()->SetObstacle(FacetronFootprint());
        if (m_cube)
            m_bar->GetToolbar()->SetObstacleCorner(m_cube->Parameters().screenLocation);
    }
    UpdateLayout();
}

// The order matters: the cube's offset depends on the docked toolbar, and the navigation bar
// depends on the cube's offset and footprint, so each is settled before the next.
void ViewManager::UpdateLayout() {
    if (m_bar) {
        if (m_cube)
            m_bar->SetCubeShown(m_cube->Parameters().visible);
        if (m_wheel)
            m_bar->SetWheelType(m_wheel->CurrentWheelIndex());
        if (m_storyboard)
            m_bar->SetItemChecked(kStoryboardItem, m_storyboard->IsVisible());
    }
    Toolbar* docked = nullptr;
    int dockedWidth = 0, dockedHeight = 0;
    for (Toolbar* toolbar : m_toolbars) {
        toolbar->SetViewSize(m_width, m_height);
        // If several visible toolbars have this dock state, the last one counts.
        if (toolbar->IsVisible() && toolbar->DockState() == 5) {
            docked = toolbar;
            const Box2 box = toolbar->BarBox();
            dockedWidth = int(box.halfSize.x * 2);
            dockedHeight = int(box.halfSize.y * 2);
        }
    }
    if (m_cube) {
        FacetronParameters& p = m_cube->Parameters();
        // Resized once so that Size() fits the new view, then again below to apply the offset
        // worked out from that size.
        m_cube->Resize(m_width, m_height);
        double size = m_cube->Size();
        // The compass needs more room: a size of 100 is treated as 140.
        if (p.drawCompass)
            size *= 1.4;
        int offset = 0;
        if (p.screenLocation == 0) {
            if (docked)
                offset = -dockedHeight;
            // Replaces the toolbar's offset instead of adding to it. With a width of 800, 700
            // reserved and a size of 140, only 100 is left, so the cube moves by the reserved
            // height.
            if (m_reservedEnabled && m_width - m_reservedWidth < size)
                offset = -m_reservedHeight;
        } else if (p.screenLocation == 2) {
            if (m_reservedEnabled)
                offset = -m_reservedHeight;
            else if (docked && m_width - dockedWidth < size)
                offset = -dockedHeight;
        }
        p.offsetY = offset;
        m_cube->Resize(m_width, m_height);
    }
    if (m_bar) {
        if (Toolbar* toolbar = m_bar->GetToolbar()) {
            // A linked bar gets its maximum lengths from the room left beside the cube; any other
            // may use the whole view.
            if (m_bar->Location() == 0 && m_cube)
                LinkNavigationBar();
            else
                toolbar->SetMaximumLengths(m_width, m_height);
            if (m_reservedEnabled)
                toolbar->SetReservedArea(m_reservedWidth, m_reservedHeight);
            else
                toolbar->SetReservedArea(0, 0);
            if (m_cube) {
                toolbar->SetObstacle(FacetronFootprint());
                toolbar->SetObstacleCorner(m_cube->Parameters().screenLocation);
            }
        }
        m_bar->Resize(m_width, m_height);
    }
    if (m_wheel) {
        m_wheel->Resize(m_width, m_height);
        int bottom = 0;
        // A visible storyboard sets a fixed margin of 300; only without it does a cube at location
        // 3 count, with the margin depending on whether the compass and the menu are drawn.
        if (m_storyboard && m_storyboard->IsVisible()) {
            bottom = 300;
        } else if (m_cube && m_cube->Parameters().screenLocation == 3) {
            const FacetronParameters& p = m_cube->Parameters();
            const double s = m_cube->Size();
            if (p.drawCompass && p.drawUCSMenu)
                bottom = int(std::ceil(s * p.labelPositionCompass[1])) + 50;
            else if (p.drawUCSMenu)
                bottom = int(std::ceil(s * p.labelPosition[1])) + 50;
            else if (p.drawCompass)
                bottom = int(std::ceil(s * p.compassScale));
            else
                bottom = int(s);
        }
        m_wheel->SetReservedMargins(0, bottom);
    }
    if (m_storyboard) {
        int left = 0, right = m_width;
        if (m_cube && m_cube->Parameters().visible) {
            // Room kept free for the cube: a size of 100 with the compass gives 130. At location 3
            // the panel then starts at x 130; at location 1 in a view 800 wide, 670 is passed as
            // the right limit.
            const int m =
                int(std::ceil(m_cube->Size() * (m_cube->Parameters().drawCompass ? 1.3 : 1.0)));
            if (m_cube->Parameters().screenLocation == 3)
                left = m;
            else if (m_cube->Parameters().screenLocation == 1)
                right = m_width - m;
        }
        m_storyboard->SetPanelOrigin(left, 0);
        m_storyboard->Resize(right, m_height);
    }
}

void ViewManager::LinkNavigationBar() {
    if (!m_bar || !m_cube || m_bar->Location() != 0)
        return;
    Toolbar* toolbar = m_bar->GetToolbar();
    if (!toolbar)
        return;
    int w = 0, h = 0;
    FacetronFootprintSize(w, h);
    // Relies on UpdateLayout having stored the cube's new offset just before this call.
    const int offset = m_cube->Parameters().offsetY;
    // Length left for the bar past the footprint, with a gap of 2: a height of 600 and a footprint
    // of 120 give 478.
    int a = m_height - h - 2;
    const int toolbarWidth = int(toolbar->BarBox().halfSize.x * 2);
    switch (m_cube->Parameters().screenLocation) {
    case 1:
        toolbar->SetDockState(6);
        toolbar->CornerOffset() = Vector2(0, offset + h);
        if (m_reservedEnabled && toolbarWidth > m_width - m_reservedWidth)
            a -= m_reservedHeight;
        // The reserved height can use up all the room in a low view, so the length is held at 0 or
        // more.
        a = std::max(a, 0);
        break;
    case 2:
        toolbar->SetDockState(4);
        // The offset is zero or negative here, so subtracting it moves the bar further from the
        // corner. With a footprint of 120 and an offset of -40, the corner offset is 160 and the
        // length drops by 40.
        toolbar->CornerOffset() = Vector2(0, h - offset);
        a += offset;
        break;
    case 3:
        toolbar->SetDockState(7);
        toolbar->CornerOffset() = Vector2(0, offset + h);
        if (m_reservedEnabled)
            a -= m_reservedHeight;
        a = std::max(a, 0);
        break;
    default:
        toolbar->SetDockState(5);
        toolbar->CornerOffset() = Vector2(0, h - offset);
        a += offset;
        break;
    }
    toolbar->SetMaximumLengths(m_width, a);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void ViewManager::Render(bool full) {
    if (full) {
        Render3D();
        RenderOverlay();
    } else if (m_storyboard) {
        // A partial pass draws just the storyboard and leaves the pivot ball and the other
        // overlays alone.
        m_storyboard->Render(false);
    }
}

void ViewManager::Render3D() {
    if (m_pivotBall)
        m_pivotBall->Render();
}

void ViewManager::RenderOverlay() {
    // Held for the whole pass and released at the end; an early return in between would leave the
    // cursor locked.
    if (m_renderer)
        m_renderer->LockCursor(true);
    if (m_storyboard)
        m_storyboard->Render(true);
    if (m_orbitTool)
        m_orbitTool->Render();
    if (m_panTool)
        m_panTool->Render();
    if (m_zoomTool) {
        m_zoomTool->Render();
        // The zoom tool has finished by itself, so the shortcut is ended here. Replaying the last
        // pointer position lets the parts under it refresh their hover state.
        if (m_wheelZoom && !m_zoomTool->IsActive()) {
            EndMouseShortcut();
            MouseMove(m_cursorX, m_cursorY);
        }
    }
    if (m_currentTool) {
        m_currentTool->Render();
        if (!m_currentTool->IsActive() && CanToolTakeInput() && m_renderer)
            m_renderer->SetCursor(m_currentTool->Cursor());
    }
    if (!m_presentation && m_wheel) {
        // Both states are worked out again on every full pass, so they follow the cube, the bars
        // and the shortcuts without separate notifications.
        m_wheel->SetMenusInteractive(CanUseWheelMenus());
        m_wheel->SetVisible(IsGyrodialShown());
        m_wheel->RenderMenus();
    }
    if (!m_presentation && m_cube) {
        FacetronParameters& p = m_cube->Parameters();
        // The inactive flag is forced only for this one draw. It is copied first because p refers
        // to the cube's own parameters, and restored so the owner's setting survives.
        const bool saved = p.inactive;
        if (!IsFacetronActive())
            p.inactive = true;
        m_cube->Render();
        p.inactive = saved;
        if (m_renderer) {
            const int hovered = m_cube->HoveredElement();
            CursorID cursor = kDefaultCursor;
            // During a cube drag the orbit cursor shows until the pointer has left the cube, then
            // a blank one. Otherwise elements 0 to 25 get the cube cursor unless the pointer is
            // over a button.
            if (m_cube->IsDragging() && m_pivotShown)
                cursor = m_cursorLeftCube ? kBlankCursor : kOrbitCursor;
            else if ((hovered >= 26 && hovered <= 57) || m_cube->IsOverButton())
                cursor = kDefaultCursor;
            else if (hovered >= 0 && hovered <= 25)
                cursor = kCubeCursor;
            m_renderer->SetCursor(cursor);
        }
    }
    if (!m_presentation && m_bar)
        m_bar->Render();
    // The toolbars are drawn in presentation mode too, unlike the wheel, the cube and the
    // navigation bar.
    for (Toolbar* toolbar : m_toolbars)
        toolbar->Render();
    if (m_controller)
        m_controller->Render();
    if (m_renderer)
        m_renderer->LockCursor(false);
}

void ViewManager::RefreshCursor() {
    // Sets the current cursor once more, unless the renderer holds the value meaning that none was
    // requested.
    if (m_renderer && m_renderer->CurrentCursor() != kNoCursorRequest)
        m_renderer->SetCursor(m_renderer->CurrentCursor());
}

} // namespace Orbitra
