// Draws the navigation component's overlay textures, cursors and tooltip pictures, and writes
// the English string catalogues' sources and the resource list they are compiled in with. Run at
// build time; every picture comes from the id tables the library itself uses, so a name the
// code asks for always has a file.
//
// Usage: make_nav_resources <output folder>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include "svnavui/Core/runtime/ResourceTables.h"
#include "svnavui/Core/wheel/WheelPictures.h"

namespace {

// English texts of the string ids; null where the catalogue has no entry.
constexpr const char* kEnglishTexts[] = {
    "Set Zoom/Orbit Center",
    "Close the Wheel",
    nullptr,
    "Look around your current position",
    "Display the Wheel menu",
    "Orbit around Pivot. Press Ctrl to set Pivot.",
    "Move the view",
    "Rewind through your movement history",
    "Move up or down",
    "Click and drag in the direction you want to walk",
    nullptr,
    "Zoom from the click position. Press Ctrl to Zoom at orbit Pivot.",
    "Zoom from the click position. Press shift for zoom window.",
    "Look around your current position. Press Shift to look at face.",
    "Close the Wheel",
    "Click to set Target. Drag to adjust distance to the Target.",
    "Look around your current position",
    "Display the Wheel menu",
    "Rewind through your movement history",
    "Move up or down",
    "Click and drag in the direction you want to walk",
    "Set Zoom/Orbit Center",
    "Close the Wheel",
    "Display the Wheel menu",
    "Move around Center.",
    "Move the view",
    "Rewind through your movement history",
    "Move in or out from Center",
    "Move in or out from Center. Press shift to set zoom window.",
    "Press the arrow keys to move",
    "Change the Center point to zoom further",
    "Maximum zoom-out reached",
    "Click or drag on model to set Pivot",
    "Press Shift+W to Show/Hide the Wheel",
    "There is no movement to rewind",
    "Drag in the direction you want to walk",
    "Hold down Shift key to roll the view",
    "The Walk tool requires perspective projection",
    "Draw view rectangle with the cursor",
    "Press Up/Down arrows to adjust height, '+' key to speed up",
    "CENTER",
    "FOCUS",
    "PIVOT",
    "TARGET",
    "Start",
    "Surface",
    "Bottom",
    "Top",
    "Center Tool",
    "Forward/Backward Tool",
    "Look Tool",
    "Orbit Tool",
    "Pan Tool",
    "Rewind Tool",
    "Up/Down Tool",
    "Walk Tool",
    "Zoom Tool",
    "Zoom Window Tool",
    "Look At Tool",
    "Center",
    "Forward",
    "Up/Down",
    "Look",
    "Orbit",
    "Pan",
    "Rewind",
    "Walk",
    "Zoom",
    "World-Space",
    "Home",
    "Lock to Selection",
    "Click or Drag",
    "Drag",
    "Context Menu",
    "Sequence #%d",
    "Shot #%d",
    "Play Shot",
    "Play Sequence",
    "Play Story",
    "Pause",
    "Stop",
    "Turn on Looping",
    "Turn off Looping",
    nullptr,
    nullptr,
    "Close Flythread",
    nullptr,
    "Go To Location",
    nullptr,
    "Create new Sequence",
    "Create new Shot",
    "Close",
    "Customize",
    "Drag",
    "More Controls",
    "Facetron",
    "Full Navigation Wheel",
    "Mini Full Navigation Wheel",
    "Mini View Object Wheel",
    "Mini Tour Building Wheel",
    "View Object Wheel",
    "Tour Building Wheel",
    "2D Wheel",
    "Flythread",
    "The Walk Mode requires perspective projection",
    "The Fly Mode requires perspective projection",
};

struct RichTooltip {
    const char* key;
    const char* title;
    const char* text;
    const char* image;
};

constexpr const char* kWheelText = "Provides access to the general and specialized navigation "
                                   "tools. The wheel is optimized for experienced 3D users.";
constexpr const char* kWheelExpanded =
    "Selecting a tool on the wheel is different from the selection of a typical command. Press "
    "on a wedge and drag to use the desired navigation tool. Release the mouse button to return "
    "to the wheel and switch navigation tools.";

const RichTooltip kTooltips[] = {
    {"FACETRON", "Facetron",
     "Indicates the current viewing direction. Dragging or clicking the Facetron rotates the "
     "scene.",
     "LgTooltips_Facetron.png"},
    {"FULLNAVWHEEL", "Full Navigation Wheel", kWheelText, "LgTooltips_FullNav.png"},
    {"MINIFULLNAVWHEEL", "Mini Full Navigation Wheel", kWheelText, "LgTooltips_MiniFull.png"},
    {"MINIVIEWOBJECT", "Mini View Object Wheel",
     "Provides access to specialized navigation tools which are used to view objects in a model "
     "with the mouse cursor-size wheel. The wheel is optimized for experienced 3D users.",
     "LgTooltips_MiniViewObj.png"},
    {"MINITOURBUILDING", "Mini Tour Building Wheel",
     "Provides access to specialized navigation tools which are used to walk through or around a "
     "model with the mouse cursor-size wheel. The wheel is optimized for experienced 3D users.",
     "LgTooltips_MiniTourBuilding.png"},
    {"VIEWOBJECT", "Basic View Object Wheel",
     "Provides rapid switching between 3D navigation tools which are used to view objects in a "
     "model. The wheel is optimized for new 3D users.",
     "LgTooltips_ViewObj.png"},
    {"TOURBUILDING", "Basic Tour Building Wheel",
     "Provides rapid switching between 3D navigation tools which are used to walk through or "
     "around a model. The wheel is optimized for new 3D users.",
     "LgTooltips_TourBuilding.png"},
    {"2DWHEEL", "2D Navigation Wheel",
     "Provides access to the basic 2D navigation tools Pan, Zoom, and Rewind. The wheel is "
     "particularly useful when a system does not have a mouse with a scroll wheel attached to "
     "it.",
     "LgTooltips_2D.png"},
};

constexpr const char* kFacetronExpanded =
    "Click the Facetron to rotate and fill the window with the entire model or an object "
    "selected in the view. The Home button displayed near the Facetron rotates the model to a "
    "three-fourths view or a user-defined view while performing a fit-to-view. Use the Facetron "
    "menu to define the Home view for the model.";

// Every file written, relative to the output folder, for the resource list.
std::vector<QString> g_files;
bool g_failed = false;

void Save(const QImage& image, const QString& folder, const QString& relative) {
    if (!image.save(folder + "/" + relative, "PNG")) {
        std::fprintf(stderr, "make_nav_resources: cannot write %s\n", qPrintable(relative));
        g_failed = true;
    }
    g_files.push_back(relative);
}

// A colour of its own for every id, so that pictures can be told apart.
QColor IdColour(unsigned id) {
    return QColor::fromHsv(static_cast<int>((id * 47) % 360), 150 + static_cast<int>(id % 5) * 20,
                           200);
}

// The side of a texture: the sizes the widgets draw them at.
QSize TextureSize(unsigned id) {
    if (id <= 1)
        return QSize(128, 1024); // the face strip and its words: eight tiles of 128 x 128
    if (id <= 6)
        return QSize(128, 128);
    if (id <= 12)
        return QSize(32, 32); // head of a chain 32, 16, 8
    if (id <= 15)
        return QSize(128, 128); // head of a chain 128, 64, 32, 16
    if (id <= 46)
        return QSize(256, 256); // the three large wheels
    if (id >= 77 && id <= 88)
        return QSize(512, 512); // the welcome panel
    if (id <= 88)
        return QSize(128, 128);
    if (id <= 101)
        return QSize(64, 64);
    if (id == 153 || id == 154)
        return QSize(256, 32);
    if (id <= 154)
        return QSize(64, 64);
    return QSize(32, 32);
}

// The textures that carry words (in a localised product, one copy per language).
bool HasWords(unsigned id) {
    return id == 1 || id == 6 || id == 16 || id == 25 || id == 34 || id == 69 ||
           (id >= 77 && id <= 88) || id == 95 || id == 98;
}

void Label(QPainter& p, const QRectF& r, const QString& text, int pixels, QColor colour) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// The cube's faces: light tiles with their names for the face map, the names alone in white for
// the word layer, which the cube tints with its text colour.
QImage FaceStrip(bool wordsOnly) {
    static const char* const kFaces[] = {"FRONT", "BACK", "LEFT", "RIGHT", "TOP", "BOTTOM"};
    QImage image(128, 1024, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int tile = 0; tile < 8; ++tile) {
        const QRectF r(0, tile * 128, 128, 128);
        if (!wordsOnly) {
            p.fillRect(r, QColor(222, 226, 232));
            p.setPen(QPen(QColor(150, 156, 168), 2));
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
        if (tile < 6)
            Label(p, r, kFaces[tile], 20, wordsOnly ? QColor(255, 255, 255) : QColor(60, 64, 72));
    }
    return image;
}

// The cube's pieces that the cube tints with one of its colours are drawn in white, so that the
// colour the cube asks for is the colour that shows: the edges (sampled along the picture's
// border by the outlines), the compass ring and its hovered form, and the compass letters. The
// shadow is a soft blot that the cube draws in black. A null image for the other ids.
QImage CubePicture(unsigned id, QSize size) {
    if (id < 2 || id > 6)
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(id == 2 ? Qt::white : Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = size.width(), h = size.height();
    if (id == 3) {
        QRadialGradient blot(QPointF(w / 2, h / 2), w / 2);
        blot.setColorAt(0.0, QColor(255, 255, 255, 255));
        blot.setColorAt(0.55, QColor(255, 255, 255, 160));
        blot.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, w, h), blot);
    } else if (id == 4 || id == 5) {
        // The ring fills the square's outer band; hovered, it is bolder.
        const double band = id == 4 ? w * 0.07 : w * 0.11;
        p.setPen(QPen(Qt::white, band));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(band / 2 + 1, band / 2 + 1, w - band - 2, h - band - 2));
    } else if (id == 6) {
        // One letter a quarter, in the order the cube takes the quarters. The cube lays a
        // quarter (a quarter as wide as it is high) on a square, across: each letter is drawn
        // turned by a right angle and four times as long along the quarter, so that it stands
        // upright and in proportion on the ground when the view looks north.
        static const char* const kLetters[] = {"N", "S", "W", "E"};
        for (int q = 0; q < 4; ++q) {
            p.save();
            p.translate(q * w / 4 + w / 8, h / 2);
            p.rotate(-90);
            p.scale(h / (w / 4), 1.0);
            Label(p, QRectF(-w / 8, -w / 8, w / 4, w / 4), kLetters[q], int(w / 6), Qt::white);
            p.restore();
        }
    }
    return image;
}

