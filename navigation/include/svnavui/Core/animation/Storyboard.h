/*
 * Holds a user's camera animations and links the story data, the camera operations, the shot
 * editor and the strip of tiles drawn over the view. The objects it works with come in through
 * setters. Render then moves playback forward, while pointer and key input works on the tiles of
 * the current layout. Playback, pause and preview are separate flags, which Idle combines, and the
 * playback position has a second, saved set of fields. Tiles and caches refer to sequences, shots
 * and icons by plain address, so an entry must go when the object it names does.
 */
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/animation/StripItem.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class Renderer;
class ResourceIcon2D;
class RewindShot;
class ShotEditor;
class UndoQueue;
class WalkRecorder;

// Notifications of the storyboard; every registered observer gets each of them.
class SVNAVUI_EXPORT StoryboardObserver {
public:
    virtual ~StoryboardObserver();
    // The notes have empty bodies instead of being pure, so an observer overrides just those it
    // needs. Mark them override there: a method with a slightly different signature would compile
    // and leave the empty one in use.
    virtual void OnShown(int /*presentationMode*/) {}
    virtual void OnHidden() {}
    virtual void OnPresentationModeChanged(int /*mode*/) {}
    virtual void OnCommand(int /*code*/) {}
    virtual void OnShotCreated() {}
    virtual void OnStoryPlaybackStarted(Story* /*story*/) {}
    virtual void OnSequencePlaybackStarted(Sequence* /*sequence*/) {}
    virtual void OnShotPlaybackStarted(ShotData* /*shot*/) {}
    virtual void OnShotPreviewStarted(ShotData* /*shot*/, bool /*loop*/) {}
    // One note covers two outcomes: the flag tells a pause, which can be resumed, from a stop.
    virtual void OnPlaybackStopped(bool /*paused*/) {}
    virtual void OnPlaybackResumed() {}
    virtual void OnSequenceExportRequested(Sequence* /*sequence*/) {}
    // The camera comes by reference, so an observer that needs it after the call should copy it.
    virtual void OnShotTargeted(const CameraParameters& /*camera*/) {}
    virtual void OnRecordingStarted() {}
    virtual void OnRecordingStopped() {}
    virtual void OnRecordingFinished() {}
};

// The camera animations a user builds: one story of sequences of shots. It plays stories,
// sequences and shots through the camera operations, records walks and keeps its content
// editable (with an optional undo queue). It also draws the story as a strip of tiles over
// the view and takes the strip's pointer and key input.
class SVNAVUI_EXPORT Storyboard {
public:
    Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;
    // Kept out of line because members are unique_ptrs to DynamicIcon2D and ResourceIcon2D, which
    // are only declared here. Destroying them needs the full types, so an inline destructor would
    // force every user of this header to include both.
    virtual ~Storyboard();

    virtual void SetCameraOperations(CameraOperations* operations);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetRewindShot(RewindShot* rewind);
    virtual void SetShotEditor(ShotEditor* editor);
    virtual void SetUndoQueue(UndoQueue* queue);
    virtual bool Initialize();
    virtual bool Shutdown();
    // Once per frame: advances playback, draws the fade (and, with drawStrip, the strip).
    virtual void Render(bool drawStrip);
    virtual bool MouseMove(int x, int y);
    virtual bool MouseDown(int x, int y);
    virtual bool MouseUp(int x, int y);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual bool OpenContextMenu();

    CameraOperations* GetCameraOperations() const { return m_operations; }
    Renderer* GetRenderer() const { return m_renderer; }
    ShotEditor* GetShotEditor() const { return m_editor; }
    UndoQueue* GetUndoQueue() const { return m_undo; }

