/*
 * Keeps an integer, its range and its step for each property in m_values, from initializeProperty
 * until uninitializeProperty. The setters ignore unknown properties and signal only real changes.
 * The range setters all end in applyRange, which also moves the value into the new range.
 */
#include "propertybrowser/QtIntPropertyManager.h"

#include <algorithm>

#include "propertybrowser/QtProperty.h"

QtIntPropertyManager::QtIntPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent) {}

QtIntPropertyManager::~QtIntPropertyManager() {
    // Clearing here, while m_values and this class's uninitializeProperty still exist, lets each
    // property remove its own entry.
    clear();
}

int QtIntPropertyManager::value(const QtProperty* property) const {
    // An unknown property yields the value of a default Data and adds no entry to the map.
    return m_values.value(property).value;
}

int QtIntPropertyManager::minimum(const QtProperty* property) const {
    return m_values.value(property).minimum;
}

int QtIntPropertyManager::maximum(const QtProperty* property) const {
    return m_values.value(property).maximum;
}

int QtIntPropertyManager::singleStep(const QtProperty* property) const {
    return m_values.value(property).singleStep;
}

QString QtIntPropertyManager::valueText(const QtProperty* property) const {
    const auto it = m_values.constFind(property);
    return it == m_values.constEnd() ? QString() : QString::number(it->value);
}

void QtIntPropertyManager::setValue(QtProperty* property, int value) {
    const auto it = m_values.find(property);
    if (it == m_values.end())
        return;
    // std::clamp needs minimum <= maximum, an order the range setters keep. In a range of 0 to 10,
    // a value of 15 is stored as 10.
    value = std::clamp(value, it->minimum, it->maximum);
    if (it->value == value)
        return;
    it->value = value;
    emit propertyChanged(property);
    emit valueChanged(property, value);
}

void QtIntPropertyManager::setMinimum(QtProperty* property, int minimum) {
    const auto it = m_values.constFind(property);
    // A minimum above the current maximum pulls the maximum along: 20 on a range of 0 to 10 gives
    // 20 to 20.
    if (it != m_values.constEnd())
        applyRange(property, minimum, std::max(minimum, it->maximum));
}

void QtIntPropertyManager::setMaximum(QtProperty* property, int maximum) {
    const auto it = m_values.constFind(property);
    // A maximum below the current minimum pulls the minimum down: 3 on a range of 5 to 10 gives 3
    // to 3.
    if (it != m_values.constEnd())
        applyRange(property, std::min(maximum, it->minimum), maximum);
}

void QtIntPropertyManager::setRange(QtProperty* property, int minimum, int maximum) {
    // Bounds given in reverse are swapped, so 10 and 2 become 2 to 10.
    applyRange(property, std::min(minimum, maximum), std::max(minimum, maximum));
}

void QtIntPropertyManager::applyRange(QtProperty* property, int minimum, int maximum) {
    const auto it = m_values.find(property);
    if (it == m_values.end() || (it->minimum == minimum && it->maximum == maximum))
        return;
    it->minimum = minimum;
    it->maximum = maximum;
    const int old = it->value;
    const int moved = std::clamp(old, minimum, maximum);
    // Range and value are both stored before any signal, so a slot for rangeChanged already reads
    // a value that fits the new range.
    it->value = moved;
    // A slot may drop the property: nothing of the map is read after the first signal.
    emit rangeChanged(property, minimum, maximum);
    if (moved != old) {
        emit propertyChanged(property);
        emit valueChanged(property, moved);
    }
}

void QtIntPropertyManager::setSingleStep(QtProperty* property, int step) {
    const auto it = m_values.find(property);
    if (it == m_values.end() || step < 1 || it->singleStep == step)
        return;
    it->singleStep = step;
    emit singleStepChanged(property, step);
}

void QtIntPropertyManager::initializeProperty(QtProperty* property) {
    m_values.insert(property, Data());
}

void QtIntPropertyManager::uninitializeProperty(QtProperty* property) {
    m_values.remove(property);
}
