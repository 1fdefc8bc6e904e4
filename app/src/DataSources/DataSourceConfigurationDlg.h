#pragma once

#include <memory>
#include <vector>

#include <QDialog>

class QPushButton;

namespace orv {
namespace api {
struct DataImportConfig;
}

// "Data Source Configuration": edits the selected import configurations in place and ends
// with 0 (Cancel), 1 (OK), 2 ("Close && Refresh") or 4 (interactive placement); the caller
// saves, re-reads, refreshes or places according to that result.
//
// Kept small on purpose: the buttons and results the panel relies on, without the pages.
class DataSourceConfigurationDlg : public QDialog {
    Q_OBJECT

public:
    using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;

    explicit DataSourceConfigurationDlg(QWidget* parent);
    ~DataSourceConfigurationDlg() override;

    // The list must stay alive and unchanged until the dialog is destroyed.
    void setConfigs(Configs& configs);

public slots:
    void onApply();
    void onModified();
    void onPlacing();
    void onTypeModified();

private:
    Configs* m_configs = nullptr;
    QPushButton* m_refresh = nullptr;
};

} // namespace orv
