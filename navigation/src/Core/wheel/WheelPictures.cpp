/*
 * Paints wheel and welcome pictures in memory from the tables of WheelLayout. ForTexture maps a
 * texture number to one painter, and the painters share their helpers: Blank for a transparent
 * canvas, PathOf for an outline and CentreOf for the place of a word. Table shapes use coordinates
 * from -1 to 1 with y upwards, so one table serves any image size. No state is kept between calls.
 */
#include "svnavui/Core/wheel/WheelPictures.h"

#include <cmath>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "svnavui/Core/wheel/WheelLayouts.h"

namespace Orbitra {

namespace {

using WheelLayout::Shape;

// The image's y axis points down, hence the minus sign. In a 200 by 100 image (0, 0) lands on
// (100, 50) and (1, 1) on (200, 0), the top right corner.
QPointF ToImage(QSize size, double x, double y) {
    return QPointF(size.width() * 0.5 * (1.0 + x), size.height() * 0.5 * (1.0 - y));
}

// The radius is scaled per axis like the positions, so a size that is not square gives an ellipse:
// r = 0.5 in 200 by 100 has half-axes of 50 and 25.
QRectF Circle(QSize size, double x, double y, double r) {
    const QPointF c = ToImage(size, x, y);
    const double rx = size.width() * 0.5 * r, ry = size.height() * 0.5 * r;
    return QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
}

// The meaning of a to d depends on the kind. A Disc has its centre in a and b and its radius in c;
// other shapes run from inner radius a to outer radius b, between the angles c and d in degrees,
// counter-clockwise from the right.
QPainterPath PathOf(const Shape& s, QSize size) {
    QPainterPath path;
    if (s.kind == WheelLayout::Disc) {
        path.addEllipse(Circle(size, s.a, s.b, s.c));
        return path;
    }
    const QRectF outer = Circle(size, 0, 0, s.b);
    const double span = s.d - s.c;
    if (span >= 360.0) {
        path.addEllipse(outer);
        if (s.a > 0)
            path.addEllipse(Circle(size, 0, 0, s.a));
        // Odd-even filling leaves the area inside both ellipses empty, which makes the hole of the
        // ring.
        path.setFillRule(Qt::OddEvenFill);
        return path;
    }
    if (s.a <= 0) {
        path.moveTo(ToImage(size, 0, 0));
        path.arcTo(outer, s.c, span);
    } else {
        const QRectF inner = Circle(size, 0, 0, s.a);
        // arcMoveTo starts on the outer arc, without a line from the origin. For angles 30 to 90
        // the outer arc runs up to 90, arcTo joins it to the inner arc there, that one runs back
        // to 30, and closeSubpath draws the last straight edge.
        path.arcMoveTo(outer, s.c);
        path.arcTo(outer, s.c, span);
        path.arcTo(inner, s.d, -span);
    }
    path.closeSubpath();
    return path;
}

// Where a region's word is centred. A full ring has no middle angle, so it takes the top, 90
// degrees; a sector with radii 0.4 to 0.8 and angles 30 to 90 gives radius 0.6 at 60 degrees,
// about (0.3, 0.52).
QPointF CentreOf(const Shape& s, QSize size) {
    if (s.kind == WheelLayout::Disc)
        return ToImage(size, s.a, s.b);
    const double r = s.d - s.c >= 360.0 ? (s.a + s.b) * 0.5
                     : s.a <= 0         ? s.b * 0.55
                                        : (s.a + s.b) * 0.5;
    const double angle = (s.d - s.c >= 360.0 ? 90.0 : (s.c + s.d) * 0.5) * M_PI / 180.0;
    return ToImage(size, r * std::cos(angle), r * std::sin(angle));
}

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Accepts 0 to 6. For any other number the painters return their blank image, so the bound must
// grow with the table.
const WheelLayout::Layout* LayoutOf(int wheel) {
    return wheel >= 0 && wheel < 7 ? &WheelLayout::kLayouts[wheel] : nullptr;
}

// Sectors first, discs over them, each in table order.
template <typename Paint> void ForEachShape(const WheelLayout::Layout& l, Paint paint) {
    // Pass 0 paints the shapes that are not discs, pass 1 the discs. Where the two overlap the
    // disc's colour stays on top, which in ColorMap decides the key a pixel carries.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < l.count; ++i)
            if ((l.regions[i].shape.kind == WheelLayout::Disc) == (pass == 1))
                paint(i, l.regions[i]);
}

const char* BehaviourWord(WheelLayout::Behaviour b) {
    switch (b) {
    case WheelLayout::Close:
        return "X";
    case WheelLayout::Menu:
        return "MENU";
    case WheelLayout::Rewind:
        return "REWIND";
    case WheelLayout::Center:
        return "CENTER";
    case WheelLayout::Orbit:
        return "ORBIT";
    case WheelLayout::Zoom:
        return "ZOOM";
    case WheelLayout::Forward:
        return "FORWARD";
    case WheelLayout::Look:
    case WheelLayout::LookMove:
        return "LOOK";
    case WheelLayout::Height:
        return "UP/DOWN";
    case WheelLayout::Pan:
        return "PAN";
    case WheelLayout::Walk:
        return "WALK";
    default:
        return "";
    }
}

} // namespace

QImage WheelPictures::ColorMap(int wheel, QSize size) {
    QImage image = Blank(size);
    const WheelLayout::Layout* l = LayoutOf(wheel);
    if (!l)
        return image;
    QPainter p(&image);
    // Flat keys only: no antialiasing, so no pixel mixes two regions' colours.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black); // the default region's key
    // Painted first, so gaps between regions inside the rim keep the black key, while pixels
    // outside the rim stay transparent unless a region reaches them.
    p.drawEllipse(Circle(size, 0, 0, WheelLayout::kRim));
    ForEachShape(*l, [&](int, const WheelLayout::Region& r) {
        p.setBrush(QColor::fromRgbF(r.red, r.green, r.blue));
        p.drawPath(PathOf(r.shape, size));
    });
    return image;
}

QImage WheelPictures::Highlight(int wheel, int row, QSize size) {
    QImage image = Blank(size);
    const WheelLayout::Layout* l = LayoutOf(wheel);
    if (!l)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 74, 82, 220));
    p.drawEllipse(Circle(size, 0, 0, WheelLayout::kRim));
    const WheelLayout::Region* lit = row >= 0 && row < l->count ? &l->regions[row] : nullptr;
    ForEachShape(*l, [&](int, const WheelLayout::Region& r) {
        // Compared by shape, not by index, because rows may share one place. If rows 2 and 5 have
        // the same shape and 2 is lit, 5 is painted later and would cover it in grey unless it
        // counted as lit too.
        const bool on = lit && r.shape.kind == lit->shape.kind && r.shape.a == lit->shape.a &&
                        r.shape.b == lit->shape.b && r.shape.c == lit->shape.c &&
                        r.shape.d == lit->shape.d;
        p.setBrush(on ? QColor(235, 170, 40, 255) : QColor(120, 126, 138, 230));
        // The outline grows with the picture, 2 pixels at a width of 256, and stays at 1 below
        // 128.
        p.setPen(QPen(QColor(40, 42, 48), std::max(1.0, size.width() / 128.0)));
        p.drawPath(PathOf(r.shape, size));
    });
    return image;
}

