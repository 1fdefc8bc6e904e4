/*
 * An editable entry for a mapping expression: the user types it, picks a source attribute from the
 * list, or opens a dialog through a button inside the line edit. set() brings the source table,
 * the connection and the target class, and rebuilds the list; the attribute and the target class
 * together decide whether the style button shows. The units come from setUnitType(), and setUnit()
 * picks one of them. What the user changes goes out as editTextChanged and unitChanged, while
 * set() and setUnit() block signals, so that loading values is not taken for editing.
 */
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"

#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

#include <cwchar>

#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Widgets/ORVExpressionEditor.h"

namespace orv {

namespace {

// The source attributes of an expression entry: plain names to show, FDO identifier texts to
// put into the line edit when one is picked. It keeps a copy of the table, so that it never
// reads one that the entry replaced or already destroyed.
class ExpressionAttributeListModel : public QAbstractListModel {
public:
    ExpressionAttributeListModel(const fdo::TableDef& table, QObject* parent)
        : QAbstractListModel(parent), m_table(table) {}

    int rowCount(const QModelIndex& = QModelIndex()) const override {
        return m_table.ColumnCount();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_table.ColumnCount())
            return QVariant();
        const wchar_t* name = m_table[index.row()].Name();
        if (role == Qt::DisplayRole)
            return QString::fromWCharArray(name);
        // An editable combo box reads this role for the text it puts into the line edit.
        // fromWCharArray copies the text before FdoPtr releases the identifier.
        if (role == Qt::EditRole) {
            FdoPtr<FdoIdentifier> identifier = FdoIdentifier::Create(name);
            return QString::fromWCharArray(identifier->ToString());
        }
        return QVariant();
    }

private:
    const fdo::TableDef m_table;
};

QString UnitAbbreviationText(Unit unit) {
    const char* abbreviation = UnitConverter::UnitToEnglishAbbr(unit);
    return abbreviation ? QCoreApplication::translate("orv::UnitConverter", abbreviation)
                        : QString();
}

// Compares the characters, not the pointers. A null on either side never matches, so an entry
// without an attribute gets no style button.
bool SameAttributeName(const wchar_t* a, const wchar_t* b) {
    return a && b && std::wcscmp(a, b) == 0;
}

} // namespace

ExpressionLineEdit::ExpressionLineEdit(QWidget* parent, const wchar_t* attribute, UnitType unitType,
                                       bool filter)
    : ExtendedComboBox(parent), m_editorAction(new QAction(QIcon(":/Icons/Common/datamapping.png"),
                                                           tr("Expression Editor..."), this)),
      m_styleAction(new QAction(QIcon(":/Icons/Common/edit_32.png"), tr("Style Chooser..."), this)),
      m_unitAction(new QAction(this)), m_filter(filter), m_unitType(unitType) {
    setAttribute(attribute);
    // The updateButtons() inside has no effect yet, as no button is registered; the call at the
    // end of the constructor sets the visibility.
    setUnitType(unitType);
    connect(m_editorAction, &QAction::triggered, this,
            static_cast<void (ExpressionLineEdit::*)()>(&ExpressionLineEdit::onMenuAction));
    connect(m_styleAction, &QAction::triggered, this,
            static_cast<void (ExpressionLineEdit::*)()>(&ExpressionLineEdit::onMenuAction));
    QToolButton* unitButton = registerButton(m_unitAction);
    unitButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // registerButton() makes the action the button's default action, and an action with a menu
    // also sets the popup mode. InstantPopup therefore has to come after it.
    unitButton->setPopupMode(QToolButton::InstantPopup);
    unitButton->setArrowType(Qt::NoArrow);
    registerButton(m_editorAction);
    registerButton(m_styleAction);
    updateButtons();
}

ExpressionLineEdit::~ExpressionLineEdit() = default;

void ExpressionLineEdit::set(const fdo::TableDef& table, int classType, fdo::Database* connection) {
    const QSignalBlocker blocker(this);
    m_connection = connection;
    m_classType = classType;
    m_table = table;
    updateButtons();
    // The combo box is the parent, so setModel() deletes the previous list model. It also resets
    // the current row and with it the text, so callers write the expression after set(), not
    // before.
    setModel(new ExpressionAttributeListModel(m_table, this));
}

void ExpressionLineEdit::setAttribute(const wchar_t* attribute) {
    m_attribute = attribute;
    m_styleAttribute = SameAttributeName(attribute, Building::_RoofMaterial) ||
                       SameAttributeName(attribute, CityFeature::_RuleStyle) ||
                       SameAttributeName(attribute, CityFeature::_ManualStyle);
}

