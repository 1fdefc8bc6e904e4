/*
 * Paints the colour cell of a theme's child row as a swatch, while top-level rows and other
 * columns keep the standard look. Roles on the cell give the palette type, the start and end
 * colours and the colour count; transparency comes from the parent row. The colour list built from
 * these is handed to ColorTablePreview to draw.
 */
#include "svframework/Widgets/Theming/ThemingDelegate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QPainter>

#include "Widgets/Theming/ThemingSupport.h"
#include "svcore/images/ColorUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/Widgets/Theming/ColorTablePreview.h"
#include "svframework/Widgets/Theming/ThemingModel.h"

namespace orv {

ThemingDelegate::ThemingDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ThemingDelegate::~ThemingDelegate() = default;

void ThemingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QModelIndex parent = index.parent();
    if (!parent.isValid() || index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const int paletteType = index.data(PaletteTypeRole).toInt();
    const std::uint32_t start = index.data(StartColorRole).toUInt();
    const auto transparency = static_cast<std::uint16_t>(parent.data(TransparencyRole).toInt());
    const unsigned count = index.data(ColorCountRole).toUInt();
    std::vector<Color4B> colors;
    // A single colour needs no progression, so the end colour is not read.
    if (count == 1) {
        colors.push_back(theming::UnpackColor(start));
    } else {
        const std::uint32_t end = index.data(EndColorRole).toUInt();
        EnumerateIntoPushBackContainer<Color4B, std::vector<Color4B>> sink(&colors);
        ColorUtil::CreateProgressionPalette(sink, theming::UnpackColor(start),
                                            theming::UnpackColor(end), count,
                                            static_cast<ColorUtil::EColorPaletteType>(paletteType));
    }
    const QRect& r = option.rect;
    // The swatch fills the middle 60% of the row height and at most 80 pixels of width: a 200 by
    // 20 cell gives 80 by 12, starting 4 pixels down.
    const QRect target(r.left(), r.top() + static_cast<int>(r.height() * 0.2),
                       std::min(r.width() - 10, 80), static_cast<int>(r.height() * 0.6));
    // Drawn by the preview's routine directly: no widget is made for each painted cell.
    ColorTablePreview::draw(painter, target, colors, transparency);
}

} // namespace orv