QImage Picture(unsigned id, QSize size) {
    const QImage cube = CubePicture(id, size);
    if (!cube.isNull())
        return cube;
    // The wheels' pictures come from their layout tables, which the menus hit-test against.
    const QImage wheel = Orbitra::WheelPictures::ForTexture(static_cast<int>(id), size);
    if (!wheel.isNull())
        return wheel;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const QColor colour = IdColour(id);
    p.setPen(QPen(colour.darker(160), std::max(1.0, size.width() / 32.0)));
    p.setBrush(colour);
    if (id >= 16 && id <= 88) {
        // Wheels: a ring with a hub.
        p.drawEllipse(r);
        p.setBrush(colour.lighter(130));
        p.drawEllipse(r.center(), r.width() / 5, r.height() / 5);
    } else if (id >= 4 && id <= 6) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(4, 4, -4, -4));
    } else {
        const double radius = std::max(1.0, size.width() / 8.0);
        p.drawRoundedRect(r, radius, radius);
    }
    if (HasWords(id))
        Label(p, r, QString::fromLatin1(Orbitra::TextureName(id)), std::max(8, size.width() / 10),
              QColor(20, 20, 20));
    return image;
}

void WriteTextures(const QString& out) {
    QDir().mkpath(out + "/Textures");
    for (unsigned id = 0; id < Orbitra::kTextureCount; ++id) {
        QString name = QString::fromLatin1(Orbitra::TextureName(id));
        const bool chain = name.endsWith('@');
        if (chain)
            name.chop(1);
        const QSize size = TextureSize(id);
        const QImage head = id <= 1 ? FaceStrip(id == 1) : Picture(id, size);
        Save(head, out, "Textures/" + name + ".png");
        if (!chain)
            continue;
        // The smaller copies of a chain, down to a quarter of a 32-pixel head (8) or an eighth
        // of a 128-pixel one (16).
        const int smallest = size.width() >= 128 ? 16 : 8;
        for (int w = size.width() / 2; w >= smallest; w /= 2)
            Save(Picture(id, QSize(w, w)), out, QString("Textures/%1_%2.png").arg(name).arg(w));
    }
}

