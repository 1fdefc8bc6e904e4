/*
 * Holds the attribute mappings of the selected configurations and presents them as one set of
 * properties. set() takes the configurations and works out what they share: the source columns and
 * the target class. getProperty() makes the property for an attribute on the first request.
 * Reading goes through valueOf(), which compares the mappings across the configurations;
 * setValue() and setUnit() write to each of them and then signal the change to the browser and the
 * editors.
 */
#include "svframework/Widgets/DataMapping/MappingManager.h"

#include <QCoreApplication>

#include "featuredb/ColumnDef.h"
#include "propertybrowser/QtProperty.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svdata/Database.h"
#include "svdata/SchemaInfo.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"

namespace orv {

namespace {

Unit MappingDisplayLengthUnit() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetLengthUnit() : Meters;
}

} // namespace

MappingManager::MappingManager(QObject* parent) : QtAbstractPropertyManager(parent) {}

MappingManager::~MappingManager() {
    // The base class destroys the properties, which calls back into this class: do it while
    // the maps still exist.
    clear();
}

void MappingManager::set(const Configs& configs) {
    m_configs = configs;
    m_mappings.assign(m_configs.size(), nullptr);
    // These pointers lead into the configurations, so they are valid as long as m_configs holds
    // them. Both vectors use the same index.
    for (std::size_t i = 0; i < m_configs.size(); ++i)
        m_mappings[i] = &m_configs[i]->propertyMappings;

    // One configuration offers its whole source table, which must not be null. Several offer only
    // the columns their tables have in common, and none gives a table without columns.
    if (m_configs.size() == 1) {
        m_table = *m_configs.front()->srcTable();
    } else {
        std::vector<const fdo::TableDef*> tables;
        for (const std::shared_ptr<Config>& config : m_configs)
            tables.push_back(config->srcTable());
        std::vector<const fdo::ColumnDef*> common;
        if (!tables.empty())
            FdoPropertyIntersection(common, tables);
        m_table.Initialize(L"", L"CommonProperties", common.data(), static_cast<int>(common.size()),
                           -1, -1, 0);
    }

    m_targetType = 0;
    const std::shared_ptr<Database>& model = ModelCity::GetActiveCityDb();
    for (std::size_t i = 0; i < m_configs.size(); ++i) {
        const int type = model ? model->GetClassType(m_configs[i]->targetClassName) : 0;
        // The type stands only if the configurations agree. Types 205 and 205 give 205; with 205
        // and 310 the second differs, and the result is 0, as it is without a model.
        if (type == 0 || (i > 0 && type != m_targetType)) {
            m_targetType = 0;
            break;
        }
        m_targetType = type;
    }
    emit configsChanged();
}

QtProperty* MappingManager::getProperty(const wchar_t* attribute) {
    const std::wstring name(attribute);
    auto found = m_properties.find(name);
    if (found != m_properties.end())
        return found->second;
    const std::shared_ptr<Database>& model = ModelCity::GetActiveCityDb();
    const std::wstring shown = model ? model->GetSchemaInfo().displayName(name) : std::wstring();
    QtProperty* property = addProperty(QString::fromStdWString(shown));
    m_properties[name] = property;
    // Keeps the pointer, not a copy, so the attribute's text must outlive the property. The key in
    // m_properties is a copy.
    m_names[property] = attribute;
    // A unit here marks the attribute as a length; setValue() also uses it as the default for new
    // mappings.
    m_units[property] = model && model->GetSchemaInfo().isUnitOfLength(name)
                            ? MappingDisplayLengthUnit()
                            : Undefined;
    return property;
}

fdo::Database* MappingManager::srcDb() const {
    // Several configurations can have different databases, so only a single one yields a
    // connection.
    return m_configs.size() == 1 ? m_configs.front()->srcDb() : nullptr;
}

const wchar_t* MappingManager::attributeName(const QtProperty* property) const {
    return m_names.value(property, nullptr);
}

