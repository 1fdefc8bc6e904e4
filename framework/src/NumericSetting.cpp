/*
 * An integer setting with a unit: the stored number is what the user sees, unitString gives its
 * suffix, and normedValue scales it.
 */
#include "svframework/NumericSetting.h"

namespace orv {

NumericSetting::NumericSetting(const QString& group, const QString& name,
                               const QString& description, std::int64_t defaultValue,
                               std::int64_t minimum, std::int64_t maximum, Unit unit)
    : Setting(group, name, description, QVariant(static_cast<qlonglong>(defaultValue))),
      m_unit(unit), m_minimum(minimum), m_maximum(maximum) {}

QString NumericSetting::unitString() const {
    switch (m_unit) {
    case K:
        return QStringLiteral("K");
    case KB:
        return QStringLiteral("KB");
    case M:
        return QStringLiteral("M");
    case MB:
        return QStringLiteral("MB");
    case G:
        return QStringLiteral("G");
    case GB:
        return QStringLiteral("GB");
    default:
        return QString();
    }
}

std::int64_t NumericSetting::normedValue() const {
    // The unit's enumerator value is the multiplier, so changing an enumerator changes the meaning
    // of stored settings.
    return static_cast<std::int64_t>(value().toLongLong()) * m_unit;
}

void NumericSetting::setValue(const QVariant& value) {
    Setting::setValue(value);
}

void NumericSetting::Load(QSettings& settings) {
    Setting::Load(settings);
    // A loaded value that cannot be read as an integer, such as "abc", is replaced by an invalid
    // QVariant.
    bool ok = false;
    m_value.toLongLong(&ok);
    if (!ok)
        m_value = QVariant();
}

} // namespace orv
