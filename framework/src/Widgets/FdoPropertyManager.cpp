/*
 * Keeps a record for each property of a property browser: its database column, the value as loaded
 * and the value as edited. The base class has records created and removed through
 * initializeProperty and uninitializeProperty; a lookup that finds none changes nothing or gives
 * an empty result. An invalid QVariant means that the features disagree, a valid null that there
 * is no value. Lengths are stored in meters and converted only when a caller asks for it. Edits
 * are announced through propertyChanged, and selectEqual turns a value into a filter on the
 * document's selection.
 */
#include "svframework/Widgets/FdoPropertyManager.h"

#include <memory>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "propertybrowser/QtProperty.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/DatabaseObject.h"
#include "svdata/Terrain.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"

namespace orv {

namespace {

// Properties of these columns are still listed, but addProperty disables them.
bool IsReadOnlyColumn(const std::wstring& name) {
    for (const wchar_t* readOnly :
         {DatabaseObject::_ID, TerrainSurface::_NumberOfTriangles, CityObject::_DataSourceID,
          CityObject::_ExternalID, CityFeature::_ModelUri})
        if (name == readOnly)
            return true;
    return false;
}

} // namespace

FdoPropertyManager::FdoPropertyManager(QObject* parent) : QtAbstractPropertyManager(parent) {}

FdoPropertyManager::~FdoPropertyManager() {
    // While this class is still whole, so that its records go through uninitializeProperty.
    clear();
}

QString FdoPropertyManager::variousValuesText() {
    return QCoreApplication::translate("QtAbstractPropertyManager", "<various values>");
}

QtProperty* FdoPropertyManager::addProperty(const QString& displayName,
                                            const fdo::ColumnDef* column, bool isUnitOfLength) {
    QtProperty* property = QtAbstractPropertyManager::addProperty(displayName);
    if (!property)
        return nullptr;
    // The base call has already run initializeProperty, so the record exists and only needs
    // filling.
    PropertyData& data = m_data[property];
    data.column = column;
    data.isUnitOfLength = isUnitOfLength;
    if (column && IsReadOnlyColumn(column->Name()))
        property->setEnabled(false);
    return property;
}

// With meters as the unit the stored value passes through untouched, so it keeps its type and
// picks up no rounding.
bool FdoPropertyManager::convertsLength(const PropertyData& data) const {
    return data.isUnitOfLength && m_unit != Meters;
}

QVariant FdoPropertyManager::value(const QtProperty* property, bool converted) const {
    const auto it = m_data.constFind(property);
    if (it == m_data.constEnd())
        return QVariant();
    const PropertyData& data = *it;
    if (converted && !data.value.isNull() && convertsLength(data))
        return QVariant(UnitConverter::MetersToUnit(m_unit, data.value.toDouble()));
    return data.value;
}

void FdoPropertyManager::setValue(QtProperty* property, const QVariant& value, bool converted) {
    const auto it = m_data.find(property);
    if (it == m_data.end())
        return;
    QVariant stored = value;
    if (converted && convertsLength(*it))
        stored = QVariant(UnitConverter::UnitToMeters(m_unit, value.toDouble()));
    // Comparing the values alone is not enough: a null double and 0.0 count as equal, so the null
    // and valid states are compared too. Setting the same value again emits nothing.
    if (stored == it->value && stored.isNull() == it->value.isNull() &&
        stored.isValid() == it->value.isValid())
        return;
    it->value = stored;
    emit propertyChanged(property);
}

void FdoPropertyManager::setInitialValue(QtProperty* property, const QVariant& value) {
    const auto it = m_data.find(property);
    if (it == m_data.end())
        return;
    // Both sides of the comparison in isModified get the same value, so the property starts out
    // unmodified. Unlike setValue, this emits no propertyChanged.
    it->loadedValue = value;
    it->value = value;
}

void FdoPropertyManager::resetValue(QtProperty* property) {
    const auto it = m_data.find(property);
    if (it == m_data.end() || !isModified(property))
        return;
    // The loaded value may itself be invalid, and then the property shows the various values text
    // again.
    it->value = it->loadedValue;
    emit propertyChanged(property);
}

void FdoPropertyManager::clearValue(QtProperty* property) {
    const auto it = m_data.find(property);
    if (it == m_data.end())
        return;
    if (it->value.isValid() && it->value.isNull())
        return;
    // A null that carries the column's Qt type is valid, which keeps a cleared property apart from
    // one whose features disagree.
    const QVariant::Type type = it->column ? fdo2qtType(it->column->Type()) : QVariant::Invalid;
    it->value = QVariant(type);
    emit propertyChanged(property);
}

bool FdoPropertyManager::isModified(const QtProperty* property) const {
    const auto it = m_data.constFind(property);
    if (it == m_data.constEnd())
        return false;
    // A typed null differs from the disagreement of the features (invalid) and from a value.
    if (it->value.isValid() != it->loadedValue.isValid() ||
        it->value.isNull() != it->loadedValue.isNull())
        return true;
    return it->value != it->loadedValue;
}

void FdoPropertyManager::setLengthUnit(Unit unit) {
    if (unit == m_unit)
        return;
    // The stored meters stay as they are, so changing the unit back and forth loses no precision
    // and modifies no property. The unit is set before the signals go out because a listener that
    // calls value or valueText must already get the new one.
    m_unit = unit;
    for (auto it = m_data.constBegin(); it != m_data.constEnd(); ++it)
        if (it->isUnitOfLength)
            emit propertyChanged(const_cast<QtProperty*>(it.key()));
}

void FdoPropertyManager::setClassName(const wchar_t* name) {
    m_className = name ? name : L"";
}

const wchar_t* FdoPropertyManager::className() const {
    // The pointer leads into m_className, so it must not be kept across a call of setClassName. A
    // name set as null or as empty comes back as null.
    return m_className.empty() ? nullptr : m_className.c_str();
}

const fdo::ColumnDef* FdoPropertyManager::column(const QtProperty* property) const {
    const auto it = m_data.constFind(property);
    return it == m_data.constEnd() ? nullptr : it->column;
}

bool FdoPropertyManager::isUnitOfLength(const QtProperty* property) const {
    const auto it = m_data.constFind(property);
    return it != m_data.constEnd() && it->isUnitOfLength;
}

bool FdoPropertyManager::hasVariousValues(const QtProperty* property) const {
    const auto it = m_data.constFind(property);
    return it != m_data.constEnd() && !it->value.isValid();
}

QString FdoPropertyManager::valueText(const QtProperty* property) const {
    const QVariant shown = value(property, true);
    // This test has to come before the null test, because an invalid QVariant is null as well and
    // would show as empty text.
    if (!shown.isValid())
        return variousValuesText();
    if (shown.isNull())
        return QString();
    if (shown.type() == QVariant::Date)
        return QLocale().toString(shown.toDate(), QLocale::ShortFormat);
    if (shown.type() == QVariant::DateTime)
        return QLocale().toString(shown.toDateTime(), QLocale::ShortFormat);
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, not
    // 0.30000000000000004. Unlike the dates, the number ignores the locale and uses a decimal
    // point.
    if (shown.type() == QVariant::Double)
        return QString::number(shown.toDouble(), 'g', 15);
    return shown.toString();
}

void FdoPropertyManager::selectEqual(const QtProperty* property) const {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const auto it = m_data.constFind(property);
    if (!document || it == m_data.constEnd() || !it->column || m_className.empty())
        return;
    const std::shared_ptr<SelectionSet> selection = document->GetSelectionSet();
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!selection || !db)
        return;
    const short classId = db->GetClassID(m_className);
    // Where the features disagree there is no single value to search for, so the selection stays
    // as it was.
    if (classId < 0 || hasVariousValues(property) || !selection->isSelectableClassID(classId))
        return;
    FdoPtr<FdoFilter> filter;
    // An equality comparison does not find features without a value, so null needs a condition of
    // its own. The comparison below takes the stored value, which for lengths is in meters
    // whatever unit is shown.
    if (it->value.isNull()) {
        filter = FdoNullCondition::Create(it->column->Name());
    } else {
        FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(it->column->Name());
        FdoPtr<FdoDataValue> value = qt2fdoDataValue(it->value);
        filter = FdoComparisonCondition::Create(id, FdoComparisonOperations_EqualTo, value);
    }
    selection->combineFilter(api::SelectionSet::OperationType::Set, filter, classId);
}

void FdoPropertyManager::initializeProperty(QtProperty* property) {
    m_data.insert(property, PropertyData());
}

void FdoPropertyManager::uninitializeProperty(QtProperty* property) {
    m_data.remove(property);
}

} // namespace orv
