/*
 * Carries a command's name with its own copy of the parameters, so the sender's need not outlive
 * the event; null gives an empty set.
 */
#include "svframework/CommandEvent.h"

namespace orv {

CommandEvent::CommandEvent(const QString& commandName, const CommandParameters* parameters)
    : QEvent(kType), m_commandName(commandName),
      m_parameters(parameters ? *parameters : CommandParameters()) {}

CommandEvent::~CommandEvent() = default;

QString CommandEvent::CommandName() const {
    return m_commandName;
}

const CommandParameters& CommandEvent::Parameters() const {
    return m_parameters;
}

} // namespace orv
