/*
 * Records a walk as parallel lists of cameras and time steps, fed by operation updates, and draws
 * a message icon over the view meanwhile. Key 13 hands the recorder to the storyboard to finish,
 * and key 8 stops the recording.
 */
#include "svnavui/Core/animation/WalkRecorder.h"

#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

WalkRecorder::~WalkRecorder() = default;

void WalkRecorder::SetMessageIcons(Icon2D* first, Icon2D* second) {
    m_firstMessage = first;
    m_secondMessage = second;
}

void WalkRecorder::SetViewSize(int width, int height) {
    m_viewWidth = width;
    m_viewHeight = height;
}

void WalkRecorder::OnOperationBegin(int, const CameraParameters&) {}

void WalkRecorder::OnOperationUpdate(int, double dt, const CameraParameters& camera) {
    // A frame with an unchanged camera is dropped along with its dt, so standing still adds no
    // time. Three steps of 0.1 with the middle one unchanged leave two entries totalling 0.2.
    if (!m_cameras.empty() && IsSameCamera(&m_cameras.back(), &camera))
        return;
    CameraParameters copy = camera;
    copy.autoOrthographic = false;
    // The start camera is the first recorded frame, so it must be set before that frame is pushed.
    if (m_cameras.empty())
        m_startCamera = copy;
    m_timeSteps.push_back(dt);
    m_cameras.push_back(copy);
}

void WalkRecorder::OnOperationEnd(int) {
    if (m_renderer)
        m_renderer->SetCursor(kArrowCursor);
}

void WalkRecorder::Render() {
    if (!m_operations || !m_renderer)
        return;
    const Box2 view(Vector2(m_viewWidth / 2.0, m_viewHeight / 2.0),
                    Vector2(m_viewWidth / 2.0, m_viewHeight / 2.0));
    if (!m_renderer->BeginRender(view, m_operations->GetCurrentCamera(),
                                 Renderer::RenderModeScreen))
        return;
    if (m_firstMessage) {
        m_firstMessage->SetPosition(Vector2(m_viewWidth / 2.0, m_firstMessage->Height()));
        // Render is chosen by the concrete icon type, hence the casts. An icon of neither type is
        // positioned but not drawn.
        if (auto* dynamic = dynamic_cast<DynamicIcon2D*>(m_firstMessage))
            m_renderer->Render(dynamic);
        else if (auto* resource = dynamic_cast<ResourceIcon2D*>(m_firstMessage))
            m_renderer->Render(resource);
    }
    m_renderer->EndRender();
}

bool WalkRecorder::KeyDown(int key) {
    // Before the first recorded frame there is no walk to keep: the start record is still
    // empty, and a shot made from it would put the camera nowhere.
    if (key == 13 && m_cameras.empty())
        key = 8;
    if (key == 8) {
        if (m_renderer)
            m_renderer->SetCursor(kArrowCursor);
        if (m_storyboard)
            m_storyboard->StopRecording();
        return true;
    }
    if (key == 13) {
        if (m_storyboard)
            m_storyboard->FinishRecording(this);
        return false;
    }
    return false;
}

} // namespace Orbitra
