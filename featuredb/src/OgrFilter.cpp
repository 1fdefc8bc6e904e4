#include "OgrFilter.h"

#include "featuredb/Utf8.h"

#include "Fdo/Fdo.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace fdo {
namespace detail {

namespace {

bool IsPlainIdentifier(FdoExpression* expr) {
    return expr && expr->GetExpressionType() == FdoExpressionItemType_Identifier;
}

bool AppendInteger(std::int64_t v, std::string& out) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    return true;
}

bool AppendReal(double v, std::string& out) {
    if (!std::isfinite(v))
        return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc())
        return false;
    out.append(buf, r.ptr);
    return true;
}

// A numeric literal as an integer or a real; false for other values.
bool NumericLiteral(FdoExpression* expr, bool& isInteger, std::int64_t& i, double& d) {
    auto* value = dynamic_cast<FdoDataValue*>(expr);
    if (!value || value->IsNull())
        return false;
    isInteger = true;
    switch (value->GetDataType()) {
    case FdoDataType_Byte:
        i = static_cast<FdoByteValue*>(value)->GetByte();
        return true;
    case FdoDataType_Int16:
        i = static_cast<FdoInt16Value*>(value)->GetInt16();
        return true;
    case FdoDataType_Int32:
        i = static_cast<FdoInt32Value*>(value)->GetInt32();
        return true;
    case FdoDataType_Int64:
        i = static_cast<FdoInt64Value*>(value)->GetInt64();
        return true;
    case FdoDataType_Double:
        isInteger = false;
        d = static_cast<FdoDoubleValue*>(value)->GetDouble();
        return true;
    case FdoDataType_Decimal:
        isInteger = false;
        d = static_cast<FdoDecimalValue*>(value)->GetDecimal();
        return true;
    case FdoDataType_Single:
        isInteger = false;
        d = static_cast<FdoSingleValue*>(value)->GetSingle();
        return true;
    default:
        return false;
    }
}

class TextWriter {
public:
    TextWriter(const TableDef& def, int firstField) : m_def(def), m_firstField(firstField) {}

    bool Filter(FdoFilter* filter, std::string& out) {
        if (!filter)
            return false;
        if (auto* f = dynamic_cast<FdoBinaryLogicalOperator*>(filter)) {
            FdoPtr<FdoFilter> left(f->GetLeftOperand());
            FdoPtr<FdoFilter> right(f->GetRightOperand());
            out += '(';
            if (!Filter(left, out))
                return false;
            out += f->GetOperation() == FdoBinaryLogicalOperations_And ? " AND " : " OR ";
            if (!Filter(right, out))
                return false;
            out += ')';
            return true;
        }
        if (auto* f = dynamic_cast<FdoUnaryLogicalOperator*>(filter)) {
            FdoPtr<FdoFilter> operand(f->GetOperand());
            out += "(NOT ";
            if (!Filter(operand, out))
                return false;
            out += ')';
            return true;
        }
        if (auto* f = dynamic_cast<FdoComparisonCondition*>(filter)) {
            FdoPtr<FdoExpression> left(f->GetLeftExpression());
            FdoPtr<FdoExpression> right(f->GetRightExpression());
            static const char* const kOps[] = {
                " = ", " <> ", " > ", " >= ", " < ", " <= ", " LIKE "};
            const int op = static_cast<int>(f->GetOperation());
            if (op < 0 || op > 6)
                return false;
            out += '(';
            if (!Expression(left, out))
                return false;
            out += kOps[op];
            if (!Expression(right, out))
                return false;
            out += ')';
            return true;
        }
        if (auto* f = dynamic_cast<FdoInCondition*>(filter)) {
            FdoPtr<FdoIdentifier> property(f->GetPropertyName());
            FdoPtr<FdoValueExpressionCollection> values(f->GetValues());
            if (!values || values->GetCount() == 0)
                return false;
            out += '(';
            if (!Identifier(property, out))
                return false;
            out += " IN (";
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> value(values->GetItem(i));
                if (i > 0)
                    out += ", ";
                if (!Literal(value, out))
                    return false;
            }
            out += "))";
            return true;
        }
        if (auto* f = dynamic_cast<FdoNullCondition*>(filter)) {
            FdoPtr<FdoIdentifier> property(f->GetPropertyName());
            out += '(';
            if (!Identifier(property, out))
                return false;
            out += " IS NULL)";
            return true;
        }
        // Spatial and distance conditions, and anything unknown.
        return false;
    }

