#pragma once

#include <memory>

#include <QObject>
#include <QScriptEngine>
#include <QString>
#include <QStringList>

#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "svscript/BBox2d.h"
#include "svscript/FdoConnection.h"
#include "svscript/FdoRow.h"
#include "svscript/Int64.h"
#include "svscript/ObjectWrapper.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// One table of a feature database seen by scripts: a query cursor read through one reusable
// read-only row object, and one reusable write row. Every table object of the same table of a
// connection shares the table's cursor.
class SVSCRIPT_EXPORT FdoTable : public ObjectWrapper<FdoTable, QObject> {
    Q_OBJECT
    Q_PROPERTY(QString Name READ GetName)
    Q_PROPERTY(QStringList ColumnNames READ GetColumnNames)

public:
    // The connection, when given, stays open for as long as this object exists.
    FdoTable(QScriptEngine* engine, fdo::Table* table,
             std::shared_ptr<FdoConnection> connection = nullptr);
    ~FdoTable() override;

    fdo::Table* table() const { return m_table; }

    virtual QString GetName() const;
    virtual QStringList GetColumnNames() const;

public slots:
    virtual QString ColumnName(int columnIndex) const;
    virtual int ColumnIndex(const QString& columnName) const;
    virtual void StartQuery(const QString& filter = QString(),
                            const QString& orderByCol = QString(), bool ascending = true);
    virtual void StartSpatialQuery(BBox2d* bbox = nullptr, const QString& filter = QString());
    virtual void StartRangeQuery(Int64 startFeatID, Int64 endFeatID);
    virtual FdoRow* Next();
    virtual void EndQuery();
    virtual FdoRow* QueryFeature(Int64 featID);
    virtual FdoRow* GetWriteRow();
    virtual void BeginWriteBatch();
    virtual void CommitWriteBatch();
    virtual bool DeleteFeature(Int64 featID);
    virtual Int64 Delete(const QString& filter = QString());
    virtual bool UpdateFeature(FdoRow* writeRow, Int64 featID);
    virtual Int64 Update(FdoRow* writeRow, const QString& filter = QString());
    virtual Int64 Insert(FdoRow* writeRow);
    virtual bool QueryIsEmpty(const QString& filter = QString());
    virtual Int64 QueryRowCount(const QString& filter = QString());
    virtual BBox2d* QueryExtent(const QString& filter = QString());

private:
    void SetPositioned(bool positioned) { *m_positioned = positioned; }

    std::shared_ptr<FdoConnection> m_connection;
    fdo::Table* m_table;
    fdo::Row m_writeRow;
    QStringList m_columnNames;
    std::shared_ptr<bool> m_positioned;
    std::unique_ptr<FdoRow> m_readRow;
    std::unique_ptr<FdoRow> m_writeRowObject;
};

} // namespace js
} // namespace velm
