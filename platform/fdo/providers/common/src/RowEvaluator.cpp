/*
 * Decides in memory whether one row meets a list of FDO filters. MeetsAll builds an Evaluator for
 * the row and hands it one filter tree after another. Filter walks the logical nodes and
 * conditions in three-valued logic, while Expr reduces their operands to cells, fetching
 * properties through RowValues and working out arithmetic and functions. Nulls travel upwards as
 * null cells, turn into Unknown in comparisons, and a row passes only on True. What cannot be
 * evaluated ends in an FDO command exception.
 */
#include "RowEvaluator.h"

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoLikePattern.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoSpatialUtility.h"
#include "Fdo/FdoUnaryExpression.h"

#include <cmath>
#include <cwctype>

namespace provider_support {

Cell RealWhereDeclared(const Cell& cell, FdoDataType type, bool geometry) {
    Cell c = cell;
    // An Int 3 in a Double column becomes Real 3.0, while in an Int64 column it stays Int.
    // Integers beyond 2^53 may be rounded by this. For a geometry column the declared type is
    // ignored.
    if (!geometry && c.kind == Cell::Int &&
        (type == FdoDataType_Double || type == FdoDataType_Single || type == FdoDataType_Decimal)) {
        c.kind = Cell::Real;
        c.d = static_cast<double>(c.i);
    }
    return c;
}

namespace {

// Unknown must stay apart from False: Not turns False into True but leaves Unknown as it is, so a
// null operand does not select a row through a negation.
enum Tri { False, True, Unknown };

// Maps one wchar_t to one wchar_t under the current C locale, so the length never changes and a
// letter whose other case needs two characters is not expanded.
std::wstring Cased(std::wstring w, bool upper) {
    for (wchar_t& c : w)
        c = static_cast<wchar_t>(upper ? std::towupper(static_cast<wint_t>(c))
                                       : std::towlower(static_cast<wint_t>(c)));
    return w;
}

// Here k is the order of left against right: negative, zero or positive. For 2 against 5 it is
// negative, so LessThan gives True. An operation that is no ordering gives Unknown; Like is dealt
// with before this is called.
Tri FromOrder(FdoComparisonOperations op, int k) {
    switch (op) {
    case FdoComparisonOperations_EqualTo:
        return k == 0 ? True : False;
    case FdoComparisonOperations_NotEqualTo:
        return k != 0 ? True : False;
    case FdoComparisonOperations_GreaterThan:
        return k > 0 ? True : False;
    case FdoComparisonOperations_GreaterThanOrEqualTo:
        return k >= 0 ? True : False;
    case FdoComparisonOperations_LessThan:
        return k < 0 ? True : False;
    case FdoComparisonOperations_LessThanOrEqualTo:
        return k <= 0 ? True : False;
    default:
        return Unknown;
    }
}

class Evaluator {
public:
    Evaluator(const RowValues& row, DateLiterals dates) : m_row(row), m_dates(dates) {}

    Tri Filter(FdoFilter* f) {
        if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
            // Both sides are evaluated even when the left one decides, so an unsupported part on
            // the right throws regardless.
            Tri x = Filter(l), y = Filter(r);
            // One False settles an And and one True settles an Or, whatever the other side is;
            // otherwise an Unknown side makes the result Unknown. Any operation but And is taken
            // as Or.
            if (b->GetOperation() == FdoBinaryLogicalOperations_And)
                return x == False || y == False ? False : x == True && y == True ? True : Unknown;
            return x == True || y == True ? True : x == False && y == False ? False : Unknown;
        }
        if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> o = u->GetOperand();
            Tri x = Filter(o);
            return x == Unknown ? Unknown : x == True ? False : True;
        }
        if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
            Cell a = Expr(l), b2 = Expr(r);
            // Like compares texts, so both operands go through CellText, numbers included, and it
            // must branch off before CompareCells orders them by value.
            if (c->GetOperation() == FdoComparisonOperations_Like) {
                if (a.kind == Cell::Null || b2.kind == Cell::Null)
                    return Unknown;
                return FdoLikePattern::Matches(FromUtf8(CellText(a)), FromUtf8(CellText(b2)))
                           ? True
                           : False;
            }
            std::optional<int> k = CompareCells(a, b2);
            return k ? FromOrder(c->GetOperation(), *k) : Unknown;
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            Cell a = Expr(p);
            // An empty list leaves this False. A value that cannot be compared makes the result
            // Unknown, but the loop goes on because a later match still gives True: 5 in (null, 5)
            // is True, 5 in (null, 1) is Unknown.
            Tri result = False;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                std::optional<int> r = CompareCells(a, Expr(v));
                if (!r)
                    result = Unknown;
                else if (*r == 0)
                    return True;
            }
            return result;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            // The null test itself is never Unknown.
            return Expr(p).kind == Cell::Null ? True : False;
        }
        if (auto* s = dynamic_cast<FdoSpatialCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = s->GetPropertyName();
            FdoPtr<FdoExpression> g = s->GetGeometry();
            Cell a = Expr(p), b2 = Expr(g);
            // A missing or empty geometry gives False rather than Unknown, so a Not around the
            // condition gives True. It also keeps empty buffers from the factory.
            if (a.kind != Cell::Blob || b2.kind != Cell::Blob || a.bytes.empty() ||
                b2.bytes.empty())
                return False;
            FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
            // The factory gets pointers into the cells' bytes, so both cells have to live until
            // Evaluate has returned.
            FdoPtr<FdoIGeometry> g1 =
                factory->CreateGeometryFromFgf(reinterpret_cast<const FdoByte*>(a.bytes.data()),
                                               static_cast<FdoInt32>(a.bytes.size()));
            FdoPtr<FdoIGeometry> g2 =
                factory->CreateGeometryFromFgf(reinterpret_cast<const FdoByte*>(b2.bytes.data()),
                                               static_cast<FdoInt32>(b2.bytes.size()));
            return FdoSpatialUtility::Evaluate(g1, s->GetOperation(), g2) ? True : False;
        }
        ThrowCommand(L"Distance conditions are not supported by this provider.");
    }

