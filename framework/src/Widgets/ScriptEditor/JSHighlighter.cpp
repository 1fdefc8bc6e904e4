/*
 * Colours script text line by line with a small scanner and keeps the word lists that the
 * completer offers too. Qt calls highlightBlock for each line that needs it, and the only thing
 * carried from one line to the next is whether a block comment is still open. The keyword and
 * built-in sets are shared by all highlighters and filled once, while colours and known names
 * belong to each highlighter.
 */
#include "svframework/Widgets/ScriptEditor/JSHighlighter.h"

#include <mutex>

#include <QTextCharFormat>
#include <QTextDocument>

namespace {

// Being local to the function, the set is built on first use and does not depend on the order in
// which static objects are initialised. It is empty until FillWordSets has run.
QSet<QString>& KeywordSet() {
    static QSet<QString> words;
    return words;
}

QSet<QString>& BuiltInSet() {
    static QSet<QString> words;
    return words;
}

std::once_flag g_wordSetsOnce;

// Must run through initWordSets only, so that the sets no longer change once references to them
// have been handed out.
void FillWordSets() {
    static const char* const keywords[] = {
        "break", "case",    "catch",  "continue", "default", "delete", "do",
        "else",  "finally", "for",    "function", "if",      "in",     "instanceof",
        "new",   "return",  "switch", "this",     "throw",   "try",    "typeof",
        "var",   "void",    "while",  "with",     "true",    "false",  "null"};
    static const char* const builtIns[] = {"Object",
                                           "prototype",
                                           "create",
                                           "defineProperty",
                                           "defineProperties",
                                           "getOwnPropertyDescriptor",
                                           "keys",
                                           "getOwnPropertyNames",
                                           "constructor",
                                           "__parent__",
                                           "__proto__",
                                           "__defineGetter__",
                                           "__defineSetter__",
                                           "eval",
                                           "hasOwnProperty",
                                           "isPrototypeOf",
                                           "__lookupGetter__",
                                           "__lookupSetter__",
                                           "__noSuchMethod__",
                                           "propertyIsEnumerable",
                                           "toSource",
                                           "toLocaleString",
                                           "toString",
                                           "unwatch",
                                           "valueOf",
                                           "watch",
                                           "Function",
                                           "arguments",
                                           "arity",
                                           "caller",
                                           "length",
                                           "name",
                                           "apply",
                                           "bind",
                                           "call",
                                           "String",
                                           "fromCharCode",
                                           "charAt",
                                           "charCodeAt",
                                           "concat",
                                           "indexOf",
                                           "lastIndexOf",
                                           "localCompare",
                                           "match",
                                           "quote",
                                           "replace",
                                           "search",
                                           "slice",
                                           "split",
                                           "substr",
                                           "substring",
                                           "toLocaleLowerCase",
                                           "toLocaleUpperCase",
                                           "toLowerCase",
                                           "toUpperCase",
                                           "trim",
                                           "trimLeft",
                                           "trimRight",
                                           "Array",
                                           "isArray",
                                           "index",
                                           "input",
                                           "pop",
                                           "push",
                                           "reverse",
                                           "shift",
                                           "sort",
                                           "splice",
                                           "unshift",
                                           "join",
                                           "filter",
                                           "forEach",
                                           "every",
                                           "map",
                                           "some",
                                           "reduce",
                                           "reduceRight",
                                           "RegExp",
                                           "global",
                                           "ignoreCase",
                                           "lastIndex",
                                           "multiline",
                                           "source",
                                           "exec",
                                           "test",
                                           "JSON",
                                           "parse",
                                           "stringify",
                                           "decodeURI",
                                           "decodeURIComponent",
                                           "encodeURI",
                                           "encodeURIComponent",
                                           "isFinite",
                                           "isNaN",
                                           "parseFloat",
                                           "parseInt",
                                           "Infinity",
                                           "Math",
                                           "NaN",
                                           "undefined",
                                           "document",
                                           "window",
                                           "navigator",
                                           "userAgent"};
    for (const char* word : keywords)
        KeywordSet().insert(QString::fromLatin1(word));
    for (const char* word : builtIns)
        BuiltInSet().insert(QString::fromLatin1(word));
}

// Scanner states inside one line; the block comment's value is also what a line stores.
enum State {
    // Also the value Qt returns as the previous state of the first line, so a document starts
    // outside any comment.
    Neutral = -1,
    InNumber = 1,
    InIdentifier = 2,
    InString = 3,
    // Must equal kBlockCommentOpen: highlightBlock stores that constant and compares it with this
    // value on the next line.
    InBlockComment = 4,
    InRegExp = 5
};

} // namespace

