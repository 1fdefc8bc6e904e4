/*
 * Keeps a typed value for each property it makes (text, yes/no, whole number, floating-point
 * number or a value-less group) and holds numbers inside a range. A QtVariantProperty stores no
 * value itself: its accessors call the manager with the property as key, and the manager looks up
 * a record in m_data. The record is made in initializeProperty and dropped in
 * uninitializeProperty. New values pass through fitted(), which converts and clamps them or
 * refuses them, and signals go out after the record has been updated.
 */
#include "propertybrowser/QtVariantPropertyManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLocale>
#include <QStringList>

namespace {

// Groups need a type number of their own that no value type uses.
constexpr int kGroupType = 0x7fff0001;

} // namespace

QtVariantProperty::QtVariantProperty(QtVariantPropertyManager* manager)
    : QtProperty(manager), m_variantManager(manager) {}

QtVariantProperty::~QtVariantProperty() = default;

QVariant QtVariantProperty::value() const {
    return m_variantManager->value(this);
}

QVariant QtVariantProperty::attributeValue(const QString& attribute) const {
    return m_variantManager->attributeValue(this, attribute);
}

int QtVariantProperty::valueType() const {
    return m_variantManager->valueType(this);
}

int QtVariantProperty::propertyType() const {
    return m_variantManager->propertyType(this);
}

void QtVariantProperty::setValue(const QVariant& value) {
    m_variantManager->setValue(this, value);
}

void QtVariantProperty::setAttribute(const QString& attribute, const QVariant& value) {
    m_variantManager->setAttribute(this, attribute, value);
}

QtVariantPropertyManager::QtVariantPropertyManager(QObject* parent)
    : QtAbstractPropertyManager(parent) {}

// Clearing has to happen here: once the base destructor runs, the virtual call no longer reaches
// this class's uninitializeProperty, and m_data is already gone.
QtVariantPropertyManager::~QtVariantPropertyManager() {
    clear();
}

int QtVariantPropertyManager::groupTypeId() {
    return kGroupType;
}

bool QtVariantPropertyManager::isPropertyTypeSupported(int propertyType) const {
    return propertyType == QVariant::String || propertyType == QVariant::Bool ||
           propertyType == QVariant::Int || propertyType == QVariant::Double ||
           propertyType == kGroupType;
}

// The base's addProperty takes just a name, so the type reaches initializeProperty through
// m_typeOfNext. An unsupported type returns null before anything is created.
QtVariantProperty* QtVariantPropertyManager::addProperty(int propertyType, const QString& name) {
    if (!isPropertyTypeSupported(propertyType))
        return nullptr;
    m_typeOfNext = propertyType;
    QtProperty* property = QtAbstractPropertyManager::addProperty(name);
    // Back to 0, or a property later made through the base would take this type instead of
    // becoming a group.
    m_typeOfNext = 0;
    // The cast holds because createProperty makes nothing but QtVariantProperty objects.
    return static_cast<QtVariantProperty*>(property);
}

QtProperty* QtVariantPropertyManager::createProperty() {
    return new QtVariantProperty(this);
}

void QtVariantPropertyManager::initializeProperty(QtProperty* property) {
    Data data;
    data.type = m_typeOfNext ? m_typeOfNext : kGroupType;
    switch (data.type) {
    case QVariant::String:
        data.value = QString();
        break;
    case QVariant::Bool:
        data.value = false;
        break;
    case QVariant::Int:
        data.value = 0;
        data.minimum = std::numeric_limits<int>::min();
        data.maximum = std::numeric_limits<int>::max();
        data.singleStep = 1;
        break;
    case QVariant::Double:
        data.value = 0.0;
        // For doubles, numeric_limits::min() is the smallest positive normal number, so the lowest
        // value has to be written as -max().
        data.minimum = -std::numeric_limits<double>::max();
        data.maximum = std::numeric_limits<double>::max();
        data.singleStep = 1.0;
        break;
    default:
        break;
    }
    m_data.insert(property, data);
}

void QtVariantPropertyManager::uninitializeProperty(QtProperty* property) {
    m_data.remove(property);
}

int QtVariantPropertyManager::propertyType(const QtProperty* property) const {
    return m_data.value(property).type;
}

int QtVariantPropertyManager::valueType(const QtProperty* property) const {
    const int type = propertyType(property);
    return type == kGroupType ? 0 : type;
}

QVariant QtVariantPropertyManager::value(const QtProperty* property) const {
    return m_data.value(property).value;
}

// Both attributeValue and setAttribute use this list as their gate. A new attribute needs an entry
// here and a branch of its own in each of them.
QStringList QtVariantPropertyManager::attributes(int propertyType) const {
    if (propertyType == QVariant::Int)
        return {"minimum", "maximum", "singleStep"};
    if (propertyType == QVariant::Double)
        return {"minimum", "maximum", "singleStep", "decimals"};
    return {};
}

