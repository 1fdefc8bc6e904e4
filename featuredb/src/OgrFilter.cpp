/*
 * Divides an FDO filter between OGR and the caller. The filter is cut at its top-level ANDs, and
 * each part is either written completely as attribute filter text or returned unchanged as
 * residual. Because the parts are joined by AND, a row must pass both the text and the residual,
 * so each side can be tested separately. The OgrDialect decides whether text is sent at all and
 * how the feature id is spelled. A separate test recognises a filter that merely asks for one id.
 */
#include "OgrFilter.h"

#include "featuredb/Utf8.h"

#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace fdo {
namespace detail {

namespace {

// The type is tested instead of casting, because a computed identifier also derives from
// FdoIdentifier but stands for an expression, not a column.
bool IsPlainIdentifier(FdoExpression* expr) {
    return expr && expr->GetExpressionType() == FdoExpressionItemType_Identifier;
}

// Cannot fail, since the longest 64-bit integer has 20 characters; the bool result lets Literal
// return it just as it returns AppendReal.
bool AppendInteger(std::int64_t v, std::string& out) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
    return true;
}

// The shortest text that reads back as the value, in every locale; a whole number keeps a
// ".0" so that it stays a real.
bool AppendReal(double v, std::string& out) {
    // NaN and the infinities have no numeric literal, so the condition holding them is not sent.
    if (!std::isfinite(v))
        return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc())
        return false;
    const std::string text(buf, r.ptr);
    out += text;
    // 3 is written by to_chars as "3" and becomes "3.0"; 0.5 and 1e+30 already read as reals and
    // stay as they are.
    if (text.find_first_of(".eE") == std::string::npos)
        out += ".0";
    return true;
}

// A numeric literal as an integer or a real; false for other values.
bool NumericLiteral(FdoExpression* expr, bool& isInteger, std::int64_t& i, double& d) {
    // The cast also turns away a null pointer, an identifier or a function, so callers can pass in
    // whatever expression they have.
    auto* value = dynamic_cast<FdoDataValue*>(expr);
    if (!value || value->IsNull())
        return false;
    // Integer is assumed and the real types below reset it; the flag, i and d mean something only
    // when the result is true.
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

// What a sent operand is: the two sides of a comparison (and an IN list's values) must be of
// one kind, since dialects disagree on comparing a text with a number.
enum class Kind { Number, Text };

bool HasUnsafeCharacter(const std::string& utf8, bool name) {
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned value keeps the bytes of multi-byte UTF-8 characters (0x80 and up) from
        // counting as control characters. A double quote matters only in names, which are enclosed
        // in double quotes; a single quote in a text is doubled by Literal.
        if (u < 0x20 || u == 0x7F || c == '\\' || (name && c == '"'))
            return true;
    }
    return false;
}

// Writes one filter tree as OGR text by recursive descent. A false result from any level makes the
// whole tree unwritable, and the caller then evaluates it itself. The table definition and the
// dialect are held by reference and must outlive the writer.
class TextWriter {
public:
    TextWriter(const TableDef& def, int firstField, const OgrDialect& dialect)
        : m_def(def), m_firstField(firstField), m_dialect(dialect) {}