QImage Cursor(unsigned index, int hotX, int hotY) {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (index == 0)
        return image; // the blank cursor
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = IdColour(index * 7);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::white);
    if (hotX < 10) {
        // A pointer whose tip is the hot spot.
        QPolygonF arrow;
        arrow << QPointF(hotX, hotY) << QPointF(hotX, hotY + 18) << QPointF(hotX + 5, hotY + 14)
              << QPointF(hotX + 12, hotY + 14);
        p.drawPolygon(arrow);
        return image;
    }
    // A disc about the hot spot with a coloured sign of the cursor.
    p.drawEllipse(QPointF(hotX + 0.5, hotY + 0.5), 9, 9);
    p.setBrush(colour);
    p.drawEllipse(QPointF(hotX + 0.5, hotY + 0.5), 5, 5);
    p.setPen(Qt::black);
    p.drawPoint(hotX, hotY);
    return image;
}

void WriteCursors(const QString& out) {
    QDir().mkpath(out + "/Cursors");
    for (unsigned id = 0; id < Orbitra::kCursorCount; ++id) {
        const int* hot = Orbitra::CursorHotspot(id);
        Save(Cursor(id, hot[0], hot[1]), out,
             "Cursors/" + QString::fromLatin1(Orbitra::CursorName(id)) + ".png");
    }
    // Two further cursors the folder carries, named by no id.
    Save(Cursor(25, 15, 15), out, "Cursors/GDRewind.png");
    Save(Cursor(26, 6, 4), out, "Cursors/FCPointerMac.png");
}

