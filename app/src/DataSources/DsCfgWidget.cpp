/*
 * Keeps a pointer to the caller's configurations and has the derived page bind its editors to
 * them, unless there are none.
 */
#include "DataSources/DsCfgWidget.h"

#include "svcoreapi/Import/DataImportConfig.h"

namespace orv {

DsCfgWidget::DsCfgWidget(QWidget* parent) : QWidget(parent) {}

DsCfgWidget::~DsCfgWidget() = default;

bool DsCfgWidget::setConfigs(Configs& configs) {
    m_configs = &configs;
    if (configs.empty())
        return false;
    return update();
}

bool DsCfgWidget::isComplete() const {
    return m_complete;
}

} // namespace orv
