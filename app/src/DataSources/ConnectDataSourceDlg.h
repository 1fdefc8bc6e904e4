#pragma once

#include <memory>

#include <QDialog>
#include <QMap>

#include "DataSources/ConnectionWidget.h"

class Ui_ConnectDataSourceDlg;

namespace orv {

// "Connect to Data Source": one page per connection type (database servers, a web feature
// service, any FDO provider); types whose provider is not installed are listed disabled, with
// the reason as their tooltip. It connects nothing by itself: after an accepted exec
// the caller pulls the configurations and the source's name.
class ConnectDataSourceDlg : public QDialog {
    Q_OBJECT

public:
    ConnectDataSourceDlg(api::CoreCityModel* model, QWidget* parent);
    ~ConnectDataSourceDlg() override;

    void connectDataSource(ConnectionWidget::ConfigSink& sink);
    QString getDataSourceName() const;

public slots:
    void onSelectConnection(int index);
    void onReadyForConnectChanged();

private:
    ConnectionWidget* currentPage() const;
    bool typeEnabled(int index) const;

    std::shared_ptr<Ui_ConnectDataSourceDlg> m_form;
    api::CoreCityModel* m_model;
    QMap<int, QWidget*> m_pages;
    int m_currentType = -1;
};

} // namespace orv
