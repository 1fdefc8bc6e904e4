/*
 * Fills tooltip templates by cutting them into the text before the wrapper, the wrapper and the
 * text after it. One routine expands every piece, and the caller hands it the escape that suits
 * where the piece lands. The kind of body is settled before values go in, and the pieces are then
 * joined again.
 */
#include "Widgets/ToolTipTemplate.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace orv {

namespace {

const QRegularExpression& Placeholder() {
    static const QRegularExpression expression(QStringLiteral("%[A-Za-z_]+%"));
    return expression;
}

const QRegularExpression& Wrapper() {
    static const QRegularExpression expression(QStringLiteral("<tooltip[^>]*(/>|>.*</tooltip>)"),
                                               QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

const QRegularExpression& Script() {
    // The lazy match ends at the first closing tag, so text between two scripts is still expanded;
    // a greedy one would swallow it. The word boundary keeps "<scripts" out.
    static const QRegularExpression expression(
        QStringLiteral("<script\\b[^>]*?(/>|>.*?</script\\s*>)"),
        QRegularExpression::DotMatchesEverythingOption);
    return expression;
}

using Lookup = std::function<bool(const QString& name, QString& value)>;
using Escape = QString (*)(const QString&);

QString AsIs(const QString& value) {
    return value;
}

QString HtmlEscaped(const QString& value) {
    return value.toHtmlEscaped();
}

QString XmlEscaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Expands the placeholders of the text; `inserted` tells whether any value went in.
QString Expand(const QString& text, const Lookup& lookup, Escape escape, bool* inserted = nullptr) {
    QString out;
    int from = 0;
    // Matches come from the template alone, so a value that itself contains "%Other%" is not
    // expanded again. They do not overlap: "%A%B%" yields A and leaves "B%".
    QRegularExpressionMatchIterator matches = Placeholder().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += text.midRef(from, match.capturedStart() - from);
        // Drops both signs: "%Name%" has 6 characters, and the 4 from index 1 are the name.
        const QString name = match.captured().mid(1, match.capturedLength() - 2);
        QString value;
        if (lookup(name, value)) {
            out += escape(value);
            // An empty value does not count. The flag is only ever raised, so two calls can share
            // it.
            if (inserted && !value.isEmpty())
                *inserted = true;
        }
        from = match.capturedEnd();
    }
    out += text.midRef(from);
    return out;
}

QString ExpandWrapper(const QString& wrapper, const Lookup& lookup) {
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator scripts = Script().globalMatch(wrapper);
    while (scripts.hasNext()) {
        const QRegularExpressionMatch script = scripts.next();
        // Covers the stretch between the previous script and this one; the script itself is then
        // copied untouched.
        out += Expand(wrapper.mid(from, script.capturedStart() - from), lookup, XmlEscaped);
        out += script.captured();
        from = script.capturedEnd();
    }
    out += Expand(wrapper.mid(from), lookup, XmlEscaped);
    return out;
}

// Looks at the very start in exact case, so a body with a leading space is not an address.
bool IsAddress(const QString& body) {
    return body.startsWith(QLatin1String("http://")) ||
           body.startsWith(QLatin1String("https://")) || body.startsWith(QLatin1String("file:///"));
}

} // namespace

ToolTipWrapperSpan FindToolTipWrapper(const QString& text) {
    ToolTipWrapperSpan span;
    const QRegularExpressionMatch match = Wrapper().match(text);
    if (match.hasMatch()) {
        span.start = match.capturedStart();
        span.length = match.capturedLength();
    }
    return span;
}

QString ExpandToolTipTemplate(const QString& text, const Lookup& lookup) {
    const ToolTipWrapperSpan span = FindToolTipWrapper(text);
    QString before = text;
    QString wrapper;
    QString after;
    // Without a wrapper the whole text stays in the first piece and the other two are empty.
    if (span.start >= 0) {
        before = text.left(span.start);
        wrapper = ExpandWrapper(text.mid(span.start, span.length), lookup);
        after = text.mid(span.start + span.length);
    }
    // The body is what the balloon shows once the wrapper is cut out.
    const QString body = before + after;
    // Tested on the unfilled template, so a value cannot turn a plain body into an address or
    // HTML.
    if (IsAddress(body))
        return Expand(before, lookup, AsIs) + wrapper + Expand(after, lookup, AsIs);
    if (Qt::mightBeRichText(body))
        return Expand(before, lookup, HtmlEscaped) + wrapper + Expand(after, lookup, HtmlEscaped);
    bool inserted = false;
    const QString head = Expand(before, lookup, AsIs, &inserted);
    const QString tail = Expand(after, lookup, AsIs, &inserted);
    // With no value in the body, the template's own text goes back unconverted and the wrapper
    // keeps its place.
    if (!inserted)
        return head + wrapper + tail;
    // The wrapper is kept out of the conversion, which would escape its tags, and therefore moves
    // to the front.
    return wrapper + Qt::convertFromPlainText(head + tail, Qt::WhiteSpaceNormal);
}

} // namespace orv
