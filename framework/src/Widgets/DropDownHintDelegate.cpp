/*
 * Paints the rows below a top-level entry of an item view as flat fields with a down-pointing
 * arrow at the right edge. Top-level rows, and rows without a usable rectangle or style, go to
 * QStyledItemDelegate unchanged. For the rest paint() works in three steps, background, text and
 * arrow, each within its own save and restore so that pens, clips and the translation do not leak
 * into the next.
 */
#include "svframework/Widgets/DropDownHintDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QStyle>

namespace orv {

namespace {

// The down-pointing arrow, shared by every delegate.
const QPolygon& Arrow() {
    static const QPolygon arrow(QVector<QPoint>{{0, 0}, {7, 0}, {4, 4}, {0, 0}});
    return arrow;
}

} // namespace

DropDownHintDelegate::DropDownHintDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // Builds the shared polygon up front instead of during the first paint.
    Arrow();
}

DropDownHintDelegate::~DropDownHintDelegate() = default;

void DropDownHintDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    if (!index.parent().isValid() || !option.rect.isValid() || !style) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect& r = option.rect;
    const QRect inner = r.adjusted(1, 2, -1, -2);
    bool highlighted = false;
    painter->save();
    if (option.state & QStyle::State_HasFocus) {
        painter->fillRect(inner, option.palette.highlight());
        painter->setPen(QPen(Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // drawRect() strokes one pixel beyond the given width and height, so the frame is shrunk
        // to stay on the filled area.
        painter->drawRect(inner.adjusted(0, 0, -1, -1));
        highlighted = true;
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(inner, option.palette.highlight());
        highlighted = true;
    }
    painter->restore();

    // With right() at 99 the arrow spans 89 to 96 and the text is clipped after 85, so a long text
    // never runs into the arrow.
    const int arrowX = r.right() - 10;
    painter->save();
    QRect textClip = r;
    textClip.setRight(arrowX - 4);
    painter->setClipRect(textClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(highlighted ? option.palette.highlightedText().color()
                                : option.palette.windowText().color());
    painter->drawText(QPoint(r.x() + 8, r.y() + 13), index.data(Qt::DisplayRole).toString());
    painter->restore();

    painter->save();
    painter->setClipRect(r);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.windowText());
    painter->translate(arrowX, r.top() + (r.height() - 4) / 2);
    painter->drawPolygon(Arrow(), Qt::OddEvenFill);
    painter->restore();
}

} // namespace orv
