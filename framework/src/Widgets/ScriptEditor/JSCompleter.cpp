/*
 * Offers completions for the name before the editor's cursor and inserts the rest of the chosen
 * word. JSEdit::keyPressEvent calls fill again after each key that this list passes on, which
 * keeps m_prefix equal to the text before the cursor; the insertion relies on that.
 */
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "JSEditPrivate.h"
#include "svframework/Widgets/ScriptEditor/JSHighlighter.h"

JSCompleter::JSCompleter(QPlainTextEdit* editor, JSHighlighter* highlighter)
    : QListWidget(editor), m_editor(editor), m_highlighter(highlighter) {}

void JSCompleter::fill(const QString& prefix) {
    clear();
    m_prefix = prefix;
    // A word in two of the sets is offered twice, once for each.
    const auto add = [this, &prefix](const QSet<QString>& words) {
        for (const QString& word : words)
            if (word.startsWith(prefix, Qt::CaseSensitive))
                addItem(word);
    };
    // An empty prefix matches every word, so all three sets are then listed in full.
    add(m_highlighter->knownIds());
    add(JSHighlighter::builtIns());
    add(JSHighlighter::keywords());
    sortItems(Qt::AscendingOrder);
    setCurrentRow(0);
}

void JSCompleter::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        // Taking the focus away triggers focusOutEvent, which hides the list.
        m_editor->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        // Without a current item (no word starts with the prefix) there is nothing to insert.
        if (QListWidgetItem* item = currentItem()) {
            QTextCursor cursor = m_editor->textCursor();
            // The prefix is already in the text: for "doc" and the item "document" only "ument" is
            // inserted.
            cursor.insertText(item->text().mid(m_prefix.length()));
            m_editor->setTextCursor(cursor);
        }
        m_editor->setFocus();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QListWidget::keyPressEvent(event);
        event->accept();
        return;
    default:
        event->ignore();
        return;
    }
}

void JSCompleter::focusOutEvent(QFocusEvent* event) {
    QListWidget::focusOutEvent(event);
    hide();
}
