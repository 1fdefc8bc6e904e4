#pragma once

#include <memory>

#include "DataSources/ConnectionWidget.h"

class Ui_GenericConnectionWidget;

namespace orv {

namespace api {
class GenericFdoDataProvider;
} // namespace api

// The connect dialog's page for any installed FDO provider: a provider, a connection string
// and an optional configuration string.
class GenericConnectionWidget : public ConnectionWidget {
    Q_OBJECT

public:
    GenericConnectionWidget(api::CoreCityModel* model,
                            std::shared_ptr<api::GenericFdoDataProvider> provider, QWidget* parent);
    ~GenericConnectionWidget() override;

    bool isReadyForConnect() const override;
    void connectDataSource(ConfigSink& sink) override;
    QString getDataSourceName() const override;

    QString getProviderName() const;
    QString getConnectionStringText() const;
    // The typed string when it already names a file key, else the selected provider's
    // connection string for a bare path.
    QString getFullConnectionString() const;
    // The text with each password value replaced by "*****".
    static QString maskPasswords(const QString& connection);

public slots:
    void onSelectProvider(int index);
    void onConnectionStringChanged(const QString& text);

private:
    std::shared_ptr<Ui_GenericConnectionWidget> m_form;
    std::shared_ptr<api::GenericFdoDataProvider> m_provider;
};

} // namespace orv