void WriteTooltipPictures(const QString& out) {
    QDir().mkpath(out + "/Tooltips");
    unsigned index = 0;
    for (const RichTooltip& tip : kTooltips) {
        QImage image(256, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(245, 246, 248));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 96, 110), 2));
        p.setBrush(IdColour(200 + index++));
        p.drawEllipse(QPointF(64, 64), 44, 44);
        Label(p, QRectF(120, 8, 128, 112), tip.title, 14, QColor(40, 44, 52));
        Save(image, out, QString("Tooltips/") + tip.image);
    }
}

// The two illustrations of the 3D-mouse dialog's motion filter: a cap pushed along the axes
// (pan and zoom) and a cap turned about them (tilt, spin and roll).
constexpr int kDialogPictureSide = 64;

void Arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    if (length <= 0.0)
        return;
    const QPointF u = d / length, n(-u.y(), u.x());
    QPolygonF head;
    head << to << to - u * 6.0 + n * 4.0 << to - u * 6.0 - n * 4.0;
    p.drawPolygon(head);
}

QImage DialogPicture(bool rotation) {
    const int side = kDialogPictureSide;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2.0, side / 2.0);
    p.setPen(QPen(QColor(70, 76, 90), 1.5));
    p.setBrush(QColor(200, 206, 216));
    p.drawEllipse(c, side * 0.22, side * 0.22);
    const QColor ink = rotation ? QColor(200, 90, 40) : QColor(40, 110, 200);
    p.setPen(QPen(ink, 2.0));
    p.setBrush(ink);
    const double r = side * 0.44;
    if (!rotation) {
        Arrow(p, c + QPointF(side * 0.24, 0), c + QPointF(r, 0));
        Arrow(p, c - QPointF(side * 0.24, 0), c - QPointF(r, 0));
        Arrow(p, c + QPointF(0, side * 0.24), c + QPointF(0, r));
        Arrow(p, c - QPointF(0, side * 0.24), c - QPointF(0, r));
        p.drawEllipse(c, 3.0, 3.0); // the push and pull along the view
        return image;
    }
    // Three arcs with heads, one for each turn.
    p.setBrush(Qt::NoBrush);
    const QRectF ring(c.x() - r * 0.8, c.y() - r * 0.8, r * 1.6, r * 1.6);
    for (int i = 0; i < 3; ++i) {
        const int start = i * 120 + 20;
        p.drawArc(ring, start * 16, 80 * 16);
        const double end = (start + 80) * 3.14159265358979323846 / 180.0;
        const QPointF tip = c + QPointF(std::cos(end), -std::sin(end)) * r * 0.8;
        const QPointF along(-std::sin(end), -std::cos(end));
        p.setBrush(ink);
        Arrow(p, tip - along * 4.0, tip + along * 2.0);
        p.setBrush(Qt::NoBrush);
    }
    return image;
}

