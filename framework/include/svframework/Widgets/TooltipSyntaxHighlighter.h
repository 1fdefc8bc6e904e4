#pragma once

#include <QRegularExpression>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

#include "svframework/SvFrameworkExport.h"

class QTextEdit;

namespace orv {

// Colours a tooltip or link template: HTML tags light blue, placeholders of known attributes
// green, every other placeholder red, all in bold. A known placeholder is matched by a later
// rule than the general one, so its green wins.
class SVFRAMEWORK_EXPORT TooltipSyntaxHighlighter : public QSyntaxHighlighter {
public:
    // Works on the editor's document and is owned by the editor.
    explicit TooltipSyntaxHighlighter(QTextEdit* editor);
    ~TooltipSyntaxHighlighter() override;

    // Replaces the names shown as known and colours the document anew.
    void setAttributeNames(const QStringList& names);
    // Takes effect at the next highlighting pass of the document.
    void setHtmlHighlighting(bool on) { m_htmlHighlighting = on; }
    bool htmlHighlighting() const { return m_htmlHighlighting; }

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule {
        QRegularExpression expression;
        QTextCharFormat format;
    };
    void apply(const Rule& rule, const QString& text);

    QVector<Rule> m_rules;
    Rule m_htmlRule;
    bool m_htmlHighlighting = true;
};

} // namespace orv
