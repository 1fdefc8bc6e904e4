// FDO's text form of expressions and filters.
#include "Fdo/FdoBinaryExpression.h"
#include "Fdo/FdoCondition.h"
#include "Fdo/FdoFunction.h"
#include "Fdo/FdoGeometricCondition.h"
#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoLogicalOperator.h"
#include "Fdo/FdoParameter.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoUnaryExpression.h"
#include "GeomModel.h"
#include "NumberText.h"
#include "TextSyntax.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace fdo_internal {

// Digits cannot start a name. U+00E9 passes, while the no-break space U+00A0 falls just below the
// 0xA1 limit. Surrogates are refused, so where wchar_t has 16 bits a name with characters beyond
// the basic plane gets quoted.
bool IsNameStart(wchar_t c) {
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_')
        return true;
    // Letters of other scripts; spaces and punctuation blocks stay out.
    return c >= 0xA1 && !(c >= 0x2000 && c <= 0x206F) && c != 0x3000 && c != 0xFEFF &&
           !(c >= 0xD800 && c <= 0xDFFF);
}

bool IsNameChar(wchar_t c) {
    return IsNameStart(c) || (c >= L'0' && c <= L'9');
}

// Returns the length of the name that starts at the given position, or 0 if none does. Dots join
// parts, and one colon may follow a schema name if no dot came before it. "S:C.p" gives 5, but
// "a.b:c" gives 3, because the dot at index 1 lies before the colon at index 3.
size_t ScanName(const std::wstring& s, size_t at) {
    size_t i = at;
    if (i >= s.size() || !IsNameStart(s[i]))
        return 0;
    bool schemaSeen = false;
    for (;;) {
        while (i < s.size() && IsNameChar(s[i]))
            ++i;
        // A separator counts only when a name start follows it, so "a." gives 1 and the dot is
        // left to the caller.
        if (i + 1 < s.size() && IsNameStart(s[i + 1]) &&
            (s[i] == L'.' || (s[i] == L':' && !schemaSeen && s.find(L'.', at) >= i))) {
            if (s[i] == L':')
                schemaSeen = true;
            ++i;
            continue;
        }
        break;
    }
    return i - at;
}

bool IsKeyword(const std::wstring& word) {
    static const wchar_t* const words[] = {L"AND",
                                           L"OR",
                                           L"NOT",
                                           L"IN",
                                           L"LIKE",
                                           L"NULL",
                                           L"TRUE",
                                           L"FALSE",
                                           L"AS",
                                           L"BEYOND",
                                           L"WITHINDISTANCE",
                                           L"CONTAINS",
                                           L"CROSSES",
                                           L"DISJOINT",
                                           L"EQUALS",
                                           L"INTERSECTS",
                                           L"OVERLAPS",
                                           L"TOUCHES",
                                           L"WITHIN",
                                           L"COVEREDBY",
                                           L"INSIDE",
                                           L"ENVELOPEINTERSECTS",
                                           L"DATE",
                                           L"TIME",
                                           L"TIMESTAMP",
                                           L"GEOMFROMTEXT"};
    // 18 is the length of the longest keyword, ENVELOPEINTERSECTS; a new longer keyword must raise
    // this limit or it will never match.
    if (word.size() > 18)
        return false;
    std::wstring up;
    // Only ASCII letters are raised to capitals, so the match ignores case without depending on
    // the locale.
    for (wchar_t c : word)
        up += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
    for (const wchar_t* w : words)
        if (up == w)
            return true;
    return false;
}

// Text that scans as one whole name and is not a keyword stays bare. Anything else, including
// empty text, is put in double quotes with inner ones doubled: a"b becomes "a""b", and Date
// becomes "Date" because it is a keyword.
std::wstring QuoteIdentifier(const std::wstring& text) {
    if (!text.empty() && ScanName(text, 0) == text.size() && !IsKeyword(text))
        return text;
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"')
            out += L'"';
        out += c;
    }
    out += L'"';
    return out;
}

// Inner single quotes are doubled, so it's is written 'it''s'.
std::wstring QuoteString(const std::wstring& text) {
    std::wstring out = L"'";
    for (wchar_t c : text) {
        if (c == L'\'')
            out += L'\'';
        out += c;
    }
    out += L'\'';
    return out;
}