    bool Filter(FdoFilter* filter, std::string& out) {
        if (!filter)
            return false;
        if (auto* f = dynamic_cast<FdoBinaryLogicalOperator*>(filter)) {
            FdoPtr<FdoFilter> left(f->GetLeftOperand());
            FdoPtr<FdoFilter> right(f->GetRightOperand());
            std::string l, r;
            // Both operands are needed, even for an AND: this node may lie below a NOT or an OR,
            // where leaving out one side would change which rows match.
            if (!Filter(left, l) || !Filter(right, r))
                return false;
            // The parentheses keep the tree's grouping when the piece is placed inside a NOT, an
            // OR or the joined text.
            out = "(" + l +
                  (f->GetOperation() == FdoBinaryLogicalOperations_And ? " AND " : " OR ") + r +
                  ")";
            return true;
        }
        if (auto* f = dynamic_cast<FdoUnaryLogicalOperator*>(filter)) {
            FdoPtr<FdoFilter> operand(f->GetOperand());
            std::string o;
            if (!Filter(operand, o))
                return false;
            out = "(NOT " + o + ")";
            return true;
        }
        if (auto* f = dynamic_cast<FdoComparisonCondition*>(filter)) {
            // LIKE's handling of case differs between OGR's SQL and the servers'.
            static const char* const kOps[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
            // The enum value is the index into kOps, so the table must keep the order of
            // FdoComparisonOperations. LIKE lies beyond the last entry and is refused here.
            const int op = static_cast<int>(f->GetOperation());
            if (op < 0 || op > 5)
                return false;
            FdoPtr<FdoExpression> left(f->GetLeftExpression());
            FdoPtr<FdoExpression> right(f->GetRightExpression());
            std::string l, r;
            Kind lk = Kind::Number, rk = Kind::Number;
            // Two columns or two literals may be compared too, as long as their kinds agree: a
            // text column against 5 is refused, a text column against '5' is sent.
            if (!Expression(left, l, lk) || !Expression(right, r, rk) || lk != rk)
                return false;
            out = "(" + l + kOps[op] + r + ")";
            return true;
        }
        if (auto* f = dynamic_cast<FdoInCondition*>(filter)) {
            FdoPtr<FdoIdentifier> property(f->GetPropertyName());
            FdoPtr<FdoValueExpressionCollection> values(f->GetValues());
            std::string p, list;
            Kind pk = Kind::Number;
            // An empty list would be written as IN (), which is not valid SQL.
            if (!values || values->GetCount() == 0 || !Identifier(property, p, pk))
                return false;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> value(values->GetItem(i));
                std::string v;
                Kind vk = Kind::Number;
                // One value that is null, of the other kind or not quotable refuses the whole
                // list, since a shorter list would lose rows.
                if (!Literal(value, v, vk) || vk != pk)
                    return false;
                list += (i > 0 ? ", " : "") + v;
            }
            out = "(" + p + " IN (" + list + "))";
            return true;
        }
        if (auto* f = dynamic_cast<FdoNullCondition*>(filter)) {
            FdoPtr<FdoIdentifier> property(f->GetPropertyName());
            std::string p;
            Kind pk = Kind::Number;
            // The id is never null: its test stays here.
            if (!Identifier(property, p, pk) || IsId(property))
                return false;
            out = "(" + p + " IS NULL)";
            return true;
        }
        // LIKE, spatial and distance conditions, and anything unknown.
        return false;
    }

private:
    // Whatever is not a plain identifier has to pass as a literal, so functions, arithmetic and
    // computed identifiers end up refused there.
    bool Expression(FdoExpression* expr, std::string& out, Kind& kind) {
        if (IsPlainIdentifier(expr))
            return Identifier(static_cast<FdoIdentifier*>(expr), out, kind);
        return Literal(expr, out, kind);
    }

    bool IsId(FdoIdentifier* id) const {
        return id && m_def.HasID() && m_def.IndexOf(id->GetText()) == m_def.IndexOfID();
    }

    bool Identifier(FdoIdentifier* id, std::string& out, Kind& kind) {
        if (!id || id->GetExpressionType() != FdoExpressionItemType_Identifier)
            return false;
        const int index = m_def.IndexOf(id->GetText());
        if (index < 0)
            return false;
        // Tested before the m_firstField limit, so the id is accepted even when its column lies
        // below that limit. It is written as the dialect spells it, not under its column name.
        if (m_def.HasID() && index == m_def.IndexOfID()) {
            if (m_dialect.fid.empty())
                return false;
            out = m_dialect.fid;
            kind = Kind::Number;
            return true;
        }
        if (index < m_firstField)
            return false;
        // The kind comes from the declared column type and is what Filter matches against the
        // other operand.
        switch (m_def[index].Type()) {
        case ColumnDef::Byte:
        case ColumnDef::Int16:
        case ColumnDef::Int32:
        case ColumnDef::Int64:
        case ColumnDef::Single:
        case ColumnDef::Double:
        case ColumnDef::Decimal:
            kind = Kind::Number;
            break;
        case ColumnDef::String:
            kind = Kind::Text;
            break;
        default:
            return false; // dates, blobs and geometries compare differently per dialect
        }
        const std::string name = m_def[index].NameUTF8();
        if (name.empty() || HasUnsafeCharacter(name, true))
            return false;
        // The name is taken from the table definition, not from the filter, so the text carries
        // the definition's spelling.
        out = '"' + name + '"';
        return true;
    }

