/*
 * Keeps the undo and redo history. Execute runs a command and files it in the innermost open
 * group, opening one of its own if there is none, so the entries of both lists are groups. Undo
 * moves entries from the back of m_undo to the front of m_redo, and Redo moves them the other way.
 * Both need every group closed and raise m_busy, which makes nested calls to Execute, BeginGroup,
 * EndGroup, Undo and Redo return false. A failed execution rolls back the whole stack of open
 * groups.
 */
#include "CommandManagerImpl.h"

#include <algorithm>
#include <exception>
#include <string>

#include <QDebug>

#include "svcore/text/wexception.h"

namespace orv {

namespace {

template <class List> bool Contains(const List& list, const std::shared_ptr<Command>& command) {
    return std::find(list.begin(), list.end(), command) != list.end();
}

// Undo and Redo report every failure the same way, whatever raised it.
void ReportException(const char* operation) {
    const QString prefix = QStringLiteral("ERROR: CommandManager::%1 exception: ").arg(operation);
    try {
        // Rethrows the exception being handled to sort it by type, so this may be called only from
        // inside a catch block.
        throw;
    } catch (const std::exception& e) {
        qDebug().noquote() << prefix + QString::fromLocal8Bit(e.what());
    } catch (const wchar_t* text) {
        qDebug().noquote() << prefix + QString::fromWCharArray(text ? text : L"");
    } catch (...) {
        qDebug().noquote() << prefix + QStringLiteral("unknown");
    }
}

} // namespace

CommandManagerImpl::CommandManagerImpl() = default;

CommandManagerImpl::~CommandManagerImpl() = default;

// Tells whether anything can be undone or redone right now, so it is also true while the manager
// is busy or a group is open.
bool CommandManagerImpl::IsEmpty() const {
    return !CanUndo() && !CanRedo();
}

bool CommandManagerImpl::IsBusy() const {
    return m_busy > 0;
}

std::shared_ptr<Command> CommandManagerImpl::NewestUndoEntry() const {
    if (!m_groups.empty())
        return m_groups.back()->LastCommand();
    return m_undo.empty() ? nullptr : m_undo.back();
}

bool CommandManagerImpl::Execute(const std::shared_ptr<Command>& command,
                                 CommandParameters* parameters) {
    if (!command || IsBusy())
        return false;
    // Must be read before the implicit group opens. After that the innermost group is new and
    // empty, NewestUndoEntry would return null, and no command could merge into the one before it.
    const std::shared_ptr<Command> previous = NewestUndoEntry();
    bool implicitGroup = false;
    if (m_groups.empty()) {
        if (!BeginGroup(command->Description()))
            return false;
        implicitGroup = true;
    }
    // Execute does not raise m_busy, so a command may call the manager and close this group while
    // it runs. The local pointer keeps the group alive, and IncorporateCommand then returns false.
    const std::shared_ptr<CommandGroup> group = m_groups.back();
    // A command that the previous entry subsumes is not executed here; that entry answers for its
    // effect.
    if (!(previous && previous->SubsumeCommand(command))) {
        bool executed = false;
        try {
            executed = command->Execute(parameters);
        } catch (...) {
            // Left open, the group would swallow every later command and keep undo disabled.
            RollbackGroups();
            throw;
        }
        if (!executed) {
            qDebug().noquote() << "CommandManager::Execute(" + command->Name() + ") : FAILED";
            RollbackGroups();
            return false;
        }
        if (previous)
            previous->SetUndoFocus(false);
        if (command->IsUndoable() && !group->IncorporateCommand(command)) {
            qDebug().noquote() << "Warning: CommandManager::Execute() : Failed to incorporate "
                                  "command!";
            RollbackGroups();
            m_redo.clear();
            return false;
        }
        command->SetUndoFocus(true);
    }
    if (implicitGroup)
        EndGroup();
    return true;
}

// The outermost group enters the history while it is still open, and a nested one joins its
// parent. After BeginGroup of A and then B, m_undo ends with A, A contains B, and m_groups is A,
// B. Opening an outermost group also discards everything that could be redone.
bool CommandManagerImpl::BeginGroup(const QString& description) {
    if (IsBusy())
        return false;
    auto group = std::make_shared<CommandGroup>(description);
    if (m_groups.empty()) {
        m_undo.push_back(group);
        m_redo.clear();
    } else if (!m_groups.back()->IncorporateCommand(group)) {
        qDebug().noquote() << "Warning: CommandManager::BeginGroup() : Failed to incorporate "
                              "command!";
        return false;
    }
    m_groups.push_back(group);
    return true;
}

bool CommandManagerImpl::EndGroup() {
    if (IsBusy() || m_groups.empty())
        return false;
    const std::shared_ptr<CommandGroup> group = m_groups.back();
    m_groups.pop_back();
    return group->EndGroup();
}

QString CommandManagerImpl::UndoDescription() const {
    const auto entry = NewestUndoEntry();
    return entry ? entry->Description() : QString();
}

QString CommandManagerImpl::RedoDescription() const {
    return m_redo.empty() ? QString() : m_redo.front()->Description();
}

bool CommandManagerImpl::CanUndo() const {
    return !IsBusy() && !m_undo.empty() && m_groups.empty();
}

// Undoes entries from the newest down to and including the target, or just one if there is no
// target. With m_undo holding A, B, C and target B, C and then B are undone, leaving A in m_undo
// and B, C in m_redo. The target must be an entry of the list itself; a command inside a group is
// not found.
bool CommandManagerImpl::Undo(const std::shared_ptr<Command>& target) {
    if (!CanUndo())
        return false;
    if (target && !Contains(m_undo, target)) {
        qDebug().noquote() << "Warning: CommandManager::Undo() : Failed to find command : " +
                                  target->Name();
        return false;
    }
    ++m_busy;
    bool ok = true;
    try {
        for (;;) {
            const std::shared_ptr<Command> entry = NewestUndoEntry();
            if (!entry)
                break;
            entry->SetUndoFocus(false);
            if (!entry->Undo()) {
                // After a failed undo neither list can be relied on to match the document, so both
                // are dropped. The exception thrown next does not leave this method: the catch
                // below reports it and the result is false.
                Clear();
                throw wexception(L"Command returned FALSE from Undo(): " +
                                 entry->Name().toStdWString());
            }
            // The entry changes lists only after its undo succeeded, and the local pointer keeps
            // it alive in between.
            m_undo.pop_back();
            m_redo.push_front(entry);
            if (const auto newest = NewestUndoEntry())
                newest->SetUndoFocus(true);
            if (!target || entry == target)
                break;
        }
    } catch (...) {
        ReportException("Undo");
        ok = false;
    }
    // Placed after the try block so that success and failure both reach it; a count left raised
    // would refuse every later operation.
    LowerBusy();
    return ok;
}

bool CommandManagerImpl::Undo() {
    return Undo(nullptr);
}

bool CommandManagerImpl::CanRedo() const {
    return !IsBusy() && !m_redo.empty() && m_groups.empty();
}

// Mirrors Undo: starting from the front of m_redo, entries are redone up to and including the
// target, or just one without a target.
bool CommandManagerImpl::Redo(const std::shared_ptr<Command>& target) {
    if (!CanRedo())
        return false;
    if (target && !Contains(m_redo, target)) {
        qDebug().noquote() << "Warning: CommandManager::Redo() : Failed to find command: " +
                                  target->Name();
        return false;
    }
    ++m_busy;
    bool ok = true;
    try {
        for (;;) {
            if (m_redo.empty())
                break;
            const std::shared_ptr<Command> entry = m_redo.front();
            if (!entry->Redo()) {
                Clear();
                throw wexception(L"Command returned FALSE from Redo(): " +
                                 entry->Name().toStdWString());
            }
            m_redo.pop_front();
            // Focus leaves the old newest entry before the redone one is appended, since
            // NewestUndoEntry would return the new one afterwards.
            if (const auto newest = NewestUndoEntry())
                newest->SetUndoFocus(false);
            m_undo.push_back(entry);
            entry->SetUndoFocus(true);
            if (!target || entry == target)
                break;
        }
    } catch (...) {
        ReportException("Redo");
        ok = false;
    }
    LowerBusy();
    return ok;
}

bool CommandManagerImpl::Redo() {
    return Redo(nullptr);
}

void CommandManagerImpl::Clear() {
    // Has to come before the lists are emptied, while the entry can still be found.
    if (const auto newest = NewestUndoEntry())
        newest->SetUndoFocus(false);
    m_undo.clear();
    m_redo.clear();
}

void CommandManagerImpl::LowerBusy() {
    if (m_busy > 0)
        --m_busy;
}

void CommandManagerImpl::RollbackGroups() {
    if (m_groups.empty())
        return;
    // An open group refuses to undo, so all of them are closed first. Undoing the outermost then
    // reaches the nested ones as its commands.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it)
        (*it)->EndGroup();
    const std::shared_ptr<CommandGroup> outermost = m_groups.front();
    // A failure is only logged; the group is still taken out of the history below.
    if (!outermost->Undo())
        qDebug().noquote() << "Failed to rollback CommandGroup stack.";
    m_groups.clear();
    // Left in the history, the undone group would make the next undo throw everything away.
    if (!m_undo.empty() && m_undo.back() == outermost) {
        m_undo.pop_back();
        if (!m_undo.empty())
            m_undo.back()->SetUndoFocus(true);
    }
}

} // namespace orv
