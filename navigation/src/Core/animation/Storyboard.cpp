#include "svnavui/Core/animation/Storyboard.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/StoryboardCommands.h"
#include "svnavui/Core/animation/UndoQueue.h"
#include "svnavui/Core/animation/ViewAlignShots.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/tools/WalkRecorder.h"

namespace Orbitra {

namespace {

constexpr int kSequenceNameString = 74;
constexpr int kShotNameString = 75;
constexpr int kThumbnailWidth = 62;
constexpr int kThumbnailHeight = 45;

// The name pattern with n in place of its one integer placeholder. The pattern comes from a
// translation catalogue, so it is never handed to printf: only "%d" (or "%i") and "%%" are
// understood, and a pattern with anything else falls back to the built-in one.
std::wstring FormatName(const std::wstring& pattern, const wchar_t* fallback, int n) {
    std::wstring out;
    int placeholders = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') {
            out += pattern[i];
            continue;
        }
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (next == L'%') {
            out += L'%';
        } else if (next == L'd' || next == L'i') {
            out += std::to_wstring(n);
            ++placeholders;
        } else {
            placeholders = -1;
            break;
        }
        ++i;
    }
    // Without exactly one placeholder no name could be made unique: the built-in pattern.
    if (placeholders != 1)
        return FormatName(fallback, fallback, n);
    return out;
}

} // namespace

StoryboardObserver::~StoryboardObserver() = default;

Storyboard::Storyboard() = default;

Storyboard::~Storyboard() {
    delete m_recorder;
    for (Story* story : m_stories)
        delete story;
}

void Storyboard::SetCameraOperations(CameraOperations* operations) {
    m_operations = operations;
}

void Storyboard::SetRenderer(Renderer* renderer) {
    m_renderer = renderer;
}

void Storyboard::SetRewindShot(RewindShot* rewind) {
    m_rewind = rewind;
}

void Storyboard::SetShotEditor(ShotEditor* editor) {
    m_editor = editor;
}

void Storyboard::SetUndoQueue(UndoQueue* queue) {
    m_undo = queue;
}

void Storyboard::SetViewSize(int width, int height) {
    m_viewWidth = width;
    m_viewHeight = height;
}

bool Storyboard::Initialize() {
    if (m_stories.empty())
        m_stories.push_back(new Story);
    if (m_renderer) {
        if (!m_recordingMessage)
            m_recordingMessage = m_renderer->CreateMessageHUD(10);
        if (!m_recordingHint)
            m_recordingHint = m_renderer->CreateMessageHUD(35);
    }
    return true;
}

bool Storyboard::Shutdown() {
    StopRecording();
    Clear();
    if (m_renderer) {
        if (m_recordingMessage)
            m_renderer->DestroyIcon(m_recordingMessage);
        if (m_recordingHint)
            m_renderer->DestroyIcon(m_recordingHint);
    }
    m_recordingMessage = m_recordingHint = nullptr;
    return true;
}

void Storyboard::Notify(void (StoryboardObserver::*note)()) {
    const std::vector<StoryboardObserver*> observers = m_observers;
    for (StoryboardObserver* observer : observers)
        (observer->*note)();
}

template <class... Args, class... Values>
void Storyboard::Notify(void (StoryboardObserver::*note)(Args...), Values&&... values) {
    const std::vector<StoryboardObserver*> observers = m_observers;
    for (StoryboardObserver* observer : observers)
        (observer->*note)(values...);
}

bool Storyboard::AddObserver(StoryboardObserver* observer) {
    if (!observer)
        return false;
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
    return true;
}

