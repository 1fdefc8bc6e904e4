/*
 * Gives integer properties spin boxes and keeps them in step with their manager in both
 * directions. A user's edit goes from the spin box through onEditorValueChanged to the manager,
 * whose valueChanged then updates the other editors of the same property. m_editors links editors
 * and properties, and entries leave it when either side is destroyed. Updates coming from the
 * manager are made with the editor's signals blocked, so they are not written back.
 */
#include "propertybrowser/QtSpinBoxFactory.h"

#include <QSignalBlocker>
#include <QSpinBox>

QtSpinBoxFactory::QtSpinBoxFactory(QObject* parent)
    : QtAbstractEditorFactory<QtIntPropertyManager>(parent) {}

QtSpinBoxFactory::~QtSpinBoxFactory() {
    // Editors outlive the factory (the browser owns them); they must not call back here.
    for (QObject* editor : m_editors.allEditors())
        editor->disconnect(this);
}

QWidget* QtSpinBoxFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property,
                                        QWidget* parent) {
    auto* editor = new QSpinBox(parent);
    // The range must precede the value: a new spin box allows 0 to 99 and would cut a value of 500
    // down to 99.
    editor->setRange(manager->minimum(property), manager->maximum(property));
    editor->setSingleStep(manager->singleStep(property));
    editor->setValue(manager->value(property));
    // The value is written when the user confirms it, not at every key.
    editor->setKeyboardTracking(false);
    // The editor is filled before its signals are connected, so the initial values cause no write
    // to the manager.
    m_editors.add(editor, property);
    connect(editor, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &QtSpinBoxFactory::onEditorValueChanged);
    connect(editor, &QObject::destroyed, this, &QtSpinBoxFactory::onEditorDestroyed);
    return editor;
}

void QtSpinBoxFactory::connectPropertyManager(QtIntPropertyManager* manager) {
    connect(manager, &QtIntPropertyManager::valueChanged, this, &QtSpinBoxFactory::onValueChanged);
    connect(manager, &QtIntPropertyManager::rangeChanged, this, &QtSpinBoxFactory::onRangeChanged);
    connect(manager, &QtIntPropertyManager::singleStepChanged, this,
            &QtSpinBoxFactory::onSingleStepChanged);
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtSpinBoxFactory::onPropertyDestroyed);
}

void QtSpinBoxFactory::disconnectPropertyManager(QtIntPropertyManager* manager) {
    disconnect(manager, nullptr, this, nullptr);
    // Without the manager's news an open editor could outlive its property unnoticed.
    for (QtProperty* property : m_editors.properties())
        if (property->propertyManager() == manager)
            onPropertyDestroyed(property);
}

void QtSpinBoxFactory::onValueChanged(QtProperty* property, int value) {
    for (QSpinBox* editor : m_editors.editors(property)) {
        // The editor that started the change already shows the value and is left alone.
        if (editor->value() == value)
            continue;
        const QSignalBlocker block(editor);
        editor->setValue(value);
    }
}

void QtSpinBoxFactory::onRangeChanged(QtProperty* property, int minimum, int maximum) {
    auto* manager = propertyManager(property);
    for (QSpinBox* editor : m_editors.editors(property)) {
        // setRange may clamp the shown value and would signal that as if the user had edited it.
        const QSignalBlocker block(editor);
        editor->setRange(minimum, maximum);
        if (manager)
            editor->setValue(manager->value(property));
    }
}

// Only the step is set, as it has no effect on the value shown.
void QtSpinBoxFactory::onSingleStepChanged(QtProperty* property, int step) {
    for (QSpinBox* editor : m_editors.editors(property)) {
        const QSignalBlocker block(editor);
        editor->setSingleStep(step);
    }
}

void QtSpinBoxFactory::onEditorValueChanged(int value) {
    // One slot serves all editors, so the sender tells which property to write to.
    QtProperty* property = m_editors.property(sender());
    if (QtIntPropertyManager* manager = propertyManager(property))
        manager->setValue(property, value);
}

// The signal comes from the QObject destructor, when the spin box part is already gone, so the
// pointer serves only as a key here.
void QtSpinBoxFactory::onEditorDestroyed(QObject* editor) {
    m_editors.forgetEditor(editor);
}

// Disconnecting also drops the destroyed signal, which is no longer needed once m_editors has
// forgotten the editor.
void QtSpinBoxFactory::onPropertyDestroyed(QtProperty* property) {
    // An editor still open on the property (its browser closes it) no longer writes anywhere.
    for (QSpinBox* editor : m_editors.forgetProperty(property))
        editor->disconnect(this);
}
