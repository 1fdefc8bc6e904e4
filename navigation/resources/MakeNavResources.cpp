// Draws the navigation component's overlay textures, cursors and tooltip pictures, and writes
// the English string catalogues' sources and the resource list they are compiled in with. Run at
// build time; every picture comes from the id tables the library itself uses, so a name the
// code asks for always has a file.
//
// Usage: make_nav_resources <output folder>

#include <algorithm>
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
#include <QPen>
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
    "Export the Flythread to Video...",
    "Import Flythread or Bookmarks...",
    "Close Flythread",
    "Edit Shot",
    "Go To Location",
    "Export Sequence to Video...",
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

// ---- the storyboard strip (textures 102 to 154) ----
//
// The strip draws its pictures over boxes of its own layout: a tile's frame and its buttons
// over the whole tile (128 pixels for a sequence, 64 for a shot), so the buttons sit in their
// pictures where the strip hit-tests them; the title bar's buttons at 16 x 16.

const QColor kPanel(28, 32, 38, 215);
const QColor kTitle(48, 54, 64, 235);
const QColor kFrame(196, 202, 212);
const QColor kAccent(242, 160, 48);
const QColor kButton(20, 22, 26, 200);
const QColor kGlyph(242, 244, 248);
const QColor kRecord(214, 52, 44);

// The tile buttons: centre offsets from the tile's centre (y upwards) and radius.
struct TileButton {
    double dx, dy, radius;
};
constexpr TileButton kSequencePlay{47, 46, 10}, kSequenceTarget{47, -30, 10},
    kSequenceExport{47, 20, 10};
constexpr TileButton kShotPlay{20, 20, 8}, kShotEdit{-20, 20, 8}, kShotTarget{20, -4, 8};

QSize StoryboardSize(unsigned id) {
    if (id <= 107)
        return QSize(128, 128); // sequence frames and the new-sequence tile
    if (id <= 113)
        return QSize(64, 64); // shot frames and the new-shot tile
    if (id == 114)
        return QSize(512, 256); // the panel
    if (id == 115)
        return QSize(512, 64);
    if (id == 116)
        return QSize(256, 256); // behind the open sequence
    if (id <= 124)
        return QSize(64, 64); // shot buttons, over the shot tile
    if (id <= 132)
        return QSize(128, 128); // sequence buttons, over the sequence tile
    if (id <= 152)
        return QSize(16, 16);                         // the title bar's buttons
    return id == 153 ? QSize(8, 128) : QSize(8, 256); // drop markers
}

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The glyphs, drawn into a square of side `side` about `c`.
enum class Glyph { Play, Pause, Stop, Loop, NoLoop, Record, Import, Close, Target, Edit, Plus };

