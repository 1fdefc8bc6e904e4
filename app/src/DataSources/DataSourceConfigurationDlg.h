#pragma once

#include <memory>
#include <vector>

#include <QDialog>

#include "DataSources/DsCfgWidget.h"

class Ui_DataSourceConfigurationDlg;

namespace orv {

class DsGeoLocWidget;
class MappingEditorFactory;
class MappingManager;

namespace api {
struct DataImportConfig;
}

// "Data Source Configuration": one set of editors for every selected import configuration.
// The common page stands above the tabs; the other pages become tabs, sorted by their keys,
// when they apply to the selection, and come and go when the target class changes. Edits go
// straight into the configuration objects; the result tells the caller what to do with them:
// 0 cancelled (re-read them), 1 OK (save), 2 "Close && Refresh" (save and import), 4
// interactive placing (save nothing, place them in the view). "Close && Refresh" is enabled
// only while every shown page is complete; OK never is blocked.
class DataSourceConfigurationDlg : public QDialog {
    Q_OBJECT

public:
    using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;

    explicit DataSourceConfigurationDlg(QWidget* parent = nullptr);
    ~DataSourceConfigurationDlg() override;

    // The page's modified() re-evaluates completeness; pages are kept in the order added.
    void addPage(DsCfgWidget* page);
    // The list must stay alive and unchanged while the dialog lives.
    void setConfigs(Configs& configs);

    Ui_DataSourceConfigurationDlg* form() const { return m_ui.get(); }
    const std::vector<DsCfgWidget*>& pages() const { return m_pages; }

public slots:
    void onApply();
    void onModified();
    void onPlacing();
    void onTypeModified();

private:
    Configs* m_configs = nullptr;
    std::unique_ptr<Ui_DataSourceConfigurationDlg> m_ui;
    std::vector<DsCfgWidget*> m_pages;
    DsGeoLocWidget* m_geoLoc = nullptr;
};

} // namespace orv
