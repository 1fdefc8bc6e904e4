// The storyboard's playback: stories, sequences and shots played, paused, resumed and stopped,
// the walk from one shot to the next with its fades, and each frame's render.

#include <algorithm>

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace storyboardstrip;

// Half of the shorter of transition time and shot duration becomes the fade length. A transition
// of 2 on a shot of 3 gives 1; a transition of 4 on the same shot gives 1.5. Other transition
// types leave the length 0, which Render takes as no fade. The shot comes back unchanged, and null
// gives zeros.
ShotData* Storyboard::GetTransitionFade(ShotData* shot, float& length, float& colour) const {
    length = colour = 0.0f;
    if (!shot)
        return shot;
    double fade = 0.0;
    if (shot->transitionType == FadeFromBlack) {
        fade = shot->transitionDuration;
    } else if (shot->transitionType == FadeFromWhite) {
        fade = shot->transitionDuration;
        colour = 1.0f;
    }
    length = static_cast<float>(0.5 * std::min(fade, shot->duration));
    return shot;
}

bool Storyboard::StartShotAnimation(ShotData* shot) {
    if (!m_operations || !shot)
        return false;
    // Read before the shot's camera is applied, so that a rewind leads back to where the view was
    // and not to the start of the shot.
    const CameraParameters before = m_operations->GetCurrentCamera();
    m_operations->ApplyCameraParameters(shot->camera);
    if (!shot->Play(m_operations))
        return false;
    // The capture opened here stays open until Render finds playback ended and no shot active.
    // Render starts later shots without this method, so a whole story becomes one rewind step.
    if (m_rewind) {
        m_rewind->BeginCapture(before);
        m_rewindStepPending = true;
    }
    return true;
}

// Sets the state and tells the observers but moves no camera; the caller does that next with
// StartShotAnimation. The callers have already checked their arguments for null.
void Storyboard::StartPlayback(Story* story, Sequence* sequence, ShotData* shot) {
    // Has to come before m_previewing is cleared below, or the editor would not be told that the
    // preview is over.
    if (m_previewing && m_editor)
        m_editor->SetPreviewing(false);
    if (m_editor)
        m_editor->SetSequencePlaying(true);
    // The widest non-null argument decides the one notification sent: a story arrives with its
    // first sequence and shot, yet only the story is announced. Observers run before the fields
    // below change.
    if (story)
        Notify(&StoryboardObserver::OnStoryPlaybackStarted, story);
    else if (sequence)
        Notify(&StoryboardObserver::OnSequencePlaybackStarted, sequence);
    else
        Notify(&StoryboardObserver::OnShotPlaybackStarted, shot);
    m_playing = true;
    m_playedStory = story;
    m_sequenceIndex = 0;
    m_playedSequence = sequence;
    m_shotIndex = 0;
    m_paused = false;
    m_savedStory = nullptr;
    m_savedSequence = nullptr;
    m_savedShot = nullptr;
    m_savedSequenceIndex = m_savedShotIndex = 0;
    m_pauseTime = 0.0;
    m_previewing = false;
    m_currentShot = shot;
}

bool Storyboard::PlayStory(Story* story) {
    if (!m_operations || !story || !story->FirstSequence() || !story->FirstSequence()->FirstShot())
        return false;
    Sequence* first = story->FirstSequence();
    StartPlayback(story, first, first->FirstShot());
    return StartShotAnimation(m_currentShot);
}

bool Storyboard::PlayFirstStory() {
    return PlayStory(FirstStory());
}

bool Storyboard::PlaySequence(Sequence* sequence) {
    if (!m_operations || !sequence || !sequence->FirstShot())
        return false;
    StartPlayback(nullptr, sequence, sequence->FirstShot());
    return StartShotAnimation(m_currentShot);
}

bool Storyboard::PlaySingleShot(ShotData* shot) {
    if (!m_operations || !shot)
        return false;
    StartPlayback(nullptr, nullptr, shot);
    return StartShotAnimation(m_currentShot);
}

