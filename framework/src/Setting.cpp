/*
 * Holds one named setting whose value falls back to a default while unset, and moves it to and
 * from QSettings.
 */
#include "svframework/Setting.h"

#include <QSettings>

namespace orv {

Setting::Setting(const QString& group, const QString& name, const QString& description,
                 const QVariant& defaultValue)
    : m_group(group), m_name(name), m_description(description), m_defaultValue(defaultValue) {}

const QVariant& Setting::value() const {
    return m_value.isNull() ? m_defaultValue : m_value;
}

void Setting::setValue(const QVariant& value) {
    m_value = value;
}

void Setting::clearValue() {
    m_value = QVariant();
}

void Setting::Load(QSettings& settings) {
    // A missing key stores the default as the value, so a later Save writes it out.
    m_value = settings.value(key(), m_defaultValue);
}

void Setting::Save(QSettings& settings) {
    settings.setValue(key(), m_value);
}

} // namespace orv
