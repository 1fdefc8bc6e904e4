/*
 * A text edit held to one line: wrapping and both scroll bars are off, the document keeps a single
 * block, and Return or Enter is swallowed unless the completer's popup is open to receive it.
 */
#include "svframework/Widgets/LinkEdit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextDocument>

namespace orv {

LinkEdit::LinkEdit(QWidget* parent) : ToolTipEdit(parent) {
    const QFontMetrics metrics(font());
    setFixedHeight(metrics.lineSpacing() + metrics.height());
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setMaximumBlockCount(1);
    ToolTipEdit::setHtmlHighlighting(false);
}

LinkEdit::~LinkEdit() = default;

// Ignores its argument, so the highlighting that the constructor turned off through the base class
// stays off.
void LinkEdit::setHtmlHighlighting(bool) {}

void LinkEdit::keyPressEvent(QKeyEvent* event) {
    const bool lineEnd = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (lineEnd && !completer()->popup()->isVisible())
        return;
    ToolTipEdit::keyPressEvent(event);
}

} // namespace orv