void Storyboard::RemoveObserver(StoryboardObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

// ---- content -----------------------------------------------------------------------------

Story* Storyboard::FirstStory() const {
    return m_stories.empty() ? nullptr : m_stories.front();
}

Sequence* Storyboard::SequenceOfShot(const ShotData* shot) const {
    Story* story = FirstStory();
    if (!story || !shot)
        return nullptr;
    for (unsigned i = 0; i < story->SequenceCount(); ++i)
        if (story->SequenceAt(i)->Contains(shot))
            return story->SequenceAt(i);
    return nullptr;
}

bool Storyboard::ApplyShotTypeDefaults(ShotData* shot) {
    if (!shot || shot->type < 0 || shot->type > 11)
        return false;
    const CameraParameters& c = shot->camera;
    switch (shot->type) {
    case ShotTrackLeft:
    case ShotTrackRight:
        shot->targetCameraPosition = 1;
        shot->leftRightDistance = std::ceil(c.orthoWidth);
        shot->lookAtCenter = false;
        break;
    case ShotZoomIn:
    case ShotZoomOut:
        shot->targetCameraPosition = shot->type == ShotZoomIn ? 2 : 0;
        shot->inOutDistance = std::ceil(0.75 * (c.eye - c.center).Length());
        break;
    case ShotCraneUp:
    case ShotCraneDown:
        shot->targetCameraPosition = shot->type == ShotCraneUp ? 0 : 2;
        shot->upDownDistance = std::ceil(c.orthoHeight);
        shot->leftRightDistance = 0.0;
        shot->inOutDistance = 0.5 * shot->upDownDistance;
        shot->lookAtCenter = true;
        break;
    case ShotLookAround:
    case ShotOrbit:
        shot->leftRightAngle = 45.0;
        shot->upDownAngle = 0.0;
        shot->targetCameraPosition = 0;
        break;
    case ShotPanZoom:
        shot->leftRightDistance = shot->upDownDistance = 0.0;
        shot->targetCameraPosition = 0;
        shot->inOutDistance = 0.5;
        break;
    case ShotRecordedWalk:
        shot->targetCameraPosition = 0;
        break;
    case ShotPathKeyframe:
        shot->speedControl = 0;
        shot->waitingTime = 0.0;
        shot->viewTransition = 0;
        break;
    default:
        break;
    }
    return true;
}

void Storyboard::AssignSequenceName(Story* story, Sequence* sequence) {
    if (!story || !sequence)
        return;
    const std::wstring pattern =
        m_renderer ? m_renderer->LoadStringResource(kSequenceNameString) : std::wstring();
    // Among count + 1 numbers one is free whenever the pattern varies with the number.
    const int tries = static_cast<int>(story->SequenceCount()) + 1;
    std::wstring name;
    for (int n = 1; n <= tries; ++n) {
        name = FormatName(pattern, L"Sequence #%d", n);
        if (!story->FindSequence(name))
            break;
    }
    sequence->name = name;
}

void Storyboard::AssignShotName(Sequence* sequence, ShotData* shot) {
    if (!sequence || !shot)
        return;
    const std::wstring pattern =
        m_renderer ? m_renderer->LoadStringResource(kShotNameString) : std::wstring();
    const int tries = static_cast<int>(sequence->ShotCount()) + 1;
    std::wstring name;
    for (int n = 1; n <= tries; ++n) {
        name = FormatName(pattern, L"Shot #%d", n);
        if (!sequence->FindShot(name))
            break;
    }
    shot->name = name;
}

ShotData* Storyboard::NewShot(Sequence* sequence, bool firstOfNewSequence) {
    if (Refused() || !sequence || !m_operations || !m_editor)
        return nullptr;
    CameraParameters camera;
    m_operations->QueryCameraParameters(camera);
    camera.autoOrthographic = false;
    auto* shot = new ShotData(camera);
    shot->type = camera.projection == 1 ? ShotPanZoom : ShotZoomIn;
    ApplyShotTypeDefaults(shot);
    AssignShotName(sequence, shot);
    if (m_renderer)
        m_shotThumbnails[shot] =
            m_renderer->CreateSceneScreenshot(kThumbnailWidth, kThumbnailHeight, shot->camera);
    sequence->AddShot(shot);
    m_selectedShot[sequence] = shot;
    m_editor->SetShot(sequence, shot, firstOfNewSequence, true);
    m_editor->Open();
    if (m_undo) {
        if (sequence->ShotCount() == 1)
            m_undo->Push(new AddSequenceCommand(this, FirstStory(), sequence), false);
        else
            m_undo->Push(new AddShotCommand(this, sequence, shot), false);
    }
    Notify(&StoryboardObserver::OnShotCreated);
    return shot;
}

Sequence* Storyboard::NewSequence() {
    Story* story = FirstStory();
    if (Refused() || !story || !m_operations || !m_editor)
        return nullptr;
    Notify(&StoryboardObserver::OnCommand, 9);
    auto* sequence = new Sequence;
    AssignSequenceName(story, sequence);
    story->AddSequence(sequence);
    m_openSequence[story] = sequence;
    if (!NewShot(sequence, true)) {
        story->DeleteSequence(sequence);
        m_openSequence.erase(story);
        return nullptr;
    }
    return sequence;
}

void Storyboard::EditShot(ShotData* shot) {
    if (Refused() || m_playing || m_paused)
        return;
    StopPlayback();
    StopRecording();
    Sequence* sequence = SequenceOfShot(shot);
    if (!sequence || !m_editor)
        return;
    m_editor->SetShot(sequence, shot, false, false);
    m_editor->Open();
    if (SelectedShot(sequence) != shot) {
        m_selectedShot[sequence] = shot;
        Relayout();
    }
}

void Storyboard::DeleteShot(ShotData* shot) {
    if (Refused() || m_playing || m_paused)
        return;
    StopPlayback();
    StopRecording();
    Sequence* sequence = SequenceOfShot(shot);
    if (!sequence)
        return;
    if (m_editor && m_editor->GetShot() == shot)
        m_editor->SetShot(nullptr, nullptr, false, false);
    if (SelectedShot(sequence) == shot)
        m_selectedShot.erase(sequence);
    if (sequence->FirstShot() == shot)
        ForgetSequenceThumbnail(sequence);
    if (!m_undo) {
        DropThumbnail(m_shotThumbnails, shot);
        sequence->DeleteShot(shot);
        if (sequence->IsEmpty())
            DeleteEmptySequence(sequence);
        Relayout();
        return;
    }
    if (sequence->ShotCount() == 1)
        m_undo->Push(new DeleteSequenceCommand(this, FirstStory(), sequence), true);
    else
        m_undo->Push(new DeleteShotCommand(this, sequence, shot), true);
}

void Storyboard::DeleteSequence(Sequence* sequence) {
    if (Refused() || !sequence)
        return;
    const unsigned count = sequence->ShotCount();
    if (count == 0) {
        DeleteEmptySequence(sequence);
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        ShotData* last = sequence->ShotAt(sequence->ShotCount() - 1);
        if (!last)
            break;
        DeleteShot(last);
    }
}

void Storyboard::DeleteEmptySequence(Sequence* sequence) {
    if (!sequence || !sequence->IsEmpty())
        return;
    ForgetSequenceThumbnail(sequence);
    m_selectedShot.erase(sequence);
    for (auto it = m_openSequence.begin(); it != m_openSequence.end();)
        it = it->second == sequence ? m_openSequence.erase(it) : std::next(it);
    for (Story* story : m_stories) {
        if (story->DeleteSequence(sequence))
            return;
    }
}

void Storyboard::MoveShot(ShotData* shot, ShotData* before) {
    if (Refused())
        return;
    Sequence* sequence = SequenceOfShot(shot);
    if (!sequence)
        return;
    if (m_editor && m_editor->IsShown())
        m_editor->Apply();
    if (m_editor && !m_editor->CheckFirstKeyframeSpeed(sequence, shot, before))
        return;
    if (m_undo) {
        m_undo->Push(new MoveShotCommand(this, sequence, shot, before), true);
    } else {
        sequence->MoveShot(shot, before);
        ForgetSequenceThumbnail(sequence);
        Relayout();
    }
    if (m_editor)
        m_editor->SetShot(sequence, shot, false, false);
}

void Storyboard::MoveSequence(Sequence* sequence, Sequence* before) {
    Story* story = FirstStory();
    if (Refused() || !story)
        return;
    if (m_undo) {
        m_undo->Push(new MoveSequenceCommand(this, story, sequence, before), true);
        return;
    }
    story->MoveSequence(sequence, before);
    Relayout();
}

void Storyboard::AddSequence(Sequence* sequence) {
    if (!sequence)
        return;
    if (m_stories.empty())
        m_stories.push_back(new Story);
    FirstStory()->AddSequence(sequence);
    Relayout();
}

void Storyboard::SetStory(Story* story) {
    Clear();
    if (story)
        m_stories.push_back(story);
    if (m_visible)
        Relayout();
}

void Storyboard::ResetStory() {
    SetStory(new Story);
}

void Storyboard::CloseShotEditor() {
    if (m_editor)
        m_editor->SetShot(nullptr, nullptr, false, false);
}

void Storyboard::Clear() {
    // Playback and a pause point into the stories that go now.
    StopPlayback();
    m_paused = false;
    m_savedStory = nullptr;
    m_savedSequence = nullptr;
    m_savedShot = nullptr;
    CloseShotEditor();
    m_openSequence.clear();
    m_selectedShot.clear();
    for (auto* cache : {&m_sequenceThumbnails, &m_shotThumbnails}) {
        for (auto& entry : *cache)
            if (entry.second && m_renderer)
                m_renderer->DestroyIcon(entry.second);
        cache->clear();
    }
    for (Story* story : m_stories)
        delete story;
    m_stories.clear();
}

// ---- strip caches ------------------------------------------------------------------------

void Storyboard::Relayout() {
    if (m_visible && m_operations)
        m_operations->RequestApplicationUpdate();
}

void Storyboard::DropThumbnail(std::map<const void*, DynamicIcon2D*>& cache, const void* key) {
    auto it = cache.find(key);
    if (it == cache.end())
        return;
    if (it->second && m_renderer)
        m_renderer->DestroyIcon(it->second);
    cache.erase(it);
}

void Storyboard::ForgetSequenceThumbnail(Sequence* sequence) {
    DropThumbnail(m_sequenceThumbnails, sequence);
}

void Storyboard::UpdateShotThumbnail(Sequence* sequence, ShotData* shot) {
    if (!shot)
        return;
    DropThumbnail(m_shotThumbnails, shot);
    if (m_renderer)
        m_shotThumbnails[shot] =
            m_renderer->CreateSceneScreenshot(kThumbnailWidth, kThumbnailHeight, shot->camera);
    if (sequence && sequence->FirstShot() == shot)
        ForgetSequenceThumbnail(sequence);
    Relayout();
}

DynamicIcon2D* Storyboard::ShotThumbnail(ShotData* shot) const {
    const auto it = m_shotThumbnails.find(shot);
    return it == m_shotThumbnails.end() ? nullptr : it->second;
}

ShotData* Storyboard::SelectedShot(Sequence* sequence) const {
    const auto it = m_selectedShot.find(sequence);
    return it == m_selectedShot.end() ? nullptr : it->second;
}

// ---- input -------------------------------------------------------------------------------

bool Storyboard::MouseMove(int x, int y) {
    return m_recorder ? m_recorder->MouseMove(x, y) : false;
}

bool Storyboard::MouseDown(int x, int y) {
    return m_recorder ? m_recorder->ButtonDown(x, y) : false;
}

bool Storyboard::MouseUp(int x, int y) {
    return m_recorder ? m_recorder->ButtonUp(x, y) : false;
}

bool Storyboard::KeyDown(int key) {
    return m_recorder ? m_recorder->KeyDown(key) : false;
}

bool Storyboard::KeyUp(int) {
    return false;
}

bool Storyboard::OpenContextMenu() {
    return false;
}

// ---- playback ----------------------------------------------------------------------------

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
    const CameraParameters before = m_operations->GetCurrentCamera();
    m_operations->ApplyCameraParameters(shot->camera);
    if (!shot->Play(m_operations))
        return false;
    if (m_rewind) {
        m_rewind->BeginCapture(before);
        m_rewindStepPending = true;
    }
    return true;
}

