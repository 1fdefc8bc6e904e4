/*
 * Checks whether a vector page applies to the selection and prepares the state its updatePage()
 * reads. The stored-script flag and the mapping manager are set before that call. A script change
 * signalled by the manager runs the same refresh.
 */
#include "DataSources/DsFdoWidget.h"

#include <memory>

#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svframework/Widgets/DataMapping/MappingManager.h"

namespace orv {

DsFdoWidget::DsFdoWidget(MappingManager* manager, QtAbstractEditorFactory<MappingManager>* factory,
                         QWidget* parent)
    : DsCfgWidget(parent), m_manager(manager), m_factory(factory) {
    if (m_manager)
        connect(m_manager, &MappingManager::scriptChanged, this, &DsFdoWidget::update);
}

DsFdoWidget::~DsFdoWidget() = default;

bool DsFdoWidget::update() {
    m_hasStoredScript = false;
    if (!m_configs || m_configs->empty())
        return false;
    MappingManager::Configs collected;
    bool stored = false;
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
        auto fdo = std::dynamic_pointer_cast<api::FdoDataImportConfig>(config);
        // One refused configuration ends the refresh before the manager is touched, and the script
        // flag stays false.
        if (!fdo || !acceptsConfiguration(*fdo))
            return false;
        if (!fdo->propertyMappingJavaScript.empty())
            stored = true;
        collected.push_back(std::move(fdo));
    }
    m_hasStoredScript = stored;
    if (m_manager)
        m_manager->set(collected);
    updatePage();
    return true;
}

std::vector<api::FdoDataImportConfig*> DsFdoWidget::fdoConfigs() const {
    std::vector<api::FdoDataImportConfig*> out;
    if (!m_configs)
        return out;
    for (const std::shared_ptr<api::DataImportConfig>& config : *m_configs) {
        auto* fdo = dynamic_cast<api::FdoDataImportConfig*>(config.get());
        // A single configuration of another type empties the result. acceptsConfiguration() is not
        // asked here, only in update().
        if (!fdo)
            return {};
        out.push_back(fdo);
    }
    return out;
}

} // namespace orv
