#pragma once

#include <QColor>
#include <QString>
#include <QStyleOptionViewItem>

#include "svframework/SvFrameworkExport.h"

class QPainter;

namespace orv {

// Painting inside an item view's cell: a colour swatch and a centred icon.
class SVFRAMEWORK_EXPORT PaintingWithQt {
public:
    // A 14 x 14 swatch beside the cell's centre; a colour that is not solid shows as dots of
    // the colour on black. An invalid colour paints nothing.
    static void DrawColor(QPainter* painter, const QStyleOptionViewItem& option,
                          const QColor& color, bool solid);
    // The image centred in the cell over the highlight (selected) or base brush; nothing when
    // the image cannot be loaded.
    static void DrawIcon(QPainter* painter, const QStyleOptionViewItem& option,
                         const QString& path);
};

} // namespace orv
