// Draws the icons of the 3D view's in-view strips and draw toolbar at build time: a rounded
// square of its own colour with a white sign, 32 by 32 pixels, under the names the strips load.
//
//   make_view_icons <icon folder>

#include <cstdio>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Picks the drawing in DrawSign; a new value needs a case there, or its tile stays without a sign.
enum class Sign {
    Pointer,
    Pencil,
    Eye,
    Film,
    Window,
    Rectangle,
    Polygon,
    Circle,
    Minimize,
    Edit,
    Book
};

// One picture to make: its path below the icon folder, subfolder included, the tile's colour and
// the white sign on it.
struct Icon {
    const char* path;
    QColor colour;
    Sign sign;
};

// Each icon has a colour of its own, so that a picture of the view tells them apart.
const Icon kIcons[] = {
    {"NavSelectToolbar/pointer_32.png", QColor(40, 110, 220), Sign::Pointer},
    {"NavSelectToolbar/drawtools_32.png", QColor(220, 130, 30), Sign::Pencil},
    {"NavSelectToolbar/NavBarLookAt_32.png", QColor(40, 170, 90), Sign::Eye},
    {"NavSelectToolbar/flythread_32.png", QColor(150, 60, 190), Sign::Film},
    {"NavSelectToolbar/select_window.png", QColor(30, 160, 170), Sign::Window},
    {"NavSelectToolbar/select_spatial_rectangle_32.png", QColor(200, 60, 110), Sign::Rectangle},
    {"NavSelectToolbar/select_spatial_polygon.png", QColor(120, 140, 30), Sign::Polygon},
    {"NavSelectToolbar/select_radius_32.png", QColor(90, 90, 200), Sign::Circle},
    {"NavSelectToolbar/rib_vp_minimize_32.png", QColor(210, 40, 40), Sign::Minimize},
    {"Common/edit_32.png", QColor(230, 190, 20), Sign::Edit},
    {"Common/open_styles.png", QColor(20, 120, 120), Sign::Book},
};

// Draws in fixed coordinates of the 32-pixel tile, so another icon size would need scaling. It
// sets its own pen and brush because main leaves the painter with no pen and the tile's colour as
// brush.
void DrawSign(QPainter& p, Sign sign) {
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Signs are outlines unless a case sets a white brush, as the pointer and the eye's pupil do.
    p.setBrush(Qt::NoBrush);
    switch (sign) {
    case Sign::Pointer:
        p.setBrush(Qt::white);
        p.drawPolygon(
            QPolygonF({{10, 6}, {10, 24}, {14, 20}, {18, 27}, {21, 25}, {17, 18}, {23, 18}}));
        break;
    case Sign::Pencil:
    case Sign::Edit:
        p.drawLine(QPointF(9, 23), QPointF(22, 10));
        p.drawLine(QPointF(9, 23), QPointF(8, 25));
        // Both signs share the slanted stroke; the line below it is what tells Edit from Pencil.
        if (sign == Sign::Edit)
            p.drawLine(QPointF(14, 25), QPointF(25, 25));
        break;
    case Sign::Eye:
        p.drawEllipse(QPointF(16, 16), 10, 6);
        // Set after the outer ellipse is drawn, so that the eye's outline stays hollow and just
        // the pupil is filled.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
        break;
    case Sign::Film:
        p.drawRect(QRectF(7, 9, 18, 14));
        p.drawLine(QPointF(12, 9), QPointF(12, 23));
        p.drawLine(QPointF(20, 9), QPointF(20, 23));
        break;
    case Sign::Window:
        // The thinner dashed pen sets this sign apart from the plain Rectangle.
        p.setPen(QPen(Qt::white, 2, Qt::DashLine));
        p.drawRect(QRectF(7, 8, 18, 16));
        break;
    case Sign::Rectangle:
        p.drawRect(QRectF(7, 9, 18, 14));
        break;
    case Sign::Polygon:
        p.drawPolygon(QPolygonF({{7, 22}, {12, 8}, {25, 12}, {22, 25}}));
        break;
    case Sign::Circle:
        p.drawEllipse(QPointF(16, 16), 9, 9);
        // A radius line from the centre: 8 across and 4 up is about 8.9 long, just short of the
        // circle's 9.
        p.drawLine(QPointF(16, 16), QPointF(24, 12));
        break;
    case Sign::Minimize:
        p.drawRect(QRectF(7, 7, 18, 18));
        p.drawLine(QPointF(11, 20), QPointF(21, 20));
        break;
    case Sign::Book:
        p.drawRect(QRectF(8, 7, 16, 19));
        p.drawLine(QPointF(12, 12), QPointF(20, 12));
        p.drawLine(QPointF(12, 17), QPointF(20, 17));
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    // Made before the count is checked, since it removes Qt's own options from argc.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_view_icons <icon folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Icon& icon : kIcons) {
        const QString path = folder.filePath(QString::fromLatin1(icon.path));
        // Makes the icon's subfolder, such as "NavSelectToolbar", and the icon folder itself if
        // missing. For a folder that exists already it does nothing, so repeating it per icon is
        // harmless.
        QDir().mkpath(QFileInfo(path).path());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            // The painter's scope closes before the save, so drawing has ended by then.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(icon.colour);
            // One clear pixel is left on each side, which gives the smoothed edge room.
            p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
            DrawSign(p, icon.sign);
        }
        // The first failure ends the run with 1; icons written before it stay.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "make_view_icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