QImage WheelPictures::Words(int wheel, QSize size) {
    QImage image = Blank(size);
    const WheelLayout::Layout* l = LayoutOf(wheel);
    if (!l)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max(6, size.width() / 28));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(250, 250, 250));
    QPointF done[16];
    int doneCount = 0;
    for (int i = 0; i < l->count && doneCount < 16; ++i) {
        const WheelLayout::Region& r = l->regions[i];
        const QPointF c = CentreOf(r.shape, size);
        bool repeated = false; // alternatives share a place: one word each
        for (int k = 0; k < doneCount; ++k)
            repeated = repeated || done[k] == c;
        // A Null row is skipped before its place is recorded, so a later row with the same centre
        // can still write there.
        if (repeated || r.behaviour == WheelLayout::Null)
            continue;
        done[doneCount++] = c;
        const double w = size.width() * 0.36, h = font.pixelSize() * 1.6;
        p.drawText(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), Qt::AlignCenter,
                   QString::fromLatin1(BehaviourWord(r.behaviour)));
    }
    return image;
}

QImage WheelPictures::WelcomeColorMap(bool familiar, QSize size) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    const WheelLayout::WelcomePart* parts =
        familiar ? WheelLayout::kFamiliarWelcome : WheelLayout::kNewWelcome;
    const int count = familiar ? WheelLayout::CountOf(WheelLayout::kFamiliarWelcome)
                               : WheelLayout::CountOf(WheelLayout::kNewWelcome);
    for (int i = 0; i < count; ++i) {
        const WheelLayout::WelcomeKey& k = WheelLayout::kWelcomeKeys[parts[i].key];
        p.setBrush(QColor::fromRgbF(k.red, k.green, k.blue));
        p.drawPath(PathOf(parts[i].shape, size));
    }
    return image;
}