void DrawGlyph(QPainter& p, Glyph glyph, QPointF c, double side, QColor ink) {
    const double h = side / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (glyph) {
    case Glyph::Play: {
        QPolygonF t;
        t << c + QPointF(-h * 0.55, -h * 0.7) << c + QPointF(h * 0.75, 0)
          << c + QPointF(-h * 0.55, h * 0.7);
        p.drawPolygon(t);
        break;
    }
    case Glyph::Pause:
        p.drawRect(QRectF(c.x() - h * 0.6, c.y() - h * 0.65, h * 0.4, h * 1.3));
        p.drawRect(QRectF(c.x() + h * 0.2, c.y() - h * 0.65, h * 0.4, h * 1.3));
        break;
    case Glyph::Stop:
        p.drawRect(QRectF(c.x() - h * 0.55, c.y() - h * 0.55, h * 1.1, h * 1.1));
        break;
    case Glyph::Loop:
    case Glyph::NoLoop: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, std::max(1.2, side / 9.0), Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(c.x() - h * 0.6, c.y() - h * 0.6, h * 1.2, h * 1.2);
        p.drawArc(ring, 40 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPolygonF head;
        const QPointF tip = c + QPointF(h * 0.46, -h * 0.39);
        head << tip + QPointF(-h * 0.35, -h * 0.05) << tip + QPointF(h * 0.2, -h * 0.35)
             << tip + QPointF(h * 0.15, h * 0.25);
        p.drawPolygon(head);
        if (glyph == Glyph::NoLoop) {
            p.setPen(QPen(kRecord, std::max(1.2, side / 9.0), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-h * 0.75, h * 0.75), c + QPointF(h * 0.75, -h * 0.75));
        }
        break;
    }
    case Glyph::Record:
        p.setBrush(kRecord);
        p.drawEllipse(c, h * 0.62, h * 0.62);
        break;
    case Glyph::Import: {
        p.setPen(QPen(ink, std::max(1.2, side / 9.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -h * 0.75), c + QPointF(0, h * 0.2));
        p.drawLine(c + QPointF(-h * 0.7, h * 0.75), c + QPointF(h * 0.7, h * 0.75));
        p.setPen(Qt::NoPen);
        QPolygonF head;
        head << c + QPointF(-h * 0.45, -h * 0.05) << c + QPointF(h * 0.45, -h * 0.05)
             << c + QPointF(0, h * 0.45);
        p.drawPolygon(head);
        break;
    }
    case Glyph::Close:
        p.setPen(QPen(ink, std::max(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-h * 0.55, -h * 0.55), c + QPointF(h * 0.55, h * 0.55));
        p.drawLine(c + QPointF(-h * 0.55, h * 0.55), c + QPointF(h * 0.55, -h * 0.55));
        break;
    case Glyph::Target:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, std::max(1.2, side / 10.0)));
        p.drawEllipse(c, h * 0.5, h * 0.5);
        p.drawLine(c + QPointF(0, -h * 0.85), c + QPointF(0, -h * 0.25));
        p.drawLine(c + QPointF(0, h * 0.25), c + QPointF(0, h * 0.85));
        p.drawLine(c + QPointF(-h * 0.85, 0), c + QPointF(-h * 0.25, 0));
        p.drawLine(c + QPointF(h * 0.25, 0), c + QPointF(h * 0.85, 0));
        break;
    case Glyph::Edit: {
        // A pencil, point down to the left.
        QPolygonF pencil;
        pencil << c + QPointF(-h * 0.7, h * 0.7) << c + QPointF(-h * 0.55, h * 0.2)
               << c + QPointF(h * 0.35, -h * 0.7) << c + QPointF(h * 0.7, -h * 0.35)
               << c + QPointF(-h * 0.2, h * 0.55);
        p.drawPolygon(pencil);
        break;
    }
    case Glyph::Plus:
        p.setPen(QPen(ink, std::max(2.0, side / 8.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-h * 0.55, 0), c + QPointF(h * 0.55, 0));
        p.drawLine(c + QPointF(0, -h * 0.55), c + QPointF(0, h * 0.55));
        break;
    }
}

// A round button over a tile of side `tile`: a dark disc (the accent when highlighted) with
// the glyph, at the offset the strip hit-tests.
QImage TileButtonPicture(int tile, TileButton button, Glyph glyph, bool highlighted) {
    QImage image = Blank(QSize(tile, tile));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(tile / 2.0 + button.dx, tile / 2.0 - button.dy);
    p.setPen(QPen(kFrame, 1.0));
    p.setBrush(highlighted ? kAccent : kButton);
    p.drawEllipse(c, button.radius, button.radius);
    DrawGlyph(p, glyph, c, button.radius * 1.3, highlighted ? QColor(20, 20, 20) : kGlyph);
    return image;
}

// A title-bar button: the glyph on a small plate; highlighted, the plate is the accent.
QImage TitleButtonPicture(Glyph glyph, int state) {
    QImage image = Blank(QSize(16, 16));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor plate = state == 1 ? kAccent : state == 2 ? QColor(90, 98, 112) : kButton;
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    DrawGlyph(p, glyph, QPointF(8, 8), 12, state == 1 ? QColor(20, 20, 20) : kGlyph);
    return image;
}

// A tile's frame: a border round the picture and a band for the name below it; the inside is
// clear, for the thumbnail drawn under the frame.
QImage FramePicture(int side, QColor border, double width) {
    QImage image = Blank(QSize(side, side));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double band = 16.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 20, 24, 220));
    p.drawRect(QRectF(1, side - band, side - 2, band - 1));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(border, width));
    const double inset = width / 2.0 + 0.5;
    p.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), 4, 4);
    return image;
}

