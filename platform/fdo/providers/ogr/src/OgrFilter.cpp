#include "OgrFilter.h"

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoSpatialUtility.h"
#include "Fdo/FdoUnaryExpression.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <optional>

namespace ogr_provider {

namespace {

// --- attribute filter text ------------------------------------------------------

// A text literal OGR and every SQL dialect behind it read the same way:
// single quotes doubled; backslashes and control characters (which some
// servers treat as escapes) keep the condition in memory instead.
bool QuoteText(const std::wstring& s, std::string& out) {
    for (wchar_t c : s)
        if (c == L'\\' || c < 0x20 || c == 0x7F)
            return false;
    out = "'";
    for (char ch : ToUtf8(s)) {
        if (ch == '\'')
            out += '\'';
        out += ch;
    }
    out += "'";
    return true;
}

class Writer {
public:
    explicit Writer(const ClassInfo& info) : m_info(info) {}

    bool Filter(FdoFilter* f, std::string& out) {
        if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
            std::string ls, rs;
            if (!l || !r || !Filter(l, ls) || !Filter(r, rs))
                return false;
            out = "(" + ls +
                  (b->GetOperation() == FdoBinaryLogicalOperations_And ? " AND " : " OR ") + rs +
                  ")";
            return true;
        }
        if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> o = u->GetOperand();
            std::string os;
            if (!o || !Filter(o, os))
                return false;
            out = "(NOT " + os + ")";
            return true;
        }
        if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            // LIKE differs in case handling between OGR and the servers.
            static const char* const ops[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
            int op = c->GetOperation();
            if (op < 0 || op > 5)
                return false;
            FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
            std::string ls, rs;
            bool lt = false, rt = false;
            if (!l || !r || !Operand(l, ls, lt) || !Operand(r, rs, rt) || lt != rt)
                return false;
            out = "(" + ls + ops[op] + rs + ")";
            return true;
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            std::string ps, list;
            bool pt = false;
            if (!p || !Identifier(p, ps, pt) || values->GetCount() == 0)
                return false;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                std::string vs;
                bool vt = false;
                if (!Literal(v, vs, vt) || vt != pt)
                    return false;
                list += (i ? ", " : "") + vs;
            }
            out = "(" + ps + " IN (" + list + "))";
            return true;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            std::string ps;
            bool pt = false;
            if (!p || !Identifier(p, ps, pt))
                return false;
            out = "(" + ps + " IS NULL)";
            return true;
        }
        return false; // spatial and distance conditions
    }

private:
    // `text` tells text operands from numbers: a comparison of the two kinds
    // stays in memory, since dialects disagree on it.
    bool Operand(FdoExpression* e, std::string& out, bool& text) {
        if (auto* id = dynamic_cast<FdoIdentifier*>(e))
            return Identifier(id, out, text);
        return Literal(e, out, text);
    }

    // Only attribute fields of the layer, spelled as the layer spells them.
    bool Identifier(FdoIdentifier* id, std::string& out, bool& text) {
        if (dynamic_cast<FdoComputedIdentifier*>(id))
            return false;
        int col = m_info.Find(id->GetText());
        if (col < 0)
            col = m_info.Find(id->GetName());
        if (col < 0)
            ThrowCommand(L"'" + std::wstring(id->GetText()) + L"' is not a property of class '" +
                         m_info.name + L"'.");
        const ColumnInfo& c = m_info.columns[static_cast<size_t>(col)];
        if (c.identity || c.geometry || c.type == FdoDataType_BLOB ||
            c.type == FdoDataType_DateTime || c.type == FdoDataType_Boolean)
            return false;
        for (wchar_t ch : c.name)
            if (ch == L'"' || ch < 0x20)
                return false;
        text = c.type == FdoDataType_String;
        out = "\"" + ToUtf8(c.name) + "\"";
        return true;
    }

    bool Literal(FdoExpression* e, std::string& out, bool& text) {
        auto* dv = dynamic_cast<FdoDataValue*>(e);
        if (!dv || dv->IsNull())
            return false;
        text = dv->GetDataType() == FdoDataType_String;
        char buf[64];
        switch (dv->GetDataType()) {
        case FdoDataType_Byte:
        case FdoDataType_Int16:
        case FdoDataType_Int32:
        case FdoDataType_Int64: {
            Cell c;
            LiteralToCell(dv, c);
            std::snprintf(buf, sizeof buf, "%" PRId64, c.i);
            out = buf;
            return true;
        }
        case FdoDataType_Double:
        case FdoDataType_Decimal:
        case FdoDataType_Single: {
            Cell c;
            LiteralToCell(dv, c);
            if (!std::isfinite(c.d))
                return false;
            std::snprintf(buf, sizeof buf, "%.17g", c.d);
            out = buf;
            if (out.find_first_of(".eE") == std::string::npos)
                out += ".0";
            return true;
        }
        case FdoDataType_String:
            return QuoteText(static_cast<FdoStringValue*>(dv)->GetString(), out);
        default:
            return false; // booleans, dates and large objects differ between dialects
        }
    }

    const ClassInfo& m_info;
};