// Stricter than the test in QuoteIdentifier: dots and colons are refused too, so "a.b" may stand
// unquoted as an identifier but is not a plain name.
bool IsPlainName(const std::wstring& text) {
    return !text.empty() && ScanName(text, 0) == text.size() && !IsKeyword(text) &&
           text.find_first_of(L".:") == std::wstring::npos;
}

namespace {

// The common exit for null operands and for operations or types that have no text form. The caller
// gets an exception, not half a text.
[[noreturn]] void Incomplete() {
    throw FdoExpressionException::Create(L"The expression or filter is incomplete.");
}

// Infinity has no literal: the overflowing number reads back as it.
std::wstring NumberText(const std::string& t) {
    // 1e999 lies far above the largest double, about 1.8e308, so a reader that overflows to
    // infinity restores the value.
    if (t == "inf")
        return L"1e999";
    if (t == "-inf")
        return L"-1e999";
    return AsciiToWide(t);
}

/// A number whose text must read back as a real, not an integer: whole
/// values keep a ".0" where FDO's form has neither point nor exponent.
std::wstring RealText(std::string t) {
    // Looks for a point, an exponent, or the "n" of "inf" and "nan". "5" becomes "5.0", "1e+20"
    // stays as it is, and "-inf" goes on to NumberText without a suffix.
    if (t.find_first_of(".en") == std::string::npos)
        t += ".0";
    return NumberText(t);
}

std::wstring Two(int v) {
    wchar_t buf[16];
    std::swprintf(buf, 16, L"%02d", v);
    return buf;
}

std::wstring DateText(const FdoDateTime& d) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

std::wstring TimeText(const FdoDateTime& d) {
    std::wstring s = Two(d.hour) + L":" + Two(d.minute) + L":";
    float sec = d.seconds;
    // Whole seconds from 0 to 99 are written as two digits, so 7 gives "07". Others keep their
    // fraction, and below ten a zero is put in front: "5.25" becomes "05.25".
    if (sec == static_cast<float>(static_cast<int>(sec)) && sec >= 0 && sec < 100) {
        s += Two(static_cast<int>(sec));
    } else {
        std::wstring t = AsciiToWide(FloatToText(sec));
        if (sec >= 0 && sec < 10)
            t = L"0" + t;
        s += t;
    }
    return s;
}

// A higher number binds more tightly. Writer compares these values to decide where brackets are
// needed.
enum { kPrecAdd = 1, kPrecMul = 2, kPrecPrimary = 4 };

// Only binary expressions can rank below primary. A negation counts as primary because Writer
// brackets its operand itself.
int ExprPrec(FdoExpression* e) {
    if (e->GetExpressionType() == FdoExpressionItemType_BinaryExpression) {
        auto op = static_cast<FdoBinaryExpression*>(e)->GetOperation();
        return (op == FdoBinaryOperations_Add || op == FdoBinaryOperations_Subtract) ? kPrecAdd
                                                                                     : kPrecMul;
    }
    return kPrecPrimary;
}

// The same scale for filters: OR binds loosest, then AND, then NOT, and a single condition
// tightest.
enum { kPrecOr = 1, kPrecAnd = 2, kPrecNot = 3, kPrecCond = 4 };

// Whatever is neither a binary nor a unary logical operator ranks as a condition, so it is not
// bracketed on account of precedence.
int FilterPrec(FdoFilter* f) {
    if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f))
        return b->GetOperation() == FdoBinaryLogicalOperations_And ? kPrecAnd : kPrecOr;
    if (dynamic_cast<FdoUnaryLogicalOperator*>(f))
        return kPrecNot;
    return kPrecCond;
}

// Builds the text of one tree in out by walking it recursively. For a filter, CollectFilter,
// WriteDeclarations and Filter must run in that order, since the later steps rely on the names
// registered by the first. For a lone expression nothing is registered, so computed identifiers
// are written in place. State is not reset between trees, and the stored pointers are borrowed, so
// the tree must stay unchanged and alive meanwhile.
class Writer {
public:
    explicit Writer(bool filterContext) : m_filter(filterContext) {}

    std::wstring out;