    // Content and editing, all on the first story.
    Story* FirstStory() const;
    Sequence* SequenceOfShot(const ShotData* shot) const;
    bool ApplyShotTypeDefaults(ShotData* shot);
    void AssignSequenceName(Story* story, Sequence* sequence);
    void AssignShotName(Sequence* sequence, ShotData* shot);
    ShotData* NewShot(Sequence* sequence, bool firstOfNewSequence);
    // A new sequence of shots with its first shot (the strip's new-sequence tile).
    Sequence* NewSequence();
    void EditShot(ShotData* shot);
    void DeleteShot(ShotData* shot);
    void DeleteSequence(Sequence* sequence);
    void DeleteEmptySequence(Sequence* sequence);
    void MoveShot(ShotData* shot, ShotData* before);
    void MoveSequence(Sequence* sequence, Sequence* before);
    void AddSequence(Sequence* sequence);
    void SetStory(Story* story);
    void ResetStory();
    void CloseShotEditor();
    void Clear();
    // The list keeps plain pointers, so an observer that is destroyed elsewhere must be removed
    // first; otherwise the next notification would call a dead object.
    bool AddObserver(StoryboardObserver* observer);
    void RemoveObserver(StoryboardObserver* observer);

    // The strip.
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetPresentationMode(int mode);
    int PresentationMode() const { return m_presentationMode; }
    // The panel sits 15 pixels in from the given point (left, bottom).
    void SetPanelOrigin(int x, int y);
    int PanelOriginX() const { return m_originX; }
    int PanelOriginY() const { return m_originY; }
    void Resize(int width, int height);
    void Relayout();
    void Refresh();
    // Const, so it cannot fill m_tooltips itself; a non-const method has to load the texts
    // beforehand.
    std::wstring GetTooltipText() const;
    bool UpdateHover();
    bool ClickTiles();
    void ClampScroll();
    Sequence* HoveredSequence() const;
    ShotData* HoveredShot() const;
    ShotData* MenuShot() const;
    int MenuSequenceIndex() const;
    const std::vector<StripItem>& SequenceTiles() const { return m_sequenceTiles; }
    const std::vector<StripItem>& ShotTiles() const { return m_shotTiles; }
    int SequenceScrollOffset() const { return m_sequenceScroll; }
    int ShotScrollOffset() const { return m_shotScroll; }
    Sequence* OpenSequence(Story* story) const;
    bool IsPointerOverStrip() const { return m_pointerOverStrip; }
    // A button press over the strip moved more than 3 pixels.
    bool IsScrolling() const { return m_pressed && m_dragging; }
    bool IsLooping() const { return m_loop; }
    void ForgetSequenceThumbnail(Sequence* sequence);
    void ForgetSequenceLabel(Sequence* sequence);
    void UpdateShotThumbnail(Sequence* sequence, ShotData* shot);
    DynamicIcon2D* ShotThumbnail(ShotData* shot) const;
    ShotData* SelectedShot(Sequence* sequence) const;

    // Playback and recording.
    bool PlayStory(Story* story);
    bool PlayFirstStory();
    bool PlaySequence(Sequence* sequence);
    bool PlaySingleShot(ShotData* shot);
    bool PlayShot(ShotData* shot, bool loop);
    bool StopPlayback();
    bool PausePlayback();
    bool ResumePlayback();
    bool GoToShot(ShotData* shot);
    bool GoToSequence(Sequence* sequence);
    bool RequestSequenceExport(Sequence* sequence);
    void StopIdle();
    bool StartShotAnimation(ShotData* shot);
    ShotData* GetTransitionFade(ShotData* shot, float& length, float& colour) const;
    bool CanRecord() const;
    bool StartRecording();
    bool StopRecording();
    void FinishRecording(WalkRecorder* recorder);
    void RecordCameraStep(double dt, const CameraParameters& camera);

