// The panel's members that open the subsystem's own dialogs: database connections, the
// configuration dialog with interactive placement, and the reconnection of moved files.

#include <vector>

#include <QTreeWidget>

#include "DataSources/ConnectDataSourceDlg.h"
#include "DataSources/DataSourceConfigurationDlg.h"
#include "DataSources/DataSourceExplorer.h"
#include "DataSources/DataSourcePrompts.h"
#include "DataSources/DataSourceReconnectDlg.h"
#include "DataSources/SelectDataSourceDlg.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/ModelPlacementTool.h"
#include "svframework/Tools/ToolManager.h"

namespace orv {

namespace {

// What the configuration dialog's result asks of the panel.
constexpr std::intptr_t kConfigCancelled = 0;
constexpr std::intptr_t kConfigRefresh = 2;
constexpr std::intptr_t kConfigPlace = 4;

class CollectConfigs : public ConnectionWidget::ConfigSink {
public:
    bool Enumerate(const std::shared_ptr<api::DataImportConfig>& config) override {
        if (config)
            configs << config;
        return true;
    }
    QList<std::shared_ptr<api::DataImportConfig>> configs;
};

OrvMainWindow* MainWindowOfApp() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

} // namespace

void DataSourceExplorer::onAddDbDataSourceClicked() {
    if (m_busy)
        return;
    ConfigsByName found;
    {
        ConnectDataSourceDlg dialog(m_model.get(), this);
        if (dsprompt::RunDialog(dialog, "orv::ConnectDataSourceDlg") != QDialog::Accepted)
            return;
        dsprompt::WaitCursor wait;
        CollectConfigs sink;
        dialog.connectDataSource(sink);
        if (!sink.configs.isEmpty())
            found.insert(dialog.getDataSourceName(), sink.configs);
    }
    if (found.isEmpty()) {
        dsprompt::Ask(UiPrompt::Icon::Information, tr("No Data Sources"),
                      tr("No data sources found for import."), UiPrompt::Ok, UiPrompt::NoButton,
                      this);
        return;
    }
    // Also for a single configuration: a server's tables are chosen, not taken as they come.
    QList<ConfigPtr> chosen;
    {
        SelectDataSourceDlg dialog(found, this);
        if (dsprompt::RunDialog(dialog, "orv::SelectDataSourceDlg") == QDialog::Accepted)
            chosen = dialog.selectedConfigs();
    }
    if (!chosen.isEmpty())
        runInBackground([this, chosen] { addDataSources(chosen); }, tr("Adding Data Sources..."));
}

void DataSourceExplorer::onConfigureDataSourcesAction() {
    if (m_busy || !ensureConnectionCredentials())
        return;
    const QList<QTreeWidgetItem*> items = selectedConfigItems();
    std::vector<ConfigPtr> configs;
    for (QTreeWidgetItem* item : items)
        configs.push_back(configOf(item));
    if (configs.empty())
        return;

    std::intptr_t result = kConfigCancelled;
    {
        DataSourceConfigurationDlg dialog(this);
        dialog.setConfigs(configs);
        result = dsprompt::RunDialog(dialog, "orv::DataSourceConfigurationDlg");
    }
    // The model's notifications of a save (a login just before, say) may have given the items
    // fresh objects while the dialog ran; the objects the dialog edited are the ones that count,
    // above all for the placement, which reopens the dialog over the items.
    for (std::size_t i = 0; i < configs.size(); ++i)
        if (m_configs.count(items[static_cast<int>(i)]))
            m_configs[items[static_cast<int>(i)]] = configs[i];

    OrvMainWindow* window = MainWindowOfApp();
    if (result == kConfigPlace) {
        OrvApplication* app = OrvApplication::Instance();
        OrvView* view = window && app ? app->ActiveDocumentView() : nullptr;
        ToolManager* tools = view ? view->GetToolManager() : nullptr;
        if (tools) {
            window->SetViewExclusive(true);
            m_placementTool->setConfigs(configs);
            if (tools->PushTool(m_placementTool, false)) {
                window->ShowViewToolbars(false);
                return;
            }
            window->SetViewExclusive(false);
        }
        // Nowhere to place: what was entered in the dialog is kept, as after OK.
        ORV_LOG_WARN("DataSources/DataSourceExplorer: no view to place the data sources in; "
                     "the configurations are saved as they are.");
        result = 1;
    }
    {
        dsprompt::WaitCursor wait;
        for (const ConfigPtr& config : configs) {
            if (result == kConfigCancelled)
                config->read(-1);
            else
                config->save();
        }
    }
    if (result == kConfigRefresh)
        onRefreshDataSourcesAction();
    if (window)
        window->ShowViewToolbars(true);
    onTreeSelectionChanged();
}

void DataSourceExplorer::onPlacingFinished(Tool*) {
    OrvDocument* document = m_document.data();
    if (!document)
        if (OrvApplication* app = OrvApplication::Instance())
            document = app->ActiveDocument();
    OrvView* view = document && document->ViewCount() > 0 ? document->ViewAt(0) : nullptr;
    if (ToolManager* tools = view ? view->GetToolManager() : nullptr)
        if (tools->CurrentTool() == m_placementTool)
            tools->PopTool();
    if (OrvMainWindow* window = MainWindowOfApp())
        window->SetViewExclusive(false);
    onConfigureDataSourcesAction();
}

void DataSourceExplorer::onPlacingCanceled() {
    onPlacingFinished(m_placementTool);
}

void DataSourceExplorer::onReconnectAction() {
    if (m_busy)
        return;
    std::vector<ConfigPtr> configs;
    for (QTreeWidgetItem* item : selectedConfigItems())
        configs.push_back(configOf(item));
    DataSourceReconnectDlg dialog(configs, this);
    if (dsprompt::RunDialog(dialog, "orv::DataSourceReconnectDlg") == QDialog::Accepted)
        onTreeSelectionChanged();
}

} // namespace orv
