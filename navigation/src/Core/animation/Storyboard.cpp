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
#include "svnavui/Core/animation/WalkRecorder.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {

constexpr int kSequenceNameString = 74;
constexpr int kShotNameString = 75;
constexpr int kThumbnailWidth = 62;
constexpr int kThumbnailHeight = 45;

// Navigation key codes the storyboard reacts to.
constexpr int kKeyControl = 1;
constexpr int kKeyDelete = 7;
constexpr int kKeyEscape = 8;
constexpr int kKeySpace = 12;

// Tooltip texts of the strip, string resources 76 onwards.
constexpr int kTooltipFirstString = 76;
constexpr int kTooltipStrings = 15;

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

Storyboard::Storyboard() {
    MakeStripIcons();
}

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

bool Storyboard::Initialize() {
    if (m_stories.empty())
        m_stories.push_back(new Story);
    if (m_renderer) {
        if (!m_recordingMessage)
            m_recordingMessage = m_renderer->CreateMessageHUD(10);
        if (!m_recordingHint)
            m_recordingHint = m_renderer->CreateMessageHUD(35);
        for (int i = 0; i < kTooltipStrings; ++i)
            m_tooltips[size_t(i)] = m_renderer->LoadStringResource(kTooltipFirstString + i);
        m_tooltipsLoaded = true;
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
    SetVisible(false);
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

// ---- the strip: caches -------------------------------------------------------------------

namespace {

// Navigation textures of the strip, by identifier.
enum StripTexture : int {
    kFirstStripTexture = 102,
    kSlideNormal = 102,
    kSlideHighlight = 103,
    kNewSlide = 106,
    kNewSlideHighlight = 107,
    kOverlayItem = 108,
    kOverlayItemHighlight = 109,
    kOverlayItemSelect = 110,
    kOverlayItemSelectHighlight = 111,
    kNewLittleSlide = 112,
    kNewLittleSlideHighlight = 113,
    kPanelBackground = 114,
    kUnusedStripTexture = 115,
    kSequenceOpenBackground = 116,
    kShotTarget = 117,
    kShotTargetHighlight = 118,
    kShotPause = 119,
    kShotPauseHighlight = 120,
    kShotEdit = 121,
    kShotEditHover = 122,
    kShotPlay = 123,
    kShotPlayHighlight = 124,
    kSequenceTarget = 125,
    kSequenceTargetHighlight = 126,
    kSequencePause = 127,
    kSequencePauseHighlight = 128,
    kSequencePlay = 129,
    kSequencePlayHighlight = 130,
    kSequenceRecord = 131,
    kSequenceRecordHighlight = 132,
    kRecordButton = 133,
    kRecordButtonHighlight = 134,
    kImportButton = 135,
    kImportButtonHighlight = 136,
    kCloseButton = 137,
    kCloseButtonHighlight = 138,
    kPauseButton = 140,
    kPauseButtonHighlight = 141,
    kPauseButtonPress = 142,
    kPlayButton = 143,
    kPlayButtonHighlight = 144,
    kLoopButton = 146,
    kLoopButtonHighlight = 147,
    kNoLoopButton = 148,
    kNoLoopButtonHighlight = 149,
    kStopButton = 150,
    kStopButtonHighlight = 151,
    kShotBar = 153,
    kSetBar = 154,
    kLastStripTexture = 154,
};

// Further textures the strip holds while shown (those of the recording messages).
constexpr int kFirstMessageTexture = 94;
constexpr int kLastMessageTexture = 97;

enum Tooltip {
    kTipPlayShot = 0,
    kTipPlaySequence = 1,
    kTipPlayStory = 2,
    kTipPause = 3,
    kTipStop = 4,
    kTipLoopOn = 5,
    kTipLoopOff = 6,
    kTipExport = 7,
    kTipImport = 8,
    kTipClose = 9,
    kTipEdit = 10,
    kTipGoTo = 11,
    kTipExportSequence = 12,
    kTipNewSequence = 13,
    kTipNewShot = 14,
};

enum TitleButton {
    kTitlePlay = 0,
    kTitleStop,
    kTitleLoop,
    kTitleExport,
    kTitleImport,
    kTitleClose
};
constexpr int kTitleButtonX[6] = {100, 121, 142, 167, 188, 215};

constexpr double kSequencePitch = 134.0;
constexpr double kShotPitch = 70.0;
constexpr double kSequenceTileHalf = 64.0;
constexpr double kShotTileHalf = 32.0;
constexpr int kSequenceThumbnailWidth = 126;
constexpr int kSequenceThumbnailHeight = 109;

enum StackSide { kNotStacked = 0, kStackedLeft = 1, kStackedRight = 2 };

struct TileButton {
    double dx;
    double dy;
    double radius;
};
constexpr TileButton kSequencePlayButton{47, 46, 10};
constexpr TileButton kSequenceGoToButton{47, -30, 10};
constexpr TileButton kSequenceExportButton{47, 20, 10};
constexpr TileButton kShotPlayButton{20, 20, 8};
constexpr TileButton kShotEditButton{-20, 20, 8};
constexpr TileButton kShotGoToButton{20, -4, 8};

bool OnButton(const StripItem& tile, const TileButton& button, const Vector2& p) {
    const double dx = p.x - (tile.box.center.x + button.dx);
    const double dy = p.y - (tile.box.center.y + button.dy);
    return std::sqrt(dx * dx + dy * dy) < button.radius;
}

const void* TargetOf(const StripItem& tile, bool shotRow) {
    return shotRow ? static_cast<const void*>(tile.shot) : static_cast<const void*>(tile.sequence);
}

// Thumbnail above the name label inside the tile frame.
void PlaceTileIcons(StripItem& tile, double labelDrop) {
    const Vector2 c = tile.box.center, h = tile.box.halfSize;
    if (tile.thumbnail)
        tile.thumbnail->SetBox(Box2(Vector2(c.x, c.y + 9.5), Vector2(h.x - 2.0, h.y - 9.5)));
    if (tile.label)
        tile.label->SetBox(Box2(Vector2(c.x, c.y - labelDrop), Vector2(h.x, 8.0)));
}

constexpr double kSequenceLabelDrop = 56.0;
constexpr double kShotLabelDrop = 24.0;

bool SameFlags(const StripItem& a, const StripItem& b) {
    return a.hovered == b.hovered && a.playHovered == b.playHovered &&
           a.editHovered == b.editHovered && a.goToHovered == b.goToHovered &&
           a.exportHovered == b.exportHovered && a.dropBefore == b.dropBefore &&
           a.dropAfter == b.dropAfter;
}

} // namespace

void Storyboard::MakeStripIcons() {
    m_icons.clear();
    for (int id = kFirstStripTexture; id <= kLastStripTexture; ++id)
        m_icons.push_back(id == kUnusedStripTexture ? nullptr
                                                    : std::make_unique<ResourceIcon2D>(id));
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

void Storyboard::ForgetSequenceLabel(Sequence* sequence) {
    DropThumbnail(m_sequenceLabels, sequence);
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
    DropThumbnail(m_shotLabels, shot);
    if (m_renderer)
        m_shotLabels[shot] = m_renderer->CreateTextLabel(shot->name.c_str(), 10.0f, 64, 16);
    if (sequence)
        ForgetSequenceLabel(sequence);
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

Sequence* Storyboard::OpenSequence(Story* story) const {
    const auto it = m_openSequence.find(story);
    return it == m_openSequence.end() ? nullptr : it->second;
}

// ---- the strip: state --------------------------------------------------------------------

void Storyboard::SetVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_pointerOverStrip = false;
    if (visible) {
        const bool laidOut = LayoutStrip();
        if ((UpdateHover() || laidOut) && m_operations)
            m_operations->RequestApplicationUpdate();
    }
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (!visible && m_editor)
        m_editor->SetShot(nullptr, nullptr, false, false);
    if (visible)
        Notify(&StoryboardObserver::OnShown, m_presentationMode);
    else
        Notify(&StoryboardObserver::OnHidden);
    if (!m_renderer)
        return;
    for (int id = kFirstStripTexture; id <= kLastStripTexture; ++id)
        m_renderer->SetTextureReference(id, visible);
    for (int id = kFirstMessageTexture; id <= kLastMessageTexture; ++id)
        m_renderer->SetTextureReference(id, visible);
    m_renderer->UpdateResources();
}

void Storyboard::SetPresentationMode(int mode) {
    if (mode == m_presentationMode)
        return;
    m_presentationMode = mode;
    Relayout();
    if (m_operations)
        m_operations->RequestApplicationUpdate();
    if (mode == 1)
        CloseShotEditor();
    if (m_visible)
        Notify(&StoryboardObserver::OnPresentationModeChanged, mode);
}

void Storyboard::SetPanelOrigin(int x, int y) {
    if (x + 15 == m_originX && y + 15 == m_originY)
        return;
    m_originX = x + 15;
    m_originY = y + 15;
    Relayout();
}

void Storyboard::Resize(int width, int height) {
    m_viewWidth = width;
    m_viewHeight = height;
    DropSequenceTiles();
    if (m_visible && m_operations)
        m_operations->RequestApplicationUpdate();
}

void Storyboard::DropSequenceTiles() {
    m_sequenceTiles.clear();
}

void Storyboard::Relayout() {
    DropSequenceTiles();
    Refresh();
}

void Storyboard::Refresh() {
    if (!m_visible)
        return;
    const bool laidOut = LayoutStrip();
    const bool hover = UpdateHover();
    if ((laidOut || hover) && m_operations)
        m_operations->RequestApplicationUpdate();
}

// ---- the strip: layout -------------------------------------------------------------------

bool Storyboard::LayoutStrip() {
    if (TileDragRuns())
        DropSequenceTiles();
    if (!m_sequenceTiles.empty())
        return false;
    m_shotTiles.clear();
    m_haveSequenceCopy = m_haveShotCopy = false;
    bool changed = false;
    for (Story* story : m_stories)
        changed = LayoutStory(story) || changed;
    return changed;
}

bool Storyboard::LayoutStory(Story* story) {
    const int n = static_cast<int>(story->SequenceCount());
    const double ox = m_originX, oy = m_originY, w = m_viewWidth;
    const double start = m_sequenceScroll + ox + 15.0, y = oy + 15.0;
    m_openIndex = -1;
    int left = 0, right = 0;
    double lastX = start;
    bool changed = false;
    for (int j = 0; j < n; ++j) {
        const double natural = start + kSequencePitch * j;
        const double leftEdge = ox + 15.0 + 5.0 * std::min(left, 4);
        const double rightEdge = w - 160.0 - 5.0 * std::min(n - j, 5);
        double x = natural;
        int side = kNotStacked;
        if (natural <= leftEdge) {
            x = leftEdge;
            ++left;
            side = kStackedLeft;
        } else if (natural > rightEdge) {
            ++right;
            x = std::max(rightEdge, ox + 15.0 + 5.0 * std::min(right, 5));
            side = kStackedRight;
        }
        const size_t index = m_sequenceTiles.size();
        changed = LayoutSequenceTile(story, story->SequenceAt(unsigned(j)), side, x, y) || changed;
        if (m_sequenceTiles[index].openOrSelected)
            m_openIndex = static_cast<int>(index);
        lastX = x;
    }
    if (m_presentationMode != 1) {
        double x = lastX + kSequencePitch;
        if (n == 0)
            x = std::min(std::max(start, ox + 15.0), w - 32.0);
        StripItem tile;
        tile.story = story;
        tile.box = Box2(Vector2(x + kSequenceTileHalf, y + kSequenceTileHalf),
                        Vector2(kSequenceTileHalf, kSequenceTileHalf));
        m_sequenceTiles.push_back(tile);
        changed = true;
    }
    if (m_draggedSequence && m_haveSequenceCopy) {
        m_sequenceTiles.push_back(m_sequenceCopy);
        changed = true;
    }
    return changed;
}

StripItem Storyboard::DraggedCopy(const StripItem& tile, std::unique_ptr<DynamicIcon2D>& thumbnail,
                                  std::unique_ptr<DynamicIcon2D>& label, double labelDrop) const {
    StripItem copy = tile;
    copy.dragged = true;
    copy.hovered = copy.playHovered = copy.editHovered = copy.goToHovered = false;
    copy.exportHovered = copy.dropBefore = copy.dropAfter = copy.menuTarget = false;
    copy.stackedLeft = copy.stackedRight = false;
    copy.box.center = Vector2(m_mouseX, m_mouseY);
    thumbnail.reset(tile.thumbnail ? new DynamicIcon2D(*tile.thumbnail) : nullptr);
    label.reset(tile.label ? new DynamicIcon2D(*tile.label) : nullptr);
    copy.thumbnail = thumbnail.get();
    copy.label = label.get();
    PlaceTileIcons(copy, labelDrop);
    return copy;
}

void Storyboard::PlaceSequenceIcons(StripItem& tile) {
    Sequence* sequence = tile.sequence;
    if (m_renderer) {
        auto thumbnail = m_sequenceThumbnails.find(sequence);
        if (thumbnail == m_sequenceThumbnails.end() && sequence->FirstShot())
            thumbnail =
                m_sequenceThumbnails
                    .emplace(sequence, m_renderer->CreateSceneScreenshot(
                                           kSequenceThumbnailWidth, kSequenceThumbnailHeight,
                                           sequence->FirstShot()->camera))
                    .first;
        if (thumbnail != m_sequenceThumbnails.end())
            tile.thumbnail = thumbnail->second;
        auto label = m_sequenceLabels.find(sequence);
        if (label == m_sequenceLabels.end())
            label = m_sequenceLabels
                        .emplace(sequence, m_renderer->CreateTextLabel(sequence->name.c_str(),
                                                                       10.0f, 128, 16))
                        .first;
        tile.label = label->second;
    }
    PlaceTileIcons(tile, kSequenceLabelDrop);
}

void Storyboard::PlaceShotIcons(StripItem& tile) {
    ShotData* shot = tile.shot;
    if (m_renderer) {
        auto thumbnail = m_shotThumbnails.find(shot);
        if (thumbnail == m_shotThumbnails.end())
            thumbnail = m_shotThumbnails
                            .emplace(shot, m_renderer->CreateSceneScreenshot(
                                               kThumbnailWidth, kThumbnailHeight, shot->camera))
                            .first;
        tile.thumbnail = thumbnail->second;
        auto label = m_shotLabels.find(shot);
        if (label == m_shotLabels.end())
            label =
                m_shotLabels
                    .emplace(shot, m_renderer->CreateTextLabel(shot->name.c_str(), 10.0f, 64, 16))
                    .first;
        tile.label = label->second;
    }
    PlaceTileIcons(tile, kShotLabelDrop);
}

bool Storyboard::LayoutSequenceTile(Story* story, Sequence* sequence, int side, double x,
                                    double y) {
    StripItem tile;
    tile.sequence = sequence;
    tile.story = story;
    tile.box = Box2(Vector2(x + kSequenceTileHalf, y + kSequenceTileHalf),
                    Vector2(kSequenceTileHalf, kSequenceTileHalf));
    tile.openOrSelected = sequence && OpenSequence(story) == sequence;
    tile.stackedLeft = side == kStackedLeft;
    tile.stackedRight = side == kStackedRight;
    if (sequence)
        PlaceSequenceIcons(tile);
    if (sequence && sequence == m_draggedSequence) {
        m_sequenceCopy = DraggedCopy(tile, m_draggedSequenceThumbnail, m_draggedSequenceLabel,
                                     kSequenceLabelDrop);
        m_haveSequenceCopy = true;
    }
    m_sequenceTiles.push_back(tile);
    if (!tile.openOrSelected)
        return true;

    const double w = m_viewWidth;
    const int m = static_cast<int>(sequence->ShotCount());
    const double cy = y + 33.0 + kSequencePitch;
    double natural = m_shotScroll + x + 33.0;
    m_shotsLeft = m_shotsRight = 0;
    for (int i = 0; i < m; ++i) {
        StripItem shotTile;
        shotTile.sequence = sequence;
        shotTile.story = story;
        shotTile.shot = sequence->ShotAt(unsigned(i));
        const double left = tile.box.center.x + 3.0 * m_shotsLeft - kShotTileHalf;
        const double right = w - 67.0 + 3.0 * i - 3.0 * m;
        double cx = natural;
        if (natural < left) {
            cx = left;
            shotTile.stackedLeft = true;
            ++m_shotsLeft;
        } else if (natural > right) {
            ++m_shotsRight;
            cx = std::max(left + 3.0 * m_shotsRight, right);
            shotTile.stackedRight = true;
        }
        shotTile.box = Box2(Vector2(cx, cy), Vector2(kShotTileHalf, kShotTileHalf));
        PlaceShotIcons(shotTile);
        shotTile.openOrSelected = SelectedShot(sequence) == shotTile.shot;
        if (shotTile.shot == m_draggedShot) {
            m_shotCopy =
                DraggedCopy(shotTile, m_draggedShotThumbnail, m_draggedShotLabel, kShotLabelDrop);
            m_haveShotCopy = true;
        }
        m_shotTiles.push_back(shotTile);
        natural += kShotPitch;
    }
    if (m_draggedShot && m_haveShotCopy)
        m_shotTiles.push_back(m_shotCopy);
    if (m_presentationMode != 1) {
        StripItem newShot;
        newShot.sequence = sequence;
        newShot.story = story;
        newShot.box = Box2(Vector2(natural, cy), Vector2(kShotTileHalf, kShotTileHalf));
        m_shotTiles.push_back(newShot);
    }
    return true;
}

// ---- the strip: drawing ------------------------------------------------------------------

void Storyboard::DrawIcon(int texture, const Box2& box, double opacity) {
    const int slot = texture - kFirstStripTexture;
    if (slot < 0 || slot >= static_cast<int>(m_icons.size()) || !m_icons[size_t(slot)])
        return;
    ResourceIcon2D* icon = m_icons[size_t(slot)].get();
    icon->SetBox(box);
    icon->SetOpacity(opacity);
    m_renderer->Render(icon);
}

void Storyboard::DrawIcon(DynamicIcon2D* icon, double opacity) {
    if (!icon)
        return;
    icon->SetOpacity(opacity);
    m_renderer->Render(icon);
}

void Storyboard::DrawStrip() {
    const double ox = m_originX, oy = m_originY;
    DrawIcon(kPanelBackground, Box2(Vector2(ox + 256, oy + 128), Vector2(256, 128)));
    auto button = [&](int i) {
        return Box2(Vector2(ox + kTitleButtonX[i], oy + 243), Vector2(8, 8));
    };
    int play = m_playing ? kPauseButton : m_paused ? kPauseButtonPress : kPlayButton;
    if (m_titleHovered[kTitlePlay])
        play = m_playing || m_paused ? kPauseButtonHighlight : kPlayButtonHighlight;
    DrawIcon(play, button(kTitlePlay));
    DrawIcon(m_titleHovered[kTitleStop] ? kStopButtonHighlight : kStopButton, button(kTitleStop));
    const bool loopHover = m_titleHovered[kTitleLoop];
    DrawIcon(m_loop ? (loopHover ? kLoopButtonHighlight : kLoopButton)
                    : (loopHover ? kNoLoopButtonHighlight : kNoLoopButton),
             button(kTitleLoop));
    DrawIcon(m_titleHovered[kTitleExport] ? kRecordButtonHighlight : kRecordButton,
             button(kTitleExport));
    DrawIcon(m_titleHovered[kTitleImport] ? kImportButtonHighlight : kImportButton,
             button(kTitleImport));
    DrawIcon(m_titleHovered[kTitleClose] ? kCloseButtonHighlight : kCloseButton,
             button(kTitleClose));

    // The open sequence lies above its neighbours, which overlap towards it.
    StripItem* passedCopy = nullptr;
    if (m_openIndex < 0 || m_openIndex >= static_cast<int>(m_sequenceTiles.size())) {
        for (StripItem& tile : m_sequenceTiles)
            DrawSequenceTile(tile);
    } else {
        const size_t open = size_t(m_openIndex);
        for (size_t i = 0; i < open; ++i)
            DrawSequenceTile(m_sequenceTiles[i]);
        for (size_t i = m_sequenceTiles.size() - 1; i > open; --i) {
            if (m_sequenceTiles[i].dragged) {
                passedCopy = &m_sequenceTiles[i];
                continue;
            }
            DrawSequenceTile(m_sequenceTiles[i]);
        }
        DrawSequenceTile(m_sequenceTiles[open]);
    }

    // The right edge stack from its outermost tile inwards, then the rest in order.
    for (size_t i = m_shotTiles.size(); i-- > 0;) {
        StripItem& tile = m_shotTiles[i];
        if (!tile.thumbnail || tile.dragged)
            continue;
        if (!tile.stackedRight)
            break;
        DrawShotTile(tile);
    }
    for (StripItem& tile : m_shotTiles)
        if (!tile.stackedRight)
            DrawShotTile(tile);
    if (passedCopy)
        DrawSequenceTile(*passedCopy);
}

void Storyboard::DrawSequenceTile(StripItem& tile) {
    const bool faded = tile.dragged || (tile.sequence && tile.sequence == m_draggedSequence);
    const double opacity = faded ? 0.4 : 1.0;
    const Vector2 c = tile.box.center;
    if (tile.openOrSelected && !tile.dragged)
        DrawIcon(kSequenceOpenBackground,
                 Box2(Vector2(c.x + 60, m_originY + 137), Vector2(128, 128)), opacity);
    DrawIcon(tile.thumbnail, opacity);
    const bool quiet = !m_draggedSequence && !m_dragging;
    if (tile.thumbnail)
        DrawIcon(tile.hovered && quiet ? kSlideHighlight : kSlideNormal, tile.box, opacity);
    else
        DrawIcon(tile.hovered ? kNewSlideHighlight : kNewSlide, tile.box, opacity);
    if (tile.hovered && tile.thumbnail && quiet) {
        const bool plays = m_playing && tile.sequence == m_playedSequence;
        if (plays)
            DrawIcon(tile.playHovered ? kSequencePauseHighlight : kSequencePause, tile.box,
                     opacity);
        else
            DrawIcon(tile.playHovered ? kSequencePlayHighlight : kSequencePlay, tile.box, opacity);
        DrawIcon(tile.goToHovered ? kSequenceTargetHighlight : kSequenceTarget, tile.box, opacity);
        DrawIcon(tile.exportHovered ? kSequenceRecordHighlight : kSequenceRecord, tile.box,
                 opacity);
    }
    DrawIcon(tile.label, 1.0);
    if (m_draggedSequence && !tile.dragged) {
        if (tile.dropBefore)
            DrawIcon(kSetBar, Box2(Vector2(c.x - 67, c.y), Vector2(4, 128)));
        if (tile.dropAfter)
            DrawIcon(kSetBar, Box2(Vector2(c.x + 67, c.y), Vector2(4, 128)));
    }
}

void Storyboard::DrawShotTile(StripItem& tile) {
    const bool faded = tile.dragged || (tile.shot && tile.shot == m_draggedShot);
    const double opacity = faded ? 0.4 : 1.0;
    const Vector2 c = tile.box.center;
    DrawIcon(tile.thumbnail, opacity);
    const bool current = tile.shot && tile.shot == m_currentShot;
    const bool marked = (m_editor && m_editor->IsShown() && tile.openOrSelected) || current;
    const bool quiet = !m_draggedShot && !m_dragging;
    int frame;
    if (marked)
        frame = tile.hovered ? kOverlayItemSelectHighlight : kOverlayItemSelect;
    else if (tile.thumbnail)
        frame = tile.hovered && quiet ? kOverlayItemHighlight : kOverlayItem;
    else
        frame = tile.hovered && quiet ? kNewLittleSlideHighlight : kNewLittleSlide;
    DrawIcon(frame, tile.box, opacity);
    if (tile.hovered && tile.thumbnail && quiet) {
        if (current)
            DrawIcon(tile.playHovered ? kShotPauseHighlight : kShotPause, tile.box, opacity);
        else
            DrawIcon(tile.playHovered ? kShotPlayHighlight : kShotPlay, tile.box, opacity);
        DrawIcon(tile.editHovered ? kShotEditHover : kShotEdit, tile.box, opacity);
        DrawIcon(tile.goToHovered ? kShotTargetHighlight : kShotTarget, tile.box, opacity);
    }
    DrawIcon(tile.label, opacity);
    if (m_draggedShot && !tile.dragged) {
        if (tile.dropBefore)
            DrawIcon(kShotBar, Box2(Vector2(c.x - 35, c.y), Vector2(4, 64)));
        if (tile.dropAfter)
            DrawIcon(kShotBar, Box2(Vector2(c.x + 35, c.y), Vector2(4, 64)));
    }
}

std::wstring Storyboard::GetTooltipText() const {
    if (!m_visible || !m_tooltipsLoaded || TileDragRuns())
        return std::wstring();
    const auto& t = m_tooltips;
    if (m_titleHovered[kTitlePlay])
        return m_playing ? t[kTipPause] : t[kTipPlayStory];
    if (m_titleHovered[kTitleStop])
        return t[kTipStop];
    if (m_titleHovered[kTitleLoop])
        return m_loop ? t[kTipLoopOff] : t[kTipLoopOn];
    if (m_titleHovered[kTitleExport])
        return t[kTipExport];
    if (m_titleHovered[kTitleImport])
        return t[kTipImport];
    if (m_titleHovered[kTitleClose])
        return t[kTipClose];
    for (const StripItem& tile : m_sequenceTiles) {
        if (!tile.hovered)
            continue;
        if (!tile.sequence)
            return t[kTipNewSequence];
        if (tile.playHovered)
            return m_playing && m_playedSequence == tile.sequence ? t[kTipPause]
                                                                  : t[kTipPlaySequence];
        if (tile.goToHovered)
            return t[kTipGoTo];
        if (tile.exportHovered)
            return t[kTipExportSequence];
        return tile.sequence->name;
    }
    for (const StripItem& tile : m_shotTiles) {
        if (!tile.hovered)
            continue;
        if (!tile.shot)
            return t[kTipNewShot];
        if (tile.playHovered)
            return m_playing && tile.shot == m_currentShot ? t[kTipPause] : t[kTipPlayShot];
        if (tile.editHovered)
            return t[kTipEdit];
        if (tile.goToHovered)
            return t[kTipGoTo];
        return tile.shot->name;
    }
    return std::wstring();
}

// ---- the strip: hover --------------------------------------------------------------------

bool Storyboard::IsDrawnAbove(const std::vector<StripItem>& row, size_t a, bool shotRow) const {
    if (!shotRow)
        return m_openIndex >= 0 && static_cast<int>(a) >= m_openIndex;
    const bool nextRight = a + 1 < row.size() && row[a + 1].stackedRight;
    if (row[a].stackedLeft)
        return nextRight;
    if (row[a].stackedRight)
        return nextRight;
    return true;
}

void Storyboard::FindDropPlace(std::vector<StripItem>& row, bool shotRow) {
    for (StripItem& tile : row)
        tile.dropBefore = tile.dropAfter = false;
    const void* dragged = shotRow ? static_cast<const void*>(m_draggedShot)
                                  : static_cast<const void*>(m_draggedSequence);
    const Vector2 p(m_mouseX, m_mouseY);
    const double w = shotRow ? 2.0 * kShotTileHalf : 2.0 * kSequenceTileHalf;
    // The row without the copy that follows the pointer.
    std::vector<size_t> tiles;
    for (size_t k = 0; k < row.size(); ++k)
        if (!row[k].dragged)
            tiles.push_back(k);
    for (size_t i = 0; i < tiles.size(); ++i) {
        StripItem& tile = row[tiles[i]];
        const Box2 drop(Vector2(tile.box.center.x - (w / 2 + 3), tile.box.center.y),
                        Vector2(tile.box.halfSize.x, tile.box.halfSize.y + w));
        if (!drop.Contains(p))
            continue;
        StripItem* previous = i > 0 ? &row[tiles[i - 1]] : nullptr;
        if (previous && ((tile.stackedLeft && previous->stackedLeft) ||
                         (tile.stackedRight && previous->stackedRight)))
            continue;
        const bool last = i + 1 == tiles.size();
        bool nothing;
        if (shotRow && last)
            nothing = i >= 2 && TargetOf(*previous, true) == dragged;
        else
            nothing = TargetOf(tile, shotRow) == dragged ||
                      (previous && TargetOf(*previous, shotRow) == dragged);
        if (nothing) {
            for (StripItem& t : row)
                t.dropBefore = t.dropAfter = false;
            return;
        }
        if (previous && !last && IsDrawnAbove(row, tiles[i - 1], shotRow))
            previous->dropAfter = true;
        else
            tile.dropBefore = true;
        return;
    }
}

bool Storyboard::UpdateHover() {
    const Vector2 p(m_mouseX, m_mouseY);
    const double ox = m_originX, oy = m_originY;
    bool changed = false;
    bool over = false;
    for (int i = 0; i < 6; ++i) {
        const Box2 box(Vector2(ox + kTitleButtonX[i], oy + 243), Vector2(8, 8));
        const bool hovered = box.Contains(p);
        changed = changed || hovered != m_titleHovered[size_t(i)];
        m_titleHovered[size_t(i)] = hovered;
    }
    if (Box2(Vector2(ox + 100, oy + 243), Vector2(133, 16)).Contains(p))
        over = true;
    for (const bool shotRow : {false, true}) {
        std::vector<StripItem>& row = shotRow ? m_shotTiles : m_sequenceTiles;
        const std::vector<StripItem> before = row;
        bool anyHovered = false;
        for (size_t k = 0; k < row.size(); ++k) {
            StripItem& tile = row[k];
            tile.hovered = tile.playHovered = tile.editHovered = false;
            tile.goToHovered = tile.exportHovered = false;
            Box2 hit = tile.box;
            if (!TargetOf(tile, shotRow)) {
                hit.center.x -= 0.75 * hit.halfSize.x;
                hit.halfSize.x *= 0.25;
            }
            if (hit.Contains(p)) {
                over = true;
                if (!anyHovered && (k + 1 == row.size() || !row[k + 1].box.Contains(p) ||
                                    IsDrawnAbove(row, k, shotRow))) {
                    tile.hovered = true;
                    anyHovered = true;
                }
                if (tile.hovered || TileDragRuns()) {
                    if (shotRow) {
                        tile.playHovered = OnButton(tile, kShotPlayButton, p);
                        tile.editHovered = OnButton(tile, kShotEditButton, p);
                        tile.goToHovered = OnButton(tile, kShotGoToButton, p);
                    } else {
                        tile.playHovered = OnButton(tile, kSequencePlayButton, p);
                        tile.goToHovered = OnButton(tile, kSequenceGoToButton, p);
                        tile.exportHovered = OnButton(tile, kSequenceExportButton, p);
                    }
                }
            }
            const Box2 near(tile.box.center,
                            Vector2(tile.box.halfSize.x + 6, tile.box.halfSize.y + 6));
            if (near.Contains(p))
                over = true;
        }
        if (shotRow ? m_draggedShot != nullptr : m_draggedSequence != nullptr)
            FindDropPlace(row, shotRow);
        for (size_t k = 0; k < row.size() && !changed; ++k)
            changed = k >= before.size() || !SameFlags(row[k], before[k]);
    }
    changed = changed || over != m_pointerOverStrip;
    m_pointerOverStrip = over;
    return changed;
}

Sequence* Storyboard::HoveredSequence() const {
    for (const StripItem& tile : m_sequenceTiles)
        if (tile.hovered)
            return tile.sequence;
    return nullptr;
}

ShotData* Storyboard::HoveredShot() const {
    for (const StripItem& tile : m_shotTiles)
        if (tile.hovered)
            return tile.shot;
    return nullptr;
}

ShotData* Storyboard::MenuShot() const {
    for (const StripItem& tile : m_shotTiles)
        if (tile.menuTarget)
            return tile.shot;
    return nullptr;
}

int Storyboard::MenuSequenceIndex() const {
    for (size_t i = 0; i < m_sequenceTiles.size(); ++i)
        if (m_sequenceTiles[i].menuTarget)
            return static_cast<int>(i);
    return -1;
}

// ---- the strip: input --------------------------------------------------------------------

void Storyboard::Command(int code) {
    Notify(&StoryboardObserver::OnCommand, code);
}

bool Storyboard::ClickTiles() {
    const bool act = !m_pressed;
    const bool idle = Idle();
    bool changed = false;
    // What was hit is copied out first: every action may lay the strip out anew.
    const StripItem* hovered = nullptr;
    for (const StripItem& tile : m_sequenceTiles) {
        if (tile.hovered && !hovered)
            hovered = &tile;
        else if (!tile.hovered && tile.sequence && OpenSequence(tile.story) == tile.sequence)
            changed = true;
    }
    StripItem sequenceTile;
    const bool haveSequenceTile = hovered != nullptr;
    if (hovered)
        sequenceTile = *hovered;
    hovered = nullptr;
    for (const StripItem& tile : m_shotTiles) {
        if (tile.hovered && !hovered)
            hovered = &tile;
        else if (!tile.hovered && tile.shot && tile.openOrSelected)
            changed = true;
    }
    StripItem shotTile;
    const bool haveShotTile = hovered != nullptr;
    if (hovered)
        shotTile = *hovered;

    if (haveSequenceTile) {
        changed = true;
        Sequence* sequence = sequenceTile.sequence;
        if (!sequence) {
            if (act && idle)
                NewSequence();
        } else if (sequenceTile.playHovered && !m_previewing) {
            if (act) {
                if (m_playing && m_playedSequence == sequence) {
                    Command(11);
                    PausePlayback();
                } else if (m_paused && m_savedSequence == sequence) {
                    Command(12);
                    ResumePlayback();
                } else {
                    Command(10);
                    PlaySequence(sequence);
                }
            }
        } else if (sequenceTile.goToHovered && idle) {
            if (act) {
                Command(14);
                GoToSequence(sequence);
            }
        } else if (sequenceTile.exportHovered && idle) {
            if (act) {
                Command(15);
                RequestSequenceExport(sequence);
            }
        } else if (idle && act) {
            ShotData* selected = SelectedShot(sequence);
            if (OpenSequence(sequenceTile.story) == sequence) {
                Command(17);
                m_openSequence.erase(sequenceTile.story);
                m_openIndex = -1;
            } else {
                Command(16);
                m_openSequence[sequenceTile.story] = sequence;
                m_shotScroll = 0;
            }
            if (selected && m_editor)
                m_editor->SetShot(sequence, selected, false, false);
        }
    }
    if (haveShotTile) {
        changed = true;
        ShotData* shot = shotTile.shot;
        Sequence* sequence = shotTile.sequence;
        if (!shot) {
            if (act && idle) {
                Command(18);
                NewShot(sequence, false);
            }
        } else if (!shotTile.playHovered || m_previewing) {
            if (shotTile.editHovered && idle) {
                if (act) {
                    Command(22);
                    EditShot(shot);
                }
            } else if (shotTile.goToHovered && idle) {
                if (act) {
                    Command(23);
                    GoToShot(shot);
                }
            } else if (SelectedShot(sequence) != shot && idle && act) {
                Command(24);
                m_selectedShot[sequence] = shot;
                if (m_editor)
                    m_editor->SetShot(sequence, shot, false, false);
            }
        } else if (act) {
            if (m_playing && m_currentShot == shot) {
                Command(20);
                PausePlayback();
            } else if (m_paused && m_savedShot == shot) {
                Command(21);
                ResumePlayback();
            } else {
                Command(19);
                PlaySingleShot(shot);
            }
        }
    }
    return changed;
}

void Storyboard::ClampScroll() {
    Story* story = FirstStory();
    const int n = story ? static_cast<int>(story->SequenceCount()) : 0;
    int low = 0, high = m_viewWidth - 32;
    if (n >= 1) {
        low = 5 * std::min(n - 1, 4) - 134 * (n - 1);
        high = m_viewWidth - 160 - 6 * (n - 1);
    }
    const int clamped = std::max(low, std::min(m_sequenceScroll, high));
    if (clamped == m_sequenceScroll)
        return;
    m_sequenceScroll = clamped;
    Relayout();
}

void Storyboard::DropDragged() {
    if (m_draggedShot) {
        ShotData* dragged = m_draggedShot;
        bool found = false;
        ShotData* before = nullptr;
        for (size_t k = 0; k < m_shotTiles.size() && !found; ++k) {
            const StripItem& tile = m_shotTiles[k];
            if (tile.dragged)
                continue;
            if (tile.dropBefore) {
                found = true;
                before = tile.shot;
            } else if (tile.dropAfter) {
                found = true;
                for (size_t next = k + 1; next < m_shotTiles.size(); ++next) {
                    if (!m_shotTiles[next].dragged) {
                        before = m_shotTiles[next].shot;
                        break;
                    }
                }
            }
        }
        m_draggedShot = nullptr;
        if (found)
            MoveShot(dragged, before);
        DropSequenceTiles();
    }
    if (m_draggedSequence) {
        Sequence* dragged = m_draggedSequence;
        bool found = false;
        Sequence* before = nullptr;
        for (size_t k = 0; k < m_sequenceTiles.size() && !found; ++k) {
            const StripItem& tile = m_sequenceTiles[k];
            if (tile.dragged)
                continue;
            if (tile.dropBefore) {
                found = true;
                before = tile.sequence;
            } else if (tile.dropAfter) {
                found = true;
                for (size_t next = k + 1; next < m_sequenceTiles.size(); ++next) {
                    if (!m_sequenceTiles[next].dragged) {
                        before = m_sequenceTiles[next].sequence;
                        break;
                    }
                }
            }
        }
        m_draggedSequence = nullptr;
        if (found)
            MoveSequence(dragged, before);
        DropSequenceTiles();
    }
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
}

bool Storyboard::MouseMove(int x, int y) {
    if (m_recorder)
        return m_recorder->MouseMove(x, y);
    if (!m_visible)
        return false;
    const int dx = x - m_mouseX;
    m_mouseX = x;
    m_mouseY = y;
    if (m_pressed && !m_dragging) {
        const double ex = x - m_pressX, ey = y - m_pressY;
        if (std::sqrt(ex * ex + ey * ey) > 3.0)
            m_dragging = true;
    }
    if (m_dragging && !m_modifier) {
        const int sequenceScroll = m_sequenceScroll, shotScroll = m_shotScroll;
        if (m_pressInSequenceRow) {
            m_sequenceScroll += dx;
            // The shot row keeps its place while the sequences move left.
            if (dx < 0)
                m_shotScroll -= dx;
        } else if ((dx < 0 && m_shotsRight > 0) || (dx > 0 && m_shotsLeft > 0)) {
            m_shotScroll += dx;
        }
        if (sequenceScroll != m_sequenceScroll || shotScroll != m_shotScroll)
            DropSequenceTiles();
        m_shotScroll = std::min(m_shotScroll, 0);
        Refresh();
        return false;
    }
    Refresh();
    return m_dragging && m_modifier;
}

bool Storyboard::MouseDown(int x, int y) {
    if (m_recorder)
        return m_recorder->ButtonDown(x, y);
    if (!m_visible || !m_pointerOverStrip)
        return false;
    if (m_pressed) {
        m_mouseX = x;
        m_mouseY = y;
        return false;
    }
    m_pressX = x;
    m_pressY = y;
    m_pressed = true;
    m_dragging = false;
    // A press refreshes the pictures of what it is on.
    std::vector<std::pair<Sequence*, ShotData*>> refresh;
    for (const StripItem& tile : m_sequenceTiles)
        if (tile.hovered && tile.sequence && tile.sequence->FirstShot())
            refresh.emplace_back(tile.sequence, tile.sequence->FirstShot());
    for (const StripItem& tile : m_shotTiles)
        if (tile.hovered && tile.shot)
            refresh.emplace_back(tile.sequence, tile.shot);
    for (const auto& [sequence, shot] : refresh)
        UpdateShotThumbnail(sequence, shot);
    m_pressInSequenceRow = y < m_originY + 143;
    if (!m_modifier) {
        m_draggedShot = nullptr;
        m_draggedSequence = nullptr;
        if (ClickTiles())
            Relayout();
        if (m_titleHovered[kTitlePlay]) {
            if (m_playing) {
                Command(1);
                PausePlayback();
            } else if (m_paused) {
                Command(2);
                ResumePlayback();
            } else {
                Command(0);
                PlayStory(FirstStory());
            }
        } else if (m_titleHovered[kTitleStop]) {
            Command(3);
            StopPlayback();
        } else if (m_titleHovered[kTitleLoop]) {
            Command(m_loop ? 5 : 4);
            m_loop = !m_loop;
        }
    } else if (Idle()) {
        m_draggedShot = HoveredShot();
        m_draggedSequence = HoveredSequence();
    }
    m_eventConsumed = true;
    return true;
}

bool Storyboard::MouseUp(int x, int y) {
    if (m_recorder)
        return m_recorder->ButtonUp(x, y);
    if (!m_visible) {
        m_pressed = false;
        return false;
    }
    if (!m_pressed) {
        m_mouseX = x;
        m_mouseY = y;
        return false;
    }
    m_mouseX = x;
    m_mouseY = y;
    DropDragged();
    if (!m_modifier && !m_dragging) {
        m_pressed = false;
        m_dragging = false;
        if (m_titleHovered[kTitleClose]) {
            Command(8);
            StopPlayback();
            SetVisible(false);
            m_pointerOverStrip = false;
            m_eventConsumed = true;
        } else if (m_titleHovered[kTitleExport] && Idle()) {
            Command(6);
            m_eventConsumed = true;
        } else if (m_titleHovered[kTitleImport] && Idle()) {
            Command(7);
            m_eventConsumed = true;
        } else if (ClickTiles()) {
            Relayout();
        }
    }
    const bool consumed = m_eventConsumed;
    m_pressed = false;
    m_dragging = false;
    m_eventConsumed = false;
    ClampScroll();
    if (m_visible)
        Refresh();
    return consumed;
}

bool Storyboard::KeyDown(int key) {
    if (m_recorder)
        return m_recorder->KeyDown(key);
    if (!m_visible)
        return false;
    bool consumed = false;
    switch (key) {
    case kKeyControl:
        m_modifier = true;
        break;
    case kKeyDelete: {
        ShotData* selected = nullptr;
        for (const StripItem& tile : m_shotTiles) {
            if (tile.openOrSelected && tile.shot && !tile.dragged) {
                selected = tile.shot;
                break;
            }
        }
        if (selected)
            DeleteShot(selected);
        break;
    }
    case kKeyEscape:
        consumed = StopPlayback();
        break;
    case kKeySpace:
        if (m_playing)
            PausePlayback();
        else if (m_paused)
            ResumePlayback();
        else
            PlayFirstStory();
        break;
    default:
        break;
    }
    Refresh();
    return consumed;
}

bool Storyboard::KeyUp(int key) {
    if (!m_recorder && m_visible && key == kKeyControl)
        m_modifier = false;
    return false;
}

bool Storyboard::OpenContextMenu() {
    if (m_presentationMode == 1 || !m_pointerOverStrip || m_pressed || !m_renderer)
        return false;
    bool opened = false;
    bool wanted = false;
    for (StripItem& tile : m_shotTiles) {
        tile.menuTarget = tile.hovered && tile.shot;
        wanted = wanted || tile.menuTarget;
    }
    // The menu's command may lay the strip out anew: the tiles are not walked past it.
    if (wanted)
        opened = m_renderer->OpenMenu(5);
    wanted = false;
    for (StripItem& tile : m_sequenceTiles) {
        tile.menuTarget = tile.hovered && tile.sequence;
        wanted = wanted || tile.menuTarget;
    }
    if (wanted)
        opened = m_renderer->OpenMenu(6) || opened;
    return opened;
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
    if (drawStrip && m_visible) {
        if (LayoutStrip())
            UpdateHover();
        DrawStrip();
    }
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
