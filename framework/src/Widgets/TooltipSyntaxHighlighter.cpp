/*
 * Colours tooltip templates as they are edited: placeholders, and HTML tags when that is switched
 * on. The rules run in order on each block and a later one overwrites the format of an earlier
 * one, so their order decides which colour wins.
 */
#include "svframework/Widgets/TooltipSyntaxHighlighter.h"

#include <QColor>
#include <QFont>
#include <QTextEdit>

namespace orv {

namespace {

QTextCharFormat BoldIn(const QColor& colour) {
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(colour);
    return format;
}

} // namespace

TooltipSyntaxHighlighter::TooltipSyntaxHighlighter(QTextEdit* editor)
    : QSyntaxHighlighter(static_cast<QObject*>(editor)) {
    m_htmlRule.expression = QRegularExpression(QStringLiteral("<[^>]+>"));
    m_htmlRule.format = BoldIn(QColor(150, 150, 255));
}

TooltipSyntaxHighlighter::~TooltipSyntaxHighlighter() = default;

void TooltipSyntaxHighlighter::setAttributeNames(const QStringList& names) {
    m_rules.clear();
    // The general rule comes first and marks anything shaped like a placeholder in red; the rules
    // for known names then repaint theirs in green.
    m_rules.push_back(
        {QRegularExpression(QStringLiteral("%[A-Za-z_]+%")), BoldIn(QColor(255, 150, 150))});
    for (const QString& name : names) {
        // The name is matched as written: characters with a meaning in patterns stay literal.
        m_rules.push_back({QRegularExpression(QLatin1Char('%') + QRegularExpression::escape(name) +
                                              QLatin1Char('%')),
                           BoldIn(QColor(150, 255, 150))});
    }
    // New rules do not change the text, so the blocks must be run again explicitly.
    rehighlight();
}

void TooltipSyntaxHighlighter::apply(const Rule& rule, const QString& text) {
    QRegularExpressionMatchIterator matches = rule.expression.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedLength() > 0)
            setFormat(match.capturedStart(), match.capturedLength(), rule.format);
    }
}

void TooltipSyntaxHighlighter::highlightBlock(const QString& text) {
    // Tags go first, so that a placeholder inside one, as in <a href="%Url%">, keeps its own
    // colour.
    if (m_htmlHighlighting)
        apply(m_htmlRule, text);
    for (const Rule& rule : m_rules)
        apply(rule, text);
}

} // namespace orv
