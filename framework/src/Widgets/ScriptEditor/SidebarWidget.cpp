/*
 * Draws the editor's line numbers: each pair in lineNumbers holds the y position of a row and its
 * number, drawn right-aligned with a margin of four pixels.
 */
#include <QPaintEvent>
#include <QPainter>

#include "JSEditPrivate.h"
#include "svframework/Widgets/ScriptEditor/JSEdit.h"

SidebarWidget::SidebarWidget(JSEdit* editor) : QWidget(editor) {}

void SidebarWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), backgroundColor);
    painter.setPen(lineNumberColor);
    painter.setFont(font);
    const int fontHeight = QFontMetrics(font).height();
    for (const auto& line : lineNumbers)
        painter.drawText(0, line.first, width() - 4, fontHeight, Qt::AlignRight,
                         QString::number(line.second));
}
