// The storyboard's content: stories, sequences and shots made, named, edited, moved and deleted
// (through the undo queue when there is one).

#include <cmath>
#include <iterator>
#include <string>

#include "StoryboardPrivate.h"
#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardCommands.h"
#include "svnavui/Core/animation/UndoQueue.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

using namespace storyboardstrip;

namespace {

constexpr int kSequenceNameString = 74;
constexpr int kShotNameString = 75;

// The name pattern with n in place of its one integer placeholder. The pattern comes from a
// translation catalogue, so it is never handed to printf: only "%d" (or "%i") and "%%" are
// understood, and a pattern with anything else falls back to the built-in one.
std::wstring FormatName(const std::wstring& pattern, const wchar_t* fallback, int n) {
    // With n = 3, "100%% #%d" becomes "100% #3". Two placeholders or a form such as "%5d" lead to
    // the fallback, and so does the empty pattern used without a renderer.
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
        // Skips the second character of the pair, so that the second % of "%%" does not start a
        // new placeholder.
        ++i;
    }
    // Without exactly one placeholder no name could be made unique: the built-in pattern.
    if (placeholders != 1)
        return FormatName(fallback, fallback, n);
    return out;
}

} // namespace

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

// Fills in the values that depend on the shot type, with some distances measured from the shot's
// own camera, so type and camera must be set first. Returns false, changing nothing, for a null
// shot or a type outside 0 to 11.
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
        // An eye 10 units from the centre gives 7.5, rounded up to 8.
        shot->inOutDistance = std::ceil(0.75 * (c.eye - c.center).Length());
        break;
    case ShotCraneUp:
    case ShotCraneDown:
        shot->targetCameraPosition = shot->type == ShotCraneUp ? 0 : 2;
        shot->upDownDistance = std::ceil(c.orthoHeight);
        shot->leftRightDistance = 0.0;
        // Half of the height just rounded up: an orthographic height of 6.2 gives 7 above and 3.5
        // here.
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
    // With two sequences named #1 and #2, tries is 3 and the loop stops at #3. If no name were
    // free, the last one tried would be used.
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
    // NewShot calls this before the shot joins the sequence, so the count covers the other shots
    // only, and one number more than that leaves a free one.
    const int tries = static_cast<int>(sequence->ShotCount()) + 1;
    std::wstring name;
    for (int n = 1; n <= tries; ++n) {
        name = FormatName(pattern, L"Shot #%d", n);
        if (!sequence->FindShot(name))
            break;
    }
    shot->name = name;
}

// Makes a shot from the current camera, adds it to the sequence and opens it in the editor. The
// shot is in place before its undo command is pushed, which therefore gets false, whereas
// deletions and moves pass true and leave the change to the command. Returns null, creating
// nothing, when refused or without a sequence, camera operations or editor.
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
        // The first shot is recorded together with its sequence, so a single undo removes both
        // rather than leaving an empty sequence.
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
    // Named before it is added, so the search for a free name does not meet the sequence itself.
    AssignSequenceName(story, sequence);
    story->AddSequence(sequence);
    m_openSequence[story] = sequence;
    // An empty sequence is not kept when its shot cannot be made, and m_openSequence must not go
    // on pointing to the deleted one.
    if (!NewShot(sequence, true)) {
        story->DeleteSequence(sequence);
        m_openSequence.erase(story);
        return nullptr;
    }
    return sequence;
}

void Storyboard::EditShot(ShotData* shot) {
    // Redo of an add command also comes through here, so during playback or a pause the shot is
    // restored but not opened.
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
    // Unbinds the editor while the shot still exists, since SetShot writes an open window's values
    // into the old shot.
    if (m_editor && m_editor->GetShot() == shot)
        m_editor->SetShot(nullptr, nullptr, false, false);
    if (SelectedShot(sequence) == shot)
        m_selectedShot.erase(sequence);
    if (sequence->FirstShot() == shot)
        ForgetSequenceThumbnail(sequence);
    // Without an undo queue the shot is destroyed at once, so its cached thumbnail goes with it.
    // With one, the shot may return and its cache entry stays.
    if (!m_undo) {
        DropThumbnail(m_shotThumbnails, shot);
        sequence->DeleteShot(shot);
        if (sequence->IsEmpty())
            DeleteEmptySequence(sequence);
        Relayout();
        return;
    }
    // The last shot leaves inside its sequence, so undoing this one command brings both back.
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
    // Works from the end: with an undo queue, three shots give two shot commands and then one
    // sequence command. The count is taken beforehand because the last DeleteShot may destroy the
    // sequence, which must not be read again. It also ends the loop when DeleteShot refuses, as it
    // does during playback.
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
    // These caches and maps refer to the sequence by pointer, so their entries go before it is
    // destroyed; a new sequence at the same address could otherwise inherit them.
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
    // Stores the open window's values first, so the check and the move below meet the shot as
    // edited.
    if (m_editor && m_editor->IsShown())
        m_editor->Apply();
    // The editor can veto the new order here, while nothing has been moved yet.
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

// Takes ownership of the story, which Clear or the destructor later deletes. Null leaves the
// storyboard without a story, and NewSequence then returns null.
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
    // Closing the editor may still write into the old shot and refresh its thumbnail, so the
    // caches and stories are released only afterwards.
    CloseShotEditor();
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    m_sequenceTiles.clear();
    m_shotTiles.clear();
    m_openIndex = -1;
    m_openSequence.clear();
    m_selectedShot.clear();
    for (auto* cache :
         {&m_sequenceThumbnails, &m_shotThumbnails, &m_sequenceLabels, &m_shotLabels}) {
        for (auto& entry : *cache)
            if (entry.second && m_renderer)
                m_renderer->DestroyIcon(entry.second);
        cache->clear();
    }
    for (Story* story : m_stories)
        delete story;
    m_stories.clear();
}

} // namespace Orbitra