    bool IsPlaying() const { return m_playing; }
    bool IsPaused() const { return m_paused; }
    bool IsPreviewing() const { return m_previewing; }
    // The recorder pointer doubles as the recording flag, so it must go back to null when a
    // recording ends.
    bool IsRecording() const { return m_recorder != nullptr; }
    WalkRecorder* Recorder() const { return m_recorder; }
    ShotData* CurrentShot() const { return m_currentShot; }
    double FadeOpacity() const { return m_fadeOpacity; }
    // Writes the flag and nothing else: no observer is told, and m_previewLoops, the separate flag
    // for previews, keeps its value.
    void SetLoop(bool loop) { m_loop = loop; }

private:
    void Notify(void (StoryboardObserver::*note)());
    // Args come from the observer method and Values from the call. They are two packs because the
    // types may differ: for OnShotTargeted, Args holds const CameraParameters&, while a camera
    // variable deduces CameraParameters&, and a single pack would fail to match. Several observers
    // get the same values, so none may be moved out for the first one.
    template <class... Args, class... Values>
    void Notify(void (StoryboardObserver::*note)(Args...), Values&&... values);
    void StartPlayback(Story* story, Sequence* sequence, ShotData* shot);
    // The shot that follows the current one; false when playback ends.
    bool NextShot(ShotData*& next, Sequence*& sequence, int& sequenceIndex, int& shotIndex) const;
    bool SequenceEndsEarly() const;
    void DropThumbnail(std::map<const void*, DynamicIcon2D*>& cache, const void* key);
    // Mode 1 alone refuses; the starting mode 0 and other values do not.
    bool Refused() const { return m_presentationMode == 1; }
    // Recording is not part of this test: with m_recorder set and the three flags false it still
    // gives true, so code that must keep out of a recording has to ask IsRecording as well.
    bool Idle() const { return !m_playing && !m_paused && !m_previewing; }
    bool TileDragRuns() const { return m_draggedSequence || m_draggedShot; }

    // Strip layout and drawing.
    void DropSequenceTiles();
    bool LayoutStrip();
    bool LayoutStory(Story* story);
    bool LayoutSequenceTile(Story* story, Sequence* sequence, int side, double x, double y);
    void PlaceSequenceIcons(StripItem& tile);
    void PlaceShotIcons(StripItem& tile);
    // The returned tile holds plain icon pointers, so the two unique_ptrs take the ownership and
    // must live as long as the copy is used. Handing the owners in also lets the method stay
    // const.
    StripItem DraggedCopy(const StripItem& tile, std::unique_ptr<DynamicIcon2D>& thumbnail,
                          std::unique_ptr<DynamicIcon2D>& label, double labelDrop) const;
    void MakeStripIcons();
    bool IsDrawnAbove(const std::vector<StripItem>& row, size_t a, bool shotRow) const;
    // The row is not const because the drop place is marked in its tiles, through dropBefore and
    // dropAfter.
    void FindDropPlace(std::vector<StripItem>& row, bool shotRow);
    void DrawStrip();
    void DrawSequenceTile(StripItem& tile);
    void DrawShotTile(StripItem& tile);
    void DrawIcon(int texture, const Box2& box, double opacity = 1.0);
    // Takes no box, unlike the texture overload, so the icon must already have its place when it
    // is drawn.
    void DrawIcon(DynamicIcon2D* icon, double opacity);
    void Command(int code);
    // A click's action on the tile it hit, act and idle as the click found them.
    void ClickSequenceTile(const StripItem& sequenceTile, bool act, bool idle);
    // The two flags are passed in instead of being read again, since an action can change them:
    // once a click starts playback, Idle() gives false for the rest of that click.
    void ClickShotTile(const StripItem& shotTile, bool act, bool idle);
    void DropDragged();

    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    RewindShot* m_rewind = nullptr;
    ShotEditor* m_editor = nullptr;
    UndoQueue* m_undo = nullptr;
    int m_presentationMode = 0;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    bool m_visible = false;
    bool m_modifier = false;
    bool m_rewindStepPending = false;

    int m_mouseX = 0;
    int m_mouseY = 0;
    bool m_pressed = false;
    // The press point stays fixed while the button is down, so small steps add up to a drag. With
    // a press at x = 100, a move to 103 is still a click and one to 104 is a drag.
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_pointerOverStrip = false;
    bool m_pressInSequenceRow = false;

