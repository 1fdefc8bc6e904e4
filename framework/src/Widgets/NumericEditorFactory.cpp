/*
 * Builds the integer property editor through QtSpinBoxFactory, then gives the spin box the limits
 * and unit of the NumericSetting stored under the property's name.
 */
#include "svframework/Widgets/NumericEditorFactory.h"

#include <QSpinBox>

#include "propertybrowser/QtProperty.h"
#include "svframework/NumericSetting.h"
#include "svframework/Setting.h"

namespace orv {

NumericEditorFactory::NumericEditorFactory(const Settings& settings, QObject* parent)
    : QtSpinBoxFactory(parent), m_settings(settings) {}

NumericEditorFactory::~NumericEditorFactory() = default;

QWidget* NumericEditorFactory::createEditor(QtIntPropertyManager* manager, QtProperty* property,
                                            QWidget* parent) {
    QWidget* editor = QtSpinBoxFactory::createEditor(manager, property, parent);
    auto* spinBox = qobject_cast<QSpinBox*>(editor);
    if (!spinBox)
        return editor;
    // The property name is the lookup key; a setting of another type casts to null, and the spin
    // box then keeps the range and suffix from the base factory.
    const auto numeric =
        std::dynamic_pointer_cast<NumericSetting>(m_settings.value(property->propertyName()));
    if (numeric) {
        spinBox->setMinimum(numeric->min());
        spinBox->setMaximum(numeric->max());
        spinBox->setSuffix(numeric->unitString());
    }
    spinBox->setKeyboardTracking(true);
    return editor;
}

} // namespace orv
