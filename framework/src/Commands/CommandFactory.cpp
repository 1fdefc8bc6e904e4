/*
 * Maps command names to functions that create the commands. The single factory is built on first
 * use, so a CommandRegistrar constructed during static initialisation already finds it ready.
 */
#include "svframework/Commands/CommandFactory.h"

#include <utility>

#include "svframework/Commands/CommandRegistrar.h"

namespace orv {

CommandFactory::CommandFactory() = default;

CommandFactory::~CommandFactory() = default;

CommandFactory* CommandFactory::Instance() {
    static CommandFactory factory;
    return &factory;
}

void CommandFactory::Finalize() {}

void CommandFactory::RegisterCommand(const QString& name, CreateFunction create) {
    // A second registration under the same name replaces the first.
    m_functions[name] = std::move(create);
}

void CommandFactory::UnregisterCommand(const QString& name) {
    m_functions.erase(name);
}

bool CommandFactory::IsRegistered(const QString& name) const {
    return m_functions.count(name) != 0;
}

std::shared_ptr<Command> CommandFactory::CreateCommand(const QString& name) const {
    const auto it = m_functions.find(name);
    // A name registered with an empty function passes IsRegistered but yields null here, so
    // callers must check the result.
    if (it == m_functions.end() || !it->second)
        return nullptr;
    return std::shared_ptr<Command>(it->second());
}

CommandRegistrar::CommandRegistrar(const QString& name, CommandFactory::CreateFunction create) {
    CommandFactory::Instance()->RegisterCommand(name, std::move(create));
}

} // namespace orv