    // The defaults equal what SetPanelOrigin gives for the point (0, 0).
    int m_originX = 15;
    int m_originY = 15;
    int m_sequenceScroll = 0;
    int m_shotScroll = 0;
    int m_shotsRight = 0;
    int m_shotsLeft = 0;
    // Starts at -1 because 0 is a real position, that of the first sequence.
    int m_openIndex = -1;

    bool m_playing = false;
    Story* m_playedStory = nullptr;
    // The position is kept as indices beside pointers, and both must change together. If a
    // sequence is inserted ahead of the one at index 2, that one moves to 3 while its pointer
    // stays the same. NextShot is const, so it leaves these fields alone and its results have to
    // be stored afterwards.
    int m_sequenceIndex = 0;
    Sequence* m_playedSequence = nullptr;
    int m_shotIndex = 0;
    bool m_loop = false;
    bool m_paused = false;
    // Mirrors the playback position above and adds the shot and a time, so the live fields can
    // change without losing the saved place.
    Story* m_savedStory = nullptr;
    int m_savedSequenceIndex = 0;
    Sequence* m_savedSequence = nullptr;
    int m_savedShotIndex = 0;
    ShotData* m_savedShot = nullptr;
    double m_pauseTime = 0.0;
    bool m_previewing = false;
    CameraParameters m_previewCamera;
    bool m_previewLoops = false;
    ShotData* m_currentShot = nullptr;
    double m_fadeOpacity = 0.0;

    WalkRecorder* m_recorder = nullptr;
    std::vector<Story*> m_stories;

    Sequence* m_draggedSequence = nullptr;
    std::unique_ptr<DynamicIcon2D> m_draggedSequenceThumbnail;
    std::unique_ptr<DynamicIcon2D> m_draggedSequenceLabel;
    StripItem m_sequenceCopy;
    // Needed because an empty StripItem already has a meaning: without a sequence it stands for
    // the tile that makes a new one.
    bool m_haveSequenceCopy = false;
    std::vector<StripItem> m_sequenceTiles;
    // OpenSequence is const and so has to search with find; operator[] would insert a null entry
    // and does not compile there.
    std::map<const Story*, Sequence*> m_openSequence;
    // The icon caches use const void* keys so that DropThumbnail can serve sequences and shots
    // alike. An entry must go before a new object can take the same address, or that object would
    // show the old icon. Tiles hold the same icon pointers, so they must not be drawn with an icon
    // that was dropped.
    std::map<const void*, DynamicIcon2D*> m_sequenceLabels;
    std::map<const void*, DynamicIcon2D*> m_sequenceThumbnails;
    ShotData* m_draggedShot = nullptr;
    std::unique_ptr<DynamicIcon2D> m_draggedShotThumbnail;
    std::unique_ptr<DynamicIcon2D> m_draggedShotLabel;
    StripItem m_shotCopy;
    bool m_haveShotCopy = false;
    std::vector<StripItem> m_shotTiles;
    std::map<const Sequence*, ShotData*> m_selectedShot;
    std::map<const void*, DynamicIcon2D*> m_shotThumbnails;
    std::map<const void*, DynamicIcon2D*> m_shotLabels;
    // Title bar: play, stop, loop, export, import, close.
    std::array<bool, 6> m_titleHovered{};
    bool m_eventConsumed = false;

    // Textures 102 to 154 of the navigation resources, by identifier - 102.
    std::vector<std::unique_ptr<ResourceIcon2D>> m_icons;
    DynamicIcon2D* m_recordingMessage = nullptr;
    DynamicIcon2D* m_recordingHint = nullptr;
    std::array<std::wstring, 16> m_tooltips;
    bool m_tooltipsLoaded = false;

    std::vector<StoryboardObserver*> m_observers;
};

} // namespace Orbitra