private:
    bool Expression(FdoExpression* expr, std::string& out) {
        if (IsPlainIdentifier(expr))
            return Identifier(static_cast<FdoIdentifier*>(expr), out);
        return Literal(expr, out);
    }

    bool Identifier(FdoIdentifier* id, std::string& out) {
        if (!id || id->GetExpressionType() != FdoExpressionItemType_Identifier)
            return false;
        const int index = m_def.IndexOf(id->GetText());
        if (index < m_firstField)
            return false;
        const std::string name = m_def[index].NameUTF8();
        if (name.empty() || name.find_first_of("\"\\") != std::string::npos)
            return false;
        out += '"';
        out += name;
        out += '"';
        return true;
    }

    bool Literal(FdoExpression* expr, std::string& out) {
        if (auto* negate = dynamic_cast<FdoUnaryExpression*>(expr)) {
            FdoPtr<FdoExpression> inner(negate->GetExpression());
            bool isInteger = false;
            std::int64_t i = 0;
            double d = 0;
            if (!NumericLiteral(inner, isInteger, i, d))
                return false;
            if (isInteger) {
                if (i == std::numeric_limits<std::int64_t>::min())
                    return false;
                return AppendInteger(-i, out);
            }
            return AppendReal(-d, out);
        }
        bool isInteger = false;
        std::int64_t i = 0;
        double d = 0;
        if (NumericLiteral(expr, isInteger, i, d))
            return isInteger ? AppendInteger(i, out) : AppendReal(d, out);
        auto* text = dynamic_cast<FdoStringValue*>(expr);
        if (!text || text->IsNull())
            return false;
        const std::string utf8 = ToUtf8(text->GetString());
        // OGR's own SQL reads a backslash before a quote as an escape, the
        // servers do not: such a text cannot be quoted for both.
        if (utf8.find('\\') != std::string::npos)
            return false;
        out += '\'';
        for (char c : utf8) {
            if (c == '\'')
                out += '\'';
            out += c;
        }
        out += '\'';
        return true;
    }

    const TableDef& m_def;
    int m_firstField;
};

} // namespace

bool OgrFilterText(FdoFilter* filter, const TableDef& def, int firstField, std::string& text) {
    std::string out;
    TextWriter writer(def, firstField);
    try {
        if (!writer.Filter(filter, out))
            return false;
    } catch (FdoException* e) {
        e->Release();
        return false;
    }
    text = std::move(out);
    return true;
}

bool IsIdFilter(FdoFilter* filter, const TableDef& def, std::int64_t id) {
    auto* f = dynamic_cast<FdoComparisonCondition*>(filter);
    if (!f || !def.HasID() || f->GetOperation() != FdoComparisonOperations_EqualTo)
        return false;
    FdoPtr<FdoExpression> left(f->GetLeftExpression());
    FdoPtr<FdoExpression> right(f->GetRightExpression());
    FdoExpression* name = left;
    FdoExpression* value = right;
    if (!IsPlainIdentifier(name))
        std::swap(name, value);
    if (!IsPlainIdentifier(name) ||
        def.IndexOf(static_cast<FdoIdentifier*>(name)->GetText()) != def.IndexOfID())
        return false;
    bool isInteger = false;
    std::int64_t i = 0;
    double d = 0;
    try {
        if (!NumericLiteral(value, isInteger, i, d))
            return false;
    } catch (FdoException* e) {
        e->Release();
        return false;
    }
    if (isInteger)
        return i == id;
    return d == static_cast<double>(id);
}

} // namespace detail
} // namespace fdo
