// Parser of filter and expression text. One recursive-descent grammar reads
// both: a parenthesised item is a filter or an expression by what it holds, so
// no backtracking is needed. Recursion and tree depth are bounded so that
// hostile text fails with an exception instead of exhausting the stack.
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

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace fdo_internal {

namespace {

/// Nesting of parentheses, NOT and signs, and depth of the tree built.
constexpr int kMaxNesting = 200;
// Counted apart from kMaxNesting because a flat chain such as "a + a + a" is read by a loop,
// without recursion, yet each operator puts one more level on the tree.
constexpr int kMaxTreeDepth = 2000;

enum class Tok {
    End,
    Name,   // unquoted name or keyword
    QName,  // "quoted identifier"
    String, // 'text'
    Integer,
    Real,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Concat,
    Eq,
    Ne,
    Gt,
    Ge,
    Lt,
    Le,
    Colon
};

struct Token {
    Tok kind = Tok::End;
    std::wstring text;  // name, string content or number text
    std::wstring upper; // a keyword in capitals; empty for other names
    // Zero-based offset of the token's first character, reported in error messages; for End it is
    // the length of the text.
    size_t pos = 0;
};

// Thrown by value from the lexer and the parser and caught in the two Parse functions at the end,
// which turn it into a public exception. The cause is null except for a failed geometry text,
// where it carries a reference that the handler takes over.
struct ParseError {
    std::wstring message;
    size_t pos;
    FdoException* cause;
};

// Changes ASCII letters only, so the result does not depend on the locale: 'a' is 97 and becomes
// 65, 'A'.
std::wstring Upper(const std::wstring& s) {
    std::wstring u = s;
    for (wchar_t& c : u)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - 32);
    return u;
}

class Lexer {
public:
    explicit Lexer(const std::wstring& s) : m_s(s) {}

    // Skips white space, then reads one token and leaves m_i just behind it. At the end of the
    // text it returns End, and does so again on each further call.
    Token Next() {
        while (m_i < m_s.size() && std::iswspace(static_cast<wint_t>(m_s[m_i])))
            ++m_i;
        Token t;
        t.pos = m_i;
        if (m_i >= m_s.size())
            return t;
        wchar_t c = m_s[m_i];
        auto one = [&](Tok k, size_t len) {
            t.kind = k;
            m_i += len;
            return t;
        };
        // Gives a null character past the end, so the look-ahead tests below need no bounds check
        // of their own.
        auto at = [&](size_t k) { return m_i + k < m_s.size() ? m_s[m_i + k] : L'\0'; };
        switch (c) {
        case L'(':
            return one(Tok::LParen, 1);
        case L')':
            return one(Tok::RParen, 1);
        case L',':
            return one(Tok::Comma, 1);
        case L'+':
            return one(Tok::Plus, 1);
        case L'-':
            return one(Tok::Minus, 1);
        case L'*':
            return one(Tok::Star, 1);
        case L'/':
            return one(Tok::Slash, 1);
        case L':':
            return one(Tok::Colon, 1);
        case L'=':
            return one(Tok::Eq, 1);
        case L'|':
            if (at(1) == L'|')
                return one(Tok::Concat, 2);
            // Fail does not return, so control cannot fall into the next case; the same holds for
            // '!'.
            Fail(L"unexpected character '|'", m_i);
        case L'!':
            if (at(1) == L'=')
                return one(Tok::Ne, 2);
            Fail(L"unexpected character '!'", m_i);
        case L'<':
            // The two-character operators are tried first; otherwise "<=" would come out as Lt
            // followed by Eq.
            if (at(1) == L'>')
                return one(Tok::Ne, 2);
            if (at(1) == L'=')
                return one(Tok::Le, 2);
            return one(Tok::Lt, 1);
        case L'>':
            if (at(1) == L'=')
                return one(Tok::Ge, 2);
            return one(Tok::Gt, 1);
        case L'\'':
        case L'"': {
            t.kind = c == L'\'' ? Tok::String : Tok::QName;
            // The position of the opening quote is kept so that a missing end is reported where
            // the string began, not at the end of the text.
            size_t start = m_i++;
            for (;;) {
                if (m_i >= m_s.size())
                    Fail(c == L'\'' ? L"missing closing quote of a string"
                                    : L"missing closing quote of a name",
                         start);
                if (m_s[m_i] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' yields it's.
                    // Only the quote that opened the token counts, so a double quote inside a
                    // string is plain text.
                    if (at(1) == c) {
                        t.text += c;
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                t.text += m_s[m_i++];
            }
            return t;
        }
        default:
            break;
        }
        // A number may start with a dot if a digit follows, so ".5" is read as a real; a dot alone
        // does not get in here. A sign is not part of the number and arrives as a token of its
        // own.
        if ((c >= L'0' && c <= L'9') || (c == L'.' && at(1) >= L'0' && at(1) <= L'9')) {
            size_t start = m_i;
            bool real = false;
            while (m_i < m_s.size() && m_s[m_i] >= L'0' && m_s[m_i] <= L'9')
                ++m_i;
            if (m_i < m_s.size() && m_s[m_i] == L'.') {
                real = true;
                ++m_i;
                while (m_i < m_s.size() && m_s[m_i] >= L'0' && m_s[m_i] <= L'9')
                    ++m_i;
            }
            if (m_i < m_s.size() && (m_s[m_i] == L'e' || m_s[m_i] == L'E')) {
                // The exponent is looked at through k first and m_i moves only once a digit is
                // found: "2e+3" is taken whole, while in "2e" the number ends before the 'e' and
                // the check below looks at that letter.
                size_t k = m_i + 1;
                if (k < m_s.size() && (m_s[k] == L'+' || m_s[k] == L'-'))
                    ++k;
                if (k < m_s.size() && m_s[k] >= L'0' && m_s[k] <= L'9') {
                    real = true;
                    m_i = k;
                    while (m_i < m_s.size() && m_s[m_i] >= L'0' && m_s[m_i] <= L'9')
                        ++m_i;
                }
            }
            // A number that runs straight into a name character is refused, not split into a
            // number and a name.
            if (m_i < m_s.size() && IsNameChar(m_s[m_i]))
                Fail(L"malformed number", start);
            t.kind = real ? Tok::Real : Tok::Integer;
            t.text = m_s.substr(start, m_i - start);
            return t;
        }
        size_t len = ScanName(m_s, m_i);
        if (len == 0)
            Fail(L"unexpected character", m_i);
        t.kind = Tok::Name;
        t.text = m_s.substr(m_i, len);
        // ENVELOPEINTERSECTS, the longest word the parser tests for, has 18 letters. For a longer
        // name upper stays empty, so it matches no keyword.
        if (len <= 18 && IsKeyword(t.text))
            t.upper = Upper(t.text);
        m_i += len;
        return t;
    }

private:
    [[noreturn]] void Fail(const wchar_t* what, size_t pos) {
        throw ParseError{what, pos, nullptr};
    }

    // A reference, not a copy: the string must outlive the lexer. Both Parse functions declare
    // their text before the parser for this reason.
    const std::wstring& m_s;
    size_t m_i = 0;
};

/// A parsed item: a filter or an expression, with the depth of its tree.
struct Item {
    // A finished item has either filter or expr set, and the null one tells AsFilter and AsExpr
    // that the item is of the wrong kind.
    FdoPtr<FdoFilter> filter;
    FdoPtr<FdoExpression> expr;
    // A leaf counts 1 and an operator one more than its deeper operand, so "a + b * c" has depth
    // 3.
    int depth = 1;
    // Set by Primary on what it read inside parentheses. Condition tests it so that a computed
    // identifier wrapped in a further pair does not start a declaration list.
    bool parenthesised = false;
};

// Each grammar level is a method that calls the next tighter one: Or, And, Not, Condition,
// Additive, Multiplicative, Unary, Primary. Primary goes back to Or inside parentheses and for
// function arguments. A level that finds none of its own operators hands the item up unchanged,
// which is how a plain expression passes through the filter levels. Declarations and counters
// build up during the parse, so an instance serves one text.
class Parser {
public:
    // Reads the first token at once, because Cur() needs a non-empty buffer. A lexer error can
    // therefore already be thrown here, and the Parse functions construct the parser inside their
    // try block.
    explicit Parser(const std::wstring& text) : m_lexer(text) { Fill(1); }

    Item Whole() {
        Item it = Or();
        // Without this test "a = 1 b" would be accepted and its tail silently dropped.
        if (Cur().kind != Tok::End)
            Fail(L"unexpected text");
        return it;
    }

    /// Names of the computed identifiers declared, in the order read.
    std::vector<std::wstring> Declared() const { return m_declOrder; }

private:
    // Tokens are read as the parser goes, with a few of look-ahead.
    const Token& Cur() const { return m_buf.front(); }
    // Looks k tokens past the current one without consuming any. Fill stops at End, so near the
    // end of the text the index is clamped and End is returned.
    const Token& Ahead(size_t k) {
        Fill(k + 1);
        return m_buf[std::min(k, m_buf.size() - 1)];
    }
    void Fill(size_t n) {
        while (m_buf.size() < n && (m_buf.empty() || m_buf.back().kind != Tok::End))
            m_buf.push_back(m_lexer.Next());
    }
    void Advance(size_t n = 1) {
        for (size_t i = 0; i < n; ++i) {
            // End stays in the buffer, so Cur() remains valid however far the parser advances.
            // Popping destroys the token, so a reference obtained from Cur() must not be used
            // after this call.
            if (m_buf.front().kind != Tok::End)
                m_buf.pop_front();
            Fill(1);
        }
    }
    // Expects the word in capitals. A quoted name has kind QName and so does not match, which lets
    // "or" in double quotes serve as a property name.
    bool IsWord(const wchar_t* upper) const {
        return Cur().kind == Tok::Name && Cur().upper == upper;
    }
    bool AcceptWord(const wchar_t* upper) {
        if (!IsWord(upper))
            return false;
        Advance();
        return true;
    }
    bool Accept(Tok k) {
        if (Cur().kind != k)
            return false;
        Advance();
        return true;
    }
    void Expect(Tok k, const wchar_t* what) {
        if (!Accept(k))
            Fail(what);
    }
    // Reports the position of the current token, so whether a check comes before or after Advance
    // decides which place the message points to.
    [[noreturn]] void Fail(const std::wstring& what) { throw ParseError{what, Cur().pos, nullptr}; }

    // Raises the nesting count for the length of a scope, so that it drops again on each way out.
    // The 200th level is still accepted and the 201st throws.
    struct Guard {
        explicit Guard(Parser& p) : p(p) {
            if (++p.m_nesting > kMaxNesting)
                p.Fail(L"text is nested too deeply");
        }
        ~Guard() { --p.m_nesting; }
        Parser& p;
    };

    // Called with the depth of a node about to be built, before its Create call, so a tree beyond
    // the limit is not put together first.
    void CheckDepth(int depth) {
        if (depth > kMaxTreeDepth)
            Fail(L"expression is too deep");
    }

    FdoPtr<FdoFilter> AsFilter(Item& it) {
        if (!it.filter)
            Fail(L"expected a condition");
        return it.filter;
    }
    FdoPtr<FdoExpression> AsExpr(Item& it) {
        if (!it.expr)
            Fail(L"expected an expression");
        return it.expr;
    }

    // Filter := Filter OR Filter | ...
    // Nesting is counted once per parenthesis, NOT, sign, call and group of
    // declarations, so that canonical text never nests deeper than the text
    // it came from ("-(a)" counts one, like "-a").
    Item Or() {
        Item left = And();
        while (IsWord(L"OR")) {
            // The left side has to be a filter only once an OR has been seen; until then an
            // expression may pass through. Checking before Advance makes the error point at the
            // OR.
            FdoPtr<FdoFilter> l = AsFilter(left);
            Advance();
            Item right = And();
            FdoPtr<FdoFilter> r = AsFilter(right);
            Item n;
            n.depth = std::max(left.depth, right.depth) + 1;
            CheckDepth(n.depth);
            n.filter = FdoBinaryLogicalOperator::Create(l, FdoBinaryLogicalOperations_Or, r);
            // The result becomes the next left side, so "a OR b OR c" groups as (a OR b) OR c.
            left = n;
        }
        return left;
    }

    // Works like Or() but one level tighter: "a OR b AND c" reads as a OR (b AND c), since Or()
    // gets the whole AND group as its right side.
    Item And() {
        Item left = Not();
        while (IsWord(L"AND")) {
            FdoPtr<FdoFilter> l = AsFilter(left);
            Advance();
            Item right = Not();
            FdoPtr<FdoFilter> r = AsFilter(right);
            Item n;
            n.depth = std::max(left.depth, right.depth) + 1;
            CheckDepth(n.depth);
            n.filter = FdoBinaryLogicalOperator::Create(l, FdoBinaryLogicalOperations_And, r);
            left = n;
        }
        return left;
    }

    Item Not() {
        if (IsWord(L"NOT")) {
            Guard g(*this);
            Advance();
            // Recursion allows "NOT NOT x". The operand is a single condition, so in "NOT a = 1
            // AND b = 2" the NOT covers a = 1 alone.
            Item x = Not();
            FdoPtr<FdoFilter> f = AsFilter(x);
            Item n;
            n.depth = x.depth + 1;
            CheckDepth(n.depth);
            n.filter = FdoUnaryLogicalOperator::Create(f, FdoUnaryLogicalOperations_Not);
            return n;
        }
        return Condition();
    }

    // For an item that holds a filter expr is null, the cast gives null, and the same message is
    // raised. The returned pointer has its own reference, independent of the item's.
    FdoPtr<FdoIdentifier> AsIdentifier(Item& it, const wchar_t* what) {
        auto* id = dynamic_cast<FdoIdentifier*>(it.expr.p);
        if (!id)
            Fail(what);
        return FdoPtr<FdoIdentifier>(FdoSafeAddRef(id));
    }

    // Reads one operand and lets the token behind it choose the kind of condition. With no match
    // the operand is returned as it is, because a function argument or a parenthesised sum also
    // comes through here.
    Item Condition() {
        Item left = Additive();
        if (left.filter)
            return left; // a parenthesised filter
        // Declarations: "(expr) AS name, ... , filter".
        if (Cur().kind == Tok::Comma && !left.parenthesised && m_inList == 0 &&
            left.expr->GetExpressionType() == FdoExpressionItemType_ComputedIdentifier) {
            // Entered for a text such as "(a * 2) AS b, b > 3". Inside function arguments m_inList
            // is above zero and the comma is left to the argument loop.
            Guard g(*this);
            for (;;) {
                auto* c = static_cast<FdoComputedIdentifier*>(left.expr.p);
                // Stored before the rest is read, so that the text behind the comma can already
                // use the name. If a name is declared again, the later declaration replaces the
                // earlier one in the map, while m_declOrder lists both.
                m_decls[c->GetText()] = FdoPtr<FdoComputedIdentifier>(FdoSafeAddRef(c));
                m_declOrder.push_back(c->GetText());
                Expect(Tok::Comma, L"expected ','");
                Item next = Or();
                if (next.expr &&
                    next.expr->GetExpressionType() == FdoExpressionItemType_ComputedIdentifier &&
                    Cur().kind == Tok::Comma) {
                    left = next;
                    continue;
                }
                // Called for its check alone: a list of declarations has to end in a filter, not
                // in an expression.
                AsFilter(next);
                return next;
            }
        }
        static const struct {
            Tok tok;
            FdoComparisonOperations op;
        } comps[] = {{Tok::Eq, FdoComparisonOperations_EqualTo},
                     {Tok::Ne, FdoComparisonOperations_NotEqualTo},
                     {Tok::Gt, FdoComparisonOperations_GreaterThan},
                     {Tok::Ge, FdoComparisonOperations_GreaterThanOrEqualTo},
                     {Tok::Lt, FdoComparisonOperations_LessThan},
                     {Tok::Le, FdoComparisonOperations_LessThanOrEqualTo}};
        // A comparison does not chain: in "a = b = c" the second '=' is left unread and the caller
        // reports it.
        for (const auto& c : comps) {
            if (Accept(c.tok))
                return Comparison(left, c.op);
        }
        if (AcceptWord(L"LIKE"))
            return Comparison(left, FdoComparisonOperations_Like);
        if (AcceptWord(L"IN")) {
            FdoPtr<FdoIdentifier> id = AsIdentifier(left, L"IN needs a property name");
            Expect(Tok::LParen, L"expected '(' after IN");
            FdoPtr<FdoValueExpressionCollection> values = FdoValueExpressionCollection::Create();
            do {
                // Unary suffices for the list and keeps sums out. "-5" arrives as one negative
                // literal, not as a negation node, and so passes the cast below. An empty list
                // fails here, since ')' starts no operand.
                Item v = Unary();
                auto* ve = dynamic_cast<FdoValueExpression*>(v.expr.p);
                if (!ve)
                    Fail(L"IN lists values and parameters only");
                values->Add(ve);
            } while (Accept(Tok::Comma));
            Expect(Tok::RParen, L"expected ')' after the IN list");
            Item n;
            n.depth = left.depth + 1;
            n.filter = FdoInCondition::Create(id, values);
            return n;
        }
        // Here NULL follows a property name and tests it. Where an operand is expected, the same
        // word is read by NameItem as a null value.
        if (IsWord(L"NULL")) {
            FdoPtr<FdoIdentifier> id = AsIdentifier(left, L"NULL needs a property name");
            Advance();
            Item n;
            n.depth = left.depth + 1;
            n.filter = FdoNullCondition::Create(id);
            return n;
        }
        if (IsWord(L"BEYOND") || IsWord(L"WITHINDISTANCE")) {
            // The operator is taken from the current word and must be read before Advance moves
            // past it.
            FdoDistanceOperations op =
                IsWord(L"BEYOND") ? FdoDistanceOperations_Beyond : FdoDistanceOperations_Within;
            FdoPtr<FdoIdentifier> id = AsIdentifier(left, L"a distance needs a property name");
            Advance();
            // Not Additive: a signed distance must not read as a subtraction.
            Item g = Unary();
            FdoPtr<FdoExpression> geom = AsExpr(g);
            // The lexer delivers the sign as a separate token, so it is consumed here and
            // multiplied in below. An integer text such as "5" is also read as a double.
            double sign = 1;
            if (Accept(Tok::Minus))
                sign = -1;
            else
                Accept(Tok::Plus);
            if (Cur().kind != Tok::Integer && Cur().kind != Tok::Real)
                Fail(L"expected a distance");
            double d = 0;
            TextToDouble(ToNarrow(Cur().text), d);
            Advance();
            Item n;
            n.depth = std::max(left.depth, g.depth) + 1;
            CheckDepth(n.depth);
            n.filter = FdoDistanceCondition::Create(id, op, geom, sign * d);
            return n;
        }
        static const struct {
            const wchar_t* word;
            FdoSpatialOperations op;
        } spatial[] = {{L"CONTAINS", FdoSpatialOperations_Contains},
                       {L"CROSSES", FdoSpatialOperations_Crosses},
                       {L"DISJOINT", FdoSpatialOperations_Disjoint},
                       {L"EQUALS", FdoSpatialOperations_Equals},
                       {L"INTERSECTS", FdoSpatialOperations_Intersects},
                       {L"OVERLAPS", FdoSpatialOperations_Overlaps},
                       {L"TOUCHES", FdoSpatialOperations_Touches},
                       {L"WITHIN", FdoSpatialOperations_Within},
                       {L"COVEREDBY", FdoSpatialOperations_CoveredBy},
                       {L"INSIDE", FdoSpatialOperations_Inside},
                       {L"ENVELOPEINTERSECTS", FdoSpatialOperations_EnvelopeIntersects}};
        for (const auto& s : spatial) {
            if (IsWord(s.word)) {
                FdoPtr<FdoIdentifier> id =
                    AsIdentifier(left, L"a spatial condition needs a property name");
                Advance();
                // The whole additive expression is the geometry operand. AND and OR are not
                // consumed at that level, so "g INTERSECTS h AND x = 1" ends the operand at h.
                Item g = Additive();
                FdoPtr<FdoExpression> geom = AsExpr(g);
                Item n;
                n.depth = std::max(left.depth, g.depth) + 1;
                CheckDepth(n.depth);
                n.filter = FdoSpatialCondition::Create(id, s.op, geom);
                return n;
            }
        }
        return left; // an expression; the caller decides whether that fits
    }

    // The operator has already been consumed. The right side is read with Additive, so "a = b + 1"
    // compares a with the whole sum.
    Item Comparison(Item& left, FdoComparisonOperations op) {
        FdoPtr<FdoExpression> l = AsExpr(left);
        Item right = Additive();
        FdoPtr<FdoExpression> r = AsExpr(right);
        Item n;
        n.depth = std::max(left.depth, right.depth) + 1;
        CheckDepth(n.depth);
        n.filter = FdoComparisonCondition::Create(l, op, r);
        return n;
    }

    // Shared by Additive and Multiplicative. It checks both operands, because a parenthesised
    // filter may turn up where an expression is needed, as in "1 + (a = 2)".
    Item Binary(Item& left, FdoBinaryOperations op, Item& right) {
        FdoPtr<FdoExpression> l = AsExpr(left);
        FdoPtr<FdoExpression> r = AsExpr(right);
        Item n;
        n.depth = std::max(left.depth, right.depth) + 1;
        CheckDepth(n.depth);
        n.expr = FdoBinaryExpression::Create(l, op, r);
        return n;
    }

    Item Additive() {
        Item left = Multiplicative();
        for (;;) {
            FdoBinaryOperations op;
            // '+' and '||' produce the same Add operation, so the tree does not tell which of them
            // was written.
            if (Cur().kind == Tok::Plus || Cur().kind == Tok::Concat)
                op = FdoBinaryOperations_Add;
            else if (Cur().kind == Tok::Minus)
                op = FdoBinaryOperations_Subtract;
            else
                return left;
            // The result is dropped; the call makes a wrong left operand fail while the operator
            // is still the current token.
            AsExpr(left);
            Advance();
            Item right = Multiplicative();
            // Feeding the result back as the left side gives "a - b - c" the meaning (a - b) - c.
            left = Binary(left, op, right);
        }
    }

    Item Multiplicative() {
        Item left = Unary();
        for (;;) {
            FdoBinaryOperations op;
            if (Cur().kind == Tok::Star)
                op = FdoBinaryOperations_Multiply;
            else if (Cur().kind == Tok::Slash)
                op = FdoBinaryOperations_Divide;
            else
                return left;
            AsExpr(left);
            Advance();
            Item right = Unary();
            left = Binary(left, op, right);
        }
    }

    Item Unary() {
        if (Cur().kind == Tok::Minus || Cur().kind == Tok::Plus) {
            bool minus = Cur().kind == Tok::Minus;
            Advance();
            std::unique_ptr<Guard> g;
            // Before a parenthesis no level is taken here, because Primary counts one for it. The
            // guard is held by pointer so that it can be left out and still last until the method
            // returns.
            if (Cur().kind != Tok::LParen)
                g = std::make_unique<Guard>(*this);
            // A minus directly before a number becomes part of the literal. This is what makes the
            // smallest 64-bit integer readable as an integer, since its digits without the sign do
            // not fit.
            if (minus && (Cur().kind == Tok::Integer || Cur().kind == Tok::Real))
                return Number(true);
            Item x = Unary();
            FdoPtr<FdoExpression> e = AsExpr(x);
            // A plus adds no node: the operand itself is returned, once it has been checked to be
            // an expression.
            if (!minus)
                return x;
            Item n;
            n.depth = x.depth + 1;
            CheckDepth(n.depth);
            n.expr = FdoUnaryExpression::Create(FdoUnaryOperations_Negate, e);
            return n;
        }
        return Primary();
    }

    static std::string ToNarrow(const std::wstring& s) {
        std::string out;
        for (wchar_t c : s)
            out += static_cast<char>(c); // number texts are ASCII by construction
        return out;
    }

    // With negative set, the caller has already consumed the minus and the current token is the
    // number. The text is copied first because Advance destroys the token.
    Item Number(bool negative) {
        Item n;
        std::wstring text = Cur().text;
        bool real = Cur().kind == Tok::Real;
        Advance();
        if (!real) {
            // Int32 when it fits, Int64 when that fits, a double beyond.
            unsigned long long v = 0;
            bool overflow = false;
            for (wchar_t c : text) {
                unsigned d = static_cast<unsigned>(c - L'0');
                // Tests whether v * 10 + d would exceed the unsigned 64-bit maximum,
                // 18446744073709551615, without computing it. With v = 1844674407370955161 a next
                // digit 5 still passes, and a 6 lowers the quotient to ...160 and counts as
                // overflow.
                if (v > (~0ULL - d) / 10) {
                    overflow = true;
                    break;
                }
                v = v * 10 + d;
            }
            // The negative range reaches one further than the positive one, so 9223372036854775808
            // is allowed with a minus only.
            unsigned long long limit64 = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
            if (!overflow && v <= limit64) {
                // The negation is done on the unsigned value, because 9223372036854775808 has no
                // positive signed counterpart to negate.
                long long s =
                    negative ? static_cast<long long>(0ULL - v) : static_cast<long long>(v);
                // The sign is already applied here: -2147483648 becomes an Int32, while 2147483648
                // becomes an Int64.
                if (s >= INT32_MIN && s <= INT32_MAX)
                    n.expr = FdoInt32Value::Create(static_cast<FdoInt32>(s));
                else
                    n.expr = FdoInt64Value::Create(static_cast<FdoInt64>(s));
                return n;
            }
        }
        // Reached by reals and by integers outside the 64-bit range: 9223372036854775808 without a
        // minus ends up as a double.
        double d = 0;
        if (!TextToDouble(ToNarrow(text), d))
            Fail(L"malformed number");
        n.expr = FdoDoubleValue::Create(negative ? -d : d);
        return n;
    }

    FdoPtr<FdoIdentifier> NameAfterAs() {
        if (Cur().kind != Tok::Name && Cur().kind != Tok::QName)
            Fail(L"expected a name after AS");
        // The test covers unquoted names only; in double quotes a keyword is accepted as the name.
        if (Cur().kind == Tok::Name && IsKeyword(Cur().text))
            Fail(L"a keyword cannot name a computed identifier");
        FdoPtr<FdoIdentifier> id = FdoIdentifier::Create(Cur().text.c_str());
        Advance();
        return id;
    }

    Item Primary() {
        // Refers to the front of the token buffer, so its text has to be used before Advance is
        // called, as the string case below does.
        const Token& t = Cur();
        switch (t.kind) {
        case Tok::LParen: {
            Guard g(*this);
            Advance();
            // Parentheses open a fresh context in which a comma may again follow a declaration,
            // even inside a function argument. The old count is put back so that the next comma of
            // the call separates arguments again.
            int savedList = m_inList;
            m_inList = 0;
            Item inner = Or();
            m_inList = savedList;
            Expect(Tok::RParen, L"expected ')'");
            // Only an expression can be named. After a parenthesised filter the AS is left unread,
            // and the caller fails on it.
            if (inner.expr && AcceptWord(L"AS")) {
                FdoPtr<FdoIdentifier> name = NameAfterAs();
                Item n;
                n.depth = inner.depth + 1;
                CheckDepth(n.depth);
                n.expr = FdoComputedIdentifier::Create(name->GetText(), inner.expr);
                return n;
            }
            inner.parenthesised = true;
            return inner;
        }
        case Tok::Integer:
        case Tok::Real:
            return Number(false);
        case Tok::String: {
            Item n;
            n.expr = FdoStringValue::Create(t.text.c_str());
            Advance();
            return n;
        }
        case Tok::Colon: {
            Advance();
            // Both :name and :'some name' are accepted. The word is not checked against the
            // keywords, so a parameter may be called :date.
            if (Cur().kind != Tok::Name && Cur().kind != Tok::String)
                Fail(L"expected a parameter name");
            Item n;
            n.expr = FdoParameter::Create(Cur().text.c_str());
            Advance();
            return n;
        }
        case Tok::QName:
        case Tok::Name:
            return NameItem();
        case Tok::End:
            Fail(L"unexpected end of text");
        default:
            Fail(L"unexpected symbol");
        }
    }

    Item NameItem() {
        // A copy, because the token is popped below while its text, and up, which refers into it,
        // are still needed.
        const Token t = Cur();
        bool quoted = t.kind == Tok::QName;
        const std::wstring& up = t.upper;
        Item n;
        if (!quoted) {
            if (up == L"TRUE" || up == L"FALSE") {
                Advance();
                n.expr = FdoBooleanValue::Create(up == L"TRUE");
                return n;
            }
            if (up == L"NULL") {
                Advance();
                n.expr = FdoDataValue::Create(FdoDataType_String);
                return n;
            }
            // These words start a literal only when a string follows, as in DATE '2024-05-17'.
            // Otherwise they go on as ordinary names, so a property or function may be called
            // Date.
            if ((up == L"DATE" || up == L"TIME" || up == L"TIMESTAMP") &&
                Ahead(1).kind == Tok::String) {
                Advance();
                n.expr = DateTime(up, Cur().text);
                Advance();
                return n;
            }
            // Just the exact form GEOMFROMTEXT('...') is turned into a geometry value here. With
            // another argument, such as a parameter, it falls through and becomes a normal
            // function call.
            if (up == L"GEOMFROMTEXT" && Ahead(1).kind == Tok::LParen &&
                Ahead(2).kind == Tok::String && Ahead(3).kind == Tok::RParen) {
                // Steps over the word and the parenthesis to the string, so an error in the
                // geometry text is reported at the string. The second Advance(2) passes the string
                // and the closing parenthesis.
                Advance(2);
                n.expr = Geometry(Cur().text);
                Advance(2);
                return n;
            }
            // The remaining keywords cannot be names unless they are put in double quotes, which
            // skips this whole block.
            if (IsKeyword(t.text) && up != L"DATE" && up != L"TIME" && up != L"TIMESTAMP" &&
                up != L"GEOMFROMTEXT")
                Fail(L"unexpected keyword " + up);
        }
        Advance();
        if (Accept(Tok::LParen)) {
            Guard g(*this);
            FdoPtr<FdoExpressionCollection> args = FdoExpressionCollection::Create();
            int depth = 1;
            if (!Accept(Tok::RParen)) {
                do {
                    // While the count is raised, Condition leaves the comma after "(x) AS y"
                    // alone, so this loop can use it to go on to the next argument.
                    ++m_inList;
                    Item a = Or();
                    --m_inList;
                    args->Add(AsExpr(a));
                    // A call stands one level above its deepest argument; without arguments it is
                    // a leaf of depth 1.
                    depth = std::max(depth, a.depth + 1);
                } while (Accept(Tok::Comma));
                Expect(Tok::RParen, L"expected ')' after the arguments");
            }
            CheckDepth(depth);
            n.depth = depth;
            n.expr = FdoFunction::Create(t.text.c_str(), args);
            // FDO also reads a call named without parentheses around it:
            // "Lower(layer) AS name".
            if (AcceptWord(L"AS")) {
                FdoPtr<FdoIdentifier> name = NameAfterAs();
                CheckDepth(depth + 1);
                n.depth = depth + 1;
                n.expr = FdoComputedIdentifier::Create(name->GetText(), n.expr);
            }
            return n;
        }
        if (!quoted) {
            // An unquoted name declared earlier in the text yields the declared computed
            // identifier itself, with a reference added, not a new identifier. The match is exact,
            // including case, and a quoted name bypasses it.
            auto it = m_decls.find(t.text);
            if (it != m_decls.end()) {
                n.expr = FdoPtr<FdoExpression>(it->second.AddRefPtr());
                return n;
            }
        }
        n.expr = FdoIdentifier::Create(t.text.c_str());
        return n;
    }

    // Goes from text to a geometry model to FGF bytes, which the value object is built from. An
    // FdoException raised on the way travels as the cause of the ParseError, so its reference must
    // not be released here.
    FdoPtr<FdoExpression> Geometry(const std::wstring& wkt) {
        try {
            Geom g = ParseWkt(wkt);
            std::vector<uint8_t> fgf = WriteFgf(g);
            FdoPtr<FdoByteArray> bytes =
                FdoByteArray::Create(fgf.data(), static_cast<FdoInt32>(fgf.size()));
            return FdoPtr<FdoExpression>(FdoGeometryValue::Create(bytes));
        } catch (FdoException* e) {
            throw ParseError{L"invalid geometry text", Cur().pos, e};
        }
    }

    // Wants exactly n digits from position at, and fails if the text is too short. Callers ask for
    // five at most, so out cannot overflow.
    static bool Digits(const std::wstring& s, size_t at, size_t n, int& out) {
        if (at + n > s.size())
            return false;
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (s[i] < L'0' || s[i] > L'9')
                return false;
            out = out * 10 + (s[i] - L'0');
        }
        return true;
    }

    // Reads year, month and day and moves i behind them: in "2024-05-17" it stands at 5, 8 and
    // finally 10. The year may have one to five digits, month and day need two. The fields of d
    // are set only after all checks have passed.
    bool ParseDate(const std::wstring& s, size_t& i, FdoDateTime& d) {
        size_t yl = 0;
        while (i + yl < s.size() && s[i + yl] >= L'0' && s[i + yl] <= L'9' && yl < 5)
            ++yl;
        int y, m, day;
        if (yl < 1 || !Digits(s, i, yl, y) || i + yl >= s.size() || s[i + yl] != L'-')
            return false;
        i += yl + 1;
        if (!Digits(s, i, 2, m) || i + 2 >= s.size() || s[i + 2] != L'-')
            return false;
        i += 3;
        if (!Digits(s, i, 2, day))
            return false;
        i += 2;
        // Five digits allow a year up to 99999, so it is tested against the Int16 maximum before
        // the casts narrow the values.
        if (y > 32767 || m < 1 || m > 12 || day < 1 || day > 31)
            return false;
        d.year = static_cast<FdoInt16>(y);
        d.month = static_cast<FdoInt8>(m);
        d.day = static_cast<FdoInt8>(day);
        return true;
    }

    // Seconds are optional and may have a fraction: "10:30" and "10:30:05.25" both pass. As in
    // ParseDate, i moves along and d is written last.
    bool ParseTime(const std::wstring& s, size_t& i, FdoDateTime& d) {
        int h, m;
        if (!Digits(s, i, 2, h) || i + 2 >= s.size() || s[i + 2] != L':')
            return false;
        i += 3;
        if (!Digits(s, i, 2, m))
            return false;
        i += 2;
        float sec = 0;
        if (i < s.size() && s[i] == L':') {
            ++i;
            size_t start = i;
            while (i < s.size() && ((s[i] >= L'0' && s[i] <= L'9') || s[i] == L'.'))
                ++i;
            // At least two characters are required, so "10:30:5" is refused. Text such as "1.2.3"
            // gets through the scan above and is left to TextToFloat.
            if (i - start < 2 || !TextToFloat(ToNarrow(s.substr(start, i - start)), sec))
                return false;
        }
        // Values from 60 up to, but not including, 62 are let through for the seconds. Written as
        // a negated range so that a NaN would fail as well.
        if (h > 23 || m > 59 || !(sec >= 0 && sec < 62))
            return false;
        d.hour = static_cast<FdoInt8>(h);
        d.minute = static_cast<FdoInt8>(m);
        d.seconds = sec;
        return true;
    }

    // The caller has moved to the string token, so a failure is reported at the literal's text. A
    // date alone leaves the time fields of d as its constructor set them, and a time alone the
    // date fields.
    FdoPtr<FdoExpression> DateTime(const std::wstring& kind, const std::wstring& text) {
        FdoDateTime d;
        size_t i = 0;
        bool ok;
        if (kind == L"DATE") {
            ok = ParseDate(text, i, d);
        } else if (kind == L"TIME") {
            ok = ParseTime(text, i, d);
        } else {
            // The order matters: ParseDate advances i, and the separator, a space or a 'T', is
            // then looked for at the new place.
            ok = ParseDate(text, i, d) && i < text.size() && (text[i] == L' ' || text[i] == L'T');
            if (ok) {
                ++i;
                ok = ParseTime(text, i, d);
            }
        }
        // The whole string has to be used up, so "2024-05-17x" is refused although its start is a
        // valid date.
        if (!ok || i != text.size())
            Fail(L"invalid " + kind + L" literal");
        return FdoPtr<FdoExpression>(FdoDateTimeValue::Create(d));
    }

    Lexer m_lexer;
    // The front is the current token; anything behind it was fetched by Ahead().
    std::deque<Token> m_buf;
    int m_nesting = 0;
    int m_inList = 0; // inside function arguments, where ',' separates arguments
    // Holds its own references, so a declared identifier stays alive for later uses in the text
    // until the parser is destroyed.
    std::map<std::wstring, FdoPtr<FdoComputedIdentifier>> m_decls;
    std::vector<std::wstring> m_declOrder;
};

// For the filter text "a = " the result is "Error parsing filter at position 4: unexpected end of
// text."
std::wstring Message(const wchar_t* kind, const ParseError& e) {
    return std::wstring(L"Error parsing ") + kind + L" at position " + std::to_wstring(e.pos) +
           L": " + e.message + L".";
}

} // namespace

} // namespace fdo_internal

