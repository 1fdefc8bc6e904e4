/*
 * Bundles commands so that they are undone and redone as one. Commands join while the group is
 * open; EndGroup closes it for good and makes it ready to undo, and only then can OnUndo and
 * OnRedo do any work. Undo focus and merging are passed on to the last command, which may itself
 * be a group.
 */
#include "svframework/Commands/CommandGroup.h"

#include <vector>

#include <QDebug>

namespace orv {

struct CommandGroup::Data {
    bool ended = false;
    std::vector<std::shared_ptr<Command>> commands; // oldest first
};

CommandGroup::CommandGroup(const QString& description) : m_data(new Data) {
    m_name = QStringLiteral("CommandGroup");
    m_description = description;
}

CommandGroup::~CommandGroup() = default;

void CommandGroup::SetUndoFocus(bool focused) {
    if (auto last = LastCommand())
        last->SetUndoFocus(focused);
}

bool CommandGroup::SubsumeCommand(const std::shared_ptr<Command>& next) {
    auto last = LastCommand();
    return last ? last->SubsumeCommand(next) : false;
}

bool CommandGroup::OnRedo() {
    if (!m_data->ended)
        return false;
    // A failure stops the loop and leaves the commands before it redone; nothing is reversed here.
    for (const auto& command : m_data->commands) {
        if (!command->Redo()) {
            qDebug().noquote() << "Warning: CommandGroup::OnRedo() : Command returned FALSE from "
                                  "Redo(): " +
                                      command->Name();
            return false;
        }
    }
    return true;
}

bool CommandGroup::OnUndo() {
    if (!m_data->ended)
        return false;
    // Newest first, because a later command may build on what an earlier one did.
    for (auto it = m_data->commands.rbegin(); it != m_data->commands.rend(); ++it) {
        if (!(*it)->Undo()) {
            qDebug().noquote() << "Warning: CommandGroup::OnUndo() : Command returned FALSE from "
                                  "Undo(): " +
                                      (*it)->Name();
            return false;
        }
    }
    return true;
}

bool CommandGroup::EndGroup() {
    if (m_data->ended)
        return false;
    m_data->ended = true;
    // The commands ran as they joined, so the closed group is already done.
    m_state = 1;
    return true;
}

bool CommandGroup::IsEmpty() const {
    return m_data->commands.empty();
}

std::shared_ptr<Command> CommandGroup::LastCommand() {
    return m_data->commands.empty() ? nullptr : m_data->commands.back();
}

// Only stores the command and does not run it, so the caller must have executed it already or, for
// a nested group, fill it afterwards.
bool CommandGroup::IncorporateCommand(const std::shared_ptr<Command>& command) {
    if (m_data->ended || !command)
        return false;
    m_data->commands.push_back(command);
    return true;
}

void CommandGroup::Clear() {
    m_data->commands.clear();
}

} // namespace orv