void Conjuncts(FdoFilter* f, std::vector<FdoPtr<FdoFilter>>& out) {
    auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f);
    if (b && b->GetOperation() == FdoBinaryLogicalOperations_And) {
        FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
        if (l && r) {
            Conjuncts(l, out);
            Conjuncts(r, out);
            return;
        }
    }
    out.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(f)));
}

// --- evaluation in memory ----------------------------------------------------------

enum Tri { False, True, Unknown };

bool Numeric(const Cell& c) {
    return c.kind == Cell::Int || c.kind == Cell::Real;
}
double AsReal(const Cell& c) {
    return c.kind == Cell::Int ? static_cast<double>(c.i) : c.d;
}

std::wstring AsText(const Cell& c) {
    if (c.kind == Cell::Int)
        return std::to_wstring(c.i);
    if (c.kind == Cell::Real) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", c.d);
        return FromUtf8(buf);
    }
    return c.s;
}

std::optional<int> Compare(const Cell& a, const Cell& b) {
    if (a.kind == Cell::Null || b.kind == Cell::Null)
        return std::nullopt;
    if (Numeric(a) && Numeric(b)) {
        if (a.kind == Cell::Int && b.kind == Cell::Int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        double x = AsReal(a), y = AsReal(b);
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.kind == Cell::Text && b.kind == Cell::Text) {
        int r = a.s.compare(b.s);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    if (a.kind == Cell::Date && b.kind == Cell::Date) {
        auto key = [](const FdoDateTime& d) {
            return std::make_tuple(d.year, d.month, d.day, d.hour, d.minute, d.seconds);
        };
        return key(a.dt) < key(b.dt) ? -1 : key(b.dt) < key(a.dt) ? 1 : 0;
    }
    if (a.kind == Cell::Blob && b.kind == Cell::Blob)
        return a.b < b.b ? -1 : b.b < a.b ? 1 : 0;
    return std::nullopt;
}

// LIKE with % and _, ignoring case.
bool LikeMatch(const std::wstring& text, size_t ti, const std::wstring& pat, size_t pi) {
    while (pi < pat.size()) {
        wchar_t p = pat[pi];
        if (p == L'%') {
            while (pi < pat.size() && pat[pi] == L'%')
                ++pi;
            if (pi == pat.size())
                return true;
            for (size_t k = ti; k <= text.size(); ++k)
                if (LikeMatch(text, k, pat, pi))
                    return true;
            return false;
        }
        if (ti >= text.size())
            return false;
        if (p != L'_' &&
            std::towlower(static_cast<wint_t>(p)) != std::towlower(static_cast<wint_t>(text[ti])))
            return false;
        ++ti;
        ++pi;
    }
    return ti == text.size();
}

class Evaluator {
public:
    Evaluator(const ClassInfo& info, const Row& row) : m_info(info), m_row(row) {}

    Tri Filter(FdoFilter* f) {
        if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> l = b->GetLeftOperand(), r = b->GetRightOperand();
            Tri x = Filter(l), y = Filter(r);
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
            if (c->GetOperation() == FdoComparisonOperations_Like) {
                if (a.kind == Cell::Null || b2.kind == Cell::Null)
                    return Unknown;
                return LikeMatch(AsText(a), 0, AsText(b2), 0) ? True : False;
            }
            std::optional<int> k = Compare(a, b2);
            if (!k)
                return Unknown;
            switch (c->GetOperation()) {
            case FdoComparisonOperations_EqualTo:
                return *k == 0 ? True : False;
            case FdoComparisonOperations_NotEqualTo:
                return *k != 0 ? True : False;
            case FdoComparisonOperations_GreaterThan:
                return *k > 0 ? True : False;
            case FdoComparisonOperations_GreaterThanOrEqualTo:
                return *k >= 0 ? True : False;
            case FdoComparisonOperations_LessThan:
                return *k < 0 ? True : False;
            case FdoComparisonOperations_LessThanOrEqualTo:
                return *k <= 0 ? True : False;
            default:
                return Unknown;
            }
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            Cell a = Expr(p);
            Tri result = False;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                std::optional<int> r = Compare(a, Expr(v));
                if (!r)
                    result = Unknown;
                else if (*r == 0)
                    return True;
            }
            return result;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            return Expr(p).kind == Cell::Null ? True : False;
        }
        if (auto* s = dynamic_cast<FdoSpatialCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = s->GetPropertyName();
            FdoPtr<FdoExpression> g = s->GetGeometry();
            Cell a = Expr(p), b2 = Expr(g);
            if (a.kind != Cell::Blob || b2.kind != Cell::Blob || a.b.empty() || b2.b.empty())
                return False;
            FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
            FdoPtr<FdoIGeometry> g1 =
                factory->CreateGeometryFromFgf(a.b.data(), static_cast<FdoInt32>(a.b.size()));
            FdoPtr<FdoIGeometry> g2 =
                factory->CreateGeometryFromFgf(b2.b.data(), static_cast<FdoInt32>(b2.b.size()));
            return FdoSpatialUtility::Evaluate(g1, s->GetOperation(), g2) ? True : False;
        }
        ThrowCommand(L"Distance conditions are not supported by this provider.");
    }

private:
    Cell Expr(FdoExpression* e) {
        Cell v;
        if (!e)
            return v;
        if (auto* ci = dynamic_cast<FdoComputedIdentifier*>(e)) {
            FdoPtr<FdoExpression> x = ci->GetExpression();
            return Expr(x);
        }
        if (auto* id = dynamic_cast<FdoIdentifier*>(e)) {
            int col = ColumnOf(m_info, id);
            Cell c = m_row[static_cast<size_t>(col)];
            const ColumnInfo& info = m_info.columns[static_cast<size_t>(col)];
            if (c.kind == Cell::Int &&
                (info.type == FdoDataType_Double || info.type == FdoDataType_Single) &&
                !info.geometry) {
                c.kind = Cell::Real;
                c.d = static_cast<double>(c.i);
            }
            return c;
        }
        if (auto* b = dynamic_cast<FdoBinaryExpression*>(e)) {
            FdoPtr<FdoExpression> l = b->GetLeftExpression(), r = b->GetRightExpression();
            Cell x = Expr(l), y = Expr(r);
            if (!Numeric(x) || !Numeric(y))
                return v;
            FdoBinaryOperations op = b->GetOperation();
            if (x.kind == Cell::Int && y.kind == Cell::Int && op != FdoBinaryOperations_Divide) {
                int64_t out;
                bool overflow =
                    op == FdoBinaryOperations_Add        ? __builtin_add_overflow(x.i, y.i, &out)
                    : op == FdoBinaryOperations_Subtract ? __builtin_sub_overflow(x.i, y.i, &out)
                                                         : __builtin_mul_overflow(x.i, y.i, &out);
                if (!overflow) {
                    v.kind = Cell::Int;
                    v.i = out;
                    return v;
                }
            }
            double a = AsReal(x), c = AsReal(y);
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
                if (c == 0)
                    return Cell();
                v.d = a / c;
                break;
            }
            return v;
        }
        if (auto* u = dynamic_cast<FdoUnaryExpression*>(e)) {
            FdoPtr<FdoExpression> x = u->GetExpression();
            v = Expr(x);
            if (v.kind == Cell::Int && v.i != INT64_MIN)
                v.i = -v.i;
            else if (Numeric(v)) {
                v.d = -AsReal(v);
                v.kind = Cell::Real;
            } else
                return Cell();
            return v;
        }
        if (auto* fn = dynamic_cast<FdoFunction*>(e))
            return Function(fn);
        if (dynamic_cast<FdoParameter*>(e))
            ThrowCommand(L"Parameters are not supported in filters of this provider.");
        LiteralToCell(e, v);
        return v;
    }

    Cell Function(FdoFunction* fn) {
        std::wstring name = fn->GetName();
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        FdoPtr<FdoExpressionCollection> args = fn->GetArguments();
        std::vector<Cell> a;
        for (FdoInt32 i = 0; i < args->GetCount(); ++i) {
            FdoPtr<FdoExpression> x = args->GetItem(i);
            a.push_back(Expr(x));
        }
        auto need = [&](size_t n) {
            if (a.size() != n)
                ThrowCommand(L"Function '" + std::wstring(fn->GetName()) + L"' takes " +
                             std::to_wstring(n) + L" argument(s).");
        };
        Cell v;
        if (name == L"concat") {
            v.kind = Cell::Text;
            for (const Cell& x : a)
                if (x.kind != Cell::Null)
                    v.s += AsText(x);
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
            std::wstring t = AsText(a[0]);
            if (name == L"length") {
                v.kind = Cell::Int;
                v.i = static_cast<int64_t>(t.size());
                return v;
            }
            v.kind = Cell::Text;
            if (name == L"trim") {
                size_t b = t.find_first_not_of(L' '), e = t.find_last_not_of(L' ');
                v.s = b == std::wstring::npos ? std::wstring() : t.substr(b, e - b + 1);
                return v;
            }
            for (wchar_t& c : t)
                c = static_cast<wchar_t>(name == L"upper" ? std::towupper(static_cast<wint_t>(c))
                                                          : std::towlower(static_cast<wint_t>(c)));
            v.s = t;
            return v;
        }
        if (name == L"abs" || name == L"ceil" || name == L"floor" || name == L"round" ||
            name == L"sqrt") {
            need(1);
            if (!Numeric(a[0]))
                return v;
            if (name == L"abs" && a[0].kind == Cell::Int && a[0].i != INT64_MIN) {
                v.kind = Cell::Int;
                v.i = a[0].i < 0 ? -a[0].i : a[0].i;
                return v;
            }
            double x = AsReal(a[0]);
            v.kind = Cell::Real;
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

    const ClassInfo& m_info;
    const Row& m_row;
};

} // namespace