// The new-sequence and new-shot tiles: only their left quarter answers the pointer, so the
// picture is a tab there with a plus.
QImage NewTilePicture(int side, bool highlighted) {
    QImage image = Blank(QSize(side, side));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = side / 4.0;
    p.setPen(QPen(highlighted ? kAccent : kFrame, 1.5, Qt::DashLine));
    p.setBrush(highlighted ? QColor(242, 160, 48, 90) : QColor(18, 20, 24, 170));
    p.drawRoundedRect(QRectF(1, 1, width - 2, side - 2), 4, 4);
    DrawGlyph(p, Glyph::Plus, QPointF(width / 2.0, side / 2.0), width * 0.8,
              highlighted ? kAccent : kGlyph);
    return image;
}

QImage PanelPicture(QSize size, bool title) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 98, 112), 1.0));
    p.setBrush(kPanel);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 8, 8);
    if (!title)
        return image;
    // The title bar along the top: the buttons sit on its left part, the panel's name on
    // the right.
    p.setPen(Qt::NoPen);
    p.setBrush(kTitle);
    p.drawRoundedRect(QRectF(1, 1, size.width() - 2, 28), 7, 7);
    p.drawRect(QRectF(1, 15, size.width() - 2, 14));
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kGlyph);
    p.drawText(QRectF(236, 1, size.width() - 248, 28), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("Flythread"));
    return image;
}

QImage StoryboardPicture(unsigned id) {
    const QSize size = StoryboardSize(id);
    switch (id) {
    case 102:
        return FramePicture(128, kFrame, 2.0);
    case 103:
        return FramePicture(128, kAccent, 3.0);
    case 104:
        return FramePicture(128, kAccent, 2.0);
    case 105:
        return FramePicture(128, kAccent.lighter(120), 3.0);
    case 106:
    case 107:
        return NewTilePicture(128, id == 107);
    case 108:
        return FramePicture(64, kFrame, 1.5);
    case 109:
        return FramePicture(64, kAccent, 2.0);
    case 110:
        return FramePicture(64, kAccent, 2.5);
    case 111:
        return FramePicture(64, kAccent.lighter(120), 3.0);
    case 112:
    case 113:
        return NewTilePicture(64, id == 113);
    case 114:
    case 115:
        return PanelPicture(size, id == 114);
    case 116: {
        QImage image = Blank(size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(120, 132, 150, 70));
        p.drawRoundedRect(QRectF(2, 2, size.width() - 4, size.height() - 4), 10, 10);
        return image;
    }
    case 117:
    case 118:
        return TileButtonPicture(64, kShotTarget, Glyph::Target, id == 118);
    case 119:
    case 120:
        return TileButtonPicture(64, kShotPlay, Glyph::Pause, id == 120);
    case 121:
    case 122:
        return TileButtonPicture(64, kShotEdit, Glyph::Edit, id == 122);
    case 123:
    case 124:
        return TileButtonPicture(64, kShotPlay, Glyph::Play, id == 124);
    case 125:
    case 126:
        return TileButtonPicture(128, kSequenceTarget, Glyph::Target, id == 126);
    case 127:
    case 128:
        return TileButtonPicture(128, kSequencePlay, Glyph::Pause, id == 128);
    case 129:
    case 130:
        return TileButtonPicture(128, kSequencePlay, Glyph::Play, id == 130);
    case 131:
    case 132:
        return TileButtonPicture(128, kSequenceExport, Glyph::Record, id == 132);
    case 133:
    case 134:
        return TitleButtonPicture(Glyph::Record, id == 134 ? 1 : 0);
    case 135:
    case 136:
        return TitleButtonPicture(Glyph::Import, id == 136 ? 1 : 0);
    case 137:
    case 138:
    case 139:
        return TitleButtonPicture(Glyph::Close, static_cast<int>(id - 137));
    case 140:
    case 141:
    case 142:
        return TitleButtonPicture(Glyph::Pause, static_cast<int>(id - 140));
    case 143:
    case 144:
    case 145:
        return TitleButtonPicture(Glyph::Play, static_cast<int>(id - 143));
    case 146:
    case 147:
        return TitleButtonPicture(Glyph::Loop, id == 147 ? 1 : 0);
    case 148:
    case 149:
        return TitleButtonPicture(Glyph::NoLoop, id == 149 ? 1 : 0);
    case 150:
    case 151:
    case 152:
        return TitleButtonPicture(Glyph::Stop, static_cast<int>(id - 150));
    default: {
        // The drop markers.
        QImage image = Blank(size);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 2, 2);
        return image;
    }
    }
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
    if (id <= 154)
        return StoryboardSize(id);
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
    if (id >= 102 && id <= 154)
        return StoryboardPicture(id);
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