using fdo_internal::Item;
using fdo_internal::ParseError;
using fdo_internal::Parser;

// Null is treated as empty text, which fails as there is no operand to read. On success the caller
// owns the returned reference.
FdoFilter* FdoFilter::Parse(FdoString* filterText) {
    std::wstring text = filterText ? filterText : L"";
    try {
        Parser p(text);
        Item it = p.Whole();
        // A text such as "a + 1" parses without error but is an expression, so it is refused here,
        // at position 0.
        if (!it.filter)
            throw ParseError{L"the text is not a filter", 0, nullptr};
        // The declared names are recorded for the filter, as the tree itself holds a declared
        // identifier only where the filter uses it.
        fdo_internal::FilterDeclarations::Set(*it.filter, p.Declared());
        return it.filter.Detach();
    } catch (ParseError& e) {
        // Takes over the reference carried by the error, so it is released when the handler is
        // left.
        FdoPtr<FdoException> cause = e.cause;
        std::wstring msg = fdo_internal::Message(L"filter", e);
        throw FdoFilterException::Create(msg.c_str(), cause);
    }
}

// Mirrors FdoFilter::Parse for expressions. A lone "(a + 1) AS b" is accepted and gives a computed
// identifier, but a comma behind it starts a declaration list, which must end in a filter and so
// cannot succeed here.
FdoExpression* FdoExpression::Parse(FdoString* expressionText) {
    std::wstring text = expressionText ? expressionText : L"";
    try {
        Parser p(text);
        Item it = p.Whole();
        if (!it.expr)
            throw ParseError{L"the text is not an expression", 0, nullptr};
        return it.expr.Detach();
    } catch (ParseError& e) {
        FdoPtr<FdoException> cause = e.cause;
        std::wstring msg = fdo_internal::Message(L"expression", e);
        throw FdoExpressionException::Create(msg.c_str(), cause);
    }
}
