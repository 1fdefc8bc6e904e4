// The storyboard's recording of a walk: started, stopped, and handed to the shot editor when
// finished.

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

using namespace storyboardstrip;

// Projection 1 must be changeable, because StartRecording switches the camera to projection 0.
bool Storyboard::CanRecord() const {
    if (m_presentationMode == 1 || !m_operations || !m_renderer || m_recorder)
        return false;
    return !(m_operations->GetCurrentCamera().projection == 1 &&
             !m_operations->GetApplicationParameters().allowProjectionChange);
}

bool Storyboard::StartRecording() {
    if (m_presentationMode == 1 || m_recorder || !m_operations || !m_renderer)
        return false;
    CameraParameters camera = m_operations->GetCurrentCamera();
    if (camera.projection == 1 || camera.autoOrthographic) {
        const ApplicationParameters& p = m_operations->GetApplicationParameters();
        if (!p.allowProjectionChange)
            return false;
        camera.projection = 0;
        camera.autoOrthographic = false;
        // With animated projection the blend begins just below 1 instead of being left as it was,
        // although the projection itself is already 0.
        if (p.animateProjection)
            camera.orthoBlend = 1.0 - kEpsilon;
        m_operations->ApplyCameraParameters(camera);
    }
    // Owned through this plain pointer until StopRecording or FinishRecording deletes it. While it
    // is set, Render hands the frame to the recorder.
    m_recorder = new WalkRecorder;
    m_recorder->SetCameraOperations(m_operations);
    m_recorder->SetRenderer(m_renderer);
    m_recorder->SetRewindShot(m_rewind);
    m_recorder->SetStoryboard(this);
    m_recorder->SetViewSize(m_viewWidth, m_viewHeight);
    m_recorder->SetMessageIcons(m_recordingMessage, m_recordingHint);
    m_operations->RequestApplicationUpdate();
    if (m_editor)
        m_editor->SetRecording(true);
    Notify(&StoryboardObserver::OnRecordingStarted);
    return true;
}

// Discards the walk: unlike FinishRecording, it gives the editor nothing to take over.
bool Storyboard::StopRecording() {
    if (!m_recorder)
        return false;
    WalkRecorder* recorder = m_recorder;
    // Cleared before the delete, so that a call back into the storyboard during destruction finds
    // no recorder.
    m_recorder = nullptr;
    delete recorder;
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (m_editor)
        m_editor->SetRecording(false);
    Notify(&StoryboardObserver::OnRecordingStopped);
    return true;
}

// Accepts just the recorder now in use, so a late or repeated call does nothing. The editor has to
// take what it needs inside TakeRecording, since the recorder is deleted right after. The caller
// must not touch the recorder once this returns, even if the caller is the recorder itself.
void Storyboard::FinishRecording(WalkRecorder* recorder) {
    if (!recorder || recorder != m_recorder)
        return;
    m_recorder = nullptr;
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (m_editor) {
        m_editor->SetRecording(false);
        m_editor->TakeRecording(recorder);
    }
    delete recorder;
    Notify(&StoryboardObserver::OnRecordingFinished);
}

// Passes a camera step on to the recorder, and does nothing when no recording runs.
void Storyboard::RecordCameraStep(double dt, const CameraParameters& camera) {
    if (m_recorder)
        m_recorder->OnOperationUpdate(3, dt, camera);
}

} // namespace Orbitra