QImage WheelPictures::WelcomePicture(bool familiar, bool folded, int lit, QSize size) {
    // Indexed by part key, so keys must stay within 0 to 10; parts with key 0 or 1 get no text.
    static const char* const kWords[11] = {"",          "",     "WELCOME", "FAMILIAR",
                                           "NEW TO 3D", "VIEW", "TOUR",    "FULL",
                                           "LARGE",     "VIEW", "TOUR"};
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const WheelLayout::WelcomePart* parts =
        familiar ? WheelLayout::kFamiliarWelcome : WheelLayout::kNewWelcome;
    const int count = familiar ? WheelLayout::CountOf(WheelLayout::kFamiliarWelcome)
                               : WheelLayout::CountOf(WheelLayout::kNewWelcome);
    QFont font("DejaVu Sans");
    font.setPixelSize(std::max(6, size.width() / 40));
    font.setBold(true);
    p.setFont(font);
    for (int i = 0; i < count; ++i) {
        const WheelLayout::WelcomePart& part = parts[i];
        if (folded && part.key != 0)
            continue;
        // Key 1 is tested first and keeps its dark fill even if it is the lit one; a lit of -1
        // matches no usable key.
        const QColor fill = part.key == 1     ? QColor(60, 64, 72, 230)
                            : part.key == lit ? QColor(235, 170, 40)
                                              : QColor(120, 126, 138);
        p.setPen(QPen(QColor(30, 32, 36), std::max(1.0, size.width() / 256.0)));
        p.setBrush(fill);
        p.drawPath(PathOf(part.shape, size));
        p.setPen(QColor(250, 250, 250));
        const QPointF c = CentreOf(part.shape, size);
        const double w = size.width() * 0.3, h = font.pixelSize() * 1.6;
        p.drawText(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), Qt::AlignCenter,
                   QString::fromLatin1(kWords[part.key]));
    }
    return image;
}

QImage WheelPictures::ForTexture(int texture, QSize size) {
    if (texture == WheelLayout::kFamiliarWelcomeMap || texture == WheelLayout::kNewWelcomeMap)
        return WelcomeColorMap(texture == WheelLayout::kFamiliarWelcomeMap, size);
    // The welcome pictures: wheel only, default, then the parts they light.
    if ((texture >= 77 && texture <= 82) || (texture >= 84 && texture <= 87)) {
        const bool familiar = texture <= 82;
        const int kind = texture - (familiar ? 77 : 84);
        // Both arrays are indexed by the offset in the range tested above, so a wider range needs
        // more entries. Texture 79 gives kind 2 and lights key 5, VIEW; 87 gives kind 3 and lights
        // key 10, TOUR; 77 and 84 give kind 0, the folded picture.
        static const int kFamiliarLit[] = {-1, -1, 5, 6, 7, 8};
        static const int kNewLit[] = {-1, -1, 9, 10};
        return WelcomePicture(familiar, kind == 0, familiar ? kFamiliarLit[kind] : kNewLit[kind],
                              size);
    }
    const int wheel = WheelLayout::WheelOfTexture(texture);
    if (wheel < 0)
        return QImage();
    const WheelLayout::Layout& l = WheelLayout::kLayouts[wheel];
    if (texture == l.colorMap)
        return ColorMap(wheel, size);
    if (texture == l.words)
        return Words(wheel, size);
    if (texture == l.disabled)
        return Highlight(wheel, -1, size);
    for (int i = 0; i < l.count; ++i)
        if (l.regions[i].highlight == texture)
            return Highlight(wheel, i, size);
    return QImage();
}

} // namespace Orbitra