private:
    Cell Expr(FdoExpression* e) {
        if (!e)
            return Cell();
        // A computed identifier is also an FdoIdentifier, so it has to be tested first; otherwise
        // its name would be looked up as a property instead of its expression being evaluated.
        if (auto* ci = dynamic_cast<FdoComputedIdentifier*>(e)) {
            FdoPtr<FdoExpression> x = ci->GetExpression();
            return Expr(x);
        }
        if (auto* id = dynamic_cast<FdoIdentifier*>(e))
            return m_row.Property(id);
        if (auto* b = dynamic_cast<FdoBinaryExpression*>(e)) {
            FdoPtr<FdoExpression> l = b->GetLeftExpression(), r = b->GetRightExpression();
            Cell x = Expr(l), y = Expr(r);
            return Arithmetic(b->GetOperation(), x, y);
        }
        if (auto* u = dynamic_cast<FdoUnaryExpression*>(e)) {
            FdoPtr<FdoExpression> x = u->GetExpression();
            Cell v = Expr(x);
            // INT64_MIN has no positive counterpart in 64 bits, so its negation falls through to
            // the real branch. There AsReal is read before the kind changes.
            if (v.kind == Cell::Int && v.i != INT64_MIN)
                v.i = -v.i;
            else if (v.Numeric()) {
                v.d = -v.AsReal();
                v.kind = Cell::Real;
            } else
                return Cell();
            return v;
        }
        if (auto* fn = dynamic_cast<FdoFunction*>(e))
            return Function(fn);
        if (dynamic_cast<FdoParameter*>(e))
            ThrowCommand(L"Parameters are not supported in filters of this provider.");
        Cell v;
        // Anything that is no literal becomes a null cell here, without an exception.
        if (!LiteralToCell(e, v))
            return Cell();
        // Only literals are rewritten, not properties, so the stored text must have the form
        // DateTimeToText writes for the two to compare properly.
        if (v.kind == Cell::Date && m_dates == DateLiterals::AsText) {
            v.kind = Cell::Text;
            v.bytes = DateTimeToText(v.dt);
        }
        return v;
    }

    // Integers stay integers unless the result overflows; division is real.
    static Cell Arithmetic(FdoBinaryOperations op, const Cell& x, const Cell& y) {
        Cell v;
        // A null or non-numeric operand gives the null cell.
        if (!x.Numeric() || !y.Numeric())
            return v;
        // Division skips the integer path, so 7 / 2 is 3.5. INT64_MAX + 1 overflows, leaves `out`
        // unused and is computed again below as a real.
        if (x.kind == Cell::Int && y.kind == Cell::Int && op != FdoBinaryOperations_Divide) {
            int64_t out;
            bool overflow = op == FdoBinaryOperations_Add ? __builtin_add_overflow(x.i, y.i, &out)
                            : op == FdoBinaryOperations_Subtract
                                ? __builtin_sub_overflow(x.i, y.i, &out)
                                : __builtin_mul_overflow(x.i, y.i, &out);
            if (!overflow) {
                v.kind = Cell::Int;
                v.i = out;
                return v;
            }
        }
        double a = x.AsReal(), c = y.AsReal();
        v.kind = Cell::Real;
        switch (op) {
        case FdoBinaryOperations_Add:
            v.d = a + c;
            break;
        case FdoBinaryOperations_Subtract:
            v.d = a - c;
            break;
        case FdoBinaryOperations_Multiply:
            v.d = a * c;
            break;
        case FdoBinaryOperations_Divide:
            // Division by zero gives null, which makes a comparison using it Unknown instead of
            // failing the read.
            if (c == 0)
                return Cell();
            v.d = a / c;
            break;
        }
        return v;
    }

    Cell Function(FdoFunction* fn) {
        // Function names match in any case, since they are compared in lower case. All arguments
        // are evaluated before the name is looked at, so one that throws does so even where its
        // value would not be used.
        const std::wstring name = Cased(fn->GetName(), false);
        FdoPtr<FdoExpressionCollection> args = fn->GetArguments();
        std::vector<Cell> a;
        for (FdoInt32 i = 0; i < args->GetCount(); ++i) {
            FdoPtr<FdoExpression> x = args->GetItem(i);
            a.push_back(Expr(x));
        }
        // Must run before a function indexes `a`, as the argument list can have any length.
        auto need = [&](size_t n) {
            if (a.size() != n)
                ThrowCommand(L"Function '" + std::wstring(fn->GetName()) + L"' takes " +
                             std::to_wstring(n) + L" argument(s).");
        };
        Cell v;
        if (name == L"concat") {
            v.kind = Cell::Text;
            // Nulls are skipped, so 'a', null, 'b' gives 'ab'; with nulls only, the result is
            // empty text and not null.
            for (const Cell& x : a)
                if (x.kind != Cell::Null)
                    v.bytes += CellText(x);
            return v;
        }
        if (name == L"nullvalue") {
            need(2);
            return a[0].kind == Cell::Null ? a[1] : a[0];
        }
        if (name == L"upper" || name == L"lower" || name == L"trim" || name == L"length") {
            need(1);
            if (a[0].kind == Cell::Null)
                return v;
            std::string t = CellText(a[0]);
            if (name == L"length") {
                v.kind = Cell::Int;
                // Counts wide characters, not UTF-8 bytes: 'é' takes two bytes but has length 1.
                v.i = static_cast<int64_t>(FromUtf8(t).size());
                return v;
            }
            v.kind = Cell::Text;
            if (name == L"trim") {
                // Only spaces are trimmed, not tabs. For '  ab ' b is 2 and e is 3, so two bytes
                // are kept. Text of spaces alone finds no b and gives empty text.
                size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
                v.bytes = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
            } else {
                v.bytes = ToUtf8(Cased(FromUtf8(t), name == L"upper"));
            }
            return v;
        }
        if (name == L"abs" || name == L"ceil" || name == L"floor" || name == L"round" ||
            name == L"sqrt") {
            need(1);
            if (!a[0].Numeric())
                return v;
            // An integer keeps its type under abs, except INT64_MIN, whose absolute value does not
            // fit and is computed as a real.
            if (name == L"abs" && a[0].kind == Cell::Int && a[0].i != INT64_MIN) {
                v.kind = Cell::Int;
                v.i = a[0].i < 0 ? -a[0].i : a[0].i;
                return v;
            }
            double x = a[0].AsReal();
            v.kind = Cell::Real;
            // These results are real even for integer input. Halves round away from zero: 2.5
            // gives 3 and -2.5 gives -3.
            v.d = name == L"abs"     ? std::fabs(x)
                  : name == L"ceil"  ? std::ceil(x)
                  : name == L"floor" ? std::floor(x)
                  : name == L"round" ? std::round(x)
                                     : std::sqrt(x);
            return v;
        }
        ThrowCommand(L"The function '" + std::wstring(fn->GetName()) +
                     L"' is not supported in filters of this provider.");
    }

    // Held by reference: the row must outlive the evaluator.
    const RowValues& m_row;
    DateLiterals m_dates;
};

} // namespace

bool MeetsAll(const std::vector<FdoPtr<FdoFilter>>& conditions, const RowValues& row,
              DateLiterals dates) {
    Evaluator ev(row, dates);
    // Stops at the first condition that is False or Unknown, so later ones are not evaluated and
    // cannot throw. An empty list accepts the row.
    for (const FdoPtr<FdoFilter>& f : conditions)
        if (ev.Filter(f) != True)
            return false;
    return true;
}

} // namespace provider_support
