#include "MappingScriptTranslator.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoExpression.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoPtr.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "svdata/CityObject.h"
#include "svdata/DatabaseObject.h"

namespace velm {
namespace js {

namespace {

// Text from outside (column and attribute names, expressions) as a script string literal: no
// character of it can end the literal or the line it stands on.
std::wstring Literal(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    out += L'"';
    for (const wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == 0x7f) {
            wchar_t escape[8];
            std::swprintf(escape, 8, L"\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else if (c > 0xffff) {
            // Script strings are UTF-16: a character beyond it is written as its surrogate pair.
            const unsigned v = static_cast<unsigned>(c) - 0x10000;
            wchar_t escape[16];
            std::swprintf(escape, 16, L"\\u%04x\\u%04x", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
            out += escape;
        } else {
            out += c;
        }
    }
    out += L'"';
    return out;
}

bool IsLengthUnit(orv::Unit unit) {
    return unit >= orv::Millimeters && unit <= orv::USSurveyFeet;
}

// Column types whose values reach a script and come back into a row unchanged. Dates lose their
// time of day in a script, and 64-bit integers their low digits beyond 2^53, so columns of those
// types go through the expression evaluator like any other expression.
bool PassesThroughScripts(int type) {
    switch (type) {
    case fdo::ColumnDef::Boolean:
    case fdo::ColumnDef::Byte:
    case fdo::ColumnDef::Int16:
    case fdo::ColumnDef::Int32:
    case fdo::ColumnDef::Single:
    case fdo::ColumnDef::Double:
    case fdo::ColumnDef::Decimal:
    case fdo::ColumnDef::String:
        return true;
    default:
        return false;
    }
}

// The shortest text that reads back as the same double.
std::wstring Number(double value) {
    wchar_t text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::swprintf(text, 40, L"%.*g", digits, value);
        if (std::wcstod(text, nullptr) == value)
            break;
    }
    return text;
}

const wchar_t* const kPreamble =
    L"// Numbers, and texts that are wholly a number, in metres; any other value as it is.\n"
    L"function toMeters(value, factor) {\n"
    L"    if (typeof value === \"number\")\n"
    L"        return value * factor;\n"
    L"    if (typeof value === \"string\" &&\n"
    L"        /^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][-+]?\\d+)? *$/.test(value))\n"
    L"        return Number(value) * factor;\n"
    L"    return value;\n"
    L"}\n"
    L"\n"
    L"// An expression without a value leaves its attribute null.\n"
    L"function orNull(value) {\n"
    L"    return value === undefined ? null : value;\n"
    L"}\n";

} // namespace

MappingScriptTranslator::MappingScriptTranslator(const fdo::TableDef& source,
                                                 std::wstring targetClass)
    : m_source(source), m_targetClass(std::move(targetClass)) {}

void MappingScriptTranslator::AddMapping(const std::wstring& target, const std::wstring& expression,
                                         orv::Unit unit) {
    // As the table mapper: an empty expression maps nothing, and the identity is never written.
    if (expression.empty() || target == orv::DatabaseObject::_ID)
        return;
    m_entries.push_back(Entry{target, expression, unit});
}

std::wstring MappingScriptTranslator::ValueOf(const std::wstring& expression, int index) const {
    try {
        FdoPtr<FdoExpression> parsed(FdoExpression::Parse(expression.c_str()));
        if (parsed->GetExpressionType() == FdoExpressionItemType_Identifier) {
            auto* identifier = static_cast<FdoIdentifier*>(parsed.p);
            FdoInt32 scopes = 0;
            identifier->GetScope(scopes);
            const int column = m_source.IndexOf(identifier->GetName());
            if (scopes == 0 && column >= 0 && PassesThroughScripts(m_source[column].Type()))
                return L"src[" + Literal(identifier->GetName()) + L"]";
        }
    } catch (FdoException* e) {
        // The evaluator reports the expression when the script is run.
        const FdoCaught caught(e);
    }
    return L"expression" + std::to_wstring(index) + L"(src)";
}

std::wstring MappingScriptTranslator::GetResult() const {
    std::wstring head = L"// Mapping script made from the mapping table of the class " +
                        Literal(m_targetClass) + L".\n";
    head += kPreamble;
    std::wstring body = L"\nfunction Process(src, trg) {\n";
    bool externalMapped = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const int index = static_cast<int>(i);
        std::wstring value = ValueOf(entry.expression, index);
        if (value.compare(0, 10, L"expression") == 0)
            head += L"var expression" + std::to_wstring(index) + L" = FdoExpression(" +
                    Literal(entry.expression) + L");\n";
        if (IsLengthUnit(entry.unit))
            value = L"toMeters(" + value + L", " +
                    Number(orv::UnitConverter::UnitToMeters(entry.unit, 1.0)) + L")";
        body += L"    trg[" + Literal(entry.target) + L"] = orNull(" + value + L");\n";
        externalMapped = externalMapped || entry.target == orv::CityObject::_ExternalID;
    }
    // Null, not unset: the importer then gives the feature its source identity.
    if (!externalMapped)
        body += L"    trg[" + Literal(orv::CityObject::_ExternalID) + L"] = null;\n";
    body += L"}\n";
    return head + body;
}

void MappingScriptTranslator::Install() {
    orv::FdoToJsTranslator::SetMaker(
        [](const orv::SchemaInfo&, const fdo::TableDef& source,
           const std::wstring& targetClass) -> std::unique_ptr<orv::FdoToJsTranslator> {
            return std::make_unique<MappingScriptTranslator>(source, targetClass);
        });
}

} // namespace js
} // namespace velm
