/*
 * Turns adding, deleting and moving sequences and shots into commands for an UndoQueue. The first
 * run goes through Do, which calls Redo, so Redo must work both for a new edit and for a repeated
 * one. Commands keep plain pointers to the objects they edit, so they rely on being undone in
 * reverse order.
 */
#pragma once

#include "svnavui/Core/animation/UndoQueue.h"

namespace Orbitra {

class Sequence;
class ShotData;
class Story;
class Storyboard;

// An undoable structural edit of a storyboard.
class SVNAVUI_EXPORT StoryboardUndoCommand : public UndoCommand {
public:
    explicit StoryboardUndoCommand(Storyboard* storyboard) : m_storyboard(storyboard) {}

protected:
    // The editor keeps plain pointers to its shot and sequence, so it must let go of them before
    // they are taken out.
    void CloseEditorIfEditing(Sequence* sequence);
    void CloseEditorIfEditing(ShotData* shot);
    void OpenInEditor(ShotData* shot);
    void Relayout();

    Storyboard* m_storyboard;
};

class SVNAVUI_EXPORT AddSequenceCommand : public StoryboardUndoCommand {
public:
    AddSequenceCommand(Storyboard* storyboard, Story* story, Sequence* sequence)
        : StoryboardUndoCommand(storyboard), m_story(story), m_sequence(sequence) {}
    // While the command is undone, the sequence is outside the story, which owns just the
    // sequences added to it.
    ~AddSequenceCommand() override;
    void Redo() override;
    void Undo() override;

private:
    Story* m_story;
    Sequence* m_sequence;
};

class SVNAVUI_EXPORT AddShotCommand : public StoryboardUndoCommand {
public:
    AddShotCommand(Storyboard* storyboard, Sequence* sequence, ShotData* shot)
        : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot) {}
    ~AddShotCommand() override;
    void Redo() override;
    void Undo() override;

private:
    Sequence* m_sequence;
    ShotData* m_shot;
};

class SVNAVUI_EXPORT DeleteSequenceCommand : public StoryboardUndoCommand {
public:
    DeleteSequenceCommand(Storyboard* storyboard, Story* story, Sequence* sequence);
    ~DeleteSequenceCommand() override;
    void Redo() override;
    void Undo() override;

private:
    Story* m_story;
    Sequence* m_sequence;
    // Must be read before the removal, since IndexOf cannot find the sequence afterwards. Deleting
    // B from A, B, C keeps 1, and inserting at 1 restores the order.
    int m_index;
};

class SVNAVUI_EXPORT DeleteShotCommand : public StoryboardUndoCommand {
public:
    DeleteShotCommand(Storyboard* storyboard, Sequence* sequence, ShotData* shot);
    ~DeleteShotCommand() override;
    void Redo() override;
    void Undo() override;

private:
    Sequence* m_sequence;
    ShotData* m_shot;
    int m_index;
};

class SVNAVUI_EXPORT MoveSequenceCommand : public StoryboardUndoCommand {
public:
    MoveSequenceCommand(Storyboard* storyboard, Story* story, Sequence* sequence, Sequence* target);
    void Redo() override;
    void Undo() override;

private:
    Story* m_story;
    Sequence* m_sequence;
    Sequence* m_target;
    // Must be read before the move. In A, B, C, moving A before C gives B, A, C; moving A before
    // its former successor B restores the order.
    Sequence* m_formerSuccessor;
};

class SVNAVUI_EXPORT MoveShotCommand : public StoryboardUndoCommand {
public:
    MoveShotCommand(Storyboard* storyboard, Sequence* sequence, ShotData* shot, ShotData* target);
    void Redo() override;
    void Undo() override;

private:
    Sequence* m_sequence;
    ShotData* m_shot;
    ShotData* m_target;
    ShotData* m_formerSuccessor;
};

} // namespace Orbitra
