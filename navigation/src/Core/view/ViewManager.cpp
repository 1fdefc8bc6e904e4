/*
 * Connects the navigation parts to one camera, renderer, pivot ball and rewind history, and takes
 * them down again. The setters record a part and, for the wheel, storyboard and cube, subscribe an
 * observer; Initialize then hands out the shared objects, so parts should be set before it runs.
 * The small observer classes turn events from those parts into layout and playback calls on the
 * manager. Shutdown deletes the pivot ball, which the manager owns, but only shuts down the other
 * parts.
 */
#include "svnavui/Core/view/ViewManager.h"

#include <algorithm>
#include <memory>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/tools/OrbitTool.h"
#include "svnavui/Core/tools/PanTool.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/Tool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/view/Cam3DController.h"

namespace Orbitra {

void ViewManagerGyrodialObserver::OnWheelShown(int) {
    // Showing the wheel drops the current tool first, then updates the layout.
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
// Starts, previews and resumes all lead to BeginPlayback; this is the one storyboard event that
// ends it.
void ViewManagerStoryboardObserver::OnPlaybackStopped(bool) {
    m_manager->EndPlayback();
}
void ViewManagerStoryboardObserver::OnPlaybackResumed() {
    m_manager->BeginPlayback();
}

void ViewManagerFacetronObserver::OnScreenLocationChanged(int) {
    m_manager->UpdateLayout();
}

// Closes the open history capture with the camera at which the shot finished.
void ViewManagerRewindShotObserver::OnShotEnd(Shot*, const CameraParameters& camera) {
    if (m_history)
        m_history->EndCapture(camera);
}

ViewManager::ViewManager() = default;

ViewManager::~ViewManager() {
    DeleteTools();
    m_bar = nullptr;
    SetGyrodial(nullptr);
    // The storyboard and the cube hold plain pointers to these observers, so each is removed there
    // before it is destroyed.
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

// Replaces the wheel along with the three shortcut tools that exist only beside one. Passing null
// unsubscribes and drops the tools, and returns false although the removal has worked.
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
    // The new tools have no camera or renderer yet. Initialize supplies both, so a wheel set later
    // leaves them unconnected until it runs again.
    m_orbitTool = std::make_unique<OrbitTool>();
    m_panTool = std::make_unique<PanTool>();
    m_zoomTool = std::make_unique<MouseWheelZoomTool>();
    m_wheelObserver = std::make_unique<ViewManagerGyrodialObserver>(this);
    return wheel->AddObserver(m_wheelObserver.get());
}

// Unsubscribes from the old storyboard before taking the new one. As in SetGyrodial, null clears
// the reference and returns false; SetFacetron works the same way.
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
    // Prevents duplicates, which would be initialized and shut down twice. Adding a known toolbar
    // again moves it to the end of the list.
    RemoveToolbar(toolbar);
    m_toolbars.push_back(toolbar);
    return true;
}

bool ViewManager::RemoveToolbar(Toolbar* toolbar) {
    if (!toolbar)
        return false;
    // Removing a toolbar that is not in the list changes nothing and still returns true.
    m_toolbars.erase(std::remove(m_toolbars.begin(), m_toolbars.end(), toolbar), m_toolbars.end());
    return true;
}

bool ViewManager::Initialize() {
    // The checks run left to right, so Create is called only on a renderer that exists, and
    // nothing else is set up if it fails.
    if (!m_operations || !m_renderer || !m_renderer->Create())
        return false;
    // An existing pivot ball is kept when Initialize is called again; Shutdown clears the pointer
    // so that a later call makes a new one.
    if (!m_pivotBall)
        m_pivotBall = CreatePivotBall();
    bool ok = m_pivotBall && m_pivotBall->Create();
    // The wheel is the source of the rewind history. Without one this is null, and the cube,
    // storyboard, controller and tools are all given null.
    RewindShot* history = m_wheel ? m_wheel->RewindHistory() : nullptr;
    if (m_wheel) {
        m_wheel->SetCameraOperations(m_operations);
        m_wheel->SetRenderer(m_renderer);
        m_wheel->SetPivotBall(m_pivotBall);
        // Has to be set before Create below, so the wheel is created with the setting in place.
        if (m_bar)
            m_wheel->Parameters().suppressWelcome = true;
        if (m_wheel->Create()) {
            // These pointers are valid whenever m_wheel is, because SetGyrodial creates the tools
            // together with it.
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
        // The call stands before ok so that it runs even after an earlier failure. With the
        // operands swapped, && would skip it and leave the part uninitialized.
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
        // The controller's Initialize fails without a renderer, so this has to come first. Its
        // failure returns at once, before toolbars and registered tools are connected.
        m_controller->SetRenderer(m_renderer);
        if (!m_controller->Initialize())
            return false;
    }
    // Toolbars and registered tools are connected only if all the parts above succeeded. A failing
    // toolbar does not stop the ones after it, but makes the result false.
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
    // Toolbars and the current tool go first, while the pivot ball and the parts they were given
    // still exist.
    for (Toolbar* toolbar : m_toolbars)
        toolbar->Shutdown();
    if (m_currentTool)
        m_currentTool->ReleaseResources();
    m_currentTool = nullptr;
    m_currentToolId = 0;
    m_rewindObserver.reset();
    // Several parts share this pointer, so the wheel, the shortcut tools, the registered tools and
    // the controller all have to let go of it before the ball is deleted. The controller tests for
    // null before each use, so it can still stop a run afterwards.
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
    // As in Initialize, the call comes before ok, so one failing part does not keep the rest from
    // shutting down.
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

} // namespace Orbitra
