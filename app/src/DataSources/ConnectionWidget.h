#pragma once

#include <memory>

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include "svcore/runtime/Enumerate.h"

namespace orv {

namespace api {
class CoreCityModel;
struct DataImportConfig;
} // namespace api

// Base of the connect dialog's pages: readiness, connecting into a sink, the page's recent
// services with their user names (kept in the user settings) and the run's remembered
// passwords (kept in memory only).
class ConnectionWidget : public QWidget {
    Q_OBJECT

public:
    using ConfigSink = IEnumerate<std::shared_ptr<api::DataImportConfig>>;

    // One recent service with its recent user names, most recent first.
    class ServiceMruData {
    public:
        explicit ServiceMruData(const QString& serviceName) : serviceName(serviceName) {}
        void addUserName(const QString& userName);

        QString serviceName;
        QList<QString> userNames;
    };

    // A page's recent services: read from the settings when made, written when destroyed.
    class ServiceMruList {
    public:
        explicit ServiceMruList(const QString& name);
        ~ServiceMruList();
        ServiceMruList(const ServiceMruList&) = delete;
        ServiceMruList& operator=(const ServiceMruList&) = delete;

        int indexOf(const QString& serviceName) const;
        QList<QString> getUserNames(const QString& serviceName) const;
        void add(const QString& serviceName, const QString& userName);

        QString name;
        QList<std::shared_ptr<ServiceMruData>> services;
    };

    ConnectionWidget(const QString& name, api::CoreCityModel* model, QWidget* parent);
    ~ConnectionWidget() override;

    virtual bool isReadyForConnect() const;
    virtual void connectDataSource(ConfigSink& sink) = 0;
    virtual QString getDataSourceName() const = 0;

    const QString& pageName() const { return m_name; }
    ServiceMruList& recentServices() { return m_recent; }

    static void storePassword(const QString& name, const QString& service, const QString& user,
                              const QString& password);
    static void removePassword(const QString& name, const QString& service, const QString& user);
    static QString lookupPassword(const QString& name, const QString& service, const QString& user);

    // The "key=value" parts joined by `separator`, values quoted where the grammar needs it;
    // a null string, with an ERROR line naming the field (never its value), when a value holds
    // a double quote.
    static QString writeConnectionString(const QList<QPair<QString, QString>>& parts,
                                         const QString& separator);

signals:
    void readyForConnectChanged();

protected:
    QString m_name;
    api::CoreCityModel* m_model;
    ServiceMruList m_recent;
};

} // namespace orv
