/*
 * Walks an FDO filter tree as a visitor, collects the property and class names it uses, and checks
 * them against a table. Logical operators pass the parser on to their operands, and conditions
 * hand their identifiers to Record. Process the filter with this object first, then call
 * IsFilterApplicable; with nothing collected, every table is applicable.
 */
#include "svcore/fdo/FdoFilterParser.h"

#include "featuredb/TableDef.h"

#include "Fdo/FdoCondition.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoIdentifier.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoPtr.h"

namespace orv {

void FdoFilterParser::Record(FdoIdentifier* identifier) {
    if (!identifier)
        return;
    m_properties.insert(identifier->GetName());
    FdoInt32 length = 0;
    FdoString** scope = identifier->GetScope(length);
    // Only a single-part scope is taken as a class name: Roads.Width records property Width and
    // class Roads. With a longer scope just the property is kept.
    if (length == 1 && scope && scope[0])
        m_classes.insert(scope[0]);
}

void FdoFilterParser::ProcessBinaryLogicalOperator(FdoBinaryLogicalOperator& filter) {
    // The getters return a counted reference, which FdoPtr releases. An absent operand is skipped.
    FdoPtr<FdoFilter> left(filter.GetLeftOperand());
    if (left)
        left->Process(this);
    FdoPtr<FdoFilter> right(filter.GetRightOperand());
    if (right)
        right->Process(this);
}

void FdoFilterParser::ProcessUnaryLogicalOperator(FdoUnaryLogicalOperator& filter) {
    FdoPtr<FdoFilter> operand(filter.GetOperand());
    if (operand)
        operand->Process(this);
}

void FdoFilterParser::ProcessComparisonCondition(FdoComparisonCondition& filter) {
    // Only plain identifiers count: names inside functions or arithmetic are
    // not checked.
    FdoPtr<FdoExpression> left(filter.GetLeftExpression());
    // The type test is what makes the downcast below valid.
    if (left && left->GetExpressionType() == FdoExpressionItemType_Identifier)
        Record(static_cast<FdoIdentifier*>(static_cast<FdoExpression*>(left)));
    FdoPtr<FdoExpression> right(filter.GetRightExpression());
    if (right && right->GetExpressionType() == FdoExpressionItemType_Identifier)
        Record(static_cast<FdoIdentifier*>(static_cast<FdoExpression*>(right)));
}

// Only the property is recorded; the listed values are not examined.
void FdoFilterParser::ProcessInCondition(FdoInCondition& filter) {
    FdoPtr<FdoIdentifier> property(filter.GetPropertyName());
    Record(property);
}

void FdoFilterParser::ProcessNullCondition(FdoNullCondition& filter) {
    FdoPtr<FdoIdentifier> property(filter.GetPropertyName());
    Record(property);
}

void FdoFilterParser::ProcessSpatialCondition(FdoSpatialCondition& filter) {
    FdoPtr<FdoIdentifier> property(filter.GetPropertyName());
    Record(property);
}

void FdoFilterParser::ProcessDistanceCondition(FdoDistanceCondition& filter) {
    FdoPtr<FdoIdentifier> property(filter.GetPropertyName());
    Record(property);
}

// Reports every mismatch instead of stopping at the first, ignoring the sink's return value. Each
// text pointer is valid only during its Enumerate call, so a sink that keeps messages must copy
// them.
bool FdoFilterParser::IsFilterApplicable(const fdo::TableDef& table,
                                         IEnumerate<const wchar_t*>& messages) const {
    bool applicable = true;
    const std::wstring tableName = table.Name();
    // The class is compared only when the filter names exactly one; with none or several, just the
    // properties decide.
    if (m_classes.size() == 1 && *m_classes.begin() != tableName) {
        const std::wstring message =
            tableName + L": class names do not match with: " + *m_classes.begin();
        const wchar_t* text = message.c_str();
        messages.Enumerate(text);
        applicable = false;
    }
    for (const std::wstring& property : m_properties) {
        if (table.IndexOf(property.c_str()) >= 0)
            continue;
        const std::wstring message = tableName + L": property not found: " + property;
        const wchar_t* text = message.c_str();
        messages.Enumerate(text);
        applicable = false;
    }
    return applicable;
}

} // namespace orv
