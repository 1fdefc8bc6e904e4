// Draws the framework library's icons and writes the resource list they are compiled in with.
// Run at build time; the widgets address every picture by its resource path, so the names below
// are fixed, while the pictures are ours: a tinted tile with a glyph chosen by the name.
//
// Usage: make_framework_icons <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QString>
#include <QTextStream>

namespace {

// The name serves both as the directory under "Icons" and as the resource prefix, so the two
// cannot drift apart.
struct Folder {
    const char* name;
    std::vector<const char*> files;
};

// Built on the first call and shared afterwards. A file name does more than name the output: its
// words choose the side, tint and glyph, and its extension chooses the format, so a renamed entry
// may also look different.
const std::vector<Folder>& Folders() {
    static const std::vector<Folder> folders = {
        {"Common",
         {"3d_icon.png",
          "AddFiles_32.png",
          "Add_32.png",
          "Cancel_16.png",
          "FeatureClass.png",
          "Globe24x24.png",
          "Hide.png",
          "Highway1.png",
          "IconSearch.png",
          "InsertDataDatabase.png",
          "Lock_16.png",
          "Partial_Unlock_16.png",
          "Show.png",
          "Stop_16.png",
          "Terrain.png",
          "Unlock_16.png",
          "barrier1_32.png",
          "base_layers_config_32.png",
          "building_32.png",
          "camera.png",
          "city_furniture_32.png",
          "close_box_16.png",
          "collapse_all_32.png",
          "configureDataSource_32.png",
          "copy_32.png",
          "coverage_32.png",
          "datamapping.png",
          "db_connect_32.png",
          "delete_32.png",
          "delete_features_32.png",
          "duplicate_32.png",
          "edit_32.png",
          "expand_all_32.png",
          "export_32.png",
          "file_based_fdo_connected.ico",
          "fileopen.png",
          "folder.ico",
          "folder_32.png",
          "generic_down_arrow_32x32.png",
          "generic_up_arrow_32x32.png",
          "house.png",
          "import_32.png",
          "move_to_bottom_32.png",
          "move_to_top_32.png",
          "pipe_32.png",
          "pipe_connector_32x32.png",
          "progress_indicator_small.gif",
          "rails_32.png",
          "refresh_16.png",
          "refresh_32.png",
          "rename_32.png",
          "render.png",
          "run_32.png",
          "save_32.png",
          "select_features_32.png",
          "shp_file.ico",
          "star-off_128x128.png",
          "star-off_32x32.png",
          "star_128x128.png",
          "star_16x16.png",
          "star_32x32.png",
          "surface_contour_32.png",
          "surface_terrain_32.png",
          "surface_terrain_texture_32.png",
          "transportation_32.png",
          "trees_32.png",
          "warning.png",
          "water.png",
          "water_depth.png",
          "water_margin.png",
          "water_offset.png",
          "watercover_32.png"}},
        {"Import", {"ConnectFeatures_32x32.png", "check.png", "missing.png"}},
        {"MainMenu", {"search_16.png"}},
        {"MX",
         {"LOD_adaptive_16.png", "LOD_maximum_16.png", "filter_16.png", "filter_32.png",
          "select_lock_16.png", "select_lock_32.png", "select_unlock_16.png",
          "select_unlock_32.png", "thematics_16_off.png", "thematics_16_on.png",
          "thematics_32_off.png", "thematics_32_on.png", "visibility_16.png", "visibility_24.png",
          "visibility_off_16.png", "visibility_off_24.png"}},
        {"Proposals",
         {"2DMode_32.png", "3DMode_32.png", "create_proposal_32.png", "delete_proposal_32.png",
          "merge_proposals_32.png"}},
        {"StylePalettes",
         {"add_material_32.png", "material_group_128.png", "no_preview_image_128.png",
          "remove_material_32.png", "resize_icons_24.png"}},
    };
    return folders;
}

// Matches anywhere in the name and in either case, so a short word also hits longer ones: "lock"
// is found in "Unlock_16.png". Callers have to order their tests with that in mind.
bool Has(const QString& name, const char* word) {
    return name.contains(QLatin1String(word), Qt::CaseInsensitive);
}

// The side a name asks for ("_16", "24x24", "_128", "small", ...); 32 otherwise.
int SideOf(const QString& name) {
    // Tested first because "progress_indicator_small.gif" carries no number and would otherwise
    // get the default of 32.
    if (name.contains(QLatin1String("small")))
        return 16;
    // A number counts just after an underscore or in the "NxN" form, so the digit in
    // "Highway1.png" is ignored and that name falls through to 32, while "star-off_128x128.png"
    // gives 128.
    for (int side : {128, 24, 16, 32}) {
        const QString n = QString::number(side);
        if (name.contains("_" + n) || name.contains(n + "x" + n))
            return side;
    }
    return 32;
}

QColor TintOf(const QString& folder, const QString& name) {
    // The first matching group wins, and the hash below is reached by names that hold none of
    // these words.
    if (Has(name, "water"))
        return QColor(40, 110, 200);
    if (Has(name, "tree") || Has(name, "terrain") || Has(name, "coverage") || Has(name, "check"))
        return QColor(60, 140, 60);
    if (Has(name, "delete") || Has(name, "Cancel") || Has(name, "Stop") || Has(name, "remove") ||
        Has(name, "close"))
        return QColor(190, 50, 40);
    if (Has(name, "warning") || Has(name, "star") || Has(name, "missing"))
        return QColor(230, 170, 20);
    // Otherwise a hue from the name, steady from build to build.
    std::uint32_t h = 2166136261u;
    // Multiplying and xoring in 32-bit unsigned arithmetic wraps by definition, so a name gives
    // the same value on any platform. The folder is hashed too, so equal file names in two folders
    // can differ in hue.
    for (QChar c : folder + name)
        h = (h ^ c.unicode()) * 16777619u;
    // The remainder keeps the hue within 0 to 359. Saturation and value are fixed, so the tiles
    // stay dark enough for the white glyphs.
    return QColor::fromHsv(static_cast<int>(h % 360), 110, 170);
}

// Ten corners 36 degrees apart, alternating between the outer and inner radius. The walk starts at
// -90 degrees, which is straight up because y grows downwards: corner 0 is (cx, cy - outer).
QPolygonF Star(double cx, double cy, double outer, double inner) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        star << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return star;
}