void Storyboard::StartPlayback(Story* story, Sequence* sequence, ShotData* shot) {
    if (m_previewing && m_editor)
        m_editor->SetPreviewing(false);
    if (m_editor)
        m_editor->SetSequencePlaying(true);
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
    const Shot* running = m_operations->GetShot();
    m_pauseTime = running ? running->ElapsedTime() : 0.0;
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
    if (!shot && m_playedSequence) {
        shot = m_playedSequence->ShotAt(static_cast<unsigned>(m_shotIndex));
        if (!shot) {
            m_shotIndex = 0;
            shot = m_playedSequence->FirstShot();
        }
    }
    m_currentShot = shot;
    if (shot && StartShotAnimation(shot) && m_pauseTime > 0.0)
        m_operations->StepShot(m_pauseTime);
    m_pauseTime = 0.0;
    return true;
}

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

bool Storyboard::SequenceEndsEarly() const {
    // The last key frame of a path is only an end point unless the camera waits there.
    if (!m_playedSequence || m_playedSequence->type != 1)
        return false;
    const ShotData* last = m_playedSequence->ShotAt(m_playedSequence->ShotCount() - 1);
    return static_cast<int>(m_playedSequence->ShotCount()) == m_shotIndex + 2 && last &&
           last->waitingTime == 0.0;
}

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
            if (fade > 0.0f)
                m_fadeOpacity = 1.0;
        } else {
            StopPlayback();
        }
    }

    const Shot* running = m_operations->GetShot();
    if (running && m_playing) {
        const double e = running->ElapsedTime();
        if (e < fade) {
            m_fadeOpacity = 1.0 - e / fade;
        } else {
            const double p = running->Progress();
            if (p > 0.0) {
                const double remaining = e / p - e;
                ShotData* following = nullptr;
                Sequence* sequence = nullptr;
                int sequenceIndex = 0, shotIndex = 0;
                float nextFade = 0.0f, nextColour = 0.0f;
                if (NextShot(following, sequence, sequenceIndex, shotIndex) || m_previewing)
                    GetTransitionFade(following ? following : m_currentShot, nextFade, nextColour);
                if (remaining >= 0.0 && remaining < nextFade) {
                    m_fadeOpacity = 1.0 - remaining / nextFade;
                    colour = nextColour;
                }
            }
        }
    }

    if (m_rewindStepPending && !m_playing && !m_operations->IsShotActive()) {
        if (m_rewind)
            m_rewind->EndCapture(m_operations->GetCurrentCamera());
        m_rewindStepPending = false;
    }

    if (m_presentationMode == 1)
        m_renderer->SetCursor(m_playing ? 0 : kArrowCursor);
    else if (m_pointerOverStrip)
        m_renderer->SetCursor(kArrowCursor);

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
    (void)drawStrip; // the strip's own drawing is not part of this class yet
    m_renderer->EndRender();
}

// ---- recording ---------------------------------------------------------------------------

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
        if (p.animateProjection)
            camera.orthoBlend = 1.0 - kEpsilon;
        m_operations->ApplyCameraParameters(camera);
    }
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

bool Storyboard::StopRecording() {
    if (!m_recorder)
        return false;
    WalkRecorder* recorder = m_recorder;
    m_recorder = nullptr;
    delete recorder;
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (m_editor)
        m_editor->SetRecording(false);
    Notify(&StoryboardObserver::OnRecordingStopped);
    return true;
}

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

void Storyboard::RecordCameraStep(double dt, const CameraParameters& camera) {
    if (m_recorder)
        m_recorder->OnOperationUpdate(3, dt, camera);
}

} // namespace Orbitra
