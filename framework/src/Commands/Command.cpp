/*
 * Gives commands a three-state undo cycle. Redo runs OnRedo only when the command is ready to redo
 * and then makes it ready to undo, Undo does the reverse through OnUndo, and a hook that returns
 * false leaves a state both refuse. Execute is by default a plain Redo. RunRedoCommand turns
 * exceptions from RunRedo into a logged false, and RunRedoCommandAsync starts that wrapper on a
 * pool thread.
 */
#include "svframework/Commands/Command.h"

#include <exception>
#include <string>

#include <QtConcurrent/QtConcurrentRun>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "svcore/runtime/Log.h"
#include "svframework/Utils/Async.h"

namespace orv {

namespace {
constexpr int kFailed = 0;
constexpr int kReadyToUndo = 1;
constexpr int kReadyToRedo = 2;
} // namespace

Command::Command() = default;

Command::~Command() = default;

QString Command::Name() const {
    return m_name;
}

QString Command::Description() const {
    return m_description;
}

bool Command::IsUndoable() const {
    return true;
}

bool Command::Execute(CommandParameters*) {
    return Redo();
}

bool Command::ReadyToRedo() const {
    return m_state == kReadyToRedo;
}

bool Command::Redo() {
    if (!ReadyToRedo())
        return false;
    const bool ok = OnRedo();
    // Reached only if OnRedo returns. If it throws, the state stays ready to redo and the
    // exception goes on to the caller.
    m_state = ok ? kReadyToUndo : kFailed;
    return ok;
}

bool Command::ReadyToUndo() const {
    return m_state == kReadyToUndo;
}

bool Command::Undo() {
    if (!ReadyToUndo())
        return false;
    const bool ok = OnUndo();
    m_state = ok ? kReadyToRedo : kFailed;
    return ok;
}

void Command::SetUndoFocus(bool) {}

bool Command::SubsumeCommand(const std::shared_ptr<Command>&) {
    return false;
}

bool Command::RunRedo() {
    return false;
}

bool Command::RunRedoCommand() {
    // The work may run on a pool thread, where an escaping exception would end the program.
    try {
        return RunRedo();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_ERROR(L"FDO exception during command execution: " << caught.Message());
    } catch (const std::exception& e) {
        ORV_LOG_ERROR("exception during command execution: " << e.what());
    } catch (...) {
        ORV_LOG_ERROR("unknown exception during command execution detected");
    }
    return false;
}

bool Command::RunRedoCommandAsync(int mode) {
    // The pool thread gets the bare pointer, so the command must outlive the run.
    const QFuture<bool> work = QtConcurrent::run(this, &Command::RunRedoCommand);
    return Async::WatchFuture<bool>(work, mode, false, QString());
}

} // namespace orv