    // Appends to `out`, so callers pass an empty string. The kind is Number unless the string
    // branch at the end is reached.
    bool Literal(FdoExpression* expr, std::string& out, Kind& kind) {
        kind = Kind::Number;
        // A negated number is folded into one literal: the negation of 2 gives -2, that of 2.0
        // gives -2.0. Only a direct numeric literal is accepted inside, so a double negation is
        // refused.
        if (auto* negate = dynamic_cast<FdoUnaryExpression*>(expr)) {
            FdoPtr<FdoExpression> inner(negate->GetExpression());
            bool isInteger = false;
            std::int64_t i = 0;
            double d = 0;
            if (!NumericLiteral(inner, isInteger, i, d))
                return false;
            if (isInteger) {
                // The smallest integer has no positive counterpart, and negating it would
                // overflow.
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
        // OGR's own SQL reads a backslash before a quote as an escape, the servers do not:
        // such a text cannot be quoted for both.
        if (HasUnsafeCharacter(utf8, false))
            return false;
        kind = Kind::Text;
        out += '\'';
        // Each quote is doubled, so O'Brien is written as 'O''Brien'.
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
    const OgrDialect& m_dialect;
};

// Flattens nested ANDs from left to right: A AND (B OR C) AND D gives the three parts A, B OR C
// and D. An OR is not opened, because its sides cannot be tested separately.
void AddConjuncts(FdoFilter* filter, std::vector<FdoPtr<FdoFilter>>& out) {
    auto* f = dynamic_cast<FdoBinaryLogicalOperator*>(filter);
    if (f && f->GetOperation() == FdoBinaryLogicalOperations_And) {
        FdoPtr<FdoFilter> left(f->GetLeftOperand());
        FdoPtr<FdoFilter> right(f->GetRightOperand());
        // An AND lacking an operand stays whole; the writer refuses a null operand, so it ends in
        // the residual.
        if (left && right) {
            AddConjuncts(left, out);
            AddConjuncts(right, out);
            return;
        }
    }
    // FdoPtr takes over the reference it is given, and `filter` is only borrowed here, so one has
    // to be added first.
    out.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(filter)));
}

} // namespace

OgrDialect OgrDialectOf(const char* driver, const char* fidColumn) {
    OgrDialect d;
    const std::string name = driver ? driver : "";
    if (name == "MySQL") {
        d.sends = false;
        return d;
    }
    // A named FID column takes precedence over the driver list below. If its name cannot be
    // quoted, fid stays empty and conditions on the id are left to the caller.
    if (fidColumn && *fidColumn) {
        if (!HasUnsafeCharacter(fidColumn, true))
            d.fid = std::string("\"") + fidColumn + "\"";
        return d;
    }
    // File drivers whose layers filter with OGR's own SQL, which knows the special field FID.
    static const char* const kOgrSql[] = {
        "ESRI Shapefile", "GeoJSON", "GeoJSONSeq",   "CSV", "FlatGeobuf", "GML", "KML",
        "LIBKML",         "GPX",     "MapInfo File", "DXF"};
    for (const char* k : kOgrSql)
        if (name == k)
            d.fid = "FID";
    return d;
}

void SplitOgrFilter(FdoFilter* filter, const TableDef& def, int firstField,
                    const OgrDialect& dialect, std::string& text,
                    std::vector<FdoPtr<FdoFilter>>& residual) {
    // Both results are cleared before the null check, so a null filter yields no text and no
    // residual.
    text.clear();
    residual.clear();
    if (!filter)
        return;
    std::vector<FdoPtr<FdoFilter>> parts;
    AddConjuncts(filter, parts);
    TextWriter writer(def, firstField, dialect);
    for (FdoPtr<FdoFilter>& part : parts) {
        std::string written;
        bool sent = false;
        if (dialect.sends) {
            // An FDO exception raised while reading a part counts as not written: the part goes to
            // the residual and the remaining parts are still tried.
            try {
                sent = writer.Filter(part, written);
            } catch (FdoException* e) {
                const FdoCaught caught(e);
            }
        }
        // With integer columns A and B that may be sent, A = 1 AND Name LIKE 'x%' AND B > 2 gives
        // the text ("A" = 1) AND ("B" > 2), and the LIKE becomes the residual.
        if (sent)
            text += (text.empty() ? "" : " AND ") + written;
        else
            residual.push_back(part);
    }
}

bool IsIdFilter(FdoFilter* filter, const TableDef& def, std::int64_t id) {
    auto* f = dynamic_cast<FdoComparisonCondition*>(filter);
    if (!f || !def.HasID() || f->GetOperation() != FdoComparisonOperations_EqualTo)
        return false;
    FdoPtr<FdoExpression> left(f->GetLeftExpression());
    FdoPtr<FdoExpression> right(f->GetRightExpression());
    // Plain pointers can be swapped freely, while left and right go on holding the references.
    FdoExpression* name = left;
    FdoExpression* value = right;
    // Puts the identifier first, so that 5 = id is recognised as well as id = 5.
    if (!IsPlainIdentifier(name))
        std::swap(name, value);
    if (!IsPlainIdentifier(name) ||
        def.IndexOf(static_cast<FdoIdentifier*>(name)->GetText()) != def.IndexOfID())
        return false;
    bool isInteger = false;
    std::int64_t i = 0;
    double d = 0;
    try {
        // A second identifier, a text, a null or a negated number is no numeric literal, so such
        // filters answer false.
        if (!NumericLiteral(value, isInteger, i, d))
            return false;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return false;
    }
    if (isInteger)
        return i == id;
    // A real literal matches too: 5.0 is equal to id 5.
    return d == static_cast<double>(id);
}

} // namespace detail
} // namespace fdo