    // A null expression throws, so callers may pass operands on unchecked unless they look at them
    // first. Child objects are held in FdoPtr, which releases them even when a nested call throws.
    void Expr(FdoExpression* e) {
        if (!e)
            Incomplete();
        switch (e->GetExpressionType()) {
        case FdoExpressionItemType_Identifier: {
            auto* id = static_cast<FdoIdentifier*>(e);
            // Names in m_decls have passed IsPlainName, so they hold no quote that would need
            // doubling and can be wrapped directly.
            std::wstring text = id->GetText();
            // A plain identifier that shares a declared name must not read
            // back as the declaration: quoted names are never resolved.
            if (m_filter && m_decls.count(text))
                out += L"\"" + text + L"\"";
            else
                out += QuoteIdentifier(text);
            break;
        }
        case FdoExpressionItemType_ComputedIdentifier: {
            auto* c = static_cast<FdoComputedIdentifier*>(e);
            // The object is compared as well as the name, since two computed identifiers can share
            // a name. Only the registered one is written as a bare name; the other is spelled out
            // with its expression.
            auto it = m_decls.find(c->GetText());
            if (m_filter && it != m_decls.end() && it->second == c)
                out += c->GetText();
            else
                ComputedInline(c);
            break;
        }
        case FdoExpressionItemType_Parameter: {
            // A plain name follows the colon directly, as in :id; any other is written as a
            // string, as in :'my id'.
            std::wstring name = static_cast<FdoParameter*>(e)->GetName();
            out += L":";
            out += IsPlainName(name) ? name : QuoteString(name);
            break;
        }
        case FdoExpressionItemType_Function: {
            auto* f = static_cast<FdoFunction*>(e);
            out += QuoteIdentifier(f->GetName());
            out += L"(";
            FdoPtr<FdoExpressionCollection> args = f->GetArguments();
            // A missing argument collection is treated like an empty one and gives "()".
            for (FdoInt32 i = 0; args && i < args->GetCount(); ++i) {
                if (i)
                    out += L", ";
                FdoPtr<FdoExpression> a = args->GetItem(i);
                Expr(a);
            }
            out += L")";
            break;
        }
        case FdoExpressionItemType_BinaryExpression: {
            auto* b = static_cast<FdoBinaryExpression*>(e);
            FdoPtr<FdoExpression> l = b->GetLeftExpression();
            FdoPtr<FdoExpression> r = b->GetRightExpression();
            if (!l || !r)
                Incomplete();
            int p = ExprPrec(e);
            // An equally strong operand on the left stays bare, because a-b-c already groups from
            // the left. A weaker one is bracketed: in (a+b)*c the sum ranks 1, below 2.
            Sub(l, ExprPrec(l) < p);
            static const wchar_t* const ops[] = {L"+", L"-", L"*", L"/"};
            // The operation indexes the table, so the table must keep the order of the enum
            // values, and a value outside it is refused.
            int op = b->GetOperation();
            if (op < 0 || op > 3)
                Incomplete();
            // On the right, operands of equal strength need brackets to keep their value: a-(b-c)
            // compares 1 <= 1 and a/(b*c) compares 2 <= 2. Only addition uses the looser test.
            out += ops[op];
            // As FDO writes it, a sum or difference added on the right stands
            // bare: "a+(b-c)" is written "a+b-c", which has the same value.
            Sub(r, op == FdoBinaryOperations_Add ? ExprPrec(r) < p : ExprPrec(r) <= p);
            break;
        }
        case FdoExpressionItemType_UnaryExpression: {
            FdoPtr<FdoExpression> x = static_cast<FdoUnaryExpression*>(e)->GetExpression();
            // The operand is always bracketed, so nested negations come out as -(-(x)) and no
            // further precedence check is needed.
            out += L"-(";
            Expr(x);
            out += L")";
            break;
        }
        case FdoExpressionItemType_DataValue:
            Value(static_cast<FdoDataValue*>(e));
            break;
        case FdoExpressionItemType_GeometryValue: {
            auto* g = static_cast<FdoGeometryValue*>(e);
            FdoPtr<FdoByteArray> fgf = g->GetGeometry();
            if (!fgf) {
                out += L"NULL";
                break;
            }
            // The stored bytes are parsed into a geometry model and written as well-known text
            // inside a quoted string. A value without bytes has already been written as NULL.
            Geom geom = ReadFgf(fgf->GetData(), static_cast<size_t>(fgf->GetCount()));
            out += L"GeomFromText(" + QuoteString(WriteWkt(geom)) + L")";
            break;
        }
        default:
            Incomplete();
        }
    }

