#pragma once

#include <QMap>

#include "featuredb/DbPool.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"

class QAction;

namespace fdo {
class Database;
}

namespace orv {

// The entry of one FDO expression over a source feature class. The drop-down lists the
// source attributes by name and puts a picked one in as an FDO identifier. Buttons inside the
// line edit: the unit of the value with its menu (unit types 1 length, 2 speed), the
// expression editor over the source, and for style attributes of city-object classes the
// style or roof-material chooser, whose answer goes in as a quoted string constant. The text
// is read and watched through the combo box; a unit chosen by the user through unitChanged.
class SVFRAMEWORK_EXPORT ExpressionLineEdit : public ExtendedComboBox {
    Q_OBJECT

public:
    // Unit type 0 has no unit (the class type is svdata's ClassType); a filter entry edits a
    // condition rather than a value. The defaults (no attribute, no unit, a value) let Designer
    // forms create the entry from its parent alone.
    explicit ExpressionLineEdit(QWidget* parent, const wchar_t* attribute = nullptr,
                                UnitType unitType = static_cast<UnitType>(0), bool filter = false);
    ~ExpressionLineEdit() override;

    // New source: the entry takes the connection over (null allowed) and lists the table's
    // columns; the combo box then shows the first of them until the caller sets a text.
    void set(const fdo::TableDef& table, int classType, fdo::Database* connection);
    // The pointer is kept, not a copy.
    void setAttribute(const wchar_t* attribute);
    void setIsFilter(bool filter);
    void setUnitType(UnitType unitType);
    // Selects the unit without unitChanged; a unit outside the entry's type gives Undefined.
    void setUnit(Unit unit);
    Unit getUnit() const { return m_unit; }

    const wchar_t* attribute() const { return m_attribute; }
    UnitType unitType() const { return m_unitType; }
    int classType() const { return m_classType; }
    bool isFilter() const { return m_filter; }
    const fdo::TableDef& table() const { return m_table; }
    fdo::Database* connection() const { return m_connection; }
    QAction* unitAction() const { return m_unitAction; }
    QAction* expressionEditorAction() const { return m_editorAction; }
    QAction* styleChooserAction() const { return m_styleAction; }

signals:
    void unitChanged(int unit);

protected slots:
    void onMenuAction(QAction* action);
    void onMenuAction();
    void onUnitAction(QAction* action);
    void onUnitAction();

private:
    void updateButtons();

    const wchar_t* m_attribute = nullptr;
    QAction* m_editorAction;
    QAction* m_styleAction;
    QAction* m_unitAction;
    QMap<int, QAction*> m_unitActions;
    fdo::DbHandle m_connection;
    int m_classType = 0;
    fdo::TableDef m_table;
    bool m_filter = false;
    UnitType m_unitType = static_cast<UnitType>(0);
    bool m_styleAttribute = false;
    Unit m_unit = Undefined;
};

} // namespace orv
