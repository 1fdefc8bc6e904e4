/*
 * A QAction that carries a command name and leaves its state and its execution to the mediator.
 * Every constructor ends in Init, which connects the action's own trigger to ExecuteCommandAction.
 */
#include "svframework/Commands/CommandAction.h"

#include "svframework/Commands/CommandActionMediator.h"

namespace orv {

CommandAction::CommandAction(QObject* parent, const QString& commandName) : QAction(parent) {
    Init(commandName);
}

CommandAction::CommandAction(const QString& text, QObject* parent, const QString& commandName)
    : QAction(text, parent) {
    Init(commandName);
}

CommandAction::CommandAction(const QIcon& icon, const QString& text, QObject* parent,
                             const QString& commandName)
    : QAction(icon, text, parent) {
    Init(commandName);
}

CommandAction::~CommandAction() = default;

QString CommandAction::CommandName() const {
    return m_commandName;
}

void CommandAction::Init(const QString& commandName) {
    m_commandName = commandName;
    connect(this, &QAction::triggered, this, &CommandAction::ExecuteCommandAction);
    CommandActionMediator::Instance()->UpdateCommandAction(this);
}

// False means that the mediator has no registration for this action. True does not tell whether a
// target answered the update.
bool CommandAction::UpdateCommandAction() {
    return CommandActionMediator::Instance()->UpdateCommandAction(this);
}

bool CommandAction::ExecuteCommandAction() {
    return CommandActionMediator::Instance()->ExecuteCommandAction(this);
}

} // namespace orv