    // Finds the kind of filter by trying casts in turn and appends its text. A null filter or an
    // unknown kind throws.
    void Filter(FdoFilter* f) {
        if (!f)
            Incomplete();
        if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> l = b->GetLeftOperand();
            FdoPtr<FdoFilter> r = b->GetRightOperand();
            if (!l || !r)
                Incomplete();
            int p = FilterPrec(f);
            // The left side is bracketed only if it binds more loosely: (a OR b) AND c compares 1
            // < 2, while a AND b OR c needs no brackets.
            SubFilter(l, FilterPrec(l) < p);
            out += p == kPrecAnd ? L" AND " : L" OR ";
            // Equal strength on the right is bracketed, so a AND (b AND c) keeps its shape instead
            // of reading back grouped from the left.
            SubFilter(r, FilterPrec(r) <= p);
        } else if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> x = u->GetOperand();
            if (!x)
                Incomplete();
            out += L"NOT ";
            // AND and OR under NOT get brackets. A nested NOT does not, since 3 < 3 is false, so
            // it is written NOT NOT a.
            SubFilter(x, FilterPrec(x) < kPrecNot);
        } else if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            FdoPtr<FdoExpression> l = c->GetLeftExpression();
            FdoPtr<FdoExpression> r = c->GetRightExpression();
            static const wchar_t* const ops[] = {L" = ", L" <> ", L" > ",   L" >= ",
                                                 L" < ", L" <= ", L" LIKE "};
            // Index into the table above, whose order must follow the comparison enum; LIKE is the
            // last, at 6.
            int op = c->GetOperation();
            if (op < 0 || op > 6)
                Incomplete();
            Expr(l);
            out += ops[op];
            Expr(r);
        } else if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = in->GetPropertyName();
            Expr(id);
            out += L" IN (";
            FdoPtr<FdoValueExpressionCollection> values = in->GetValues();
            // Values are written in collection order. A missing collection gives the same "IN ()"
            // as an empty one.
            for (FdoInt32 i = 0; values && i < values->GetCount(); ++i) {
                if (i)
                    out += L", ";
                FdoPtr<FdoValueExpression> v = values->GetItem(i);
                Expr(v);
            }
            out += L")";
        } else if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = n->GetPropertyName();
            Expr(id);
            out += L" NULL";
        } else if (auto* s = dynamic_cast<FdoSpatialCondition*>(f)) {
            static const wchar_t* const ops[] = {
                L" CONTAINS ",   L" CROSSES ",  L" DISJOINT ",          L" EQUALS ",
                L" INTERSECTS ", L" OVERLAPS ", L" TOUCHES ",           L" WITHIN ",
                L" COVEREDBY ",  L" INSIDE ",   L" ENVELOPEINTERSECTS "};
            // The table holds eleven words, for values 0 to 10, in the order of the spatial enum.
            int op = s->GetOperation();
            if (op < 0 || op > 10)
                Incomplete();
            FdoPtr<FdoIdentifier> id = s->GetPropertyName();
            FdoPtr<FdoExpression> g = s->GetGeometry();
            Expr(id);
            out += ops[op];
            Expr(g);
        } else if (auto* d = dynamic_cast<FdoDistanceCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = d->GetPropertyName();
            FdoPtr<FdoExpression> g = d->GetGeometry();
            Expr(id);
            out += d->GetOperation() == FdoDistanceOperations_Beyond ? L" BEYOND "
                                                                     : L" WITHINDISTANCE ";
            // Tested here and not left to Expr, because ExprPrec reads the object first.
            if (!g)
                Incomplete();
            // A binary expression is bracketed so that it stays apart from the distance number
            // that follows it.
            Sub(g, ExprPrec(g) < kPrecPrimary);
            out += L" ";
            // A distance is always a double: FDO writes it without a ".0".
            out += NumberText(DoubleToFdoText(d->GetDistance()));
        } else {
            Incomplete();
        }
    }

    /// Registers the computed identifiers of a filter, each after the ones
    /// its own expression uses, so that they can be declared up front.
    void CollectFilter(FdoFilter* f) {
        // Null is passed over here; for a null filter or operand it is Filter that raises the
        // error later.
        if (!f)
            return;
        // These names only settle the order of the declarations. The computed identifiers
        // themselves are found by the walk below.
        const std::vector<std::wstring>& declared = FilterDeclarations::Get(*f);
        m_given.insert(m_given.end(), declared.begin(), declared.end());
        if (auto* b = dynamic_cast<FdoBinaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> l = b->GetLeftOperand();
            FdoPtr<FdoFilter> r = b->GetRightOperand();
            CollectFilter(l);
            CollectFilter(r);
        } else if (auto* u = dynamic_cast<FdoUnaryLogicalOperator*>(f)) {
            FdoPtr<FdoFilter> x = u->GetOperand();
            CollectFilter(x);
        } else if (auto* c = dynamic_cast<FdoComparisonCondition*>(f)) {
            FdoPtr<FdoExpression> l = c->GetLeftExpression();
            FdoPtr<FdoExpression> r = c->GetRightExpression();
            CollectExpr(l);
            CollectExpr(r);
        } else if (auto* in = dynamic_cast<FdoInCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = in->GetPropertyName();
            CollectExpr(id);
        } else if (auto* n = dynamic_cast<FdoNullCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = n->GetPropertyName();
            CollectExpr(id);
        } else if (auto* g = dynamic_cast<FdoGeometricCondition*>(f)) {
            FdoPtr<FdoIdentifier> id = g->GetPropertyName();
            CollectExpr(id);
        }
    }

    /// Writes the declarations in the order the parsed text gave them, then
    /// those of built trees in the order first used; each after the ones its
    /// expression names.
    void WriteDeclarations() {
        // Maps each parsed name to its first place. emplace ignores repeats, so the names b, a, b
        // give b the rank 0 and a the rank 1.
        std::map<std::wstring, size_t> rank;
        for (const std::wstring& name : m_given)
            rank.emplace(name, rank.size());
        std::vector<std::pair<size_t, FdoComputedIdentifier*>> order;
        for (FdoComputedIdentifier* c : m_order) {
            auto it = rank.find(c->GetText());
            // Unranked names sort after all ranked ones and keep the order of first use. With two
            // ranks and m_order holding x, b, y, where only b is ranked, x gets 2 + 0 and y gets 2
            // + 2.
            order.emplace_back(it != rank.end() ? it->second : rank.size() + order.size(), c);
        }
        // Only the rank is compared; comparing whole pairs could let pointer addresses influence
        // the output.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // Declare may write an entry ahead of its turn because another one needs it, and this set
        // keeps it from being written twice.
        std::set<FdoComputedIdentifier*> written;
        for (const auto& entry : order)
            Declare(entry.second, written);
    }

