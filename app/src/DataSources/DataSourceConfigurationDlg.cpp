#include "DataSources/DataSourceConfigurationDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "svcoreapi/Import/DataImportConfig.h"

namespace orv {

DataSourceConfigurationDlg::DataSourceConfigurationDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DataSourceConfigurationDlg"));
    setWindowTitle(tr("Data Source Configuration"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_refresh = new QPushButton(tr("Close && Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("btnOkRefresh"));
    m_refresh->setEnabled(false);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_refresh);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_refresh, &QPushButton::clicked, this, &DataSourceConfigurationDlg::onApply);
}

DataSourceConfigurationDlg::~DataSourceConfigurationDlg() = default;

void DataSourceConfigurationDlg::setConfigs(Configs& configs) {
    m_configs = &configs;
    setEnabled(!configs.empty());
    onModified();
}

void DataSourceConfigurationDlg::onApply() {
    done(2);
}

void DataSourceConfigurationDlg::onModified() {
    bool complete = m_configs && !m_configs->empty();
    if (m_configs)
        for (const auto& config : *m_configs)
            complete = complete && config && config->isComplete();
    m_refresh->setEnabled(complete);
}

void DataSourceConfigurationDlg::onPlacing() {
    done(4);
}

void DataSourceConfigurationDlg::onTypeModified() {}

} // namespace orv
