/*
 * Makes storyboard edits undoable: Redo carries out a change, Undo reverses it, and both then have
 * the storyboard laid out again. Ownership moves with the change, so a command deletes its
 * sequence or shot on destruction if that item is out of the story at the time. Delete and move
 * commands record the old position in their constructor and must therefore be created before the
 * change.
 */
#include "svnavui/Core/animation/StoryboardCommands.h"

#include "svnavui/Core/animation/ShotEditor.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"

namespace Orbitra {

// Closing the editor writes an open window's values into its shot, so this runs before the
// sequence leaves the story, and a later return brings those edits back.
void StoryboardUndoCommand::CloseEditorIfEditing(Sequence* sequence) {
    ShotEditor* editor = m_storyboard ? m_storyboard->GetShotEditor() : nullptr;
    if (editor && editor->GetShot() && sequence && sequence->Contains(editor->GetShot()))
        m_storyboard->CloseShotEditor();
}

void StoryboardUndoCommand::CloseEditorIfEditing(ShotData* shot) {
    ShotEditor* editor = m_storyboard ? m_storyboard->GetShotEditor() : nullptr;
    if (editor && shot && editor->GetShot() == shot)
        m_storyboard->CloseShotEditor();
}

// EditShot looks the shot up in the first story, so Redo must put it back before calling this.
void StoryboardUndoCommand::OpenInEditor(ShotData* shot) {
    if (m_storyboard)
        m_storyboard->EditShot(shot);
}

void StoryboardUndoCommand::Relayout() {
    if (m_storyboard)
        m_storyboard->Relayout();
}

AddSequenceCommand::~AddSequenceCommand() {
    // Once undone, the story no longer holds the sequence and this command is left as its owner.
    if (m_undone)
        delete m_sequence;
}

void AddSequenceCommand::Redo() {
    m_story->AddSequence(m_sequence);
    Relayout();
    if (m_sequence->ShotCount() == 1)
        OpenInEditor(m_sequence->FirstShot());
}

void AddSequenceCommand::Undo() {
    CloseEditorIfEditing(m_sequence);
    m_story->RemoveSequence(m_sequence);
    Relayout();
}

AddShotCommand::~AddShotCommand() {
    if (m_undone)
        delete m_shot;
}

void AddShotCommand::Redo() {
    m_sequence->AddShot(m_shot);
    Relayout();
    OpenInEditor(m_shot);
}

void AddShotCommand::Undo() {
    CloseEditorIfEditing(m_shot);
    m_sequence->RemoveShot(m_shot);
    Relayout();
}

DeleteSequenceCommand::DeleteSequenceCommand(Storyboard* storyboard, Story* story,
                                             Sequence* sequence)
    : StoryboardUndoCommand(storyboard), m_story(story), m_sequence(sequence),
      m_index(story->IndexOf(sequence)) {}

DeleteSequenceCommand::~DeleteSequenceCommand() {
    // The reverse of the add commands: here the sequence is out of the story unless the deletion
    // was undone.
    if (!m_undone)
        delete m_sequence;
}

void DeleteSequenceCommand::Redo() {
    CloseEditorIfEditing(m_sequence);
    m_story->RemoveSequence(m_sequence);
    Relayout();
}

void DeleteSequenceCommand::Undo() {
    m_story->InsertSequence(static_cast<unsigned>(m_index), m_sequence);
    Relayout();
}

DeleteShotCommand::DeleteShotCommand(Storyboard* storyboard, Sequence* sequence, ShotData* shot)
    : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot),
      m_index(sequence->IndexOf(shot)) {}

DeleteShotCommand::~DeleteShotCommand() {
    if (!m_undone)
        delete m_shot;
}

void DeleteShotCommand::Redo() {
    CloseEditorIfEditing(m_shot);
    m_sequence->RemoveShot(m_shot);
    Relayout();
}

void DeleteShotCommand::Undo() {
    // The index was taken before the removal, so the shot returns to its old place.
    m_sequence->InsertShot(static_cast<unsigned>(m_index), m_shot);
    Relayout();
}

// The successor is read before the move. In A, B, C, moving A before C gives B, A, C, and Undo
// moves A back before B.
MoveSequenceCommand::MoveSequenceCommand(Storyboard* storyboard, Story* story, Sequence* sequence,
                                         Sequence* target)
    : StoryboardUndoCommand(storyboard), m_story(story), m_sequence(sequence), m_target(target),
      m_formerSuccessor(story->SequenceAt(static_cast<unsigned>(story->IndexOf(sequence) + 1))) {}

void MoveSequenceCommand::Redo() {
    m_story->MoveSequence(m_sequence, m_target);
    Relayout();
}

void MoveSequenceCommand::Undo() {
    m_story->MoveSequence(m_sequence, m_formerSuccessor);
    Relayout();
}

MoveShotCommand::MoveShotCommand(Storyboard* storyboard, Sequence* sequence, ShotData* shot,
                                 ShotData* target)
    : StoryboardUndoCommand(storyboard), m_sequence(sequence), m_shot(shot), m_target(target),
      m_formerSuccessor(sequence->ShotAt(static_cast<unsigned>(sequence->IndexOf(shot) + 1))) {}

void MoveShotCommand::Redo() {
    m_sequence->MoveShot(m_shot, m_target);
    // A move can put another shot first, and the cached sequence thumbnail would then be out of
    // date.
    if (m_storyboard)
        m_storyboard->ForgetSequenceThumbnail(m_sequence);
    Relayout();
}

void MoveShotCommand::Undo() {
    m_sequence->MoveShot(m_shot, m_formerSuccessor);
    if (m_storyboard)
        m_storyboard->ForgetSequenceThumbnail(m_sequence);
    Relayout();
}

} // namespace Orbitra