private:
    // Walks an expression and registers the computed identifiers that can be declared by name.
    // Null is ignored.
    void CollectExpr(FdoExpression* e) {
        if (!e)
            return;
        switch (e->GetExpressionType()) {
        case FdoExpressionItemType_ComputedIdentifier: {
            auto* c = static_cast<FdoComputedIdentifier*>(e);
            std::wstring name = c->GetText();
            // Three cases stay unregistered: a name that is not plain, a name already taken, and
            // an object visited before. The last also ends the walk if an expression leads back to
            // itself.
            if (!IsPlainName(name) || m_decls.count(name) || m_seen.count(c))
                return; // written in place
            m_seen[c] = true;
            FdoPtr<FdoExpression> inner = c->GetExpression();
            // The inner expression goes first, so the identifiers it uses enter m_order ahead of
            // this one.
            CollectExpr(inner);
            // The check is repeated because the inner walk may have registered another object
            // under the same name. That one keeps the name, and this one is written in place.
            if (!m_decls.count(name)) {
                m_decls[name] = c;
                m_order.push_back(c);
            }
            break;
        }
        case FdoExpressionItemType_Function: {
            FdoPtr<FdoExpressionCollection> args = static_cast<FdoFunction*>(e)->GetArguments();
            for (FdoInt32 i = 0; args && i < args->GetCount(); ++i) {
                FdoPtr<FdoExpression> a = args->GetItem(i);
                CollectExpr(a);
            }
            break;
        }
        case FdoExpressionItemType_BinaryExpression: {
            auto* b = static_cast<FdoBinaryExpression*>(e);
            FdoPtr<FdoExpression> l = b->GetLeftExpression();
            FdoPtr<FdoExpression> r = b->GetRightExpression();
            CollectExpr(l);
            CollectExpr(r);
            break;
        }
        case FdoExpressionItemType_UnaryExpression: {
            FdoPtr<FdoExpression> x = static_cast<FdoUnaryExpression*>(e)->GetExpression();
            CollectExpr(x);
            break;
        }
        default:
            break;
        }
    }

    // Writes what a declaration depends on before the declaration itself. The object is marked as
    // written before the recursion, so a circular use cannot loop here. Each declaration ends in a
    // comma, and the filter follows the last: "( a+b ) AS s, s > 5".
    void Declare(FdoComputedIdentifier* c, std::set<FdoComputedIdentifier*>& written) {
        if (!written.insert(c).second)
            return;
        std::vector<FdoComputedIdentifier*> uses;
        FdoPtr<FdoExpression> inner = c->GetExpression();
        DeclaredIn(inner, uses);
        for (FdoComputedIdentifier* u : uses)
            Declare(u, written);
        ComputedInline(c);
        out += L", ";
    }

    /// The declared computed identifiers that `e` names.
    void DeclaredIn(FdoExpression* e, std::vector<FdoComputedIdentifier*>& uses) {
        if (!e)
            return;
        switch (e->GetExpressionType()) {
        case FdoExpressionItemType_ComputedIdentifier: {
            auto* c = static_cast<FdoComputedIdentifier*>(e);
            auto it = m_decls.find(c->GetText());
            // The walk stops at a registered identifier, since Declare looks into its expression
            // in turn. The list may hold repeats, which Declare skips.
            if (it != m_decls.end() && it->second == c) {
                uses.push_back(c);
            } else {
                // One written in place puts its whole expression into the text, so the names used
                // inside it must be declared first as well.
                FdoPtr<FdoExpression> inner = c->GetExpression();
                DeclaredIn(inner, uses); // written in place
            }
            break;
        }
        case FdoExpressionItemType_Function: {
            FdoPtr<FdoExpressionCollection> args = static_cast<FdoFunction*>(e)->GetArguments();
            for (FdoInt32 i = 0; args && i < args->GetCount(); ++i) {
                FdoPtr<FdoExpression> a = args->GetItem(i);
                DeclaredIn(a, uses);
            }
            break;
        }
        case FdoExpressionItemType_BinaryExpression: {
            auto* b = static_cast<FdoBinaryExpression*>(e);
            FdoPtr<FdoExpression> l = b->GetLeftExpression();
            FdoPtr<FdoExpression> r = b->GetRightExpression();
            DeclaredIn(l, uses);
            DeclaredIn(r, uses);
            break;
        }
        case FdoExpressionItemType_UnaryExpression: {
            FdoPtr<FdoExpression> x = static_cast<FdoUnaryExpression*>(e)->GetExpression();
            DeclaredIn(x, uses);
            break;
        }
        default:
            break;
        }
    }

    // Writes the full form, such as "( a+b ) AS s". Registered identifiers inside the expression
    // still appear by name only.
    void ComputedInline(FdoComputedIdentifier* c) {
        FdoPtr<FdoExpression> inner = c->GetExpression();
        out += L"( ";
        Expr(inner);
        out += L" ) AS ";
        out += QuoteIdentifier(c->GetText());
    }

    // The caller decides on the brackets from the precedence of both sides; nothing is checked
    // here.
    void Sub(FdoExpression* e, bool paren) {
        if (paren)
            out += L"(";
        Expr(e);
        if (paren)
            out += L")";
    }

    void SubFilter(FdoFilter* f, bool paren) {
        if (paren)
            out += L"(";
        Filter(f);
        if (paren)
            out += L")";
    }

    void Value(FdoDataValue* v) {
        // Null is handled before the type is looked at, so the text does not show which type a
        // null value had.
        if (v->IsNull()) {
            out += L"NULL";
            return;
        }
        switch (v->GetDataType()) {
        case FdoDataType_Boolean:
            out += static_cast<FdoBooleanValue*>(v)->GetBoolean() ? L"TRUE" : L"FALSE";
            break;
        case FdoDataType_Byte:
            out += std::to_wstring(static_cast<FdoByteValue*>(v)->GetByte());
            break;
        case FdoDataType_Int16:
            out += std::to_wstring(static_cast<FdoInt16Value*>(v)->GetInt16());
            break;
        case FdoDataType_Int32:
            out += std::to_wstring(static_cast<FdoInt32Value*>(v)->GetInt32());
            break;
        case FdoDataType_Int64:
            out += std::to_wstring(static_cast<FdoInt64Value*>(v)->GetInt64());
            break;
        case FdoDataType_Double:
            // RealText keeps reals apart from integers: a double whose text is "5" is written 5.0,
            // while an Int32 of 5 stays 5.
            out += RealText(DoubleToFdoText(static_cast<FdoDoubleValue*>(v)->GetDouble()));
            break;
        case FdoDataType_Decimal:
            out += RealText(DoubleToFdoText(static_cast<FdoDecimalValue*>(v)->GetDecimal()));
            break;
        case FdoDataType_Single:
            out += RealText(FloatToFdoText(static_cast<FdoSingleValue*>(v)->GetSingle()));
            break;
        case FdoDataType_String:
            out += QuoteString(static_cast<FdoStringValue*>(v)->GetString());
            break;
        case FdoDataType_DateTime: {
            // The parts that are set choose the keyword. A value with neither a date nor a time is
            // written as NULL.
            FdoDateTime d = static_cast<FdoDateTimeValue*>(v)->GetDateTime();
            if (d.IsDateTime())
                out += L"TIMESTAMP '" + DateText(d) + L" " + TimeText(d) + L"'";
            else if (d.IsDate())
                out += L"DATE '" + DateText(d) + L"'";
            else if (d.IsTime())
                out += L"TIME '" + TimeText(d) + L"'";
            else
                out += L"NULL";
            break;
        }
        case FdoDataType_BLOB:
        case FdoDataType_CLOB: {
            // No literal syntax exists for large objects: written as the text
            // of their bytes in hexadecimal.
            FdoPtr<FdoByteArray> data = static_cast<FdoLOBValue*>(v)->GetData();
            std::wstring hex;
            static const wchar_t digits[] = L"0123456789ABCDEF";
            // Two digits per byte, high half first: the byte 0x4F gives "4F". Missing data gives
            // an empty quoted string.
            for (FdoInt32 i = 0; data && i < data->GetCount(); ++i) {
                hex += digits[(*data)[i] >> 4];
                hex += digits[(*data)[i] & 15];
            }
            out += QuoteString(hex);
            break;
        }
        default:
            Incomplete();
        }
    }

    // True while writing a filter; otherwise identifiers are never checked against the declared
    // names.
    bool m_filter;
    // Gives each declared name the one object that owns it; the pointers hold no reference.
    std::map<std::wstring, FdoComputedIdentifier*> m_decls;
    // Objects CollectExpr has entered; only the presence of a key matters.
    std::map<FdoComputedIdentifier*, bool> m_seen;
    // Registered identifiers in the order found, inner ones before those that use them.
    std::vector<FdoComputedIdentifier*> m_order;
    std::vector<std::wstring> m_given; // declaration order of parsed filters
};

} // namespace

// An expression has no place for declarations, so each computed identifier is spelled out where it
// occurs. Null throws.
std::wstring ExpressionText(FdoExpression* e) {
    Writer w(false);
    w.Expr(e);
    return w.out;
}

// The names must be collected before anything is written, because both the declarations and the
// filter body depend on them.
std::wstring FilterText(FdoFilter* f) {
    Writer w(true);
    w.CollectFilter(f);
    w.WriteDeclarations();
    w.Filter(f);
    return w.out;
}

} // namespace fdo_internal

FdoString* FdoExpression::ToString() {
    // The text is kept in the object so that the returned pointer stays valid, but only until the
    // next ToString call on it or its destruction.
    m_text = fdo_internal::ExpressionText(this);
    return m_text.c_str();
}

FdoString* FdoFilter::ToString() {
    m_text = fdo_internal::FilterText(this);
    return m_text.c_str();
}
