#pragma once

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/ScriptEditor/JSEdit.h"

class QTextDocument;

// Colours JavaScript one line at a time: numbers, strings and regular-expression literals,
// comments, operator characters, keywords, built-in names and the identifiers the embedding page
// declares as known. A block comment left open at the end of a line carries over to the next
// line through the block state (4 while open, -1 otherwise).
class SVFRAMEWORK_EXPORT JSHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    // Installs itself on the document; the colour table starts with the default colours.
    JSHighlighter(QTextDocument* document, const QSet<QString>& knownIds);
    ~JSHighlighter() override;

    // Stores the colour of a component and colours the whole document again.
    void setColor(JSEdit::ColorComponent component, const QColor& color);
    QColor color(JSEdit::ColorComponent component) const;

    // Replaced without colouring again: lines change colour only when they are highlighted
    // again.
    void setKnownIds(const QSet<QString>& ids) { m_knownIds = ids; }
    const QSet<QString>& knownIds() const { return m_knownIds; }

    // The process-wide word sets, filled once (thread-safe) and never changed afterwards.
    static void initWordSets();
    static const QSet<QString>& keywords();
    static const QSet<QString>& builtIns();

    // Block states: nothing open at the end of the line, a block comment still open.
    static constexpr int kNothingOpen = -1;
    static constexpr int kBlockCommentOpen = 4;

protected:
    void highlightBlock(const QString& text) override;

private:
    void colour(int start, int count, JSEdit::ColorComponent component);

    QSet<QString> m_knownIds;
    QHash<int, QColor> m_colors;
};