// Plays a shot as a preview: no rewind capture is begun, looping follows m_previewLoops instead of
// m_loop, and the camera saved here is put back by StopPlayback.
bool Storyboard::PlayShot(ShotData* shot, bool loop) {
    if (!m_operations || !shot)
        return false;
    m_playing = true;
    m_playedStory = nullptr;
    m_playedSequence = nullptr;
    m_sequenceIndex = m_shotIndex = 0;
    m_paused = false;
    m_savedStory = nullptr;
    m_savedSequence = nullptr;
    m_savedShot = nullptr;
    m_previewing = true;
    m_previewLoops = loop;
    m_currentShot = shot;
    Notify(&StoryboardObserver::OnShotPreviewStarted, shot, loop);
    if (m_editor)
        m_editor->SetPreviewing(true);
    m_operations->QueryCameraParameters(m_previewCamera);
    m_operations->ApplyCameraParameters(shot->camera);
    return shot->Play(m_operations);
}

// Handles two separate states. While paused, PausePlayback has already ended the shot and cleared
// the played fields, so just the saved position is dropped. While playing, the shot is ended and
// the state cleared. In neither state it returns false. Render calls it too, when no shot follows.
bool Storyboard::StopPlayback() {
    if (m_paused) {
        if (m_editor)
            m_editor->SetSequencePlaying(false);
        m_paused = false;
        m_savedStory = nullptr;
        m_savedSequence = nullptr;
        m_savedShot = nullptr;
        m_pauseTime = 0.0;
        Notify(&StoryboardObserver::OnPlaybackStopped, false);
        return true;
    }
    if (!m_playing || !m_operations)
        return false;
    if (m_operations->GetShot())
        m_operations->EndShot();
    m_playing = false;
    m_playedStory = nullptr;
    m_playedSequence = nullptr;
    m_sequenceIndex = m_shotIndex = 0;
    m_currentShot = nullptr;
    if (m_editor)
        m_editor->SetSequencePlaying(false);
    Notify(&StoryboardObserver::OnPlaybackStopped, false);
    if (m_previewing) {
        m_previewing = false;
        m_operations->ApplyCameraParameters(m_previewCamera);
        m_operations->RequestApplicationUpdate();
        if (m_editor)
            m_editor->SetPreviewing(false);
    }
    return true;
}

// Moves the playing position into the saved fields, from which ResumePlayback takes it back. A
// preview cannot be resumed, so pausing one stops it and restores its camera.
bool Storyboard::PausePlayback() {
    if (!m_operations || !m_playing || m_paused)
        return false;
    if (m_previewing)
        return StopPlayback();
    m_savedStory = m_playedStory;
    m_savedSequenceIndex = m_sequenceIndex;
    m_savedSequence = m_playedSequence;
    m_savedShotIndex = m_shotIndex;
    m_savedShot = m_currentShot;
    m_paused = true;
    // The elapsed time has to be read before EndShot below ends the running shot.
    const Shot* running = m_operations->GetShot();
    m_pauseTime = running ? running->ElapsedTime() : 0.0;
    // True marks a pause; StopPlayback sends the same notification with false.
    Notify(&StoryboardObserver::OnPlaybackStopped, true);
    m_operations->EndShot();
    m_playing = false;
    m_playedStory = nullptr;
    m_playedSequence = nullptr;
    m_sequenceIndex = m_shotIndex = 0;
    m_currentShot = nullptr;
    return true;
}

bool Storyboard::ResumePlayback() {
    if (!m_operations || m_playing || !m_paused)
        return false;
    m_playedStory = m_savedStory;
    m_sequenceIndex = m_savedSequenceIndex;
    m_playedSequence = m_savedSequence;
    m_shotIndex = m_savedShotIndex;
    ShotData* shot = m_savedShot;
    m_playing = true;
    m_paused = false;
    m_savedStory = nullptr;
    m_savedSequence = nullptr;
    m_savedShot = nullptr;
    Notify(&StoryboardObserver::OnPlaybackResumed);
    // Without a saved shot, the one now at the saved index is taken, and if there is none, the
    // sequence starts over at index 0.
    if (!shot && m_playedSequence) {
        shot = m_playedSequence->ShotAt(static_cast<unsigned>(m_shotIndex));
        if (!shot) {
            m_shotIndex = 0;
            shot = m_playedSequence->FirstShot();
        }
    }
    m_currentShot = shot;
    // StartShotAnimation begins the shot at its start, so it is then stepped forward by the time
    // already played: a shot paused at 2.5 is started and advanced by 2.5 at once.
    if (shot && StartShotAnimation(shot) && m_pauseTime > 0.0)
        m_operations->StepShot(m_pauseTime);
    m_pauseTime = 0.0;
    return true;
}