void WriteDialogPictures(const QString& out) {
    QDir().mkpath(out + "/Images");
    Save(DialogPicture(false), out, "Images/3DC_PanZoom.png");
    Save(DialogPicture(true), out, "Images/3DC_TiltSpinRoll.png");
}

QString Escaped(const QString& text) {
    return text.toHtmlEscaped();
}

void WriteCatalogue(const QString& path, const QString& context,
                    const std::vector<std::pair<QString, QString>>& entries) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "make_nav_resources: cannot write %s\n", qPrintable(path));
        g_failed = true;
        return;
    }
    QTextStream s(&file);
    s.setCodec("UTF-8");
    s << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
      << "<TS version=\"2.1\" language=\"en\">\n<context>\n<name>" << context << "</name>\n";
    for (const auto& entry : entries)
        s << "<message>\n<source>" << Escaped(entry.first) << "</source>\n<translation>"
          << Escaped(entry.second) << "</translation>\n</message>\n";
    s << "</context>\n</TS>\n";
}

void WriteCatalogues(const QString& out) {
    QDir().mkpath(out + "/Strings");
    std::vector<std::pair<QString, QString>> strings;
    for (unsigned id = 0; id < Orbitra::kStringCount; ++id)
        if (kEnglishTexts[id])
            strings.emplace_back(QString::fromLatin1(Orbitra::StringResourceName(id)),
                                 QString::fromUtf8(kEnglishTexts[id]));
    WriteCatalogue(out + "/Strings/Orbitra.ts", "Orbitra", strings);

    std::vector<std::pair<QString, QString>> tips;
    for (const RichTooltip& tip : kTooltips) {
        const QString key = QString::fromLatin1(tip.key);
        const bool cube = key == "FACETRON";
        tips.emplace_back(key + ":TITLE", tip.title);
        tips.emplace_back(key + ":TEXT", tip.text);
        tips.emplace_back(key + ":EXPANDED_TEXT", cube ? kFacetronExpanded : kWheelExpanded);
        tips.emplace_back(key + ":EXPANDED_IMAGE", tip.image);
    }
    WriteCatalogue(out + "/Tooltips/OrbitraTooltips.ts", "OrbitraTooltips", tips);
}

void WriteResourceList(const QString& out) {
    QFile file(out + "/orbitra.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        g_failed = true;
        return;
    }
    QTextStream s(&file);
    s << "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/Orbitra\">\n";
    for (const QString& f : g_files)
        s << "  <file>" << f << "</file>\n";
    s << "  <file>Strings/Orbitra.qm</file>\n  <file>Tooltips/OrbitraTooltips.qm</file>\n";
    s << "</qresource>\n</RCC>\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_nav_resources <output folder>\n");
        return 2;
    }
    // Text is drawn with the font engine, which needs the GUI application (offscreen here).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    WriteTextures(out);
    WriteCursors(out);
    WriteTooltipPictures(out);
    WriteDialogPictures(out);
    WriteCatalogues(out);
    WriteResourceList(out);
    return g_failed ? 1 : 0;
}
