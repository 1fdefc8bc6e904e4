#pragma once

#include <cstdint>
#include <vector>

#include <QRect>
#include <QWidget>

#include "svcore/images/Color4B.h"
#include "svframework/SvFrameworkExport.h"

class QPainter;
class QPaintEvent;

namespace orv {

// A theme's colour table as a strip of equally wide cells, one per colour (sampled evenly,
// first and last included, when cells would be narrower than 5 pixels), over a grey and
// white checkerboard whenever a colour is not opaque or a transparency is set.
class SVFRAMEWORK_EXPORT ColorTablePreview : public QWidget {
public:
    explicit ColorTablePreview(QWidget* parent = nullptr,
                               const std::vector<Color4B>& colors = std::vector<Color4B>());
    ~ColorTablePreview() override;

    // Transparency in percent, 0 to 100, lowers every colour's alpha.
    void setColors(const std::vector<Color4B>& colors, std::uint16_t transparency);
    void setColor(const Color4B& color, std::uint16_t transparency);
    const std::vector<Color4B>& colors() const { return m_colors; }
    std::uint16_t transparency() const { return m_transparency; }

    // Paints the strip into the rectangle of the painter.
    void draw(QPainter* painter, const QRect& rect) const;
    // The same for a table that no widget holds: item delegates paint cells with it.
    static void draw(QPainter* painter, const QRect& rect, const std::vector<Color4B>& colors,
                     std::uint16_t transparency);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Color4B> m_colors;
    std::uint16_t m_transparency = 0;
};

} // namespace orv
