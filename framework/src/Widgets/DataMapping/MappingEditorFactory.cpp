/*
 * Makes the editors for the properties of a MappingManager and keeps them in step with it. An edit
 * goes to the manager through setValue() or setUnit(); the manager then emits valueChanged, and
 * onValueChanged() brings the result to the editors of that property, including the one that was
 * edited. m_propertyByEditor and m_editorsByProperty are two views of the same pairs:
 * createEditor() adds to both and onEditorDestroyed() removes from both. The edit slots find their
 * property through sender(), so they work only as slots of a registered editor.
 */
#include "svframework/Widgets/DataMapping/MappingEditorFactory.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include <cwchar>

#include "svdata/CityObject.h"
#include "svframework/OrvApplication.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/MultiValueBase.h"

namespace orv {

MappingEditorFactory::MappingEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<MappingManager>(parent) {}

MappingEditorFactory::~MappingEditorFactory() {
    // Editors outliving the factory must not call back into it.
    for (auto it = m_propertyByEditor.begin(); it != m_propertyByEditor.end(); ++it)
        disconnect(it.key(), nullptr, this, nullptr);
}

void MappingEditorFactory::connectPropertyManager(MappingManager* manager) {
    m_manager = manager;
    connect(manager, &MappingManager::configsChanged, this,
            &MappingEditorFactory::onConfigsChanged);
    connect(manager, &MappingManager::valueChanged, this, &MappingEditorFactory::onValueChanged);
}

void MappingEditorFactory::disconnectPropertyManager(MappingManager* manager) {
    if (m_manager == manager)
        m_manager = nullptr;
    disconnect(manager, nullptr, this, nullptr);
}

QWidget* MappingEditorFactory::createEditor(MappingManager* manager, QtProperty* property,
                                            QWidget* parent) {
    const wchar_t* attribute = manager->attributeName(property);
    QWidget* editor = nullptr;
    if (attribute && std::wcscmp(attribute, Building::_RoofHeightAbsolute) == 0) {
        auto* box = new QCheckBox(parent);
        updateText(box, property);
        connect(box, &QCheckBox::stateChanged, this, &MappingEditorFactory::onCheckStateEdited);
        editor = box;
    } else {
        // A unit other than Undefined marks a length attribute and brings the length units; type 0
        // hides the unit button.
        auto* entry = new ExpressionLineEdit(
            parent, attribute,
            static_cast<UnitType>(manager->attributeUnit(property) != Undefined ? Length : 0),
            false);
        entry->setMinimumWidth(120);
        // The order matters: set() resets the text, updateText() then fills it in, and the
        // connections come last, so that this first filling is not written back to the mappings.
        entry->set(manager->table(), manager->targetType(), manager->srcDb());
        updateText(entry, property);
        connect(entry, &QComboBox::editTextChanged, this, &MappingEditorFactory::onValueEdited);
        connect(entry, &ExpressionLineEdit::unitChanged, this, &MappingEditorFactory::onUnitEdited);
        editor = entry;
    }
    m_propertyByEditor.insert(editor, property);
    m_editorsByProperty[property].insert(editor);
    connect(editor, &QObject::destroyed, this, &MappingEditorFactory::onEditorDestroyed);
    return editor;
}

void MappingEditorFactory::updateText(ExpressionLineEdit* editor, QtProperty* property) {
    MappingManager* manager = propertyManager(property);
    if (!manager)
        return;
    QString text;
    Unit unit = Undefined;
    QLineEdit* line = editor->lineEdit();
    // Asks for the plain text, because the unit has its own button. The result is false when the
    // selected mappings differ in expression or unit.
    if (manager->valueOf(text, property, unit, true)) {
        // An editor that already shows the text keeps its cursor.
        if (line->text() != text)
            MultiValueBase::SetValue(line, text, true);
    } else {
        MultiValueBase::SetMultiValue(line, true);
    }
    // Mappings that differ, or have no unit yet, show the application's length unit, or meters
    // without an application. setUnit() ignores it in an entry without a unit type.
    if (unit == Undefined) {
        OrvApplication* app = OrvApplication::Instance();
        unit = app ? app->GetLengthUnit() : Meters;
    }
    editor->setUnit(unit);
}

void MappingEditorFactory::updateText(QCheckBox* editor, QtProperty* property) {
    MappingManager* manager = propertyManager(property);
    if (!manager)
        return;
    // A stateChanged from here would reach onCheckStateEdited() and overwrite differing mappings
    // with a single value.
    const QSignalBlocker blocker(editor);
    QString text;
    Unit unit = Undefined;
    if (manager->valueOf(text, property, unit, true)) {
        // Upper and lower case do not matter: "true" is checked as well. Another text, or an empty
        // one, counts as unchecked.
        editor->setCheckState(text.compare("TRUE", Qt::CaseInsensitive) == 0 ? Qt::Checked
                                                                             : Qt::Unchecked);
    } else {
        editor->setCheckState(Qt::PartiallyChecked);
    }
}

void MappingEditorFactory::updateSource(ExpressionLineEdit* editor) {
    if (m_manager)
        editor->set(m_manager->table(), m_manager->targetType(), m_manager->srcDb());
}

void MappingEditorFactory::update(QWidget* editor, QtProperty* property) {
    if (auto* entry = qobject_cast<ExpressionLineEdit*>(editor))
        updateText(entry, property);
    else if (auto* box = qobject_cast<QCheckBox*>(editor))
        updateText(box, property);
}

void MappingEditorFactory::onConfigsChanged() {
    for (auto it = m_editorsByProperty.begin(); it != m_editorsByProperty.end(); ++it) {
        for (QWidget* editor : it.value()) {
            if (auto* entry = qobject_cast<ExpressionLineEdit*>(editor))
                updateSource(entry);
            // Has to follow updateSource(), which resets the text of the entry.
            update(editor, it.key());
        }
    }
}

void MappingEditorFactory::onValueChanged(QtProperty* property) {
    // A copy, so that the loop does not depend on the map while editors are updated.
    const QSet<QWidget*> editors = m_editorsByProperty.value(property);
    for (QWidget* editor : editors)
        update(editor, property);
}

void MappingEditorFactory::onValueEdited(const QString& text) {
    QtProperty* property = m_propertyByEditor.value(sender(), nullptr);
    if (MappingManager* manager = propertyManager(property))
        manager->setValue(property, text);
}

void MappingEditorFactory::onUnitEdited(int unit) {
    QtProperty* property = m_propertyByEditor.value(sender(), nullptr);
    if (MappingManager* manager = propertyManager(property))
        manager->setUnit(property, static_cast<Unit>(unit));
}

void MappingEditorFactory::onCheckStateEdited(int) {
    auto* box = qobject_cast<QCheckBox*>(sender());
    QtProperty* property = m_propertyByEditor.value(sender(), nullptr);
    MappingManager* manager = propertyManager(property);
    if (!box || !manager)
        return;
    // setCheckState(Qt::PartiallyChecked) switched the third state on. The first click goes from
    // there to checked, and without tristate later clicks only alternate between TRUE and FALSE.
    box->setTristate(false);
    manager->setValue(property,
                      box->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void MappingEditorFactory::onEditorDestroyed(QObject* editor) {
    disconnect(editor, nullptr, this, nullptr);
    QtProperty* property = m_propertyByEditor.take(editor);
    auto it = m_editorsByProperty.find(property);
    if (it == m_editorsByProperty.end())
        return;
    // Only the address is used: the editor is half destroyed.
    it->remove(static_cast<QWidget*>(editor));
    // A property without editors leaves the map, so onConfigsChanged() does not visit it again.
    if (it->isEmpty())
        m_editorsByProperty.erase(it);
}

} // namespace orv