// Moves to the shot's camera with a short transition instead of playing the shot. As m_playing
// stays false, Render neither advances nor fades, and it closes the rewind capture once the
// transition is no longer active.
bool Storyboard::GoToShot(ShotData* shot) {
    if (m_playing || m_paused || !m_operations || !shot)
        return false;
    StopPlayback();
    StopRecording();
    Notify(&StoryboardObserver::OnShotTargeted, shot->camera);
    m_currentShot = nullptr;
    TransitionShotParameters move;
    move.camera = shot->camera;
    move.completeFraction = 1.0;
    move.duration = 0.25;
    const bool started = m_operations->StartTransitionShot(move);
    if (started && m_rewind) {
        m_rewind->BeginCapture(m_operations->GetCurrentCamera());
        m_rewindStepPending = true;
    }
    return started;
}

bool Storyboard::GoToSequence(Sequence* sequence) {
    return sequence ? GoToShot(sequence->FirstShot()) : false;
}

bool Storyboard::RequestSequenceExport(Sequence* sequence) {
    if (m_playing || m_paused || !m_operations || !sequence)
        return false;
    StopPlayback();
    StopRecording();
    Notify(&StoryboardObserver::OnSequenceExportRequested, sequence);
    return true;
}

void Storyboard::StopIdle() {
    if (m_presentationMode == 1 || m_playing || m_paused)
        return;
    StopPlayback();
    StopRecording();
}

// True when the current shot is the second to last of a type 1 sequence and the last one has no
// waiting time. With 5 shots and m_shotIndex 3, 5 equals 3 + 2, so shot 4 is not played by itself.
bool Storyboard::SequenceEndsEarly() const {
    // The last key frame of a path is only an end point unless the camera waits there.
    if (!m_playedSequence || m_playedSequence->type != 1)
        return false;
    const ShotData* last = m_playedSequence->ShotAt(m_playedSequence->ShotCount() - 1);
    return static_cast<int>(m_playedSequence->ShotCount()) == m_shotIndex + 2 && last &&
           last->waitingTime == 0.0;
}

// Works out the step without taking it: results go into the arguments and the members stay as they
// are, so Render can call it both to advance and to look ahead for a fade. It tries the next shot,
// then the story's next sequence that has shots, then, if looping, the start again. False means
// that playback ends here.
bool Storyboard::NextShot(ShotData*& next, Sequence*& sequence, int& sequenceIndex,
                          int& shotIndex) const {
    next = nullptr;
    sequence = m_playedSequence;
    sequenceIndex = m_sequenceIndex;
    shotIndex = m_shotIndex;
    if (m_playedSequence) {
        const bool atEnd = m_shotIndex + 1 >= static_cast<int>(m_playedSequence->ShotCount()) ||
                           SequenceEndsEarly();
        if (!atEnd) {
            shotIndex = m_shotIndex + 1;
            next = m_playedSequence->ShotAt(static_cast<unsigned>(shotIndex));
            return next != nullptr;
        }
        if (m_playedStory) {
            // Sequences without shots are passed over: from sequence 0, with sequence 1 empty, the
            // step leads to sequence 2.
            for (unsigned i = static_cast<unsigned>(m_sequenceIndex) + 1;
                 i < m_playedStory->SequenceCount(); ++i) {
                Sequence* candidate = m_playedStory->SequenceAt(i);
                if (candidate->FirstShot()) {
                    sequence = candidate;
                    sequenceIndex = static_cast<int>(i);
                    shotIndex = 0;
                    next = candidate->FirstShot();
                    return true;
                }
            }
        }
        if (!m_loop)
            return false;
        if (m_playedStory) {
            sequence = m_playedStory->FirstSequence();
            sequenceIndex = 0;
        }
        shotIndex = 0;
        next = sequence ? sequence->FirstShot() : nullptr;
        return next != nullptr;
    }
    if (m_previewing ? m_previewLoops : m_loop) {
        next = m_currentShot;
        return next != nullptr;
    }
    return false;
}