void ExpressionLineEdit::setIsFilter(bool filter) {
    m_filter = filter;
}

void ExpressionLineEdit::setUnitType(UnitType unitType) {
    auto* menu = new QMenu(this);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    m_unitAction->setMenu(menu);
    // An empty range, so that unit type 0 adds no entries. The loop casts every number from first
    // to last to a Unit, so the units of a range must stay consecutive in the enumeration.
    int first = 0;
    int last = -1;
    if (unitType == Speed) {
        first = KilometersPerHour;
        last = MilesPerHour;
    } else if (unitType != 0) {
        first = Millimeters;
        last = USSurveyFeet;
    }
    for (int unit = first; unit <= last; ++unit) {
        auto* action = new QAction(UnitAbbreviationText(static_cast<Unit>(unit)), group);
        action->setCheckable(true);
        action->setData(unit);
        connect(action, &QAction::triggered, this,
                static_cast<void (ExpressionLineEdit::*)()>(&ExpressionLineEdit::onUnitAction));
        menu->addAction(action);
        m_unitActions.insert(unit, action);
    }
    m_unitType = unitType;
    updateButtons();
}

void ExpressionLineEdit::setUnit(Unit unit) {
    if (m_unitType == 0)
        return;
    const QSignalBlocker blocker(this);
    if (QAction* action = m_unitActions.value(unit)) {
        // setChecked() does not emit triggered, so onUnitAction() is called directly to update the
        // button text and m_unit. The blocker keeps its unitChanged from going out.
        action->setChecked(true);
        onUnitAction(action);
    } else {
        m_unit = Undefined;
    }
}

void ExpressionLineEdit::updateButtons() {
    const QSignalBlocker blocker(this);
    setButtonVisible(m_unitAction, m_unitType != 0);
    setButtonVisible(m_editorAction, true);
    // With class type 0, as a mixed selection gives, the style button stays hidden even for a
    // style attribute.
    setButtonVisible(m_styleAction, m_styleAttribute && m_classType > 200);
}

void ExpressionLineEdit::onMenuAction() {
    if (auto* action = qobject_cast<QAction*>(sender()))
        onMenuAction(action);
}

void ExpressionLineEdit::onMenuAction(QAction* action) {
    if (action == m_editorAction) {
        const std::shared_ptr<Database>& model = ModelCity::GetActiveCityDb();
        ORVExpressionEditor editor(model ? model->GetPooledConnection() : nullptr, 0x3F7,
                                   m_filter ? 0x11020 : 0x81020);
        std::wstring title;
        if (m_attribute && model)
            title = model->GetSchemaInfo().displayName(m_attribute);
        // The text changes only if the dialog returns true. No signals are blocked here, so the
        // result is reported like typed text.
        if (editor.ExecuteDialog(m_connection, m_table, title, currentText().toStdWString()))
            setEditText(QString::fromStdWString(editor.Query()));
    } else if (action == m_styleAction) {
        // A style name stands in the expression as a string constant: drop its quotes.
        const QString text = lineEdit()->text();
        // 'Brick' with its quotes has 7 characters, so mid(1, 5) hands Brick to the chooser. Two
        // quotes alone, or less, give an empty string.
        const QString current = text.size() > 2 ? text.mid(1, text.size() - 2) : QString();
        TownweaveUIWrapper* chooser = TownweaveUIWrapper::Instance();
        if (!chooser)
            return;
        const QString chosen =
            SameAttributeName(m_attribute, Building::_RoofMaterial)
                ? chooser->ChooseMaterial(current)
                : chooser->ChooseStyleForClassValue(QString::number(m_classType), current);
        if (!chosen.isEmpty())
            setEditText(QString("'%1'").arg(chosen));
    }
}

void ExpressionLineEdit::onUnitAction() {
    if (auto* action = qobject_cast<QAction*>(sender()))
        onUnitAction(action);
}

void ExpressionLineEdit::onUnitAction(QAction* action) {
    const Unit unit = static_cast<Unit>(action->data().toInt());
    m_unitAction->setText(UnitAbbreviationText(unit));
    m_unit = unit;
    // The new abbreviation can change the button's width, so the line edit has to place its
    // buttons and set its padding again.
    extendedLineEdit()->refresh();
    emit unitChanged(unit);
}

} // namespace orv
