/*
 * Keeps a linear history of heap-allocated commands that it owns and deletes. m_cursor splits the
 * list: commands below it can be undone, those from it onward redone. Push drops the redoable tail
 * before it appends.
 */
#include "svnavui/Core/animation/UndoQueue.h"

namespace Orbitra {

UndoCommand::~UndoCommand() = default;

UndoQueue::~UndoQueue() {
    Clear();
}

bool UndoQueue::Undo() {
    if (m_cursor == 0)
        return false;
    --m_cursor;
    UndoCommand* command = m_commands[m_cursor];
    command->Undo();
    command->SetUndone(true);
    return true;
}

bool UndoQueue::Redo() {
    if (m_cursor >= m_commands.size())
        return false;
    UndoCommand* command = m_commands[m_cursor];
    command->Do();
    ++m_cursor;
    command->SetUndone(false);
    return true;
}

bool UndoQueue::CanUndo() {
    return m_cursor > 0;
}

bool UndoQueue::CanRedo() {
    return m_cursor < m_commands.size();
}

void UndoQueue::Push(UndoCommand* command, bool execute) {
    // With three commands and the cursor at 1, the last two are deleted and the new one lands at
    // index 1.
    while (m_commands.size() > m_cursor) {
        delete m_commands.back();
        m_commands.pop_back();
    }
    m_commands.push_back(command);
    m_cursor = m_commands.size();
    if (execute)
        command->Redo();
}

void UndoQueue::Clear() {
    for (UndoCommand* command : m_commands)
        delete command;
    m_commands.clear();
    m_cursor = 0;
}

} // namespace Orbitra