Selection BuildSelection(const ClassInfo& info, FdoFilter* filter, bool pushDown) {
    Selection sel;
    if (!filter)
        return sel;
    std::vector<FdoPtr<FdoFilter>> parts;
    Conjuncts(filter, parts);
    std::vector<std::string> texts;
    for (FdoPtr<FdoFilter>& part : parts) {
        std::string text;
        Writer writer(info);
        if (pushDown && writer.Filter(part, text)) {
            texts.push_back(text);
            continue;
        }
        sel.residual.push_back(part);
        // OGR narrows a spatial condition to the features whose envelopes
        // meet the search geometry's; the exact test runs here.
        auto* sc = dynamic_cast<FdoSpatialCondition*>(part.Get());
        if (!sc || sc->GetOperation() == FdoSpatialOperations_Disjoint)
            continue;
        FdoPtr<FdoIdentifier> prop = sc->GetPropertyName();
        FdoPtr<FdoExpression> geom = sc->GetGeometry();
        auto* gv = dynamic_cast<FdoGeometryValue*>(geom.Get());
        if (!prop || !gv || ColumnOf(info, prop) != info.geometry)
            continue;
        FdoPtr<FdoByteArray> fgf = gv->GetGeometry();
        double x0, y0, x1, y1;
        if (!fgf || !FdoSpatialUtility::GetExtents(fgf, x0, y0, x1, y1)) {
            sel.none = true;
            continue;
        }
        if (sel.hasBox) {
            x0 = std::max(x0, sel.minX);
            y0 = std::max(y0, sel.minY);
            x1 = std::min(x1, sel.maxX);
            y1 = std::min(y1, sel.maxY);
            if (x0 > x1 || y0 > y1)
                sel.none = true;
        }
        sel.hasBox = true;
        sel.minX = x0;
        sel.minY = y0;
        sel.maxX = x1;
        sel.maxY = y1;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        sel.attributeFilter += (i ? " AND " : "") + texts[i];
    return sel;
}

Selection InMemory(FdoFilter* filter) {
    Selection sel;
    if (filter)
        sel.residual.push_back(FdoPtr<FdoFilter>(FdoSafeAddRef(filter)));
    return sel;
}

bool Meets(const ClassInfo& info, const Selection& selection, const Row& row) {
    Evaluator ev(info, row);
    for (const FdoPtr<FdoFilter>& f : selection.residual)
        if (ev.Filter(f) != True)
            return false;
    return true;
}

} // namespace ogr_provider
