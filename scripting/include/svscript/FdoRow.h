#pragma once

#include <functional>

#include <QObject>
#include <QScriptClass>
#include <QScriptEngine>
#include <QScriptString>
#include <QScriptValue>
#include <QString>

#include "featuredb/Row.h"
#include "svscript/SvScriptExport.h"

namespace velm {
namespace js {

// One row of a feature table seen by scripts: every visible column (all but BLOB, CLOB and
// untyped ones) is a property of the row's script object. The row itself belongs to the caller
// and must outlive this object. Destroying this object detaches its script object, so a script
// that kept it reads undefined and writes nothing instead of reaching a freed row.
class SVSCRIPT_EXPORT FdoRow : public QObject, public QScriptClass {
    Q_OBJECT

public:
    // Tells a row read from a table cursor whether the cursor stands on a row; while it does not,
    // the columns read undefined instead of asking the cursor for values it does not have.
    using Positioned = std::function<bool()>;

    FdoRow(QScriptEngine* engine, const fdo::Row* row, Positioned positioned = Positioned());
    FdoRow(QScriptEngine* engine, fdo::Row* row);
    ~FdoRow() override;

    const fdo::Row* row() const { return m_row; }
    // Points a read-only object at another row of the same table, so that a script keeps one
    // object for a run of rows handed out one at a time (the rows of an import).
    void setRow(const fdo::Row* row);
    bool isReadOnly() const { return m_readOnly; }
    const QScriptValue& scriptObject() const { return m_object; }

    static QScriptValue ToScriptValue(QScriptEngine* engine, FdoRow* const& row);
    static void FromScriptValue(const QScriptValue& value, FdoRow*& out);
    static void AddClass(QScriptEngine* engine);

    QueryFlags queryProperty(const QScriptValue& object, const QScriptString& name,
                             QueryFlags flags, uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    void setProperty(QScriptValue& object, const QScriptString& name, uint id,
                     const QScriptValue& value) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name,
                                              uint id) override;
    QScriptClassPropertyIterator* newIterator(const QScriptValue& object) override;
    QString name() const override;

    // Whether the column is shown to scripts.
    static bool IsVisible(const fdo::TableDef& def, int column);

private:
    int ColumnOf(const QString& name) const;
    QScriptValue Read(int column) const;
    void Write(int column, const QScriptValue& value);
    static QScriptValue Invalidate(QScriptContext* context, QScriptEngine* engine);

    const fdo::Row* m_row;
    bool m_readOnly;
    Positioned m_positioned;
    QScriptValue m_object;
};

} // namespace js
} // namespace velm
