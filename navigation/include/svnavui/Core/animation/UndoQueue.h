#pragma once

#include <cstddef>
#include <deque>

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// One undoable edit.
class SVNAVUI_EXPORT UndoCommand {
public:
    UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;
    virtual ~UndoCommand();

    virtual void Redo() = 0;
    virtual void Do() { Redo(); }
    virtual void Undo() = 0;

    bool IsUndone() const { return m_undone; }
    void SetUndone(bool undone) { m_undone = undone; }

protected:
    bool m_undone = false;
};

// A line of commands with a cursor: those before it are done, those from it on undone.
// The queue owns its commands.
class SVNAVUI_EXPORT UndoQueue {
public:
    UndoQueue() = default;
    UndoQueue(const UndoQueue&) = delete;
    UndoQueue& operator=(const UndoQueue&) = delete;
    virtual ~UndoQueue();

    virtual bool Undo();
    virtual bool Redo();
    virtual bool CanUndo();
    virtual bool CanRedo();
    // Drops the undone commands, appends the command and runs it when asked.
    virtual void Push(UndoCommand* command, bool execute);
    virtual void Clear();

    size_t Count() const { return m_commands.size(); }

private:
    std::deque<UndoCommand*> m_commands;
    size_t m_cursor = 0;
};

} // namespace Orbitra