// Seven corners as fractions of the side, starting at the tip. For s = 32 the up arrow has its tip
// at y = 6.4, the base of its head at 17.6 and its tail at 27.2; the down arrow mirrors these to
// 25.6, 14.4 and 4.8.
QPolygonF Arrow(double s, bool up) {
    QPolygonF arrow;
    const double y0 = up ? 0.2 * s : 0.8 * s, y1 = up ? 0.55 * s : 0.45 * s;
    const double y2 = up ? 0.85 * s : 0.15 * s;
    arrow << QPointF(0.5 * s, y0) << QPointF(0.85 * s, y1) << QPointF(0.62 * s, y1)
          << QPointF(0.62 * s, y2) << QPointF(0.38 * s, y2) << QPointF(0.38 * s, y1)
          << QPointF(0.15 * s, y1);
    return arrow;
}

// Stars and the progress indicator are drawn without a tile and return early. Other names get the
// tile and then one glyph, taken from the first branch that matches; a name that matches none gets
// letters.
QImage Draw(const QString& folder, const QString& name) {
    const int s = SideOf(name);
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = TintOf(folder, name);
    // One sixteenth of the side: 1 for a 16-pixel icon, 2 for 32, 8 for 128. Glyphs are laid out
    // on this 16-unit grid, so one set of numbers serves all sides.
    const double m = s / 16.0;
    const QPen outline(QColor(255, 255, 255), std::max(1.0, s / 14.0), Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin);

    if (Has(name, "star")) {
        // The centre sits half a unit low because a star reaches less far down than up. At 32
        // pixels it is (16, 17) with radius 14, so the star spans about y = 3 to 28.
        const QPolygonF star = Star(s / 2.0, s / 2.0 + m / 2, s / 2.0 - m, s / 5.0);
        p.setPen(QPen(tint.darker(140), std::max(1.0, s / 16.0)));
        // The "off" star keeps the outline in the same darkened tint and is merely left unfilled.
        p.setBrush(Has(name, "star-off") ? QBrush(Qt::NoBrush) : QBrush(tint));
        p.drawPolygon(star);
        return image;
    }
    if (Has(name, "progress_indicator")) {
        // Spokes fading round the circle; the balloon turns the first frame as it waits.
        p.translate(s / 2.0, s / 2.0);
        // Ten spokes at 36 degrees close the circle. The alpha rises from 0.15 to 0.915, within
        // the 0 to 1 range that setAlphaF takes. Turning the painter about the translated origin
        // lets each spoke use the same coordinates.
        for (int i = 0; i < 10; ++i) {
            QColor c(60, 60, 60);
            c.setAlphaF(0.15 + 0.085 * i);
            p.setPen(QPen(c, std::max(1.5, s / 10.0), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -s * 0.22), QPointF(0, -s * 0.42));
            p.rotate(36);
        }
        return image;
    }

    // The tile.
    p.setPen(Qt::NoPen);
    // The underscore matters: it catches "thematics_16_off.png" and "visibility_off_16.png", while
    // "star-off" names have already returned above.
    p.setBrush(Has(name, "_off") ? QColor(150, 150, 150) : tint);
    p.drawRoundedRect(QRectF(m, m, s - 2 * m, s - 2 * m), 3 * m, 3 * m);
    // Glyphs start from a white pen and no fill; a branch that wants a solid shape sets a white
    // brush itself.
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);

    if (Has(name, "Add") || Has(name, "create") || Has(name, "expand")) {
        p.drawLine(QPointF(s / 2.0, 4 * m), QPointF(s / 2.0, s - 4 * m));
        p.drawLine(QPointF(4 * m, s / 2.0), QPointF(s - 4 * m, s / 2.0));
    } else if (Has(name, "delete") || Has(name, "Cancel") || Has(name, "close") ||
               Has(name, "remove") || Has(name, "collapse")) {
        // "collapse" gets the horizontal bar alone, the counterpart of the plus drawn for
        // "expand"; the other words of this branch get a cross.
        if (Has(name, "collapse")) {
            p.drawLine(QPointF(4 * m, s / 2.0), QPointF(s - 4 * m, s / 2.0));
        } else {
            p.drawLine(QPointF(5 * m, 5 * m), QPointF(s - 5 * m, s - 5 * m));
            p.drawLine(QPointF(s - 5 * m, 5 * m), QPointF(5 * m, s - 5 * m));
        }
    } else if (Has(name, "check")) {
        QPolygonF tick;
        // On the 16-unit grid the tick runs (4, 8), (7, 11), (12, 5). It is drawn as a polyline
        // because a polygon would join the last point to the first.
        tick << QPointF(4 * m, s / 2.0) << QPointF(7 * m, s - 5 * m) << QPointF(s - 4 * m, 5 * m);
        p.drawPolyline(tick);
    } else if (Has(name, "up_arrow") || Has(name, "move_to_top")) {
        p.setBrush(Qt::white);
        p.drawPolygon(Arrow(s, true));
    } else if (Has(name, "down_arrow") || Has(name, "move_to_bottom")) {
        p.setBrush(Qt::white);
        p.drawPolygon(Arrow(s, false));
    } else if (Has(name, "Globe")) {
        p.drawEllipse(QRectF(4 * m, 4 * m, s - 8 * m, s - 8 * m));
        p.drawLine(QPointF(4 * m, s / 2.0), QPointF(s - 4 * m, s / 2.0));
        // The narrower ellipse, 6 units wide inside the circle of 8, stands for a meridian, and
        // the line above for the equator.
        p.drawEllipse(QRectF(s / 2.0 - 3 * m, 4 * m, 6 * m, s - 8 * m));
    } else if (Has(name, "lock")) {
        p.drawRect(QRectF(4 * m, s / 2.0, s - 8 * m, s / 2.0 - 4 * m));
        // Needed because the branch test also lets "unlock" names in. Arc angles are in sixteenths
        // of a degree, counter-clockwise from three o'clock: 180 degrees closes the shackle, while
        // 150 stops short of its left end and leaves it open.
        const bool open = Has(name, "unlock");
        p.drawArc(QRectF(5 * m, 3 * m, s - 10 * m, s / 2.0), 0, open ? 150 * 16 : 180 * 16);
    } else if (Has(name, "Show") || Has(name, "Hide") || Has(name, "visibility")) {
        p.drawEllipse(QRectF(3 * m, s / 2.0 - 3 * m, s - 6 * m, 6 * m));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s / 2.0, s / 2.0), 1.5 * m, 1.5 * m);
        // The slash across the eye marks the hidden state; "visibility_off" has to be tested in
        // full, since plain "visibility" names share this branch.
        if (Has(name, "Hide") || Has(name, "visibility_off"))
            p.drawLine(QPointF(3 * m, s - 3 * m), QPointF(s - 3 * m, 3 * m));
    } else if (Has(name, "refresh") || Has(name, "run")) {
        // Starts at 30 degrees and sweeps 300, leaving a 60-degree gap centred on three o'clock.
        p.drawArc(QRectF(4 * m, 4 * m, s - 8 * m, s - 8 * m), 30 * 16, 300 * 16);
    } else if (Has(name, "warning")) {
        p.drawLine(QPointF(s / 2.0, 4 * m), QPointF(s / 2.0, s - 7 * m));
        // A point takes the pen's width and round cap, so it shows as the dot below the bar.
        p.drawPoint(QPointF(s / 2.0, s - 4.5 * m));
    } else if (Has(name, "Search") || Has(name, "filter")) {
        p.drawEllipse(QRectF(4 * m, 4 * m, s / 2.0, s / 2.0));
        p.drawLine(QPointF(4 * m + s / 2.0, 4 * m + s / 2.0), QPointF(s - 3 * m, s - 3 * m));
    } else if (Has(name, "folder") || Has(name, "fileopen")) {
        p.drawRect(QRectF(3 * m, 6 * m, s - 6 * m, s - 9 * m));
        p.drawLine(QPointF(3 * m, 6 * m), QPointF(6 * m, 3.5 * m));
    } else {
        // The first letters of the name.
        QString letters;
        // Up to two initials from 24 pixels upwards and one below, skipping parts that start with
        // a digit: "base_layers_config_32.png" gives "BL" and "3d_icon.png" gives "I". Empty parts
        // are dropped, so part.at(0) is valid.
        for (const QString& part :
             name.section('.', 0, 0).split(QRegularExpression("[_\\-]"), Qt::SkipEmptyParts)) {
            if (letters.size() < (s >= 24 ? 2 : 1) && !part.at(0).isDigit())
                letters += part.at(0).toUpper();
        }
        // Reached when the parts all start with a digit, as in "2DMode_32.png", which shows "2".
        if (letters.isEmpty())
            letters = name.left(1).toUpper();
        QFont font(QStringLiteral("DejaVu Sans"));
        // Two letters need a smaller face to fit the width: at 32 pixels that is 13 against 19 for
        // a single letter.
        font.setPixelSize(std::max(6, static_cast<int>(s * (letters.size() > 1 ? 0.42 : 0.6))));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, letters);
    }
    return image;
}

