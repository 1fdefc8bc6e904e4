#include "SqliteFilter.h"

#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoSpatialUtility.h"
#include "Fdo/FdoUnaryExpression.h"

#include <cmath>
#include <cwctype>
#include <optional>

namespace sqlite_provider {

Cell ReadCell(sqlite3_stmt* stmt, int column) {
    Cell c;
    c.kind = sqlite3_column_type(stmt, column);
    switch (c.kind) {
    case SQLITE_INTEGER:
        c.i = sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        c.d = sqlite3_column_double(stmt, column);
        break;
    case SQLITE_TEXT: {
        const unsigned char* t = sqlite3_column_text(stmt, column);
        c.bytes.assign(reinterpret_cast<const char*>(t),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        break;
    }
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(stmt, column);
        int n = sqlite3_column_bytes(stmt, column);
        if (b && n > 0)
            c.bytes.assign(static_cast<const char*>(b), static_cast<size_t>(n));
        break;
    }
    default:
        break;
    }
    return c;
}

void BindOne(Stmt& stmt, int i, const Bind& b) {
    switch (b.kind) {
    case SQLITE_INTEGER:
        stmt.BindInt(i, b.i);
        break;
    case SQLITE_FLOAT:
        stmt.BindDouble(i, b.d);
        break;
    case SQLITE_TEXT:
        stmt.BindText(i, b.bytes);
        break;
    case SQLITE_BLOB:
        stmt.BindBlob(i, b.bytes.data(), static_cast<int>(b.bytes.size()));
        break;
    default:
        stmt.BindNull(i);
    }
}

void BindAll(Stmt& stmt, const std::vector<Bind>& binds, int first) {
    int i = first;
    for (const Bind& b : binds)
        BindOne(stmt, i++, b);
}

int ColumnOf(const ClassInfo& info, FdoIdentifier* id) {
    int i = info.Find(id->GetText());
    if (i < 0)
        i = info.Find(id->GetName());
    if (i < 0)
        ThrowCommand(L"'" + std::wstring(id->GetText()) + L"' is not a property of class '" +
                     info.name + L"'.");
    return i;
}

namespace {

// --- literal values -------------------------------------------------------

// A data value as a bound value; false for kinds SQL does not take.
bool ValueBind(FdoExpression* e, Bind& b) {
    auto* dv = dynamic_cast<FdoDataValue*>(e);
    if (!dv)
        return false;
    if (dv->IsNull()) {
        b.kind = SQLITE_NULL;
        return true;
    }
    switch (dv->GetDataType()) {
    case FdoDataType_Boolean:
        b.kind = SQLITE_INTEGER;
        b.i = static_cast<FdoBooleanValue*>(dv)->GetBoolean() ? 1 : 0;
        return true;
    case FdoDataType_Byte:
        b.kind = SQLITE_INTEGER;
        b.i = static_cast<FdoByteValue*>(dv)->GetByte();
        return true;
    case FdoDataType_Int16:
        b.kind = SQLITE_INTEGER;
        b.i = static_cast<FdoInt16Value*>(dv)->GetInt16();
        return true;
    case FdoDataType_Int32:
        b.kind = SQLITE_INTEGER;
        b.i = static_cast<FdoInt32Value*>(dv)->GetInt32();
        return true;
    case FdoDataType_Int64:
        b.kind = SQLITE_INTEGER;
        b.i = static_cast<FdoInt64Value*>(dv)->GetInt64();
        return true;
    case FdoDataType_Double:
        b.kind = SQLITE_FLOAT;
        b.d = static_cast<FdoDoubleValue*>(dv)->GetDouble();
        return true;
    case FdoDataType_Decimal:
        b.kind = SQLITE_FLOAT;
        b.d = static_cast<FdoDecimalValue*>(dv)->GetDecimal();
        return true;
    case FdoDataType_Single:
        b.kind = SQLITE_FLOAT;
        b.d = static_cast<FdoSingleValue*>(dv)->GetSingle();
        return true;
    case FdoDataType_String:
        b.kind = SQLITE_TEXT;
        b.bytes = ToUtf8(static_cast<FdoStringValue*>(dv)->GetString());
        return true;
    case FdoDataType_DateTime:
        b.kind = SQLITE_TEXT;
        b.bytes = DateTimeToText(static_cast<FdoDateTimeValue*>(dv)->GetDateTime());
        return true;
    case FdoDataType_BLOB:
    case FdoDataType_CLOB: {
        FdoPtr<FdoByteArray> a = static_cast<FdoLOBValue*>(dv)->GetData();
        b.kind = dv->GetDataType() == FdoDataType_CLOB ? SQLITE_TEXT : SQLITE_BLOB;
        if (a)
            b.bytes.assign(reinterpret_cast<const char*>(a->GetData()),
                           static_cast<size_t>(a->GetCount()));
        return true;
    }
    }
    return false;
}

// --- SQL translation --------------------------------------------------------

class SqlWriter {
public:
    SqlWriter(const ClassInfo& info, std::vector<Bind>& binds) : m_info(info), m_binds(binds) {}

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
            FdoPtr<FdoExpression> l = c->GetLeftExpression(), r = c->GetRightExpression();
            std::string ls, rs;
            if (!l || !r || !Expr(l, ls) || !Expr(r, rs))
                return false;
            static const char* const ops[] = {
                " = ", " <> ", " > ", " >= ", " < ", " <= ", " LIKE "};
            int op = c->GetOperation();
            if (op < 0 || op > 6)
                return false;
            out = "(" + ls + ops[op] + rs + ")";
            return true;
        }
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            std::string ps;
            if (!p || !Expr(p, ps))
                return false;
            if (values->GetCount() == 0) {
                out = "(0)";
                return true;
            }
            std::string list;
            for (FdoInt32 i = 0; i < values->GetCount(); ++i) {
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                Bind b;
                if (!ValueBind(v, b))
                    return false;
                m_binds.push_back(b);
                list += i ? ", ?" : "?";
            }
            out = "(" + ps + " IN (" + list + "))";
            return true;
        }
        if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = n->GetPropertyName();
            int col = p ? ColumnOf(m_info, p) : -1;
            if (col < 0)
                return false;
            out = "(" + Quote(m_info.columns[static_cast<size_t>(col)].name) + " IS NULL)";
            return true;
        }
        return false; // spatial and distance conditions
    }

