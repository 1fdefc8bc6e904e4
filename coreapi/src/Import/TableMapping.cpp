/*
 * Turns rows of a source table into rows of a target class by evaluating one expression per mapped
 * attribute. The registry hands out a mapper through a replaceable factory, which starts out as
 * the table-driven one. That mapper expects prepare first, then mapRow for every source row, then
 * finish. prepare compiles the expressions against the source definition and resolves the target
 * columns, so mapRow only evaluates and stores. The compiled entries are the state the three calls
 * share, and a failed prepare leaves them empty.
 */
#include "TableMapping.h"

#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/Import/PropertyMappingRegistry.h"

#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ExprEval.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <exception>

namespace orv {
namespace api {

namespace {

// A range test, so it relies on the order of the Unit enumeration: a unit declared between these
// two counts as a length.
bool IsLengthUnit(Unit unit) {
    return unit >= Millimeters && unit <= USSurveyFeet;
}

// A number of the value: numbers themselves, and texts that are wholly a number in the C form.
bool AsNumber(const fdo::Value& value, double& number) {
    switch (value.Type()) {
    case fdo::Value::kInt:
    case fdo::Value::kReal:
        number = value.AsReal();
        return true;
    case fdo::Value::kText:
    case fdo::Value::kBorrowedText: {
        const wchar_t* text = value.AsString();
        wchar_t* end = nullptr;
        // wcstod stops at the first character that is not part of a number. "12.5  " gives 12.5
        // because trailing spaces are skipped below, "12 m" is refused, and an empty text leaves
        // end at text.
        number = std::wcstod(text, &end);
        if (end == text)
            return false;
        while (*end == L' ')
            ++end;
        return *end == 0;
    }
    default:
        return false;
    }
}

// Atomic, so that one thread may register a factory while another asks for a mapper.
std::atomic<PropertyMappingRegistry::Factory> g_factory{
    &PropertyMappingRegistry::CreateTableMapper};

} // namespace

IPropertyMapping::~IPropertyMapping() = default;

void PropertyMappingRegistry::RegisterMapper(Factory factory) {
    g_factory.store(factory);
}

// The factory is loaded once, so the null test and the call see the same pointer even if another
// is registered in between. A registered null yields a null mapper.
std::shared_ptr<IPropertyMapping> PropertyMappingRegistry::GetMapper() {
    const Factory factory = g_factory.load();
    return factory ? factory() : nullptr;
}

std::shared_ptr<IPropertyMapping> PropertyMappingRegistry::CreateTableMapper() {
    return std::make_shared<TableMapping>();
}

// Constructor and destructor are defined here because the header only forward-declares ExprEval,
// and the unique_ptr in Entry needs the complete type to destroy it.
TableMapping::TableMapping() = default;
TableMapping::~TableMapping() = default;

bool TableMapping::prepare(const FdoDataImportConfig* config, const SchemaInfo&, fdo::Table* source,
                           fdo::Row* target) {
    // State of an earlier run goes first, so that every early return below leaves a mapper without
    // entries.
    m_entries.clear();
    m_external = -1;
    if (!config || !source || !target)
        return false;
    if (!config->propertyMappingJavaScript.empty()) {
        ORV_LOG_ERROR("the mapping script of " << config->name
                                               << " needs the script engine, which is not "
                                                  "available; nothing is imported");
        return false;
    }
    const fdo::TableDef* to = target->Def();
    bool externalMapped = false;
    for (const auto& [name, mapping] : config->propertyMappings) {
        // An entry without an expression counts as unmapped: its column is not touched by mapRow,
        // except for the external ID, which is then nulled.
        if (mapping.expression.empty())
            continue;
        const int column = to->IndexOf(name.c_str());
        if (column < 0 || column == to->IndexOfID()) {
            ORV_LOG_WARN("the class " << config->targetClassName << " has no attribute " << name
                                      << " to map; the mapping is left out");
            continue;
        }
        Entry entry;
        entry.target = name;
        entry.expression = mapping.expression;
        entry.column = column;
        entry.unit = mapping.unit;
        std::wstring reason;
        try {
            FdoPtr<FdoExpression> expression(FdoExpression::Parse(mapping.expression.c_str()));
            entry.eval = std::make_unique<fdo::ExprEval>(expression.p, source->Def(), nullptr);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            reason = caught.Message();
        } catch (const std::exception& e) {
            reason = std::wstring(e.what(), e.what() + std::strlen(e.what()));
        }
        // One unusable expression refuses the whole configuration. The entries already built are
        // dropped, so that no partial mapping can run.
        if (!entry.eval) {
            ORV_LOG_ERROR("the mapping of " << name << " cannot be used: '" << mapping.expression
                                            << "': " << reason << "; nothing is imported");
            m_entries.clear();
            return false;
        }
        externalMapped = externalMapped || name == CityObject::_ExternalID;
        m_entries.push_back(std::move(entry));
    }
    if (!externalMapped)
        m_external = to->IndexOf(CityObject::_ExternalID);
    return true;
}

bool TableMapping::mapRow(const fdo::Row* source, fdo::Row* target) {
    fdo::Value result;
    for (Entry& entry : m_entries) {
        fdo::Value& out = (*target)[entry.column];
        // A failed evaluation clears the column instead of leaving whatever the target row held
        // before. The row still counts as mapped, and the warning appears once per entry, not once
        // per row.
        if (!entry.eval->Eval(source, &result) || !result.IsValid()) {
            out.Reset();
            if (!entry.warned)
                ORV_LOG_WARN("the mapping of " << entry.target << " ('" << entry.expression
                                               << "') gives no value for some features; they "
                                                  "get none");
            entry.warned = true;
            continue;
        }
        double number = 0.0;
        // With Millimeters, 2500 or the text "2500" is stored as 2.5. A text that is not a number
        // falls through and is copied as it is, as are values without a length unit.
        if (IsLengthUnit(entry.unit) && AsNumber(result, number))
            out.Reset(UnitConverter::UnitToMeters(entry.unit, number));
        else
            out.CopyFrom(result);
    }
    if (m_external >= 0)
        (*target)[m_external].Reset();
    return true;
}

// Releases the evaluators, which were built against the source table's definition. Another prepare
// is needed before mapRow maps anything again.
bool TableMapping::finish(fdo::Table*, fdo::Row*) {
    m_entries.clear();
    m_external = -1;
    return true;
}

} // namespace api
} // namespace orv