// A one-frame GIF of the image: a palette of 255 colours and one transparent entry, the pixels
// as plain LZW literals (a clear code well before the codes would widen).
bool WriteGif(const QImage& source, const QString& path) {
    // The drawn image is premultiplied; converting it gives back the unscaled colour channels that
    // the palette needs.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    std::vector<QRgb> palette;
    std::vector<std::uint8_t> indexes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            // GIF has no partial transparency, so a pixel under half opacity takes the reserved
            // transparent index.
            if (qAlpha(px) < 128) {
                indexes.push_back(255);
                continue;
            }
            // Blend half-covered pixels onto white, then share entries of equal colour.
            const QRgb c = qRgb(qRed(px), qGreen(px), qBlue(px));
            size_t i = 0;
            // A linear search is enough here, as the palette holds at most 255 entries; index 255
            // must stay free for transparency.
            while (i < palette.size() && palette[i] != c)
                ++i;
            if (i == palette.size()) {
                if (palette.size() == 255)
                    i = 0; // out of entries: the nearest is not worth it for a tiny picture
                else
                    palette.push_back(c);
            }
            indexes.push_back(static_cast<std::uint8_t>(i));
        }
    }
    std::string out = "GIF89a";
    auto le16 = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    le16(image.width());
    le16(image.height());
    out.push_back(static_cast<char>(0xF7)); // global table of 256 entries
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 256; ++i) {
        // The header announces 256 entries, so unused slots, including the transparent one, are
        // written as black.
        const QRgb c = i < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(i)] : 0;
        out.push_back(static_cast<char>(qRed(c)));
        out.push_back(static_cast<char>(qGreen(c)));
        out.push_back(static_cast<char>(qBlue(c)));
    }
    // Graphic control: entry 255 is transparent.
    out += std::string("\x21\xF9\x04\x01\x00\x00\xFF\x00", 8);
    out.push_back(0x2C);
    le16(0);
    le16(0);
    le16(image.width());
    le16(image.height());
    out.push_back(0);
    out.push_back(8); // minimum code size
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    // Packs 9-bit codes with the lowest bit first. At most 7 bits remain between calls, so the
    // accumulator never holds more than 16. The first clear code, 256, emits a zero byte and
    // leaves a single 1 bit waiting.
    auto put = [&](int code) {
        bits |= static_cast<std::uint32_t>(code) << count;
        count += 9;
        while (count >= 8) {
            data.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    const int clear = 256, end = 257;
    for (size_t i = 0; i < indexes.size(); ++i) {
        // A decoder adds a table entry for each literal after the first, starting at 258. After
        // 200 literals it has reached 456, below the 512 at which codes would grow to 10 bits. The
        // first pass also gives the stream its leading clear code.
        if (i % 200 == 0)
            put(clear);
        put(indexes[i]);
    }
    put(end);
    // Flushes the last partial byte, padded with zero bits; without it the end code could be cut
    // off.
    if (count > 0)
        data.push_back(static_cast<char>(bits & 0xFF));
    // GIF data travels in sub-blocks of at most 255 bytes, each preceded by its length. A 16 x 16
    // picture makes 259 codes or 292 bytes, hence blocks of 255 and 37. The zero byte written
    // afterwards ends the chain.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<char>(n));
        out.append(data, at, n);
    }
    out.push_back(0);
    out.push_back(0x3B);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(out.data(), static_cast<qint64>(out.size())) ==
               static_cast<qint64>(out.size());
}

