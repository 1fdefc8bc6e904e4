#include "svnavui/Core/view/ViewManager.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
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
#include "svnavui/Core/wheel/TrackMenu.h"

namespace Orbitra {

namespace {

constexpr int kKeyShift = 0;
constexpr int kKeyCtrl = 1;
constexpr int kKeySpace = 12;
constexpr int kPivotString = 42;
constexpr int kOrbitString = 51;
constexpr int kPanString = 52;
constexpr int kZoomString = 56;
constexpr int kStoryboardItem = 13;
constexpr int kBlankCursor = 0;
constexpr int kOrbitCursor = 1;
constexpr int kCubeCursor = 24;
constexpr int kDefaultCursor = 26;
constexpr int kNoCursorRequest = 27;

} // namespace

void ViewManagerGyrodialObserver::OnWheelShown(int) {
    m_manager->SetCurrentTool(0);
    m_manager->UpdateLayout();
}

void ViewManagerGyrodialObserver::OnWheelClosed() {
    m_manager->UpdateLayout();
}

void ViewManagerStoryboardObserver::OnShown(int) {
    m_manager->UpdateLayout();
}
void ViewManagerStoryboardObserver::OnHidden() {
    m_manager->UpdateLayout();
}
void ViewManagerStoryboardObserver::OnStoryPlaybackStarted(Story*) {
    m_manager->BeginPlayback();
}
void ViewManagerStoryboardObserver::OnSequencePlaybackStarted(Sequence*) {
    m_manager->BeginPlayback();
}
void ViewManagerStoryboardObserver::OnShotPlaybackStarted(ShotData*) {
    m_manager->BeginPlayback();
}
void ViewManagerStoryboardObserver::OnShotPreviewStarted(ShotData*, bool) {
    m_manager->BeginPlayback();
}
void ViewManagerStoryboardObserver::OnPlaybackStopped(bool) {
    m_manager->EndPlayback();
}
void ViewManagerStoryboardObserver::OnPlaybackResumed() {
    m_manager->BeginPlayback();
}

void ViewManagerFacetronObserver::OnScreenLocationChanged(int) {
    m_manager->UpdateLayout();
}

void ViewManagerRewindShotObserver::OnShotEnd(Shot*, const CameraParameters& camera) {
    if (m_history)
        m_history->EndCapture(camera);
}

ViewManager::ViewManager() = default;

ViewManager::~ViewManager() {
    DeleteTools();
    m_bar = nullptr;
    SetGyrodial(nullptr);
    if (m_storyboard && m_storyboardObserver)
        m_storyboard->RemoveObserver(m_storyboardObserver.get());
    m_storyboardObserver.reset();
    if (m_cube && m_cubeObserver)
        m_cube->RemoveObserver(m_cubeObserver.get());
    m_cubeObserver.reset();
    if (m_pivotBall) {
        if (m_wheel && m_wheel->GetPivotBall() == m_pivotBall)
            m_wheel->SetPivotBall(nullptr);
        m_pivotBall->Destroy();
        delete m_pivotBall;
        m_pivotBall = nullptr;
    }
}

void ViewManager::SetCameraOperations(CameraOperations* operations) {
    m_operations = operations;
}
void ViewManager::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
}
void ViewManager::SetCam3DController(Cam3DController* controller) {
    m_controller = controller;
}
void ViewManager::SetNavigationBar(NavigationBar* bar) {
    m_bar = bar;
}

bool ViewManager::SetGyrodial(Gyrodial* wheel) {
    if (m_wheel && m_wheelObserver)
        m_wheel->RemoveObserver(m_wheelObserver.get());
    m_wheelObserver.reset();
    m_orbitTool.reset();
    m_panTool.reset();
    m_zoomTool.reset();
    m_mouseOrbit = m_mousePan = m_wheelZoom = false;
    m_wheel = wheel;
    if (!wheel)
        return false;
    m_orbitTool = std::make_unique<OrbitTool>();
    m_panTool = std::make_unique<PanTool>();
    m_zoomTool = std::make_unique<MouseWheelZoomTool>();
    m_wheelObserver = std::make_unique<ViewManagerGyrodialObserver>(this);
    return wheel->AddObserver(m_wheelObserver.get());
}