private:
    bool Expr(FdoExpression* e, std::string& out) {
        if (dynamic_cast<FdoComputedIdentifier*>(e))
            return false;
        if (auto* id = dynamic_cast<FdoIdentifier*>(e)) {
            int col = ColumnOf(m_info, id);
            if (m_info.columns[static_cast<size_t>(col)].geometry)
                return false;
            out = Quote(m_info.columns[static_cast<size_t>(col)].name);
            return true;
        }
        if (auto* b = dynamic_cast<FdoBinaryExpression*>(e)) {
            FdoPtr<FdoExpression> l = b->GetLeftExpression(), r = b->GetRightExpression();
            std::string ls, rs;
            if (!l || !r || !Expr(l, ls) || !Expr(r, rs))
                return false;
            switch (b->GetOperation()) {
            case FdoBinaryOperations_Add:
                out = "(" + ls + " + " + rs + ")";
                return true;
            case FdoBinaryOperations_Subtract:
                out = "(" + ls + " - " + rs + ")";
                return true;
            case FdoBinaryOperations_Multiply:
                out = "(" + ls + " * " + rs + ")";
                return true;
            case FdoBinaryOperations_Divide:
                // Division is real division, as in the in-memory evaluation.
                out = "(CAST(" + ls + " AS REAL) / " + rs + ")";
                return true;
            }
            return false;
        }
        if (auto* u = dynamic_cast<FdoUnaryExpression*>(e)) {
            FdoPtr<FdoExpression> x = u->GetExpression();
            std::string xs;
            if (!x || !Expr(x, xs))
                return false;
            out = "(-" + xs + ")";
            return true;
        }
        Bind b;
        if (ValueBind(e, b)) {
            m_binds.push_back(b);
            out = "?";
            return true;
        }
        return false; // functions, parameters, geometry values
    }

    const ClassInfo& m_info;
    std::vector<Bind>& m_binds;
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

// --- in-memory evaluation ----------------------------------------------------