Unit MappingManager::attributeUnit(const QtProperty* property) const {
    return m_units.value(property, Undefined);
}

void MappingManager::signalScriptChanged() {
    emit scriptChanged();
}

bool MappingManager::valueOf(QString& text, const wchar_t* attribute, Unit& unit,
                             bool plain) const {
    text.clear();
    // Leaves unit alone, so callers set it beforehand.
    if (m_mappings.empty() || !attribute)
        return true;
    const std::wstring name(attribute);
    for (std::size_t i = 0; i < m_mappings.size(); ++i) {
        QString expression;
        // A configuration without this mapping counts as an empty expression in the display unit:
        // two of them agree, but one beside a mapped Height gives differing values.
        Unit entryUnit = MappingDisplayLengthUnit();
        auto found = m_mappings[i]->find(name);
        if (found != m_mappings[i]->end()) {
            expression = QString::fromStdWString(found->second.expression);
            entryUnit = found->second.unit;
        }
        // A missing mapping has no expression to qualify: it shows empty whatever its unit.
        if (!plain && !expression.isEmpty()) {
            if (const char* abbreviation = UnitConverter::UnitToEnglishAbbr(entryUnit))
                expression += QString(" (%1)").arg(
                    QCoreApplication::translate("orv::UnitConverter", abbreviation));
        }
        if (i == 0) {
            text = expression;
            unit = entryUnit;
        } else if (expression != text || entryUnit != unit) {
            // Height in meters and Height in millimeters end here too, although the expression is
            // the same.
            text = tr("<Multiple Values>");
            unit = Undefined;
            return false;
        }
    }
    return true;
}

bool MappingManager::valueOf(QString& text, const QtProperty* property, Unit& unit,
                             bool plain) const {
    return valueOf(text, attributeName(property), unit, plain);
}

QString MappingManager::valueText(const QtProperty* property) const {
    QString text;
    Unit unit = Undefined;
    valueOf(text, property, unit, false);
    return text;
}

bool MappingManager::hasVariousValues(const QtProperty* property) const {
    QString text;
    Unit unit = Undefined;
    return !valueOf(text, property, unit, false);
}

// Callers check attributeName() first, since a std::wstring cannot be built from null.
MappingManager::Config::SrcExpr& MappingManager::entry(std::size_t config,
                                                       const QtProperty* property) {
    // A new entry holds an empty expression and no unit.
    return (*m_mappings[config])[std::wstring(attributeName(property))];
}

void MappingManager::setValue(QtProperty* property, const QString& text) {
    if (!attributeName(property))
        return;
    const Unit defaultUnit = attributeUnit(property);
    for (std::size_t i = 0; i < m_mappings.size(); ++i) {
        Config::SrcExpr& mapping = entry(i, property);
        mapping.expression = text.toStdWString();
        // Fills in only a missing unit: with meters as the default, a new mapping gets meters,
        // while one already in millimeters keeps them.
        if (defaultUnit != Undefined && mapping.unit == Undefined)
            mapping.unit = defaultUnit;
    }
    emit propertyChanged(property);
    emit valueChanged(property);
}

void MappingManager::setUnit(QtProperty* property, Unit unit) {
    if (!attributeName(property))
        return;
    // Also creates a mapping with an empty expression where there was none.
    for (std::size_t i = 0; i < m_mappings.size(); ++i)
        entry(i, property).unit = unit;
    emit propertyChanged(property);
    emit valueChanged(property);
}

// addProperty() calls this before the attribute is recorded; getProperty() fills the maps
// afterwards.
void MappingManager::initializeProperty(QtProperty*) {}

void MappingManager::uninitializeProperty(QtProperty* property) {
    m_names.remove(property);
    m_units.remove(property);
    // The map is keyed by attribute, so the property has to be searched for. Left in,
    // getProperty() would return a destroyed property.
    for (auto it = m_properties.begin(); it != m_properties.end(); ++it) {
        if (it->second == property) {
            m_properties.erase(it);
            break;
        }
    }
}

} // namespace orv