bool ViewManager::SetStoryboard(Storyboard* storyboard) {
    if (m_storyboard && m_storyboardObserver)
        m_storyboard->RemoveObserver(m_storyboardObserver.get());
    m_storyboardObserver.reset();
    m_storyboard = storyboard;
    if (!storyboard)
        return false;
    m_storyboardObserver = std::make_unique<ViewManagerStoryboardObserver>(this);
    return storyboard->AddObserver(m_storyboardObserver.get());
}

bool ViewManager::SetFacetron(Facetron* cube) {
    if (m_cube && m_cubeObserver)
        m_cube->RemoveObserver(m_cubeObserver.get());
    m_cubeObserver.reset();
    m_cube = cube;
    if (!cube)
        return false;
    m_cubeObserver = std::make_unique<ViewManagerFacetronObserver>(this);
    return cube->AddObserver(m_cubeObserver.get());
}

bool ViewManager::AddToolbar(Toolbar* toolbar) {
    if (!toolbar)
        return false;
    RemoveToolbar(toolbar);
    m_toolbars.push_back(toolbar);
    return true;
}

bool ViewManager::RemoveToolbar(Toolbar* toolbar) {
    if (!toolbar)
        return false;
    m_toolbars.erase(std::remove(m_toolbars.begin(), m_toolbars.end(), toolbar), m_toolbars.end());
    return true;
}

bool ViewManager::Initialize() {
    if (!m_operations || !m_renderer || !m_renderer->Create())
        return false;
    if (!m_pivotBall)
        m_pivotBall = CreatePivotBall();
    bool ok = m_pivotBall && m_pivotBall->Create();
    RewindShot* history = m_wheel ? m_wheel->RewindHistory() : nullptr;
    if (m_wheel) {
        m_wheel->SetCameraOperations(m_operations);
        m_wheel->SetRenderer(m_renderer);
        m_wheel->SetPivotBall(m_pivotBall);
        if (m_bar)
            m_wheel->Parameters().suppressWelcome = true;
        if (m_wheel->Create()) {
            Tool* shortcuts[] = {m_orbitTool.get(), m_panTool.get(), m_zoomTool.get()};
            for (Tool* tool : shortcuts) {
                tool->SetCameraOperations(m_operations);
                tool->SetRenderer(m_renderer);
                tool->SetRewindHistory(history);
            }
            m_orbitTool->SetPivotBall(m_pivotBall);
            m_zoomTool->SetPivotBall(m_pivotBall);
        } else {
            ok = false;
        }
    }
    if (m_cube) {
        m_cube->SetCameraOperations(m_operations);
        m_cube->SetRenderer(m_renderer);
        m_cube->SetRewindHistory(history);
        ok = m_cube->Initialize() && ok;
    }
    if (m_storyboard) {
        m_storyboard->SetCameraOperations(m_operations);
        m_storyboard->SetRenderer(m_renderer);
        m_storyboard->SetRewindShot(history);
        ok = m_storyboard->Initialize() && ok;
    }
    if (m_bar) {
        m_bar->SetCameraOperations(m_operations);
        m_bar->SetRenderer(m_renderer);
        ok = m_bar->Initialize() && ok;
    }
    if (m_controller) {
        m_controller->SetCameraOperations(m_operations);
        m_controller->SetRewindHistory(history);
        m_controller->SetPivotBall(m_pivotBall);
        m_controller->SetRenderer(m_renderer);
        if (!m_controller->Initialize())
            return false;
    }
    if (ok) {
        if (history)
            m_rewindObserver = std::make_unique<ViewManagerRewindShotObserver>(history);
        for (Toolbar* toolbar : m_toolbars) {
            toolbar->SetCameraOperations(m_operations);
            toolbar->SetRenderer(m_renderer);
            ok = toolbar->Initialize() && ok;
        }
        for (auto& entry : m_tools) {
            entry.second->SetCameraOperations(m_operations);
            entry.second->SetRenderer(m_renderer);
            entry.second->SetRewindHistory(history);
            entry.second->SetPivotBall(m_pivotBall);
        }
    }
    return ok;
}

