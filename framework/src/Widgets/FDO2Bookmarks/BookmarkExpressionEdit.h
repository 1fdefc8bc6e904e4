#pragma once

#include <QComboBox>
#include <QMap>

#include "featuredb/TableDef.h"
#include "svcore/coordsys/UnitConverter.h"

class QAction;

namespace fdo {
class Database;
}

namespace orv {

// The bookmark dialog's entry of one FDO expression: an editable combo box whose drop-down
// lists the source table's attributes by name and puts a picked one in as an FDO identifier,
// with a unit menu for speeds. It offers the operations of the attribute-mapping expression
// entry that the dialog uses, so that the two can be exchanged.
class BookmarkExpressionEdit : public QComboBox {
    Q_OBJECT

public:
    explicit BookmarkExpressionEdit(QWidget* parent = nullptr);
    ~BookmarkExpressionEdit() override;

    // New source table; the box then shows the first attribute's identifier.
    void set(const fdo::TableDef& table, int classType, fdo::Database* connection);
    // 0 no unit, 2 speeds (km/h and mph), any other lengths.
    void setUnitType(int unitType);
    // A unit the menu does not offer leaves no unit (Undefined).
    void setUnit(Unit unit);
    Unit getUnit() const { return m_unit; }
    const fdo::TableDef& table() const { return m_table; }

signals:
    void unitChanged(int unit);

private slots:
    void onUnitAction();

private:
    void selectUnit(QAction* action);

    fdo::TableDef m_table;
    QAction* m_unitAction = nullptr;
    QMap<int, QAction*> m_unitActions;
    int m_unitType = 0;
    Unit m_unit = Undefined;
};

} // namespace orv
