#pragma once

#include <memory>

#include "DataSources/ConnectionWidget.h"

class Ui_WSConnectionWidget;

namespace orv {

namespace api {
class FdoServerDataProvider;
} // namespace api

// The connect dialog's page for a web feature service: server URL, user and password.
class WSConnectionWidget : public ConnectionWidget {
    Q_OBJECT

public:
    WSConnectionWidget(const QString& name, api::CoreCityModel* model,
                       std::shared_ptr<api::FdoServerDataProvider> provider, QWidget* parent);
    ~WSConnectionWidget() override;

    bool isReadyForConnect() const override;
    // Also records the URL and user in the recent list and remembers or forgets the password
    // as the box says (for this run only).
    void connectDataSource(ConfigSink& sink) override;
    QString getDataSourceName() const override;

    virtual void updateUserNames();
    // Null when a value cannot be written (a double quote in it).
    virtual QString getConnectionString() const;

    // The trimmed URL; user information typed into it moves into empty user and password
    // fields and leaves the URL, so that no password reaches the recent list or the name.
    QString getServerUrl() const;
    QString getUserName() const;
    QString getPassword() const;

public slots:
    void setVisible(bool visible) override;
    virtual void onTextChangedAndValidate();

private:
    void takeUserInfoFromUrl();

    std::shared_ptr<Ui_WSConnectionWidget> m_form;
    std::shared_ptr<api::FdoServerDataProvider> m_provider;
};

} // namespace orv