JSHighlighter::JSHighlighter(QTextDocument* document, const QSet<QString>& knownIds)
    : QSyntaxHighlighter(document), m_knownIds(knownIds) {
    // highlightBlock reads the two sets directly, without a call to initWordSets, so they must be
    // filled before any line is coloured.
    initWordSets();
    // Background, Sidebar and LineNumber get no entry, so color() returns an invalid QColor for
    // them; JSEdit handles those three itself.
    m_colors[JSEdit::Text] = QColor(QStringLiteral("#000000"));
    m_colors[JSEdit::Comment] = QColor(QStringLiteral("#D0D0D0"));
    m_colors[JSEdit::Number] = QColor(QStringLiteral("#00D000"));
    m_colors[JSEdit::String] = QColor(QStringLiteral("#D00000"));
    m_colors[JSEdit::Operator] = QColor(QStringLiteral("#D0D000"));
    m_colors[JSEdit::Identifier] = QColor(QStringLiteral("#0000D0"));
    m_colors[JSEdit::Keyword] = QColor(QStringLiteral("#40D0D0"));
    m_colors[JSEdit::BuiltIn] = QColor(QStringLiteral("#00D0D0"));
    m_colors[JSEdit::CurrentLine] = QColor(QStringLiteral("#505050"));
}

JSHighlighter::~JSHighlighter() = default;

void JSHighlighter::initWordSets() {
    // The first call fills the sets; a call from another thread meanwhile waits until they are
    // complete.
    std::call_once(g_wordSetsOnce, FillWordSets);
}

const QSet<QString>& JSHighlighter::keywords() {
    initWordSets();
    return KeywordSet();
}

const QSet<QString>& JSHighlighter::builtIns() {
    initWordSets();
    return BuiltInSet();
}

void JSHighlighter::setColor(JSEdit::ColorComponent component, const QColor& color) {
    m_colors[component] = color;
    // The colours are stored in the formats of each line, so the whole document has to be scanned
    // again for the new one to show.
    rehighlight();
}

QColor JSHighlighter::color(JSEdit::ColorComponent component) const {
    return m_colors.value(component);
}

void JSHighlighter::colour(int start, int count, JSEdit::ColorComponent component) {
    // With a QColor, setFormat changes only the text colour, not the font or the background.
    setFormat(start, count, m_colors.value(component));
}

