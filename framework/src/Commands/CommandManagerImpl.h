#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "svframework/Commands/CommandGroup.h"
#include "svframework/Commands/CommandManager.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The one command manager of the framework, made by CommandManager::Factory. Exported only so
// that the framework's tests can look at both lists.
class SVFRAMEWORK_EXPORT CommandManagerImpl : public CommandManager {
public:
    CommandManagerImpl();
    ~CommandManagerImpl() override;

    bool IsEmpty() const override;
    bool IsBusy() const override;
    bool Execute(const std::shared_ptr<Command>& command, CommandParameters* parameters) override;
    bool BeginGroup(const QString& description) override;
    bool EndGroup() override;
    QString UndoDescription() const override;
    QString RedoDescription() const override;
    bool CanUndo() const override;
    bool Undo(const std::shared_ptr<Command>& target) override;
    bool Undo() override;
    bool CanRedo() const override;
    bool Redo(const std::shared_ptr<Command>& target) override;
    bool Redo() override;
    void Clear() override;

    const std::deque<std::shared_ptr<Command>>& UndoList() const { return m_undo; }
    const std::deque<std::shared_ptr<Command>>& RedoList() const { return m_redo; }

private:
    // With groups open, the last command of the innermost group; otherwise the newest entry.
    std::shared_ptr<Command> NewestUndoEntry() const;
    // Closes and undoes the open groups after a failed execution and takes the undone
    // outermost group out of the history, so that the entries before it stay undoable.
    void RollbackGroups();
    void LowerBusy();

    int m_busy = 0;
    std::deque<std::shared_ptr<Command>> m_undo;         // oldest first
    std::deque<std::shared_ptr<Command>> m_redo;         // next to redo first
    std::vector<std::shared_ptr<CommandGroup>> m_groups; // outermost first
};

} // namespace orv