struct Val {
    enum Kind { Null, Int, Real, Text, Blob } kind = Null;
    sqlite3_int64 i = 0;
    double d = 0;
    std::string s;
    bool Numeric() const { return kind == Int || kind == Real; }
    double AsReal() const { return kind == Int ? static_cast<double>(i) : d; }
};

enum Tri { False, True, Unknown };

Val FromCell(const ColumnInfo& col, const Cell& c) {
    Val v;
    switch (c.kind) {
    case SQLITE_NULL:
        return v;
    case SQLITE_INTEGER:
        v.kind = Val::Int;
        v.i = c.i;
        break;
    case SQLITE_FLOAT:
        v.kind = Val::Real;
        v.d = c.d;
        break;
    case SQLITE_TEXT:
        v.kind = Val::Text;
        v.s = c.bytes;
        break;
    default:
        v.kind = Val::Blob;
        v.s = c.bytes;
    }
    if (!col.geometry && v.kind == Val::Int &&
        (col.type == FdoDataType_Double || col.type == FdoDataType_Single ||
         col.type == FdoDataType_Decimal)) {
        v.kind = Val::Real;
        v.d = static_cast<double>(v.i);
    }
    return v;
}

Val FromBind(const Bind& b) {
    Val v;
    v.kind = b.kind == SQLITE_INTEGER ? Val::Int
             : b.kind == SQLITE_FLOAT ? Val::Real
             : b.kind == SQLITE_TEXT  ? Val::Text
             : b.kind == SQLITE_BLOB  ? Val::Blob
                                      : Val::Null;
    v.i = b.i;
    v.d = b.d;
    v.s = b.bytes;
    return v;
}

std::string Lower(const std::string& s) {
    return ToUtf8([&] {
        std::wstring w = FromUtf8(s);
        for (wchar_t& c : w)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return w;
    }());
}

std::string UpperText(const std::string& s) {
    std::wstring w = FromUtf8(s);
    for (wchar_t& c : w)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return ToUtf8(w);
}