// Goes through the line with one state, where start marks the first character of the current
// token. A character that ends a number or word is not consumed but looked at again as Neutral. In
// "var x=12;" the space ends "var", a keyword; "x" is coloured only if it is a known name; "=" and
// ";" are operators and "12" is a number.
void JSHighlighter::highlightBlock(const QString& text) {
    // A line that begins inside a comment keeps start at 0, so it is coloured from its first
    // character. Any other stored value counts as nothing open.
    int state = previousBlockState() == InBlockComment ? InBlockComment : Neutral;
    int start = 0;
    int pos = 0;
    const int length = text.length();

    // A finished word is a keyword, else a built-in or known name, else left alone.
    const auto endWord = [&](int end) {
        // Words are compared with their case, so "Var" is no keyword. The scanner ends an
        // identifier at a full stop, so the parts of SOURCE.Name are looked up separately.
        const QString word = text.mid(start, end - start);
        if (KeywordSet().contains(word))
            colour(start, end - start, JSEdit::Keyword);
        else if (BuiltInSet().contains(word) || m_knownIds.contains(word))
            colour(start, end - start, JSEdit::BuiltIn);
    };

    while (pos < length) {
        const QChar ch = text.at(pos);
        // A null character at the end of the line, which matches neither "*" nor "/", so the tests
        // for two characters need no range check.
        const QChar next = pos + 1 < length ? text.at(pos + 1) : QChar();
        switch (state) {
        case Neutral:
            // Set anew on each pass, so whichever branch starts a token, its first character is
            // already recorded.
            start = pos;
            if (ch.isSpace()) {
                ++pos;
            } else if (ch.isDigit()) {
                state = InNumber;
                ++pos;
            } else if (ch.isLetter() || ch == QLatin1Char('_')) {
                state = InIdentifier;
                ++pos;
            } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                state = InString;
                ++pos;
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = InBlockComment;
                pos += 2;
            } else if (ch == QLatin1Char('/') && next == QLatin1Char('/')) {
                // The count is larger than the rest of the line when the comment starts further
                // in; setFormat stops at the end of the line.
                colour(start, length, JSEdit::Comment);
                pos = length;
            } else if (ch == QLatin1Char('/')) {
                // Comes after both comment tests, as any other slash is taken for the start of a
                // regular expression.
                state = InRegExp;
                ++pos;
            } else {
                // Brackets keep the default colour. All other characters that reach this branch
                // count as operators, one at a time, including commas, semicolons and full stops.
                if (!QStringLiteral("(){}[]").contains(ch))
                    colour(pos, 1, JSEdit::Operator);
                ++pos;
            }
            break;
        case InNumber:
            // A number is a run of digits only: "3.14" is coloured as the number 3, the operator
            // "." and the number 14, and in "12px" a new word starts at "p".
            if (ch.isDigit() && !ch.isSpace()) {
                ++pos;
            } else {
                colour(start, pos - start, JSEdit::Number);
                state = Neutral;
            }
            break;
        case InIdentifier:
            // Digits are allowed once a word has begun, so "x2" is one word, whereas "2x" is a
            // number followed by a word.
            if (ch.isLetter() || ch.isDigit() || ch == QLatin1Char('_')) {
                ++pos;
            } else {
                endWord(pos);
                state = Neutral;
            }
            break;
        // Only the kind of quote found at start closes the string, so "it's" in double quotes
        // stays whole. The look back is within the line, because the opening quote has been
        // stepped over before this state is entered.
        case InString:
            // Only the one character before the quote is looked at, so a quote after an
            // escaped backslash does not close the string either.
            if (ch == text.at(start) && text.at(pos - 1) != QLatin1Char('\\')) {
                ++pos;
                colour(start, pos - start, JSEdit::String);
                state = Neutral;
            } else {
                ++pos;
            }
            break;
        case InBlockComment:
            if (ch == QLatin1Char('*') && next == QLatin1Char('/')) {
                // Moves past the closing mark first, so that both of its characters are coloured
                // with the comment.
                pos += 2;
                colour(start, pos - start, JSEdit::Comment);
                state = Neutral;
            } else {
                ++pos;
            }
            break;
        case InRegExp:
            if (ch == QLatin1Char('/') && text.at(pos - 1) != QLatin1Char('\\')) {
                // The closing slash is coloured as well. Flags after it, as in /ab/g, are then
                // scanned as an ordinary word.
                ++pos;
                colour(start, pos - start, JSEdit::String);
                state = Neutral;
            } else {
                ++pos;
            }
            break;
        default:
            // Goes back without moving on, so the same character is looked at again as Neutral.
            state = Neutral;
            break;
        }
    }

    // A word or number that ends the line is coloured by its rule; an unterminated string or
    // regular expression is left alone (a division such as a/b is not a literal).
    if (state == InNumber)
        colour(start, length - start, JSEdit::Number);
    else if (state == InIdentifier)
        endWord(length);

    if (state == InBlockComment) {
        colour(start, length - start, JSEdit::Comment);
        setCurrentBlockState(kBlockCommentOpen);
    } else {
        setCurrentBlockState(kNothingOpen);
    }
}
