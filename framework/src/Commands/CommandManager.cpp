/*
 * Creates a new command manager behind the abstract interface, hiding the implementing class from
 * callers.
 */
#include "svframework/Commands/CommandManager.h"

#include "CommandManagerImpl.h"

namespace orv {

std::shared_ptr<CommandManager> CommandManager::Factory() {
    return std::make_shared<CommandManagerImpl>();
}

CommandManager::~CommandManager() = default;

} // namespace orv
