/*
 * An editable combo box for an expression, with a unit menu at the right end of its line edit. A
 * table passed in fills the drop-down through a small list model that pairs each column name with
 * its identifier text. The unit type decides which units the menu offers. Code and user both
 * choose a unit through the same helper, but only a user's pick is announced by a signal.
 */
#include "Widgets/FDO2Bookmarks/BookmarkExpressionEdit.h"

#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"

namespace orv {

namespace {

// The attributes of the source table: plain names in the list, FDO identifiers in the edit
// text, so that a picked name is written as an expression. Rows can be removed, so that
// clearing the box empties the list.
class BookmarkAttributeListModel : public QAbstractListModel {
public:
    BookmarkAttributeListModel(const fdo::TableDef& table, QObject* parent)
        : QAbstractListModel(parent) {
        for (int i = 0; i < table.ColumnCount(); ++i) {
            const wchar_t* name = table[i].Name();
            m_names << QString::fromWCharArray(name);
            m_identifiers << Identifier(name);
        }
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_names.size();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_names.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_names[index.row()];
        if (role == Qt::EditRole)
            return m_identifiers[index.row()];
        return QVariant();
    }

    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
        if (parent.isValid() || row < 0 || count < 1 || row + count > m_names.size())
            return false;
        // Qt wants the inclusive last row: with row 3 and count 2 it is told 3 to 4, and the loop
        // then removes index 3 twice, as the next name moves up. Both lists must shrink together,
        // since a row indexes both.
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        for (int i = 0; i < count; ++i) {
            m_names.removeAt(row);
            m_identifiers.removeAt(row);
        }
        endRemoveRows();
        return true;
    }

private:
    // A name that FDO refuses with an exception is offered unchanged, so one odd column doesn't
    // stop the list from being filled.
    static QString Identifier(const wchar_t* name) {
        try {
            FdoPtr<FdoIdentifier> identifier = FdoIdentifier::Create(name);
            return QString::fromWCharArray(identifier->ToString());
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            return QString::fromWCharArray(name);
        }
    }

    QStringList m_names;
    QStringList m_identifiers;
};

} // namespace

BookmarkExpressionEdit::BookmarkExpressionEdit(QWidget* parent) : QComboBox(parent) {
    // Must come first: a combo box has no line edit until it is editable.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_unitAction = new QAction(this);
    lineEdit()->addAction(m_unitAction, QLineEdit::TrailingPosition);
    setUnitType(0);
}

BookmarkExpressionEdit::~BookmarkExpressionEdit() = default;

void BookmarkExpressionEdit::set(const fdo::TableDef& table, int, fdo::Database*) {
    // Swapping the model changes the current row and text; listeners of the box must not take that
    // for user input. The earlier blocking state is put back afterwards.
    const bool blocked = blockSignals(true);
    m_table = table;
    // The box deletes the model it owned before.
    setModel(new BookmarkAttributeListModel(m_table, this));
    blockSignals(blocked);
}

void BookmarkExpressionEdit::setUnitType(int unitType) {
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    // These pointers belong to the old menu, which is deleted below.
    m_unitActions.clear();
    QList<int> units;
    if (unitType == Speed)
        units << KilometersPerHour << MilesPerHour;
    else if (unitType != 0)
        for (int unit = Millimeters; unit <= USSurveyFeet; ++unit)
            units << unit;
    for (int unit : units) {
        QAction* action = menu->addAction(QCoreApplication::translate(
            "orv::UnitConverter", UnitConverter::UnitToEnglishAbbr(static_cast<Unit>(unit))));
        action->setCheckable(true);
        action->setData(unit);
        group->addAction(action);
        connect(action, &QAction::triggered, this, &BookmarkExpressionEdit::onUnitAction);
        m_unitActions.insert(unit, action);
    }
    QMenu* previous = m_unitAction->menu();
    m_unitAction->setMenu(menu);
    // Takes the old actions and their group with it; null on the call from the constructor.
    delete previous;
    m_unitType = unitType;
    m_unitAction->setVisible(unitType != 0);
}

void BookmarkExpressionEdit::setUnit(Unit unit) {
    if (m_unitType == 0)
        return;
    const auto found = m_unitActions.find(unit);
    if (found == m_unitActions.end()) {
        m_unit = Undefined;
        return;
    }
    // Checking an action emits toggled, not triggered, so onUnitAction doesn't run and unitChanged
    // stays silent.
    found.value()->setChecked(true);
    selectUnit(found.value());
}

void BookmarkExpressionEdit::onUnitAction() {
    // The sender is known only during a signal; a direct call does nothing.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // Stored before the signal, so that listeners already find the new unit.
    selectUnit(action);
    emit unitChanged(m_unit);
}

void BookmarkExpressionEdit::selectUnit(QAction* action) {
    m_unit = static_cast<Unit>(action->data().toInt());
    m_unitAction->setText(action->text());
}

} // namespace orv