void Storyboard::Render(bool drawStrip) {
    if (!m_operations || !m_renderer)
        return;
    if (m_recorder) {
        m_recorder->Render();
        m_pointerOverStrip = false;
        return;
    }
    m_fadeOpacity = 0.0;
    float fade = 0.0f, colour = 0.0f;
    GetTransitionFade(m_currentShot, fade, colour);

    if (!m_operations->IsShotActive() && m_playing) {
        ShotData* next = nullptr;
        Sequence* sequence = nullptr;
        int sequenceIndex = 0, shotIndex = 0;
        if (NextShot(next, sequence, sequenceIndex, shotIndex)) {
            m_currentShot = next;
            m_playedSequence = sequence;
            m_sequenceIndex = sequenceIndex;
            m_shotIndex = shotIndex;
            GetTransitionFade(next, fade, colour);
            m_operations->ApplyCameraParameters(next->camera);
            next->Play(m_operations);
            // The new camera is already in place, so the view starts fully covered and the fade-in
            // below uncovers it.
            if (fade > 0.0f)
                m_fadeOpacity = 1.0;
        } else {
            StopPlayback();
        }
    }

    const Shot* running = m_operations->GetShot();
    if (running && m_playing) {
        const double e = running->ElapsedTime();
        // Fade-in: with a fade of 1 and 0.25 elapsed, the opacity is 0.75.
        if (e < fade) {
            m_fadeOpacity = 1.0 - e / fade;
        } else {
            const double p = running->Progress();
            if (p > 0.0) {
                // The shot's total time is elapsed time over progress: 4.5 at progress 0.9 gives
                // 5, so 0.5 remains. If the next shot fades over 1, the opacity is then 0.5. The
                // test on p keeps the division defined.
                const double remaining = e / p - e;
                ShotData* following = nullptr;
                Sequence* sequence = nullptr;
                int sequenceIndex = 0, shotIndex = 0;
                float nextFade = 0.0f, nextColour = 0.0f;
                // The fade-out takes its length and colour from the shot that follows. A preview
                // without looping has none, so its own transition is used at its end too.
                if (NextShot(following, sequence, sequenceIndex, shotIndex) || m_previewing)
                    GetTransitionFade(following ? following : m_currentShot, nextFade, nextColour);
                if (remaining >= 0.0 && remaining < nextFade) {
                    m_fadeOpacity = 1.0 - remaining / nextFade;
                    colour = nextColour;
                }
            }
        }
    }

    // Closes the capture begun by StartShotAnimation or GoToShot. Both tests are needed: a
    // transition of GoToShot is active while m_playing is false.
    if (m_rewindStepPending && !m_playing && !m_operations->IsShotActive()) {
        if (m_rewind)
            m_rewind->EndCapture(m_operations->GetCurrentCamera());
        m_rewindStepPending = false;
    }

    if (m_presentationMode == 1)
        m_renderer->SetCursor(m_playing ? 0 : kArrowCursor);
    else if (m_pointerOverStrip)
        m_renderer->SetCursor(kArrowCursor);

    // Holds for the fade as well as the strip: a presentation that is playing draws neither.
    // Otherwise a fade is drawn even if the strip is hidden.
    if ((!m_visible && m_fadeOpacity <= 0.0) || (m_presentationMode == 1 && m_playing))
        return;
    const Box2 view(Vector2(m_viewWidth / 2.0, m_viewHeight / 2.0),
                    Vector2(m_viewWidth / 2.0, m_viewHeight / 2.0));
    if (!m_renderer->BeginRender(view, m_operations->GetCurrentCamera(),
                                 Renderer::RenderModeScreen))
        return;
    if (m_fadeOpacity > 0.0) {
        const float w = static_cast<float>(m_viewWidth), h = static_cast<float>(m_viewHeight);
        const float quad[12] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
        Renderer::MaterialParams material;
        material.color[0] = material.color[1] = material.color[2] = colour;
        material.color[3] = static_cast<float>(m_fadeOpacity);
        material.drawMode = Renderer::DrawFilledTwoSidedOnTop;
        m_renderer->RenderGeometry(4, quad, nullptr, &material);
    }
    if (drawStrip && m_visible) {
        // A true result means new tiles, so the hover state has to be found again before they are
        // drawn.
        if (LayoutStrip())
            UpdateHover();
        DrawStrip();
    }
    m_renderer->EndRender();
}

} // namespace Orbitra
