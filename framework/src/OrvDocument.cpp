#include "svframework/OrvDocument.h"

#include "svframework/Commands/CommandManager.h"

namespace orv {

OrvDocument::OrvDocument() : QObject(nullptr), m_commandManager(CommandManager::Factory()) {}

OrvDocument::~OrvDocument() = default;

std::shared_ptr<CommandManager> OrvDocument::GetCommandManager() const {
    return m_commandManager;
}

bool OrvDocument::UpdateCommandAction(QAction*) {
    return false;
}

bool OrvDocument::ExecuteCommandAction(QAction*) {
    return false;
}

} // namespace orv
