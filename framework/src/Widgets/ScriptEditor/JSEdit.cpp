/*
 * A plain text editor for scripts, with a line number bar, a highlighted current line, coloured
 * syntax and a completion list. Signals of the base class drive updateCursor and updateSidebar,
 * which compute what is shown from the present state of the document. Key presses pass through
 * keyPressEvent, which opens or refills the completer before ordinary typing is considered.
 * JSEditPrivate holds the pointers to the helper objects and the colour of the current line.
 */
#include "svframework/Widgets/ScriptEditor/JSEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPalette>
#include <QRect>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "JSEditPrivate.h"
#include "svframework/Widgets/ScriptEditor/JSHighlighter.h"

namespace {

// Counts by dividing by ten: 0 to 9 give 1, 10 gives 2 and 250 gives 3.
int DecimalDigits(int value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The run of letters, digits and full stops that ends the text: a dotted name such as
// SOURCE.Name completes as a whole.
QString TrailingName(const QString& text) {
    // Walks back from the end: "x = SOURCE.Na" gives "SOURCE.Na", while "foo(" gives an empty
    // name.
    int start = text.length();
    while (start > 0) {
        const QChar ch = text.at(start - 1);
        if (!(ch.isLetter() || ch.isDigit() || ch == QLatin1Char('.')))
            break;
        --start;
    }
    return text.mid(start);
}

} // namespace

JSEdit::JSEdit(QWidget* parent) : QPlainTextEdit(parent), d_ptr(new JSEditPrivate) {
    JSEditPrivate* d = d_func();
    d->editor = this;
    JSHighlighter::initWordSets();
    d->highlighter = new JSHighlighter(document(), QSet<QString>());
    d->sidebar = new SidebarWidget(this);
    d->cursorColor = d->highlighter->color(CurrentLine);

    d->completer = new JSCompleter(this, d->highlighter);
    d->completer->setMinimumSize(200, 50);
    // As a SubWindow the list stays a child of the editor, and the size grip resizes the list and
    // not the window around it.
    d->completer->setWindowFlags(Qt::SubWindow);
    d->completer->hide();
    auto* layout = new QVBoxLayout(d->completer);
    auto* grip = new QSizeGrip(d->completer);
    grip->setWindowFlags(Qt::WindowStaysOnTopHint);
    layout->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);

    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &JSEdit::updateCursor);
    // updateSidebar is overloaded, so the cast picks the version meant; the slot without
    // parameters drops the signal's block count.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            static_cast<void (JSEdit::*)()>(&JSEdit::updateSidebar));
    connect(this, &QPlainTextEdit::updateRequest, this,
            static_cast<void (JSEdit::*)(const QRect&, int)>(&JSEdit::updateSidebar));
}

JSEdit::~JSEdit() {
    // Frees only the holder of the pointers. The completer is a child of this widget and the
    // highlighter belongs to the document, so Qt deletes them.
    delete d_ptr;
}

void JSEdit::setColor(ColorComponent component, const QColor& color) {
    JSEditPrivate* d = d_func();
    switch (component) {
    case Background: {
        QPalette p = palette();
        p.setColor(QPalette::Base, color);
        setPalette(p);
        break;
    }
    case Text: {
        QPalette p = palette();
        p.setColor(QPalette::Text, color);
        setPalette(p);
        break;
    }
    case Sidebar:
        d->sidebar->backgroundColor = color;
        updateSidebar();
        break;
    case LineNumber:
        d->sidebar->lineNumberColor = color;
        updateSidebar();
        break;
    case CurrentLine:
        // The editor paints the current line itself from this copy, so the highlighter's own entry
        // is not changed.
        d->cursorColor = color;
        updateCursor();
        break;
    default:
        d->highlighter->setColor(component, color);
        break;
    }
}

void JSEdit::setKnownIds(const QSet<QString>& ids) {
    d_func()->highlighter->setKnownIds(ids);
}

// An extra selection without selected text, but with FullWidthSelection, colours the cursor's
// whole line. setExtraSelections replaces the former list, so the previous line loses its colour.
void JSEdit::updateCursor() {
    QTextEdit::ExtraSelection line;
    line.cursor = textCursor();
    line.cursor.clearSelection();
    line.format.setBackground(d_func()->cursorColor);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    setExtraSelections({line});
}

void JSEdit::updateSidebar() {
    JSEditPrivate* d = d_func();
    SidebarWidget* sidebar = d->sidebar;
    sidebar->font = font();

    // Room for the widest number plus 8 pixels: 150 lines with a "w" of 10 pixels give 3 * 10 + 8
    // = 38.
    const int width =
        DecimalDigits(blockCount()) * fontMetrics().horizontalAdvance(QLatin1Char('w')) + 8;
    // Moves the text to the right by the same width, so that the bar does not cover it.
    setViewportMargins(width, 0, 0, 0);
    sidebar->setGeometry(0, 0, width, height());

    const QRectF visible(0, 0, width, height());
    std::vector<std::pair<int, int>> numbers;
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (!block.isVisible())
            continue;
        // contentOffset turns document coordinates into those of the scrolled viewport. Blocks
        // come from top to bottom, so the first one below the visible area ends the loop.
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > visible.bottom())
            break;
        if (box.intersects(visible))
            numbers.emplace_back(static_cast<int>(box.top()), block.blockNumber() + 1);
    }
    sidebar->lineNumbers = std::move(numbers);
    sidebar->update();
}

void JSEdit::updateSidebar(const QRect&, int dy) {
    // dy is the scrolled distance in pixels. Mere repaints, such as the blinking cursor, have 0
    // and leave the numbers as they are.
    if (dy != 0)
        updateSidebar();
}

void JSEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateSidebar();
}

void JSEdit::keyPressEvent(QKeyEvent* event) {
    JSEditPrivate* d = d_func();
    JSCompleter* completer = d->completer;
    const bool ctrlSpace =
        event->key() == Qt::Key_Space && event->modifiers() == Qt::ControlModifier;
    if (completer->isVisible() || ctrlSpace) {
        // The list has the focus while it shows, so keys arriving here are those it ignored. They
        // are typed first, so that the prefix below already includes them; Ctrl+Space types
        // nothing.
        if (completer->isVisible() && !ctrlSpace)
            QPlainTextEdit::keyPressEvent(event);
        QTextCursor cursor = textCursor();
        const int column = cursor.positionInBlock();
        const QString before = cursor.block().text().left(column);
        completer->fill(TrailingName(before));
        if (!completer->isVisible()) {
            const QRect rect = cursorRect();
            // cursorRect counts from the viewport, but the list is placed within the editor, which
            // also holds the bar to the left.
            completer->move(rect.right() + d->sidebar->width(), rect.bottom());
            completer->show();
            completer->setFocus();
        }
        event->accept();
        return;
    }
    // Tab inserts four spaces in place of a tab character, and replaces a selection if there is
    // one.
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("    "));
        setTextCursor(cursor);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
