/*
 * Paints a colour swatch or an icon into the rectangle of an item view cell. Both methods place
 * their shape around the cell's centre, mirror it for right-to-left layouts, and restore the
 * painter's state before returning.
 */
#include "svframework/Utils/PaintingWithQt.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace orv {

void PaintingWithQt::DrawColor(QPainter* painter, const QStyleOptionViewItem& option,
                               const QColor& color, bool solid) {
    if (!painter || !color.isValid())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPoint centre = option.rect.center();
    // In a cell of 100 by 20 at the origin the centre is (49, 9), so the square starts at (45, 2).
    // visualRect moves its left edge to 41 when the layout is right-to-left.
    const QRect square = QStyle::visualRect(option.direction, option.rect,
                                            QRect(centre.x() - 4, centre.y() - 7, 14, 14));
    painter->setPen(QPen(Qt::black, 0, Qt::SolidLine));
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setBrush(QBrush(Qt::white, Qt::SolidPattern));
    // The white layer keeps the cell's own background from showing through a translucent or
    // patterned colour.
    painter->drawRect(square);
    if (solid) {
        painter->setBackground(color);
        painter->setBrush(QBrush(color, Qt::SolidPattern));
    } else {
        painter->setBackground(Qt::black);
        painter->setBrush(QBrush(color, Qt::BrushStyle(5)));
    }
    painter->drawRect(square);
    painter->restore();
}

void PaintingWithQt::DrawIcon(QPainter* painter, const QStyleOptionViewItem& option,
                              const QString& path) {
    // A failed load returns before anything is drawn, so the cell background is left unpainted
    // too.
    QPixmap pixmap;
    if (!painter || !pixmap.load(path))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPoint centre = option.rect.center();
    QRect target = pixmap.rect();
    target.moveTopLeft(QPoint(centre.x() - pixmap.width() / 2, centre.y() - pixmap.height() / 2));
    target = QStyle::visualRect(option.direction, option.rect, target);
    painter->setPen(Qt::NoPen);
    painter->setBrush((option.state & QStyle::State_Selected) ? option.palette.highlight()
                                                              : option.palette.base());
    painter->drawRect(option.rect);
    painter->drawPixmap(target, pixmap);
    painter->restore();
}

} // namespace orv
