/*
 * Binds one shot of a sequence to an editing window and carries values between the two:
 * TransferData(true) writes the window into the shot, TransferData(false) loads the window from
 * it. SetShot switches the binding, while Apply, Preview and ResetCamera share one order: stop
 * recording, write the values, stop playback, then refresh the thumbnail through ShotChanged.
 * Without a storyboard the values are still transferred, but recording and playback calls do
 * nothing or return false.
 */
#include "svnavui/Core/animation/ShotEditor.h"

#include <cmath>

#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/operations/CameraOperations.h"

namespace Orbitra {

ShotEditor::~ShotEditor() = default;

void ShotEditor::ShotChanged() {
    if (m_storyboard)
        m_storyboard->UpdateShotThumbnail(m_sequence, m_shot);
}

// Finishes with the old shot before the new pointers are stored, because ShotChanged reads the
// current members. Null for the sequence or the shot unbinds the editor and hides the window.
bool ShotEditor::SetShot(Sequence* sequence, ShotData* shot, bool allowSequenceTypeChange,
                         bool secondFlag) {
    if (m_storyboard)
        m_storyboard->StopRecording();
    if (m_shot) {
        if (m_storyboard)
            m_storyboard->StopRecording();
        // The old shot keeps the edits of a window still open; one the user closed without
        // them (Escape) holds nothing to keep.
        if (IsShown())
            TransferData(true);
        if (m_storyboard)
            m_storyboard->StopPlayback();
        ShotChanged();
    }
    m_allowSequenceTypeChange = allowSequenceTypeChange;
    m_secondFlag = secondFlag;
    m_sequence = sequence;
    m_shot = shot;
    if (m_sequence && m_shot)
        TransferData(false);
    else
        Show(false);
    return true;
}

bool ShotEditor::Open() {
    // SetShot must have bound both a sequence and a shot, otherwise nothing is shown.
    if (!m_sequence || !m_shot)
        return false;
    Show(true);
    return true;
}

void ShotEditor::Apply() {
    if (m_storyboard)
        m_storyboard->StopRecording();
    TransferData(true);
    if (m_storyboard)
        m_storyboard->StopPlayback();
    ShotChanged();
}

void ShotEditor::Preview(bool loop) {
    // A call while a preview runs acts as a stop button and leaves the shot untouched.
    if (m_storyboard && m_storyboard->IsPreviewing()) {
        m_storyboard->StopPlayback();
        return;
    }
    if (m_storyboard)
        m_storyboard->StopRecording();
    TransferData(true);
    if (m_storyboard)
        m_storyboard->StopPlayback();
    ShotChanged();
    if (m_storyboard)
        m_storyboard->PlayShot(m_shot, loop);
}

void ShotEditor::ResetCamera() {
    TransferData(true);
    if (m_storyboard && m_storyboard->GetCameraOperations() && m_shot) {
        CameraParameters camera;
        m_storyboard->GetCameraOperations()->QueryCameraParameters(camera);
        camera.autoOrthographic = false;
        m_shot->camera = camera;
    }
    if (m_storyboard)
        m_storyboard->StopRecording();
    TransferData(true);
    if (m_storyboard)
        m_storyboard->StopPlayback();
    ShotChanged();
}

bool ShotEditor::ResetShotTypeDefaults() {
    if (!m_storyboard)
        return false;
    // A visible window may hold newer values than the shot, so they are saved before the defaults
    // are derived from it; a hidden window is loaded from the shot instead.
    TransferData(IsShown());
    if (!m_storyboard->ApplyShotTypeDefaults(m_shot))
        return false;
    TransferData(false);
    return true;
}

DynamicIcon2D* ShotEditor::Thumbnail() const {
    return m_storyboard ? m_storyboard->ShotThumbnail(m_shot) : nullptr;
}

bool ShotEditor::CanRecord() const {
    return m_storyboard && m_storyboard->CanRecord();
}

bool ShotEditor::StartRecording() {
    return m_storyboard && m_storyboard->StartRecording();
}

bool ShotEditor::StopRecording() {
    return m_storyboard && m_storyboard->StopRecording();
}

bool ShotEditor::IsRecording() const {
    return m_storyboard && m_storyboard->IsRecording();
}

void ShotEditor::TakeRecording(WalkRecorder* recorder) {
    if (!recorder)
        return;
    if (m_sequence && m_shot) {
        m_shot->type = ShotRecordedWalk;
        m_shot->camera = recorder->StartCamera();
        m_shot->targetCameraPosition = 0;
        m_shot->ClearKeyframes();
        m_shot->AddKeyframe(recorder->StartCamera(), 0.0);
        double sum = 0.0;
        const auto& steps = recorder->TimeSteps();
        const auto& cameras = recorder->Cameras();
        // Each step is the time since the previous camera, so keyframes get the running sum: steps
        // 0.5 and 0.73 put them at 0.5 and 1.23, and the duration becomes 1.3. The shorter list
        // ends the loop.
        for (size_t i = 0; i < steps.size() && i < cameras.size(); ++i) {
            sum += steps[i];
            m_shot->AddKeyframe(cameras[i], sum);
        }
        // Up to the next tenth of a second; the small margin keeps sums such as
        // 0.1 + 0.2 from counting as just above their tenth.
        m_shot->duration = std::ceil(sum * 10.0 - 1e-9) * 0.1;
        ShotChanged();
    }
    TransferData(false);
}

} // namespace Orbitra
