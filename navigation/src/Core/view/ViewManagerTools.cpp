// The view manager's tools, camera actions (fit, level, centre) and settings.

#include <cmath>
#include <string>

#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/tools/Tool.h"
#include "svnavui/Core/tools/ZoomTool.h"
#include "svnavui/Core/view/ViewManager.h"

namespace Orbitra {

// ---------------------------------------------------------------------------------------------
// Tools

bool ViewManager::AddTool(int id, Tool* tool) {
    // Id 0 stands for "no tool" in SetCurrentTool, so it cannot be registered; a null tool or an
    // id already in the map is refused as well. An accepted tool is wired to the shared camera,
    // renderer, history and pivot ball, and from then on DeleteTools will delete it unless
    // RemoveTool takes it out first.
    if (id == 0 || !tool || m_tools.count(id))
        return false;
    tool->SetCameraOperations(m_operations);
    tool->SetRenderer(m_renderer);
    tool->SetRewindHistory(m_wheel ? m_wheel->RewindHistory() : nullptr);
    tool->SetPivotBall(m_pivotBall);
    m_tools[id] = tool;
    return true;
}

// Hands the pointer back without deleting it, so ownership passes to the caller. The current tool
// is refused, which keeps m_currentTool from pointing at a tool the manager no longer holds;
// select another tool or 0 first.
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
    // Both refusals, an unknown id here and a busy tool below, come before any change, so a false
    // result leaves the old tool selected.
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
        // With no tool selected the wheel may be open, and it is closed so that tool and wheel do
        // not both take the pointer.
        m_wheel->ShowWheel(Gyrodial::kClosed);
    }
    // For id 0 the iterator may be end(), so it is read only when id is nonzero.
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
    // The current tool gives up its resources while it still exists, and the pointer is cleared
    // before the loop deletes the objects.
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
    // Shared frame of the camera actions: copy the current camera, open a rewind capture on it,
    // then run the action with that same copy. Without camera operations nothing runs and the
    // result is false; without a wheel the action runs but leaves no rewind entry.
    if (!m_operations)
        return false;
    const CameraParameters camera = m_operations->GetCurrentCamera();
    RewindShot* history = m_wheel ? m_wheel->RewindHistory() : nullptr;
    if (history)
        history->BeginCapture(camera);
    const bool result = action(camera);
    // The observer is attached after the action, once the action has had its chance to start a
    // shot.
    if (history && m_rewindObserver)
        m_operations->SetShotObserver(m_rewindObserver.get());
    return result;
}

bool ViewManager::FitSphere(const Vector3& center, double radius) {
    return CameraAction([&](const CameraParameters& camera) {
        const bool r = m_operations->FitSphere(center, radius);
        if (m_pivotBall) {
            // The ball is placed from the copy taken before the fit, so its position and size
            // follow the starting view.
            m_pivotBall->SetPosition(camera.pivot);
            m_pivotBall->UpdateSize(camera);
        }
        return r;
    });
}

bool ViewManager::FitAll() {
    return CameraAction([&](const CameraParameters& camera) {
        // The call yields no result here, so true means only that camera operations existed;
        // FitSelection works the same way.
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
        // Removes the vertical part of the view direction. With up (0,0,1) and forward
        // (0.6,0,-0.8), forward x up is (0,-0.6,0) and up x that is (0.6,0,0), which normalizes to
        // the level heading (1,0,0).
        const Vector3 up = m_operations->GetApplicationParameters().worldUp.Normalized();
        const Vector3 forward = (camera.center - camera.eye).Normalized();
        Vector3 direction;
        // Looking straight up or down makes the cross product vanish, leaving nothing to
        // normalize. The camera's own up vector is then level and serves as the heading.
        if (1.0 - std::fabs(forward.Dot(up)) > kEpsilon)
            direction = up.Cross(forward.Cross(up)).Normalized();
        else
            direction = camera.up.Normalized();
        TransitionShotParameters p{};
        p.camera = camera;
        // The eye stays put and the new centre keeps the old distance, so the view turns without
        // moving.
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
    // True is returned as soon as the shot is started, not when the camera arrives.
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
    // Like the other setters here, false covers both a missing widget and a value that is already
    // set; the layout is recomputed only after a real change.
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
    // Location 0 is what counts as linked, here and in IsNavigationBarLinked.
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
    // A presentation hides the corner without touching the setting, so it returns when the
    // presentation ends.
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
    // Playback is a plain flag, not a count: one EndPlayback undoes any number of BeginPlayback
    // calls.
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
    // Sources are asked in a fixed order: toolbars, navigation bar, storyboard, cube. One that is
    // under the cursor but has an empty text lets the next one answer. The returned reference may
    // be m_tooltip, which a later call overwrites, so copy the text to keep it.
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
