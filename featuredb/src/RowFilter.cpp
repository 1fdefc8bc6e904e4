#include "RowFilter.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoLikePattern.h"

#include <cwchar>

namespace fdo {
namespace detail {

struct RowFilter::Node {
    enum Kind { And, Or, Not, Like, In, Other } kind = Other;
    std::vector<std::unique_ptr<Node>> children;
    // Like: the text and the pattern; In: the property, then the values.
    std::vector<std::unique_ptr<ExprEval>> operands;
    // Other: the condition as ExprEval takes it.
    std::unique_ptr<ExprEval> condition;
};

RowFilter::RowFilter(const std::vector<FdoPtr<FdoFilter>>& conditions, const TableDef* def)
    : m_def(def) {
    for (const FdoPtr<FdoFilter>& c : conditions)
        m_conditions.push_back(Compile(c));
}

RowFilter::~RowFilter() = default;

std::unique_ptr<RowFilter::Node> RowFilter::Compile(FdoFilter* filter) {
    auto node = std::make_unique<Node>();
    if (auto* f = dynamic_cast<FdoBinaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> left(f->GetLeftOperand());
        FdoPtr<FdoFilter> right(f->GetRightOperand());
        if (left && right) {
            node->kind = f->GetOperation() == FdoBinaryLogicalOperations_And ? Node::And : Node::Or;
            node->children.push_back(Compile(left));
            node->children.push_back(Compile(right));
            return node;
        }
    } else if (auto* f = dynamic_cast<FdoUnaryLogicalOperator*>(filter)) {
        FdoPtr<FdoFilter> operand(f->GetOperand());
        if (operand) {
            node->kind = Node::Not;
            node->children.push_back(Compile(operand));
            return node;
        }
    } else if (auto* f = dynamic_cast<FdoComparisonCondition*>(filter)) {
        FdoPtr<FdoExpression> left(f->GetLeftExpression());
        FdoPtr<FdoExpression> right(f->GetRightExpression());
        if (f->GetOperation() == FdoComparisonOperations_Like && left && right) {
            node->kind = Node::Like;
            node->operands.push_back(std::make_unique<ExprEval>(left.p, m_def, nullptr));
            node->operands.push_back(std::make_unique<ExprEval>(right.p, m_def, nullptr));
            return node;
        }
    } else if (auto* f = dynamic_cast<FdoInCondition*>(filter)) {
        FdoPtr<FdoIdentifier> property(f->GetPropertyName());
        FdoPtr<FdoValueExpressionCollection> values(f->GetValues());
        if (property && values) {
            node->kind = Node::In;
            node->operands.push_back(std::make_unique<ExprEval>(
                static_cast<FdoExpression*>(property.p), m_def, nullptr));
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> value(values->GetItem(i));
                node->operands.push_back(std::make_unique<ExprEval>(
                    static_cast<FdoExpression*>(value.p), m_def, nullptr));
            }
            return node;
        }
    }
    node->kind = Node::Other;
    node->condition = std::make_unique<ExprEval>(filter, m_def, nullptr);
    return node;
}

bool RowFilter::Eval(Node& node, const Row& row) {
    switch (node.kind) {
    case Node::And:
        return Eval(*node.children[0], row) && Eval(*node.children[1], row);
    case Node::Or:
        return Eval(*node.children[0], row) || Eval(*node.children[1], row);
    case Node::Not:
        return !Eval(*node.children[0], row);
    case Node::Like: {
        Value text, pattern;
        if (!node.operands[0]->Eval(&row, &text) || !node.operands[1]->Eval(&row, &pattern))
            return false;
        if (text.IsNull() || pattern.IsNull() || !text.IsValid() || !pattern.IsValid())
            return false;
        const wchar_t* t = text.AsString();
        const wchar_t* p = pattern.AsString();
        return t && p && FdoLikePattern::Matches(t, std::wcslen(t), p, std::wcslen(p));
    }
    case Node::In: {
        Value property;
        if (!node.operands[0]->Eval(&row, &property) || property.IsNull() || !property.IsValid())
            return false;
        for (size_t i = 1; i < node.operands.size(); ++i) {
            Value value;
            if (node.operands[i]->Eval(&row, &value) && value.IsValid() && !value.IsNull() &&
                !(property < value) && !(value < property))
                return true;
        }
        return false;
    }
    default:
        return node.condition->Eval(&row, nullptr);
    }
}

bool RowFilter::Accepts(const Row& row) {
    for (auto& c : m_conditions)
        if (!Eval(*c, row))
            return false;
    return true;
}

} // namespace detail
} // namespace fdo
