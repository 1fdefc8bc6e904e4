#pragma once

#include <memory>

#include <QStringList>

#include "DataSources/ConnectionWidget.h"

class Ui_ServerConnectionWidget;

namespace orv {

namespace api {
class FdoServerDataProvider;
} // namespace api

// The connect dialog's page for a database server: log in with service, user and password,
// pick one of the server's data stores.
class ServerConnectionWidget : public ConnectionWidget {
    Q_OBJECT

public:
    ServerConnectionWidget(const QString& name, api::CoreCityModel* model,
                           std::shared_ptr<api::FdoServerDataProvider> provider, QWidget* parent);
    ~ServerConnectionWidget() override;

    bool isReadyForConnect() const override;
    void connectDataSource(ConfigSink& sink) override;
    QString getDataSourceName() const override;

    virtual void updateServiceNames();
    virtual void updateUserNames();
    // Null when a value cannot be written (a double quote in it).
    virtual QString getLoginConnectionString() const;
    virtual QString getConnectionString() const;
    virtual bool login();

    void setLoggedIn(bool loggedIn);
    bool isLoggedIn() const { return m_loggedIn; }
    QString getServiceName() const;
    QString getUserName() const;
    QString getPassword() const;
    QString getDataStoreName() const;

public slots:
    void setVisible(bool visible) override;
    virtual void onTextChangedAndValidate();
    void onLogin();
    void onLogout();

private:
    std::shared_ptr<Ui_ServerConnectionWidget> m_form;
    std::shared_ptr<api::FdoServerDataProvider> m_provider;
    QStringList m_dataStores;
    bool m_loggedIn = false;
    // Why the last login failed, as the provider or the server said it, secrets taken out;
    // empty when it did not say.
    QString m_loginError;
};

} // namespace orv
