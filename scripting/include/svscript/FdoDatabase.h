#pragma once

#include <memory>

#include <QObject>
#include <QScriptEngine>
#include <QString>
#include <QStringList>

#include "featuredb/Database.h"
#include "svscript/FdoConnection.h"
#include "svscript/FdoTable.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// An open feature database seen by scripts, with its tables by name or by index.
class SVSCRIPT_EXPORT FdoDatabase : public ObjectWrapper<FdoDatabase, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString ProviderName READ GetProviderName)
    Q_PROPERTY(QString ConnectionString READ GetConnectionString)
    Q_PROPERTY(int TableCount READ GetTableCount)
    Q_PROPERTY(QStringList TableNames READ GetTableNames)

public:
    // Takes over one pool reference of the connection (from fdo::DbPool).
    FdoDatabase(QScriptEngine* engine, fdo::Database* database);

    fdo::Database* database() const { return m_connection->database(); }

    virtual QString GetProviderName() const;
    virtual QString GetConnectionString() const;
    virtual int GetTableCount() const;
    virtual QStringList GetTableNames() const;

public slots:
    virtual QString TableName(int tableIndex) const;
    virtual int TableIndex(const QString& tableName) const;
    virtual FdoTable* Table(const QString& tableName) const;
    virtual FdoTable* Table(int tableIndex) const;

private:
    QScriptEngine* m_scriptEngine;
    std::shared_ptr<FdoConnection> m_connection;
    QStringList m_tableNames;
};

} // namespace js
} // namespace velm
