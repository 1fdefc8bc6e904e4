#include "svframework/OrvDocument.h"

#include "svframework/Commands/CommandManager.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Stylization/StyleModel.h"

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

std::shared_ptr<ModelCity> OrvDocument::City() const {
    return std::shared_ptr<ModelCity>();
}

std::shared_ptr<StyleModel> OrvDocument::GetStyleModel() {
    if (!m_styleModel)
        m_styleModel = std::make_shared<StyleModel>();
    m_styleModel->init(City(), false);
    return m_styleModel;
}

void OrvDocument::ResetStyleModel() {
    if (!m_styleModel)
        return;
    m_styleModel->reset(true);
    m_styleModel.reset();
}

} // namespace orv