QVariant QtVariantPropertyManager::attributeValue(const QtProperty* property,
                                                  const QString& attribute) const {
    const auto it = m_data.constFind(property);
    if (it == m_data.constEnd() || !attributes(it->type).contains(attribute))
        return QVariant();
    if (attribute == QLatin1String("minimum"))
        return it->minimum;
    if (attribute == QLatin1String("maximum"))
        return it->maximum;
    if (attribute == QLatin1String("singleStep"))
        return it->singleStep;
    // The list check has ruled out unknown names, so "decimals" is what remains.
    return it->decimals;
}

QtVariantProperty* QtVariantPropertyManager::variantProperty(const QtProperty* property) const {
    if (!m_data.contains(property))
        return nullptr;
    // Being in m_data proves that this manager made the property, which makes the downcast valid.
    return static_cast<QtVariantProperty*>(const_cast<QtProperty*>(property));
}

bool QtVariantPropertyManager::hasValue(const QtProperty* property) const {
    return propertyType(property) != kGroupType;
}

QString QtVariantPropertyManager::valueText(const QtProperty* property) const {
    const auto it = m_data.constFind(property);
    if (it == m_data.constEnd())
        return QString();
    switch (it->type) {
    case QVariant::String:
        return it->value.toString();
    case QVariant::Bool:
        return it->value.toBool() ? tr("True") : tr("False");
    case QVariant::Int:
        return QString::number(it->value.toInt());
    case QVariant::Double:
        // Follows the default locale, so the decimal separator can differ between users, while
        // integers above are written without locale. With two decimals, 2.5 reads "2.50" in the C
        // locale.
        return QLocale().toString(it->value.toDouble(), 'f', it->decimals);
    default:
        return QString();
    }
}

// Returns the value as it may be stored, or an invalid QVariant as the sign of refusal. For an Int
// with range 1 to 40, "42" converts to 42 and comes back as 40, while "forty" is refused.
QVariant QtVariantPropertyManager::fitted(const Data& data, const QVariant& value) const {
    if (data.type == kGroupType || !value.isValid())
        return QVariant();
    QVariant converted = value;
    if (!converted.convert(data.type))
        return QVariant();
    if (data.type == QVariant::Int)
        return std::clamp(converted.toInt(), data.minimum.toInt(), data.maximum.toInt());
    if (data.type == QVariant::Double) {
        const double d = converted.toDouble();
        // NaN compares false with both bounds, so clamp would let it through.
        if (std::isnan(d))
            return QVariant();
        return std::clamp(d, data.minimum.toDouble(), data.maximum.toDouble());
    }
    return converted;
}

void QtVariantPropertyManager::setValue(QtProperty* property, const QVariant& value) {
    const auto it = m_data.find(property);
    if (it == m_data.end())
        return;
    const QVariant v = fitted(*it, value);
    // The comparison uses the fitted value: setting 500 on a property that already stands at its
    // maximum of 100 announces nothing.
    if (!v.isValid() || v == it->value)
        return;
    // Stored before the signals, so a slot that reads the property sees the new value.
    it->value = v;
    emit propertyChanged(property);
    emit valueChanged(property, v);
}

void QtVariantPropertyManager::setAttribute(QtProperty* property, const QString& attribute,
                                            const QVariant& value) {
    const auto it = m_data.find(property);
    if (it == m_data.end() || !attributes(it->type).contains(attribute))
        return;
    QVariant v = value;
    if (attribute == QLatin1String("decimals")) {
        if (!v.convert(QVariant::Int))
            return;
        const int decimals = std::clamp(v.toInt(), 0, 13);
        if (decimals == it->decimals)
            return;
        it->decimals = decimals;
        emit attributeChanged(property, attribute, decimals);
        // The number of decimals changes the text shown but not the value, hence no valueChanged.
        emit propertyChanged(property);
        return;
    }
    // Bounds and step are kept in the property's own type, so the comparisons below are between
    // like types.
    if (!v.convert(it->type))
        return;
    if (attribute == QLatin1String("singleStep")) {
        if (v.toDouble() <= 0 || v == it->singleStep)
            return;
        it->singleStep = v;
        emit attributeChanged(property, attribute, v);
        return;
    }
    QVariant& bound = attribute == QLatin1String("minimum") ? it->minimum : it->maximum;
    if (v == bound)
        return;
    bound = v;
    // The other bound follows, so the range stays ordered.
    if (it->minimum.toDouble() > it->maximum.toDouble()) {
        // With a range of 1 to 40, a new minimum of 60 gives 60 to 60. The order matters because
        // std::clamp in fitted() is undefined when the low bound exceeds the high one.
        if (attribute == QLatin1String("minimum"))
            it->maximum = v;
        else
            it->minimum = v;
    }
    const QVariant old = it->value;
    const QVariant moved = fitted(*it, old);
    it->value = moved;
    // Copied before the first signal, since a connected slot may change m_data and leave the
    // iterator stale. Both bounds are announced, even when one of them stayed the same.
    const QVariant minimum = it->minimum;
    const QVariant maximum = it->maximum;
    emit attributeChanged(property, QStringLiteral("minimum"), minimum);
    emit attributeChanged(property, QStringLiteral("maximum"), maximum);
    if (moved != old) {
        emit propertyChanged(property);
        emit valueChanged(property, moved);
    }
}
