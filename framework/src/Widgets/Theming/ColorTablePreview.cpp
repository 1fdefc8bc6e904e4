/*
 * Draws a colour table as a strip of cells, left to right, over a checkerboard when something in
 * it is see-through. The widget draws its own stored colours in paintEvent, while the static draw
 * takes colours from the caller and can paint into other widgets, such as a table cell. The
 * setters store the new state and then ask for a repaint.
 */
#include "svframework/Widgets/Theming/ColorTablePreview.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace orv {

ColorTablePreview::ColorTablePreview(QWidget* parent, const std::vector<Color4B>& colors)
    : QWidget(parent), m_colors(colors) {}

ColorTablePreview::~ColorTablePreview() = default;

void ColorTablePreview::setColors(const std::vector<Color4B>& colors, std::uint16_t transparency) {
    m_colors = colors;
    m_transparency = transparency;
    update();
}

void ColorTablePreview::setColor(const Color4B& color, std::uint16_t transparency) {
    m_colors.assign(1, color);
    m_transparency = transparency;
    update();
}

void ColorTablePreview::draw(QPainter* painter, const QRect& rect) const {
    draw(painter, rect, m_colors, m_transparency);
}

void ColorTablePreview::draw(QPainter* painter, const QRect& rect,
                             const std::vector<Color4B>& colors, std::uint16_t transparency) {
    painter->save();
    const double w = rect.width();
    const double h = rect.height();
    const int n = static_cast<int>(colors.size());
    int cells = n > 0 ? n : 1;
    double cellWidth = w / cells;
    // Cells narrower than 5 pixels: one per pixel column, sampling the table.
    if (cellWidth < 5) {
        cellWidth = 1;
        cells = static_cast<int>(w);
    }
    painter->translate(rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setPen(Qt::NoPen);

    // An empty table counts as see-through, so it shows as a bare checkerboard.
    const bool translucent =
        transparency != 0 || n == 0 ||
        std::any_of(colors.begin(), colors.end(), [](const Color4B& c) { return c.a() < 255; });
    if (translucent) {
        painter->fillRect(QRectF(0, 0, w, h), QColor(255, 255, 255));
        const QColor grey(150, 150, 150);
        int row = 0;
        // Squares of 5 pixels; odd rows start 5 pixels further right. Squares that would cross the
        // edge are left out.
        for (double y = 0; y <= h; y += 5, ++row)
            for (double x = (row % 2) ? 5 : 0; x <= w; x += 10)
                if (x + 5 <= w && y + 5 <= h)
                    painter->fillRect(QRectF(x, y, 5, 5), grey);
    }

    if (n >= 1 && w > 0) {
        // Spreads the samples from the first colour to the last: 100 colours on 200 pixels give a
        // step of 99/199, so pixel 0 takes colour 0 and pixel 199 colour 99.
        const double step =
            cells == n ? 1.0 : (cells > 1 ? static_cast<double>(n - 1) / (cells - 1) : 0.0);
        const int height = static_cast<int>(h);
        double x = 0;
        for (int i = 0; i < cells; ++i) {
            const int index = std::min(n - 1, static_cast<int>(std::floor(i * step + 0.5)));
            const Color4B& c = colors[static_cast<std::size_t>(index)];
            int alpha = c.a();
            // Transparency is a percentage that scales the colour's alpha: 200 at 50 percent
            // becomes 100. Above 100 the result is negative and is raised to 0 below.
            if (transparency != 0)
                alpha = static_cast<int>(static_cast<float>(alpha) *
                                         static_cast<float>(100 - transparency) * 0.01f);
            // Both edges are rounded to whole pixels so that neighbours meet: three cells on 100
            // pixels get widths 33, 34 and 33.
            const double x0 = std::floor(x + 0.5);
            painter->fillRect(QRectF(x0, 0, std::floor(x + cellWidth - x0 + 0.5), height),
                              QColor(c.r(), c.g(), c.b(), std::max(0, alpha)));
            x += cellWidth;
            if (x >= w)
                break;
        }
    }
    painter->restore();
}

void ColorTablePreview::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    draw(&painter, QRect(0, 0, width(), height()));
}

} // namespace orv
