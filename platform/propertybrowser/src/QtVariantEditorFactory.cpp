/*
 * Picks an editor by the type of a variant property: a line edit, a check box or one of two spin
 * boxes. User edits go through write to the manager, whose valueChanged then brings the open
 * editors of the property up to date through show. m_editors links each editor to its property
 * until one of them is destroyed. show works with signals blocked, since these editors are
 * connected before they are first filled.
 */
#include "propertybrowser/QtVariantEditorFactory.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

QtVariantEditorFactory::QtVariantEditorFactory(QObject* parent)
    : QtAbstractEditorFactory<QtVariantPropertyManager>(parent) {}

QtVariantEditorFactory::~QtVariantEditorFactory() {
    // Editors outlive the factory (the browser owns them); they must not call back here.
    for (QObject* editor : m_editors.allEditors())
        editor->disconnect(this);
}

QWidget* QtVariantEditorFactory::createEditor(QtVariantPropertyManager* manager,
                                              QtProperty* property, QWidget* parent) {
    QWidget* editor = nullptr;
    // Each case connects its own signal, and the lambda captures the editor because write needs it
    // to look up the property. A type without a case gets no editor.
    switch (manager->propertyType(property)) {
    case QVariant::String: {
        auto* line = new QLineEdit(parent);
        // textEdited fires for typing but not for setText, so each edit is written at once and
        // updates from the manager are not.
        connect(line, &QLineEdit::textEdited, this,
                [this, line](const QString& text) { write(line, text); });
        editor = line;
        break;
    }
    case QVariant::Bool: {
        auto* box = new QCheckBox(parent);
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) { write(box, on); });
        editor = box;
        break;
    }
    case QVariant::Int: {
        auto* spin = new QSpinBox(parent);
        // A typed number is written when it is confirmed; otherwise typing 120 would also write 1
        // and 12.
        spin->setKeyboardTracking(false);
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, spin](int v) { write(spin, v); });
        editor = spin;
        break;
    }
    case QVariant::Double: {
        auto* spin = new QDoubleSpinBox(parent);
        spin->setKeyboardTracking(false);
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, spin](double v) { write(spin, v); });
        editor = spin;
        break;
    }
    default:
        return nullptr;
    }
    // The editor is filled before it is tracked, so it starts with the property's current value
    // and limits.
    show(editor, manager, property);
    track(editor, property);
    return editor;
}

void QtVariantEditorFactory::show(QWidget* editor, QtVariantPropertyManager* manager,
                                  QtProperty* property) const {
    // Without the block, setting a range could clamp the old number and write it back to the
    // property.
    const QSignalBlocker block(editor);
    const QVariant value = manager->value(property);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Re-setting equal text would move the cursor of the line being typed in.
        if (line->text() != value.toString())
            line->setText(value.toString());
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        box->setChecked(value.toBool());
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        // The range comes first, as setValue would cut the new value to the old limits.
        spin->setRange(manager->attributeValue(property, "minimum").toInt(),
                       manager->attributeValue(property, "maximum").toInt());
        spin->setSingleStep(manager->attributeValue(property, "singleStep").toInt());
        spin->setValue(value.toInt());
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(editor)) {
        // Decimals come before the range and the value, which are rounded to them: at the default
        // of two, 0.001 would be shown as 0.00.
        dspin->setDecimals(manager->attributeValue(property, "decimals").toInt());
        dspin->setRange(manager->attributeValue(property, "minimum").toDouble(),
                        manager->attributeValue(property, "maximum").toDouble());
        dspin->setSingleStep(manager->attributeValue(property, "singleStep").toDouble());
        dspin->setValue(value.toDouble());
    }
}

void QtVariantEditorFactory::track(QWidget* editor, QtProperty* property) {
    m_editors.add(editor, property);
    connect(editor, &QObject::destroyed, this, &QtVariantEditorFactory::onEditorDestroyed);
}

void QtVariantEditorFactory::write(QObject* editor, const QVariant& value) {
    // The lookup happens at each write, so an edit reaches the manager the property has at that
    // moment.
    QtProperty* property = m_editors.property(editor);
    if (QtVariantPropertyManager* manager = propertyManager(property))
        manager->setValue(property, value);
}

void QtVariantEditorFactory::connectPropertyManager(QtVariantPropertyManager* manager) {
    connect(manager, &QtVariantPropertyManager::valueChanged, this,
            &QtVariantEditorFactory::onValueChanged);
    connect(manager, &QtVariantPropertyManager::attributeChanged, this,
            &QtVariantEditorFactory::onAttributeChanged);
    connect(manager, &QtAbstractPropertyManager::propertyDestroyed, this,
            &QtVariantEditorFactory::onPropertyDestroyed);
}

void QtVariantEditorFactory::disconnectPropertyManager(QtVariantPropertyManager* manager) {
    // Drops all connections from this manager to the factory; the loop below then releases the
    // editors of its properties, which are still alive.
    disconnect(manager, nullptr, this, nullptr);
    // Without the manager's news an open editor could outlive its property unnoticed.
    for (QtProperty* property : m_editors.properties())
        if (property->propertyManager() == manager)
            onPropertyDestroyed(property);
}

// The value passed in is not used: show reads it from the manager together with the attributes, so
// attribute changes can take the same path.
void QtVariantEditorFactory::onValueChanged(QtProperty* property, const QVariant&) {
    QtVariantPropertyManager* manager = propertyManager(property);
    if (!manager)
        return;
    for (QWidget* editor : m_editors.editors(property))
        show(editor, manager, property);
}

void QtVariantEditorFactory::onAttributeChanged(QtProperty* property, const QString&,
                                                const QVariant&) {
    // An empty variant is enough here, as the slot ignores it.
    onValueChanged(property, QVariant());
}

// The editors stay open but are cut off from the factory, so later edits in them are not written.
void QtVariantEditorFactory::onPropertyDestroyed(QtProperty* property) {
    for (QWidget* editor : m_editors.forgetProperty(property))
        editor->disconnect(this);
}

void QtVariantEditorFactory::onEditorDestroyed(QObject* editor) {
    // Only the address is used, as the widget part of the editor is already destroyed when this
    // signal arrives.
    m_editors.forgetEditor(editor);
}