bool ViewManager::Shutdown() {
    for (Toolbar* toolbar : m_toolbars)
        toolbar->Shutdown();
    if (m_currentTool)
        m_currentTool->ReleaseResources();
    m_currentTool = nullptr;
    m_currentToolId = 0;
    m_rewindObserver.reset();
    if (m_pivotBall) {
        if (m_wheel && m_wheel->GetPivotBall() == m_pivotBall)
            m_wheel->SetPivotBall(nullptr);
        Tool* holders[] = {m_orbitTool.get(), m_panTool.get(), m_zoomTool.get()};
        for (Tool* tool : holders)
            if (tool)
                tool->SetPivotBall(nullptr);
        for (auto& entry : m_tools)
            entry.second->SetPivotBall(nullptr);
        if (m_controller)
            m_controller->SetPivotBall(nullptr);
        m_pivotBall->Destroy();
        delete m_pivotBall;
        m_pivotBall = nullptr;
    }
    bool ok = true;
    if (m_bar)
        ok = m_bar->Shutdown() && ok;
    if (m_storyboard)
        ok = m_storyboard->Shutdown() && ok;
    if (m_cube)
        ok = m_cube->Shutdown() && ok;
    if (m_wheel)
        ok = m_wheel->Destroy() && ok;
    if (m_controller && !m_controller->Shutdown())
        ok = false;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Layout

void ViewManager::FacetronFootprintSize(int& w, int& h) const {
    w = h = 0;
    if (!m_cube || !m_cube->Parameters().visible)
        return;
    m_cube->GetFootprint(w, h);
    if (m_bar && m_bar->GetToolbar() && m_bar->Location() != 0)
        h += 10;
}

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
        cy = m_reservedEnabled ? m_height - m_reservedHeight - hh : m_height - hh;
        break;
    case 3:
        cx = hw;
        cy = hh;
        break;
    default:
        cx = m_width - hw;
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
        if (toolbar->IsVisible() && toolbar->DockState() == 5) {
            docked = toolbar;
            const Box2 box = toolbar->BarBox();
            dockedWidth = int(box.halfSize.x * 2);
            dockedHeight = int(box.halfSize.y * 2);
        }
    }
    if (m_cube) {
        FacetronParameters& p = m_cube->Parameters();
        m_cube->Resize(m_width, m_height);
        double size = m_cube->Size();
        if (p.drawCompass)
            size *= 1.4;
        int offset = 0;
        if (p.screenLocation == 0) {
            if (docked)
                offset = -dockedHeight;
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
    const int offset = m_cube->Parameters().offsetY;
    int a = m_height - h - 2;
    const int toolbarWidth = int(toolbar->BarBox().halfSize.x * 2);
    switch (m_cube->Parameters().screenLocation) {
    case 1:
        toolbar->SetDockState(6);
        toolbar->CornerOffset() = Vector2(0, offset + h);
        if (m_reservedEnabled && toolbarWidth > m_width - m_reservedWidth)
            a -= m_reservedHeight;
        a = std::max(a, 0);
        break;
    case 2:
        toolbar->SetDockState(4);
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
        m_storyboard->Render(false);
    }
}

void ViewManager::Render3D() {
    if (m_pivotBall)
        m_pivotBall->Render();
}

void ViewManager::RenderOverlay() {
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
        m_wheel->SetMenusInteractive(CanUseWheelMenus());
        m_wheel->SetVisible(IsGyrodialShown());
        m_wheel->RenderMenus();
    }
    if (!m_presentation && m_cube) {
        FacetronParameters& p = m_cube->Parameters();
        const bool saved = p.inactive;
        if (!IsFacetronActive())
            p.inactive = true;
        m_cube->Render();
        p.inactive = saved;
        if (m_renderer) {
            const int hovered = m_cube->HoveredElement();
            CursorID cursor = kDefaultCursor;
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
    for (Toolbar* toolbar : m_toolbars)
        toolbar->Render();
    if (m_controller)
        m_controller->Render();
    if (m_renderer)
        m_renderer->LockCursor(false);
}

void ViewManager::RefreshCursor() {
    if (m_renderer && m_renderer->CurrentCursor() != kNoCursorRequest)
        m_renderer->SetCursor(m_renderer->CurrentCursor());
}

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

void ViewManager::ClearContinuousUpdate() {
    if (!m_operations)
        return;
    ApplicationParameters& p = m_operations->GetApplicationParameters();
    if (p.continuousUpdate) {
        p.continuousUpdate = false;
        m_operations->RequestApplicationUpdate();
    }
}

bool ViewManager::MouseMove(int x, int y) {
    if (m_left && x == m_cursorX && y == m_cursorY && x == m_leftPressX && y == m_leftPressY)
        return false;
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
        m_cube->SetCursorPosition(x, m_height - y - 1);
        if (m_cube->IsDragging()) {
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
        if (changed || wasInCorner != IsInReservedCorner())
            m_operations->RequestApplicationUpdate();
    }
    return taken;
}

bool ViewManager::MouseWheel(int x, int y, int delta) {
    m_cursorX = x;
    m_cursorY = y;
    m_wheelDelta = delta;
    if (m_wheelZoom && !m_presentation && m_zoomTool && m_zoomTool->MouseWheel(x, y, delta))
        return true;
    if (!m_mouseOrbit && !m_mousePan && CanStartShortcut() && !m_presentation && !m_left &&
        !(m_operations && m_operations->GetApplicationParameters().continuousUpdate)) {
        if (StartWheelZoom())
            return true;
    }
    return m_currentTool ? m_currentTool->MouseWheel(x, y, delta) : false;
}

bool ViewManager::LeftButtonDown(int x, int y) {
    m_left = true;
    m_cursorX = m_leftPressX = x;
    m_cursorY = m_leftPressY = y;
    if (m_middle || m_right)
        return false;
    m_wrapCursor = false;
    TellController(false);
    bool taken = false;
    if (!m_presentation && m_bar)
        taken = m_bar->LeftButtonDown(x, y);
    for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
        taken = (*it)->LeftButtonDown(x, y);
    if (!taken && IsReservedCornerActive() && IsInReservedCorner())
        taken = true;
    else if (!taken) {
        if (!m_presentation && m_cube) {
            taken = m_cube->LeftButtonDown(x, y);
            m_wrapCursor = taken && !m_cube->IsOverButton();
        }
        if (!taken && !m_presentation && m_wheel) {
            taken = m_wheel->ButtonDown(x, y);
            m_wrapCursor = taken && m_wheel->HasActiveTool();
        }
        if (!taken && m_storyboard)
            taken = m_storyboard->MouseDown(x, y);
        if (!taken && m_currentTool && CanToolTakeInput()) {
            taken = m_currentTool->ButtonDown(x, y);
            m_wrapCursor = taken && m_currentTool->WantsCursorWrap();
        }
        if (!taken)
            TellController(Is3DMouseAllowed());
    }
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
        if (!taken && m_currentTool)
            taken = m_currentTool->ButtonUp(x, y);
    }
    if (m_pivotShown) {
        m_pivotShown = false;
        if (m_pivotBall)
            m_pivotBall->SetVisible(false);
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
    TellController(Is3DMouseAllowed());
    return taken;
}

bool ViewManager::MiddleButtonDown(int x, int y) {
    m_middle = true;
    m_cursorX = x;
    m_cursorY = y;
    if (m_left || m_right)
        return false;
    const bool started = StartMouseShortcut();
    if (started)
        m_wrapCursor = true;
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
    if (StoryboardPlaying()) {
        taken = true;
    } else {
        if (!m_presentation && m_bar)
            taken = m_bar->RightButtonDown(x, y);
        for (auto it = m_toolbars.begin(); !taken && it != m_toolbars.end(); ++it)
            taken = (*it)->RightButtonDown(x, y);
        if (!taken && m_cube)
            taken = m_cube->RightButtonDown();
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
            m_wheelOffsetX = int(std::lround(map->Position().x)) - m_cursorX;
            m_wheelOffsetY = int(std::lround(map->Position().y)) - m_cursorY;
        }
    m_wheel->SetVisible(false);
}

bool ViewManager::StartMouseShortcut() {
    if (!CanStartShortcut() || m_mouseOrbit || m_mousePan)
        return false;
    EndWheelZoom();
    const bool started = m_shift ? StartMouseOrbit() : StartMousePan();
    if (started)
        HideWheelForShortcut();
    return started;
}

bool ViewManager::EndMouseShortcut() {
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

bool ViewManager::StartMouseOrbit() {
    if (m_mouseOrbit || m_mousePan || m_wheelZoom)
        return m_mouseOrbit;
    if (!m_orbitTool || !m_orbitTool->ButtonDown(m_cursorX, m_cursorY))
        return false;
    m_mouseOrbit = true;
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
    int index = m_wheel ? m_wheel->CurrentWheelIndex() : Gyrodial::kClosed;
    if (m_wheel && !m_wheel->IsActive())
        index = Gyrodial::kClosed;
    m_zoomTool->SetKeepPivot(m_ctrl || index == 0);
    if (!m_zoomTool->MouseWheel(m_cursorX, m_cursorY, m_wheelDelta))
        return false;
    m_wheelZoom = true;
    HideWheelForShortcut();
    if (m_renderer)
        m_zoomTool->SetCursorLabel(m_renderer->AcquireStringIcon(kZoomString));
    if (m_pivotBall)
        m_pivotBall->SetLabelString(kPivotString);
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
    return index != Gyrodial::kClosed && index != 1 && !m_left && !m_right && !StoryboardPlaying();
}

bool ViewManager::CanUseWheelMenus() {
    if (m_cube && m_cube->IsNear() && m_cube->Parameters().visible)
        return false;
    if (StoryboardUnderCursor() || StoryboardScrolling())
        return false;
    return !IsCursorOverBar() && !IsInReservedCorner() && !IsCursorOverToolbar();
}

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
    return !(IsInReservedCorner() && !(m_cube && m_cube->IsDragging()));
}

bool ViewManager::IsInReservedCorner() {
    return m_reservedEnabled && m_cursorX >= 0 && m_cursorX < m_reservedWidth &&
           m_cursorY >= m_height - m_reservedHeight;
}

bool ViewManager::IsCursorOverToolbar() {
    for (Toolbar* toolbar : m_toolbars)
        if (toolbar->IsCursorInBar())
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Tools

bool ViewManager::AddTool(int id, Tool* tool) {
    if (id == 0 || !tool || m_tools.count(id))
        return false;
    tool->SetCameraOperations(m_operations);
    tool->SetRenderer(m_renderer);
    tool->SetRewindHistory(m_wheel ? m_wheel->RewindHistory() : nullptr);
    tool->SetPivotBall(m_pivotBall);
    m_tools[id] = tool;
    return true;
}

Tool* ViewManager::RemoveTool(int id) {
    if (id == m_currentToolId)
        return nullptr;
    auto it = m_tools.find(id);
    if (it == m_tools.end())
        return nullptr;
    Tool* tool = it->second;
    m_tools.erase(it);
    return tool;
}

bool ViewManager::SetCurrentTool(int id) {
    if (id == m_currentToolId)
        return true;
    auto it = m_tools.find(id);
    if (id != 0 && it == m_tools.end())
        return false;
    if (m_currentTool) {
        if (m_currentTool->IsActive())
            return false;
        m_currentTool->ReleaseResources();
        if (m_bar)
            m_bar->SetItemChecked(m_currentToolId, false);
    } else if (m_wheel && m_wheel->CurrentWheelIndex() != Gyrodial::kClosed) {
        m_wheel->ShowWheel(Gyrodial::kClosed);
    }
    m_currentTool = id ? it->second : nullptr;
    m_currentToolId = id;
    if (m_currentTool) {
        m_currentTool->AcquireResources();
        if (m_bar)
            m_bar->SetItemChecked(id, true);
    }
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    return true;
}

int ViewManager::CurrentToolId() {
    return m_currentToolId;
}

void ViewManager::DeleteTools() {
    if (m_currentTool)
        m_currentTool->ReleaseResources();
    m_currentTool = nullptr;
    m_currentToolId = 0;
    for (auto& entry : m_tools)
        delete entry.second;
    m_tools.clear();
}

PivotBall* ViewManager::CreatePivotBall() {
    auto* ball = new PivotBall();
    ball->SetCameraOperations(m_operations);
    ball->SetRenderer(m_renderer);
    return ball;
}

// ---------------------------------------------------------------------------------------------
// Camera actions

template <class Action> bool ViewManager::CameraAction(Action action) {
    if (!m_operations)
        return false;
    const CameraParameters camera = m_operations->GetCurrentCamera();
    RewindShot* history = m_wheel ? m_wheel->RewindHistory() : nullptr;
    if (history)
        history->BeginCapture(camera);
    const bool result = action(camera);
    if (history && m_rewindObserver)
        m_operations->SetShotObserver(m_rewindObserver.get());
    return result;
}

bool ViewManager::FitSphere(const Vector3& center, double radius) {
    return CameraAction([&](const CameraParameters& camera) {
        const bool r = m_operations->FitSphere(center, radius);
        if (m_pivotBall) {
            m_pivotBall->SetPosition(camera.pivot);
            m_pivotBall->UpdateSize(camera);
        }
        return r;
    });
}

bool ViewManager::FitAll() {
    return CameraAction([&](const CameraParameters& camera) {
        m_operations->FitGlobalBounds();
        if (m_pivotBall) {
            m_pivotBall->SetPosition(camera.pivot);
            m_pivotBall->UpdateSize(camera);
        }
        return true;
    });
}

bool ViewManager::FitBox(const Vector3& center, const OrientedBox& box) {
    return CameraAction([&](const CameraParameters& camera) {
        const bool r = m_operations->FitBox(center, box);
        if (m_pivotBall) {
            m_pivotBall->SetPosition(camera.pivot);
            m_pivotBall->UpdateSize(camera);
        }
        return r;
    });
}

bool ViewManager::FitSelection() {
    return CameraAction([&](const CameraParameters& camera) {
        m_operations->FitSceneBounds();
        if (m_pivotBall) {
            m_pivotBall->SetPosition(camera.pivot);
            m_pivotBall->UpdateSize(camera);
        }
        return true;
    });
}

bool ViewManager::FitToView() {
    return FitSelection();
}

bool ViewManager::LevelCamera() {
    return CameraAction([&](const CameraParameters& camera) {
        const Vector3 up = m_operations->GetApplicationParameters().worldUp.Normalized();
        const Vector3 forward = (camera.center - camera.eye).Normalized();
        Vector3 direction;
        if (1.0 - std::fabs(forward.Dot(up)) > kEpsilon)
            direction = up.Cross(forward.Cross(up)).Normalized();
        else
            direction = camera.up.Normalized();
        TransitionShotParameters p{};
        p.camera = camera;
        p.camera.center = camera.eye + direction * (camera.center - camera.eye).Length();
        p.camera.pivot = p.camera.center;
        p.camera.up = up;
        p.completeFraction = 1.0;
        p.duration = 0.5;
        m_operations->StartTransitionShot(p);
        return true;
    });
}

bool ViewManager::CenterOn(const Vector3& point) {
    return CameraAction([&](const CameraParameters&) {
        CenterShotParameters p{};
        p.point = point;
        p.completeFraction = 1.0;
        p.duration = 1.0;
        m_operations->StartCenterShot(p);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Settings

bool ViewManager::SetFacetronVisible(bool visible) {
    if (!m_cube || m_cube->Parameters().visible == visible)
        return false;
    m_cube->Parameters().visible = visible;
    UpdateLayout();
    return true;
}

bool ViewManager::IsFacetronVisible() {
    return m_cube && m_cube->Parameters().visible;
}

bool ViewManager::SetNavigationBarVisible(bool visible) {
    if (!m_bar || m_bar->IsVisible() == visible)
        return false;
    m_bar->SetVisible(visible);
    UpdateLayout();
    return true;
}

bool ViewManager::IsNavigationBarVisible() {
    return m_bar && m_bar->IsVisible();
}

bool ViewManager::SetNavigationBarLinked(bool linked) {
    if (!m_bar || (m_bar->Location() == 0) == linked)
        return false;
    m_bar->SetLinkedToCube(linked);
    UpdateLayout();
    return true;
}

bool ViewManager::IsNavigationBarLinked() {
    return m_bar && m_bar->Location() == 0;
}

bool ViewManager::SetReservedCornerEnabled(bool enabled) {
    if (m_reservedEnabled == enabled)
        return false;
    m_reservedEnabled = enabled;
    UpdateLayout();
    return true;
}

bool ViewManager::IsReservedCornerActive() {
    return m_reservedEnabled && !m_presentation;
}

bool ViewManager::SetReservedCornerSize(int width, int height) {
    if (width == m_reservedWidth && height == m_reservedHeight)
        return false;
    m_reservedWidth = width;
    m_reservedHeight = height;
    UpdateLayout();
    return true;
}

int ViewManager::ReservedCornerWidth() {
    return m_reservedWidth;
}
int ViewManager::ReservedCornerHeight() {
    return m_reservedHeight;
}

void ViewManager::SetPresentation(bool on) {
    if (m_presentation == on)
        return;
    m_presentation = on;
    UpdateLayout();
}

void ViewManager::BeginPlayback() {
    if (m_cube)
        m_cube->Parameters().inactive = true;
    if (m_bar && m_bar->GetToolbar())
        m_bar->GetToolbar()->SetSuspended(true);
    m_playback = true;
}

void ViewManager::EndPlayback() {
    if (m_cube)
        m_cube->Parameters().inactive = false;
    if (m_bar && m_bar->GetToolbar())
        m_bar->GetToolbar()->SetSuspended(false);
    m_playback = false;
}

const std::wstring& ViewManager::GetTooltipText() const {
    for (Toolbar* toolbar : m_toolbars) {
        if (toolbar->IsVisible() && toolbar->IsCursorInBar()) {
            m_tooltip = toolbar->TooltipText();
            if (!m_tooltip.empty())
                return m_tooltip;
        }
    }
    if (m_bar && m_bar->IsVisible() && m_bar->IsCursorInBar()) {
        m_tooltip = m_bar->TooltipText();
        if (!m_tooltip.empty())
            return m_tooltip;
    }
    if (StoryboardUnderCursor()) {
        m_tooltip = m_storyboard->GetTooltipText();
        if (!m_tooltip.empty())
            return m_tooltip;
    }
    if (m_cube && m_cube->IsNear()) {
        m_tooltip = m_cube->GetTooltipText();
        if (!m_tooltip.empty())
            return m_tooltip;
    }
    return m_emptyText;
}

} // namespace Orbitra
