#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class DynamicIcon2D;
class Sequence;
class ShotData;
class Storyboard;
class WalkRecorder;

// The editor of one storyboard shot: links the storyboard, the shot and its sequence, moves
// values between the shot and an editing window and offers the editing commands. The
// window itself is the subclass's.
class SVNAVUI_EXPORT ShotEditor {
public:
    ShotEditor() = default;
    ShotEditor(const ShotEditor&) = delete;
    ShotEditor& operator=(const ShotEditor&) = delete;
    virtual ~ShotEditor();

    // Saves the shot being edited, then edits the given one (none hides the window).
    virtual bool SetShot(Sequence* sequence, ShotData* shot, bool allowSequenceTypeChange,
                         bool secondFlag);
    virtual bool Open();
    virtual bool IsShown() = 0;
    virtual void SetPreviewing(bool previewing) = 0;
    virtual void SetSequencePlaying(bool playing) = 0;
    virtual void SetRecording(bool recording) = 0;
    // Whether shot may move before `before` in the sequence: a camera path's first key frame
    // cannot keep a speed it never had.
    virtual bool CheckFirstKeyframeSpeed(Sequence* sequence, ShotData* shot, ShotData* before) = 0;
    virtual bool Show(bool show) = 0;
    // true: window to shot; false: shot to window.
    virtual bool TransferData(bool toShot) = 0;

    void SetStoryboard(Storyboard* storyboard) { m_storyboard = storyboard; }
    Storyboard* GetStoryboard() const { return m_storyboard; }
    ShotData* GetShot() const { return m_shot; }
    Sequence* GetSequence() const { return m_sequence; }
    // Whether the window offers the sequence type, as handed in with the shot.
    bool AllowsSequenceTypeChange() const { return m_allowSequenceTypeChange; }

    void Apply();
    void Preview(bool loop);
    void ResetCamera();
    bool ResetShotTypeDefaults();
    DynamicIcon2D* Thumbnail() const;
    bool CanRecord() const;
    bool StartRecording();
    bool StopRecording();
    bool IsRecording() const;
    // Turns a finished walk into the edited shot (a recorded walk).
    void TakeRecording(WalkRecorder* recorder);

private:
    void ShotChanged();

    Storyboard* m_storyboard = nullptr;
    ShotData* m_shot = nullptr;
    Sequence* m_sequence = nullptr;
    bool m_allowSequenceTypeChange = false;
    bool m_secondFlag = false;
};

} // namespace Orbitra
