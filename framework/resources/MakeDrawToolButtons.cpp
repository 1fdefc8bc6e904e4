// Draws the toolbar buttons of the seven shipped draw-tool definitions, one 32 x 32 picture
// per kind of feature, under the names the definitions give as their button image. Run at
// build time into the program's resource folder ("styles/draw_tools/").
//
// Usage: make_draw_tool_buttons <output folder>

#include <cstdio>
#include <functional>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

// The shapes below are placed by fixed coordinates inside this square, so another side would move
// the tile's edge but not rescale them.
constexpr int kSide = 32;

struct Button {
    const char* file;
    QColor colour;
    // Called once the tile is painted, with the tile's pen and brush still set, so a function must
    // set whatever it does not want to inherit.
    std::function<void(QPainter&)> draw;
};

void Road(QPainter& p) {
    p.setPen(QPen(QColor(70, 70, 70), 9, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(4, 28), QPointF(28, 4));
    // The dashes retrace the same line, so they have to come after the wide grey stroke or it
    // would hide them.
    p.setPen(QPen(QColor(250, 250, 250), 1.5, Qt::DashLine, Qt::FlatCap));
    p.drawLine(QPointF(4, 28), QPointF(28, 4));
}

void Railway(QPainter& p) {
    p.setPen(QPen(QColor(110, 80, 50), 2));
    // The sleepers step by (4, -4) along the track, the first from (6, 22) to (12, 28) and the
    // last from (26, 2) to (32, 8). They are drawn before the rails so that the rails lie on top.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(6 + 4 * i, 22 - 4 * i), QPointF(12 + 4 * i, 28 - 4 * i));
    p.setPen(QPen(QColor(60, 60, 70), 1.5));
    p.drawLine(QPointF(5, 24), QPointF(24, 5));
    p.drawLine(QPointF(9, 28), QPointF(28, 9));
}

void Forest(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 120, 40));
    p.drawEllipse(QPointF(11, 13), 7, 7);
    p.drawEllipse(QPointF(21, 18), 8, 8);
    p.setBrush(QColor(100, 70, 40));
    p.drawRect(QRectF(20, 25, 3, 5));
}

void Water(QPainter& p) {
    p.setPen(QPen(QColor(30, 90, 200), 2.5));
    for (int row = 0; row < 3; ++row) {
        QPainterPath wave;
        // The baselines fall at 9, 16 and 23. The brush is still the tile's colour, so the area a
        // wave encloses is filled without showing.
        const double y = 9 + 7 * row;
        wave.moveTo(4, y);
        wave.cubicTo(9, y - 4, 13, y + 4, 18, y);
        wave.cubicTo(23, y - 4, 26, y + 4, 29, y);
        p.drawPath(wave);
    }
}

void Building(QPainter& p) {
    p.setPen(QPen(QColor(120, 70, 30), 1.5));
    p.setBrush(QColor(220, 180, 110));
    p.drawRect(QRectF(7, 14, 18, 14));
    QPainterPath roof;
    // Painted after the walls: the eaves at y = 15 cover the walls' top edge at y = 14.
    roof.moveTo(5, 15);
    roof.lineTo(16, 5);
    roof.lineTo(27, 15);
    roof.closeSubpath();
    p.setBrush(QColor(170, 60, 40));
    p.drawPath(roof);
}

void Coverage(QPainter& p) {
    QPainterPath area;
    area.moveTo(5, 24);
    area.lineTo(9, 6);
    area.lineTo(26, 9);
    area.lineTo(27, 26);
    area.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 60), 1.5));
    p.setBrush(QBrush(QColor(150, 150, 110), Qt::BDiagPattern));
    p.drawPath(area);
}

void Furniture(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 30), 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(6, 16), QPointF(26, 16));
    p.drawLine(QPointF(6, 11), QPointF(26, 11));
    p.drawLine(QPointF(9, 16), QPointF(9, 26));
    p.drawLine(QPointF(23, 16), QPointF(23, 26));
}

QImage Picture(const Button& b) {
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(b.colour.darker(140), 1));
    painter.setBrush(b.colour);
    // A one-pixel pen is centred on its path, so the rectangle runs from 0.5 to 31.5 and the
    // border fills the outermost pixels instead of straddling them.
    painter.drawRoundedRect(QRectF(0.5, 0.5, kSide - 1, kSide - 1), 5, 5);
    b.draw(painter);
    return image;
}

} // namespace

// Returns 2 for a wrong argument count and 1 for a folder or picture that cannot be written,
// stopping at the first failure with the earlier pictures left in place. No QGuiApplication is
// created, which is enough for shapes on a QImage; a picture with text would need one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_draw_tool_buttons <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const Button buttons[] = {
        {"orv_road_tool.png", QColor(200, 200, 190), Road},
        {"orv_railway_tool.png", QColor(210, 200, 185), Railway},
        {"orv_forest_tool.png", QColor(200, 225, 190), Forest},
        {"orv_water_area_tool.png", QColor(195, 215, 240), Water},
        {"orv_building_tool.png", QColor(235, 225, 205), Building},
        {"orv_coverage_tool.png", QColor(225, 225, 200), Coverage},
        {"orv_city_furniture_tool.png", QColor(220, 210, 195), Furniture},
    };
    for (const Button& b : buttons) {
        const QString path = folder + "/" + QString::fromLatin1(b.file);
        if (!Picture(b).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
