#pragma once

#include <memory>

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Parameters handed to a command's Execute; may be null.
using CommandParameters = QMap<QString, QVariant>;

// One named unit of user work that can be executed, undone and redone. Concrete commands
// implement OnRedo and OnUndo; long work goes into RunRedo so that it can run off the GUI
// thread. Owned through shared pointers and created with no Qt parent.
class SVFRAMEWORK_EXPORT Command : public QObject {
    Q_OBJECT

public:
    ~Command() override;

    virtual QString Name() const;
    virtual QString Description() const;
    // A command that is not undoable is executed but kept out of the history.
    virtual bool IsUndoable() const;
    // The base ignores the parameters; subclasses take theirs before redoing.
    virtual bool Execute(CommandParameters* parameters);
    virtual bool ReadyToRedo() const;
    virtual bool Redo();
    virtual bool ReadyToUndo() const;
    virtual bool Undo();
    // Told true when this becomes the newest undo entry, false when it stops being it.
    virtual void SetUndoFocus(bool focused);
    // True when this command has absorbed next, which is then neither executed nor recorded.
    virtual bool SubsumeCommand(const std::shared_ptr<Command>& next);
    virtual bool OnRedo() = 0;
    virtual bool OnUndo() = 0;

protected:
    Command();

    // The work of a command that runs it through RunRedoCommand; the base has none.
    virtual bool RunRedo();
    // RunRedo with every exception turned into false and an ERROR line.
    bool RunRedoCommand();
    // RunRedoCommand on the Qt global thread pool while the GUI thread waits in the way the
    // mode selects (see Async); its result once the work has ended.
    bool RunRedoCommandAsync(int mode);

    QString m_name;
    QString m_description;

private:
    // A group is closed straight into the done state, without running its hooks.
    friend class CommandGroup;

    // 2 ready to redo, 1 ready to undo, 0 failed: a failed hook leaves the command unusable.
    int m_state = 2;
};

} // namespace orv
