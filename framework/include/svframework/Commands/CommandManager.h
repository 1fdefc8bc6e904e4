#pragma once

#include <memory>

#include <QString>

#include "svframework/Commands/Command.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The undo and redo history of one document. Every executed undoable command is kept inside a
// group: one the caller opened, or an implicit group of one command. GUI thread only.
class SVFRAMEWORK_EXPORT CommandManager {
public:
    // A new, empty manager.
    static std::shared_ptr<CommandManager> Factory();

    virtual ~CommandManager();
    // Neither undo nor redo is possible.
    virtual bool IsEmpty() const = 0;
    // Inside Undo or Redo: everything that would change the history refuses.
    virtual bool IsBusy() const = 0;
    // Rethrows what the command throws, after the groups it opened have been rolled back.
    virtual bool Execute(const std::shared_ptr<Command>& command,
                         CommandParameters* parameters) = 0;
    virtual bool BeginGroup(const QString& description) = 0;
    virtual bool EndGroup() = 0;
    virtual QString UndoDescription() const = 0;
    virtual QString RedoDescription() const = 0;
    virtual bool CanUndo() const = 0;
    // Undoes entries, newest first, down to and including target (one entry when empty).
    virtual bool Undo(const std::shared_ptr<Command>& target) = 0;
    virtual bool Undo() = 0;
    virtual bool CanRedo() const = 0;
    // Redoes entries, oldest first, up to and including target (one entry when empty).
    virtual bool Redo(const std::shared_ptr<Command>& target) = 0;
    virtual bool Redo() = 0;
    // Empties both lists; open groups stay open.
    virtual void Clear() = 0;

protected:
    CommandManager() = default;
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;
};

} // namespace orv