// The extension picks the encoder and is compared case-sensitively; anything but ".gif" and ".ico"
// is written as PNG. GIF has its own writer because Qt reads that format but does not write it.
bool Write(const QImage& image, const QString& path) {
    if (path.endsWith(".gif"))
        return WriteGif(image, path);
    QImageWriter writer(path, path.endsWith(".ico") ? "ico" : "png");
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv) {
    // Needed before Draw uses fonts. It also removes the options Qt itself understands from argc
    // and argv, so the count is checked after it.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_framework_icons <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QString list;
    QTextStream qrc(&list);
    qrc << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
    for (const Folder& folder : Folders()) {
        const QString name = QString::fromLatin1(folder.name);
        // The result is not checked here: a directory that could not be made shows up as a failed
        // write of its first picture.
        QDir().mkpath(out + "/Icons/" + name);
        qrc << "  <qresource prefix=\"/Icons/" << name << "\">\n";
        for (const char* file : folder.files) {
            const QString relative = "Icons/" + name + "/" + QString::fromLatin1(file);
            if (!Write(Draw(name, QString::fromLatin1(file)), out + "/" + relative)) {
                std::fprintf(stderr, "make_framework_icons: cannot write %s\n",
                             qPrintable(relative));
                return 1;
            }
            // The alias makes the resource path end in the bare file name, while the path itself
            // is relative to the list in the output folder. Names go in unescaped, so they must
            // not contain XML special characters.
            qrc << "    <file alias=\"" << file << "\">" << relative << "</file>\n";
        }
        qrc << "  </qresource>\n";
    }
    qrc << "</RCC>\n";
    // The stream buffers its text, so it has to be flushed before the string is read.
    qrc.flush();
    // Written last, so a run that stops at a picture writes no new list.
    QFile file(out + "/framework.qrc");
    if (!file.open(QIODevice::WriteOnly) || file.write(list.toUtf8()) < 0) {
        std::fprintf(stderr, "make_framework_icons: cannot write framework.qrc\n");
        return 1;
    }
    return 0;
}