// LIKE with % and _, ignoring case as SQLite's LIKE does.
bool LikeMatch(const std::wstring& text, size_t ti, const std::wstring& pat, size_t pi) {
    while (pi < pat.size()) {
        wchar_t p = pat[pi];
        if (p == L'%') {
            for (size_t k = ti; k <= text.size(); ++k)
                if (LikeMatch(text, k, pat, pi + 1))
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

std::optional<int> Compare(const Val& a, const Val& b) {
    if (a.kind == Val::Null || b.kind == Val::Null)
        return std::nullopt;
    if (a.Numeric() && b.Numeric()) {
        if (a.kind == Val::Int && b.kind == Val::Int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        double x = a.AsReal(), y = b.AsReal();
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.kind == Val::Text || a.kind == Val::Blob) &&
        (b.kind == Val::Text || b.kind == Val::Blob)) {
        int r = a.s.compare(b.s);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return std::nullopt;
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
            Val a = Expr(l), b2 = Expr(r);
            if (c->GetOperation() == FdoComparisonOperations_Like) {
                if (a.kind == Val::Null || b2.kind == Val::Null)
                    return Unknown;
                return LikeMatch(FromUtf8(AsText(a)), 0, FromUtf8(AsText(b2)), 0) ? True : False;
            }
            std::optional<int> r2 = Compare(a, b2);
            if (!r2)
                return Unknown;
            int k = *r2;
            switch (c->GetOperation()) {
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
        if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = in->GetPropertyName();
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            Val a = Expr(p);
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
            return Expr(p).kind == Val::Null ? True : False;
        }
        if (auto* s = dynamic_cast<FdoSpatialCondition*>(f)) {
            FdoPtr<FdoIdentifier> p = s->GetPropertyName();
            FdoPtr<FdoExpression> g = s->GetGeometry();
            Val a = Expr(p), b2 = Expr(g);
            if (a.kind != Val::Blob || b2.kind != Val::Blob || a.s.empty() || b2.s.empty())
                return False;
            FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
            FdoPtr<FdoIGeometry> g1 = factory->CreateGeometryFromFgf(
                reinterpret_cast<const FdoByte*>(a.s.data()), static_cast<FdoInt32>(a.s.size()));
            FdoPtr<FdoIGeometry> g2 = factory->CreateGeometryFromFgf(
                reinterpret_cast<const FdoByte*>(b2.s.data()), static_cast<FdoInt32>(b2.s.size()));
            return FdoSpatialUtility::Evaluate(g1, s->GetOperation(), g2) ? True : False;
        }
        ThrowCommand(L"Distance conditions are not supported by this provider.");
    }

private:
    static std::string AsText(const Val& v) {
        if (v.kind == Val::Int)
            return std::to_string(v.i);
        if (v.kind == Val::Real) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", v.d);
            return buf;
        }
        return v.s;
    }

    Val Expr(FdoExpression* e) {
        if (!e)
            return Val();
        if (auto* ci = dynamic_cast<FdoComputedIdentifier*>(e)) {
            FdoPtr<FdoExpression> x = ci->GetExpression();
            return Expr(x);
        }
        if (auto* id = dynamic_cast<FdoIdentifier*>(e)) {
            int col = ColumnOf(m_info, id);
            return FromCell(m_info.columns[static_cast<size_t>(col)],
                            m_row[static_cast<size_t>(col)]);
        }
        if (auto* gv = dynamic_cast<FdoGeometryValue*>(e)) {
            Val v;
            FdoPtr<FdoByteArray> a = gv->GetGeometry();
            if (a) {
                v.kind = Val::Blob;
                v.s.assign(reinterpret_cast<const char*>(a->GetData()),
                           static_cast<size_t>(a->GetCount()));
            }
            return v;
        }
        if (auto* b = dynamic_cast<FdoBinaryExpression*>(e)) {
            FdoPtr<FdoExpression> l = b->GetLeftExpression(), r = b->GetRightExpression();
            Val x = Expr(l), y = Expr(r), v;
            if (!x.Numeric() || !y.Numeric())
                return v;
            FdoBinaryOperations op = b->GetOperation();
            if (x.kind == Val::Int && y.kind == Val::Int && op != FdoBinaryOperations_Divide) {
                sqlite3_int64 out;
                bool overflow =
                    op == FdoBinaryOperations_Add        ? __builtin_add_overflow(x.i, y.i, &out)
                    : op == FdoBinaryOperations_Subtract ? __builtin_sub_overflow(x.i, y.i, &out)
                                                         : __builtin_mul_overflow(x.i, y.i, &out);
                if (!overflow) {
                    v.kind = Val::Int;
                    v.i = out;
                    return v;
                }
            }
            double a = x.AsReal(), c = y.AsReal();
            v.kind = Val::Real;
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
                    return Val();
                v.d = a / c;
                break;
            }
            return v;
        }
        if (auto* u = dynamic_cast<FdoUnaryExpression*>(e)) {
            FdoPtr<FdoExpression> x = u->GetExpression();
            Val v = Expr(x);
            if (v.kind == Val::Int && v.i != INT64_MIN)
                v.i = -v.i;
            else if (v.Numeric()) {
                v.d = -v.AsReal();
                v.kind = Val::Real;
            } else
                return Val();
            return v;
        }
        if (auto* fn = dynamic_cast<FdoFunction*>(e))
            return Function(fn);
        if (dynamic_cast<FdoParameter*>(e))
            ThrowCommand(L"Parameters are not supported in filters of this provider.");
        Bind b;
        if (ValueBind(e, b))
            return FromBind(b);
        return Val();
    }

    Val Function(FdoFunction* fn) {
        std::wstring name = fn->GetName();
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        FdoPtr<FdoExpressionCollection> args = fn->GetArguments();
        std::vector<Val> a;
        for (FdoInt32 i = 0; i < args->GetCount(); ++i) {
            FdoPtr<FdoExpression> x = args->GetItem(i);
            a.push_back(Expr(x));
        }
        auto need = [&](size_t n) {
            if (a.size() != n)
                ThrowCommand(L"Function '" + std::wstring(fn->GetName()) + L"' takes " +
                             std::to_wstring(n) + L" argument(s).");
        };
        Val v;
        if (name == L"concat") {
            v.kind = Val::Text;
            for (const Val& x : a)
                if (x.kind != Val::Null)
                    v.s += AsText(x);
            return v;
        }
        if (name == L"nullvalue") {
            need(2);
            return a[0].kind == Val::Null ? a[1] : a[0];
        }
        if (name == L"upper" || name == L"lower" || name == L"trim" || name == L"length") {
            need(1);
            if (a[0].kind == Val::Null)
                return v;
            std::string t = AsText(a[0]);
            if (name == L"length") {
                v.kind = Val::Int;
                v.i = static_cast<sqlite3_int64>(FromUtf8(t).size());
                return v;
            }
            v.kind = Val::Text;
            if (name == L"upper")
                v.s = UpperText(t);
            else if (name == L"lower")
                v.s = Lower(t);
            else {
                size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
                v.s = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
            }
            return v;
        }
        if (name == L"abs" || name == L"ceil" || name == L"floor" || name == L"round" ||
            name == L"sqrt") {
            need(1);
            if (!a[0].Numeric())
                return v;
            if (name == L"abs" && a[0].kind == Val::Int && a[0].i != INT64_MIN) {
                v.kind = Val::Int;
                v.i = a[0].i < 0 ? -a[0].i : a[0].i;
                return v;
            }
            double x = a[0].AsReal();
            v.kind = Val::Real;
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

bool DataValueToBind(FdoExpression* value, Bind& bind) {
    return ValueBind(value, bind);
}

Selection BuildSelection(const ClassInfo& info, FdoFilter* filter) {
    Selection sel;
    if (!filter)
        return sel;
    std::vector<FdoPtr<FdoFilter>> parts;
    Conjuncts(filter, parts);
    std::vector<std::string> sqlParts;
    for (FdoPtr<FdoFilter>& part : parts) {
        std::vector<Bind> binds;
        std::string sql;
        SqlWriter writer(info, binds);
        if (writer.Filter(part, sql)) {
            sqlParts.push_back(sql);
            sel.binds.insert(sel.binds.end(), binds.begin(), binds.end());
            continue;
        }
        sel.residual.push_back(part);
        // The R*Tree narrows a spatial condition to the features whose
        // envelopes meet the geometry's; the exact test runs on those rows.
        auto* sc = dynamic_cast<FdoSpatialCondition*>(part.Get());
        if (!sc || sc->GetOperation() == FdoSpatialOperations_Disjoint)
            continue;
        FdoPtr<FdoIdentifier> prop = sc->GetPropertyName();
        FdoPtr<FdoExpression> geom = sc->GetGeometry();
        auto* gv = dynamic_cast<FdoGeometryValue*>(geom.Get());
        if (!prop || !gv)
            continue;
        const int column = ColumnOf(info, prop);
        const ColumnInfo& col = info.columns[static_cast<size_t>(column)];
        if (!col.geometry || col.rtree.empty())
            continue;
        FdoPtr<FdoByteArray> fgf = gv->GetGeometry();
        double minx, miny, maxx, maxy;
        if (!fgf || !FdoSpatialUtility::GetExtents(fgf, minx, miny, maxx, maxy)) {
            sqlParts.push_back("(0)");
            continue;
        }
        std::string prefilter = "(rowid IN (SELECT id FROM " + Quote(col.rtree) +
                                " WHERE maxx >= ? AND minx <= ? AND maxy >= ? AND miny <= ?)";
        for (double d : {minx, maxx, miny, maxy}) {
            Bind b;
            b.kind = SQLITE_FLOAT;
            b.d = d;
            sel.binds.push_back(b);
        }
        if (col.tracked) {
            // Rows whose envelope is not indexed yet are candidates too.
            prefilter += std::string(" OR rowid IN (SELECT id FROM ") + kStaleTable +
                         " WHERE table_name = ? AND column_name = ?)";
            for (const std::wstring* name : {&info.name, &col.name}) {
                Bind b;
                b.kind = SQLITE_TEXT;
                b.bytes = ToUtf8(*name);
                sel.binds.push_back(b);
            }
        }
        sqlParts.push_back(prefilter + ")");
        sel.indexed.push_back(column);
    }
    for (size_t i = 0; i < sqlParts.size(); ++i)
        sel.where += (i ? " AND " : "") + sqlParts[i];
    return sel;
}

bool MeetsResidual(const ClassInfo& info, const Selection& selection, const Row& row) {
    Evaluator ev(info, row);
    for (const FdoPtr<FdoFilter>& f : selection.residual)
        if (ev.Filter(f) != True)
            return false;
    return true;
}

} // namespace sqlite_provider
