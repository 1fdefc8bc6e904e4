#pragma once

#include <memory>
#include <vector>

#include <QDialog>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace Ui {
class DataSourceReconnectDlg;
}

namespace orv {
namespace api {
struct DataImportConfig;
}

class FileTableModel;

// "File Data Source Reconnection": one row per source file of the given configurations, with
// a replacement the user types or browses for. OK writes the replacements into every
// file-based configuration and saves it; Cancel leaves everything as it was.
class DataSourceReconnectDlg : public QDialog {
    Q_OBJECT

public:
    using Configs = std::vector<std::shared_ptr<api::DataImportConfig>>;

    // The list is kept by reference and must outlive the dialog. Configurations that are not
    // file based are left out.
    DataSourceReconnectDlg(const Configs& configs, QWidget* parent);
    ~DataSourceReconnectDlg() override;

public slots:
    void accept() override;

private:
    const Configs& m_configs;
    std::unique_ptr<Ui::DataSourceReconnectDlg> m_form;
    FileTableModel* m_model = nullptr;
};

// The editor of a replacement path: a line edit with a browse button beside it.
class FileEdit : public QWidget {
    Q_OBJECT

public:
    FileEdit(const QString& recordedPath, QWidget* parent);
    ~FileEdit() override;

    QString text() const;
    void setText(const QString& text);

public slots:
    // Offers an open-file dialog that starts at the recorded file, then commits the line
    // edit's text, whether or not a file was chosen.
    void onFileDialog();

private:
    QString m_recordedPath;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace orv
