// The navigation resources: id tables, the compiled-in pictures, cursors and catalogues, and
// the host's resource service over them.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QCursor>
#include <QFile>
#include <QImage>
#include <QObject>
#include <QTranslator>
#include <QVariant>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/Core/runtime/ResourceTables.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/OrvResources.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

using namespace Orbitra;

namespace {

// Builds the resource path from a bare picture name. A trailing '@' from the id table must be
// removed first. A wrong name raises no error: the QImage made from the path is simply null, which
// is why the tests check isNull.
QString TexturePath(const char* base) {
    return QStringLiteral(":/Orbitra/Textures/") + QString::fromLatin1(base) + ".png";
}

// Converts to UTF-8 so that the texts can be compared with plain literals and print readably when
// a check fails.
std::string Narrow(const std::wstring& w) {
    return QString::fromStdWString(w).toStdString();
}

} // namespace

TEST(ResourceTables, NamesAndEnds) {
    struct Case {
        // All three lookups have the same signature, so a function pointer lets one table and one
        // loop cover them.
        const char* (*lookup)(unsigned);
        unsigned id;
        const char* expected; // null: no name
    };
    // Each table is probed at its first name, its last name and the two ids after that, where the
    // lookup must return null: textures end at 191, cursors at 24 and strings at 105. A few ids in
    // between catch a table that has slipped by a row.
    const Case cases[] = {
        {TextureName, 0, "FCfacemap"},
        {TextureName, 7, "FChome@"},
        {TextureName, 16, "EGDWords"},
        {TextureName, 114, "titlebar-blank-tall"},
        {TextureName, 191, "NavBarWalk"},
        {TextureName, 192, nullptr},
        {TextureName, 193, nullptr},
        {CursorName, 0, "GDBlank"},
        {CursorName, 24, "FCPointer"},
        {CursorName, 25, nullptr},
        {CursorName, 26, nullptr},
        {StringResourceName, 0, "ID_STR_GD_TIP_FULL_CENTER"},
        {StringResourceName, 83, "ID_STR_FY_RECORD"},
        {StringResourceName, 105, "ID_STR_3DCONNEXION_HUD_FLY_WARN"},
        {StringResourceName, 106, nullptr},
        {StringResourceName, 107, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = c.lookup(c.id);
        if (!c.expected)
            EXPECT_EQ(name, nullptr) << c.id;
        else
            EXPECT_STREQ(name, c.expected) << c.id;
    }
}

TEST(ResourceTables, CursorHotspots) {
    const struct {
        unsigned id;
        int x, y;
    } cases[] = {{0, 15, 15}, {2, 14, 11}, {4, 15, 21}, {5, 6, 4}, {23, 15, 15}, {24, 6, 4}};
    for (const auto& c : cases) {
        // The lookup returns a pointer to an x, y pair, or null past the last cursor, so it has to
        // be checked before it is indexed.
        const int* hot = CursorHotspot(c.id);
        ASSERT_NE(hot, nullptr) << c.id;
        EXPECT_EQ(hot[0], c.x) << c.id;
        EXPECT_EQ(hot[1], c.y) << c.id;
    }
    EXPECT_EQ(CursorHotspot(25), nullptr);
}

TEST(NavigationResources, EveryTextureIdHasACompiledInPicture) {
    navtest::App();
    for (unsigned id = 0; id < kTextureCount; ++id) {
        std::string name = TextureName(id);
        // A trailing '@' marks a picture that comes in several sizes and is not part of the file
        // name: "FChome@" is stored as FChome.png, with smaller copies such as FChome_16.png
        // beside it.
        if (name.back() == '@')
            name.pop_back();
        const QImage image(TexturePath(name.c_str()));
        EXPECT_FALSE(image.isNull()) << id << " " << name;
    }
    const QImage strip(TexturePath("FCfacemap"));
    // The strip's exact size is fixed here: its height is eight times its width.
    EXPECT_EQ(strip.width(), 128);
    EXPECT_EQ(strip.height(), 1024);
}

// The cube draws its names, edges, compass ring and letters tinted by its own colours: those
// pictures hold nothing but white, so that the colour the cube asks for is the colour shown.
TEST(NavigationResources, TheCubesTintedPicturesAreWhite) {
    navtest::App();
    for (const char* name : {"FCfacetext", "FCedge", "FCcompass", "FCcompassS", "FCcompasstext"}) {
        // Converted to one 32-bit format with plain, unpremultiplied alpha, so the channel limits
        // below mean the same for every file, however it was stored.
        const QImage image = QImage(TexturePath(name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << name;
        int drawn = 0, coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Pixels less than about half opaque are left out, so the colour of faint rims
                // does not count.
                if (qAlpha(p) < 128)
                    continue;
                ++drawn;
                // The condition adds 0 or 1. A channel may fall to 250 and still count as white,
                // which leaves room for small rounding differences.
                coloured += qRed(p) < 250 || qGreen(p) < 250 || qBlue(p) < 250;
            }
        // A blank picture has no coloured pixels either, so a minimum of drawn ones is required
        // before the zero below means anything.
        EXPECT_GT(drawn, 50) << name;
        EXPECT_EQ(coloured, 0) << name;
    }
    // The edges are sampled along the picture's border.
    const QImage edge(TexturePath("FCedge"));
    EXPECT_EQ(edge.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(edge.pixel(edge.width() - 1, edge.height() / 2), qRgba(255, 255, 255, 255));
}

TEST(NavigationResources, EveryCursorIdHasA32PixelPicture) {
    navtest::App();
    for (unsigned id = 0; id < kCursorCount; ++id) {
        const QImage image(QStringLiteral(":/Orbitra/Cursors/") + CursorName(id) + ".png");
        ASSERT_FALSE(image.isNull()) << id;
        EXPECT_EQ(image.size(), QSize(32, 32)) << id;
    }
    // These pictures are looked up by file name and not through the cursor id table, so the loop
    // above does not vouch for them.
    for (const char* extra : {"GDRewind", "FCPointerMac"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/Orbitra/Cursors/") + extra + ".png"));
}

TEST(NavigationResources, EveryStringIdHasText) {
    navtest::App();
    orv::OrvResources resources;
    // An empty text is answered with its key, so an id whose text is blank still passes; what
    // fails here is an id that yields nothing at all.
    for (int id = 0; id < static_cast<int>(kStringCount); ++id)
        EXPECT_FALSE(resources.LoadStringResource(id).empty()) << id;
}

// The storyboard strip's pictures: each tile button is drawn where the strip hit-tests it (its
// centre offset from the tile's centre, y upwards, and radius), clear elsewhere over the tile;
// the panel is a dark, mostly opaque backdrop, not the colour of a missing picture.
TEST(NavigationResources, StoryboardPicturesPutTheButtonsWhereTheyAreHit) {
    navtest::App();
    const struct {
        const char* name;
        int tile;
        double dx, dy, radius;
    } buttons[] = {
        {"sequence-play", 128, 47, 46, 10},   {"sequence-play-highlight", 128, 47, 46, 10},
        {"sequence-pause", 128, 47, 46, 10},  {"sequence-target", 128, 47, -30, 10},
        {"sequence-record", 128, 47, 20, 10}, {"shot-play", 64, 20, 20, 8},
        {"shot-pause", 64, 20, 20, 8},        {"shot-edit", 64, -20, 20, 8},
        {"shot-edit-hover", 64, -20, 20, 8},  {"shot-target", 64, 20, -4, 8},
    };
    for (const auto& b : buttons) {
        const QImage image = QImage(TexturePath(b.name)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(b.tile, b.tile)) << b.name;
        // Image rows run downwards while dy points up, hence the minus sign. For sequence-play the
        // centre is (64 + 47, 64 - 46) = (111, 18); for shot-target, with dy = -4, it is (52, 36).
        const int cx = static_cast<int>(b.tile / 2 + b.dx),
                  cy = static_cast<int>(b.tile / 2 - b.dy);
        // Two pixels inside the rim, so the soft edge of the disc is not sampled. The centre and
        // four points around it must be solid.
        const int r = static_cast<int>(b.radius) - 2;
        for (const QPoint& inside : {QPoint(cx, cy), QPoint(cx - r, cy), QPoint(cx + r, cy),
                                     QPoint(cx, cy - r), QPoint(cx, cy + r)})
            EXPECT_GT(qAlpha(image.pixel(inside)), 150)
                << b.name << " " << inside.x() << "," << inside.y();
        // Two places must be fully clear: the middle of the tile, and a point three pixels below
        // the button's rim. For sequence-play that is row 18 + 10 + 3 = 31. The min keeps the row
        // inside the picture if a button sits near the bottom.
        EXPECT_EQ(qAlpha(image.pixel(b.tile / 2, b.tile / 2)), 0) << b.name;
        EXPECT_EQ(
            qAlpha(image.pixel(cx, std::min(b.tile - 1, cy + static_cast<int>(b.radius) + 3))), 0)
            << b.name;
    }
    // The title bar's buttons fill their 16 x 16 box.
    for (const char* name : {"play", "pause", "stop", "shotUiLoop", "shotUiNoLoop", "recordButton",
                             "importButton", "closeButton"}) {
        const QImage image(TexturePath(name));
        ASSERT_EQ(image.size(), QSize(16, 16)) << name;
        EXPECT_GT(qAlpha(image.pixel(8, 8)), 150) << name;
    }
    // The panel: dark grey, nothing like magenta, and its title bar at the top.
    const QImage panel =
        QImage(TexturePath("titlebar-blank-tall")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(panel.size(), QSize(512, 256));
    // The samples are the panel's middle, a point low on the left, and one in the title bar, 14
    // rows from the top.
    for (const QPoint& at : {QPoint(256, 128), QPoint(40, 200), QPoint(60, 14)}) {
        const QRgb px = panel.pixel(at);
        EXPECT_GE(qAlpha(px), 200) << at.x() << "," << at.y();
        // Magenta has full red and blue and no green, so it would break the red and blue limits
        // and also the one on the red-green difference.
        EXPECT_LT(qRed(px), 80);
        EXPECT_LT(qBlue(px), 90);
        EXPECT_LT(std::abs(qRed(px) - qGreen(px)), 30) << "grey, not a hue";
    }
    // A sequence frame leaves its picture area clear for the thumbnail.
    const QImage frame = QImage(TexturePath("slideNormal")).convertToFormat(QImage::Format_ARGB32);
    // The middle of the frame must be transparent and its left edge drawn, or the thumbnail would
    // be hidden or have no border.
    EXPECT_EQ(qAlpha(frame.pixel(64, 50)), 0);
    EXPECT_GT(qAlpha(frame.pixel(1, 64)), 0);
    // The drop markers stand upright, as tall as a tile row.
    EXPECT_EQ(QImage(TexturePath("ShotBar")).size(), QSize(8, 128));
    EXPECT_EQ(QImage(TexturePath("SetBar")).size(), QSize(8, 256));
}

TEST(NavigationResources, PeerToolsFindEveryPictureAtItsSize) {
    // ImageMagick reads the very bytes the library carries, copied out of the resources.
    navtest::App();
    svtest::TempDir dir;
    // The format prints one "width height" line per file in argument order, so expected must grow
    // in the same order as args.
    std::vector<std::string> args = {"identify", "-format", "%w %h\n"};
    std::string expected;
    // Names each copy after the current argument count, starting with 3.png, which keeps the names
    // distinct. An ASSERT inside a lambda leaves only the lambda: after a failed copy neither list
    // grows, the failure is recorded and the test carries on.
    auto add = [&](const QString& resource, const char* size) {
        const std::string file = dir.sub(std::to_string(args.size()) + ".png");
        ASSERT_TRUE(QFile::copy(resource, QString::fromStdString(file))) << resource.toStdString();
        args.push_back(file);
        expected += size;
        expected += "\n";
    };
    add(TexturePath("FCfacemap"), "128 1024");
    add(TexturePath("FChome"), "32 32");
    add(TexturePath("FChome_16"), "16 16");
    add(TexturePath("FChome_8"), "8 8");
    add(TexturePath("FCarrows"), "128 128");
    add(TexturePath("FCarrows_64"), "64 64");
    add(TexturePath("FCarrows_32"), "32 32");
    add(TexturePath("FCarrows_16"), "16 16");
    add(TexturePath("NavBarWalk"), "32 32");
    for (unsigned id = 0; id < kCursorCount; ++id)
        add(QStringLiteral(":/Orbitra/Cursors/") + CursorName(id) + ".png", "32 32");
    add(QStringLiteral(":/Orbitra/Images/3DC_PanZoom.png"), "64 64");
    add(QStringLiteral(":/Orbitra/Images/3DC_TiltSpinRoll.png"), "64 64");
    const svtest::ProcessResult result = svtest::RunProcess(args);
    ASSERT_EQ(result.exitCode, 0);
    // Comparing the whole output finds a wrong size and also a missing or extra line.
    EXPECT_EQ(result.out, expected);
}

TEST(NavigationResources, RccListsEveryTextureAndCursor) {
    const svtest::ProcessResult listed = svtest::RunProcess({"rcc", "-list", SV_NAV_RESOURCE_LIST});
    ASSERT_EQ(listed.exitCode, 0);
    auto has = [&](const std::string& file) {
        // The slash in front and the newline behind make the match cover the whole file name, so
        // FChome_16.png cannot stand in for FChome.png.
        return listed.out.find("/" + file + "\n") != std::string::npos;
    };
    for (unsigned id = 0; id < kTextureCount; ++id) {
        std::string name = TextureName(id);
        if (name.back() == '@')
            name.pop_back();
        EXPECT_TRUE(has("Textures/" + name + ".png")) << id;
    }
    // The id table names only the base of a size chain, so some of the smaller copies are asked
    // for by name.
    for (const char* copy : {"FChome_16", "FChome_8", "FCarrows_64", "FCarrows_32", "FCarrows_16",
                             "FCarrowsS1_16", "FCcontextS_8"})
        EXPECT_TRUE(has(std::string("Textures/") + copy + ".png")) << copy;
    for (unsigned id = 0; id < kCursorCount; ++id)
        EXPECT_TRUE(has(std::string("Cursors/") + CursorName(id) + ".png")) << id;
    EXPECT_TRUE(has("Images/3DC_PanZoom.png"));
    EXPECT_TRUE(has("Images/3DC_TiltSpinRoll.png"));
    EXPECT_TRUE(has("Strings/Orbitra.qm"));
    EXPECT_TRUE(has("Tooltips/OrbitraTooltips.qm"));
}

TEST(OrvResources, AcquireImagesFollowsSizeChains) {
    navtest::App();
    orv::OrvResources resources;
    // A name ending in '@' yields its whole chain, largest first and each half the width of the
    // one before; a plain name yields a single picture. The vectors are compared in order, so a
    // chain that came back smallest first would fail.
    const struct {
        TextureID id;
        std::vector<int> widths;
    } cases[] = {
        {7, {32, 16, 8}},        // FChome@
        {13, {128, 64, 32, 16}}, // FCarrows@
        {0, {128}},              // FCfacemap
        {191, {32}},             // NavBarWalk
    };
    for (const auto& c : cases) {
        const QList<QImage> images = resources.AcquireImages(c.id);
        std::vector<int> widths;
        for (const QImage& image : images)
            widths.push_back(image.width());
        EXPECT_EQ(widths, c.widths) << c.id;
    }
}

TEST(OrvResources, AcquireImagesOfAnUnnamedIdIsEmptyAndQuiet) {
    navtest::App();
    orv::OrvResources resources;
    // Capture starts after the resources object is made, so what it holds comes from the three
    // lookups: one past the last name, the no-texture id and a negative id.
    svtest::LogCapture log;
    EXPECT_TRUE(resources.AcquireImages(192).isEmpty());
    EXPECT_TRUE(resources.AcquireImages(kNoTexture).isEmpty());
    EXPECT_TRUE(resources.AcquireImages(-1).isEmpty());
    EXPECT_TRUE(log.entries().empty());
}

TEST(OrvResources, SetCursorIcon) {
    navtest::App();
    orv::OrvResources resources;
    // A plain QObject is enough as the view, because the cursor is handed over as a property named
    // "cursor" and read back from there.
    QObject view;
    EXPECT_FALSE(resources.SetCursorIcon(nullptr, 1));

    ASSERT_TRUE(resources.SetCursorIcon(&view, 2));
    QCursor cursor = view.property("cursor").value<QCursor>();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(14, 11));

    // 25 and 27 are no cursors: the view keeps the one it has.
    EXPECT_FALSE(resources.SetCursorIcon(&view, 25));
    EXPECT_FALSE(resources.SetCursorIcon(&view, kNoCursor));
    // The hot spot is still that of cursor 2, which shows that the refused calls left the property
    // alone.
    EXPECT_EQ(view.property("cursor").value<QCursor>().hotSpot(), QPoint(14, 11));

    // Id 0 has a picture of its own, yet the view gets Qt's blank cursor and not a bitmap, just as
    // the arrow id gives Qt's own arrow shape.
    ASSERT_TRUE(resources.SetCursorIcon(&view, 0));
    EXPECT_EQ(view.property("cursor").value<QCursor>().shape(), Qt::BlankCursor);
    ASSERT_TRUE(resources.SetCursorIcon(&view, kArrowCursor));
    EXPECT_EQ(view.property("cursor").value<QCursor>().shape(), Qt::ArrowCursor);
}

TEST(OrvResources, LoadStringResource) {
    navtest::App();
    orv::OrvResources resources;
    // The table covers ordinary texts, placeholders that must come through unexpanded such as
    // "%d", and ids outside the table. The last name is 105, so 106, 107 and -1 give an empty text
    // and not a key.
    const struct {
        int id;
        const char* expected;
    } cases[] = {
        {0, "Set Zoom/Orbit Center"},
        {2, "ID_STR_GD_TIP_FULL_FLY"}, // an empty text comes back as its key
        {39, "Press Up/Down arrows to adjust height, '+' key to speed up"},
        {74, "Sequence #%d"},
        {83, "Export the Flythread to Video..."},
        {84, "Import Flythread or Bookmarks..."},
        {86, "Edit Shot"},
        {88, "Export Sequence to Video..."},
        {95, "Facetron"},
        {105, "The Fly Mode requires perspective projection"},
        {106, ""},
        {107, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(resources.LoadStringResource(c.id)), c.expected) << c.id;
}

TEST(OrvResources, RichTooltipKeysWhileATooltipCatalogueIsInstalled) {
    navtest::App();
    orv::OrvResources resources;
    QTranslator tooltips;
    ASSERT_TRUE(tooltips.load(QStringLiteral(":/Orbitra/Tooltips/OrbitraTooltips.qm")));
    EXPECT_EQ(tooltips.translate("OrbitraTooltips", "FACETRON:TITLE"), QString("Facetron"));
    EXPECT_EQ(tooltips.translate("OrbitraTooltips", "2DWHEEL:EXPANDED_IMAGE"),
              QString("LgTooltips_2D.png"));
    // An installed translator serves the whole application, so it is taken out again below; left
    // in, later lookups in this process could get "#" keys where they expect texts.
    QCoreApplication::installTranslator(&tooltips);
    EXPECT_EQ(Narrow(resources.LoadStringResource(95)), "#FACETRON");
    EXPECT_EQ(Narrow(resources.LoadStringResource(102)), "#2DWHEEL");
    // Not every toolbar text has a rich tooltip: 103 keeps its plain wording even while the
    // catalogue is installed.
    EXPECT_EQ(Narrow(resources.LoadStringResource(103)), "Flythread");
    QCoreApplication::removeTranslator(&tooltips);
    // The same resources object goes back to the plain text, so the choice is made at each lookup
    // and not once at construction.
    EXPECT_EQ(Narrow(resources.LoadStringResource(95)), "Facetron");
    // The pictures the catalogue names are there.
    EXPECT_FALSE(QImage(":/Orbitra/Tooltips/LgTooltips_Facetron.png").isNull());
}

TEST(ToolbarItem, SetIconMakesAVisibleIconOfThatSize) {
    ToolbarItem item;
    EXPECT_EQ(item.icon.TextureId(), kNoTexture);
    EXPECT_FALSE(item.icon.visible);
    EXPECT_EQ(item.State(), 1);
    EXPECT_TRUE(item.IsEnabled());
    item.SetIcon(155, 8, 8);
    EXPECT_EQ(item.icon.TextureId(), 155);
    EXPECT_TRUE(item.icon.visible);
    EXPECT_EQ(item.icon.Width(), 8.0);
    EXPECT_EQ(item.icon.Height(), 8.0);
    EXPECT_EQ(item.icon.Position().x, 0.0);
    EXPECT_EQ(item.icon.Position().y, 0.0);
    EXPECT_EQ(item.icon.Opacity(), 1.0);

    ResourceIcon2D other(170);
    // Box2 is given a centre and half extents, so (3, 4) becomes the position and the half height
    // 6 a height of 12.
    other.SetBox(Box2(Vector2(3, 4), Vector2(5, 6)));
    other.SetOpacity(0.25);
    // This overload takes over the whole icon, including its visible flag. The item was visible
    // after the first SetIcon, and the new icon's unset flag hides it again, unlike the overload
    // with an id and a size.
    item.SetIcon(other);
    EXPECT_EQ(item.icon.TextureId(), 170);
    EXPECT_FALSE(item.icon.visible);
    EXPECT_EQ(item.icon.Position().x, 3.0);
    EXPECT_EQ(item.icon.Height(), 12.0);
    EXPECT_EQ(item.icon.Opacity(), 0.25);
}

TEST(ToolbarItem, CopyingAFlyoutCopiesItsAlternatives) {
    ToolbarItem flyout;
    flyout.type = 1;
    flyout.id = 21;
    flyout.tooltip = L"Zoom";
    for (int id : {21, 27, 35}) {
        ToolbarItem sub;
        sub.id = id;
        sub.SetIcon(174, 32, 32);
        flyout.subItems.push_back(sub);
    }
    // The copy must own its sub-items: changing the second one and dropping the last must leave
    // the original with ids 21, 27 and 35 and a 32 pixel wide icon.
    ToolbarItem copy = flyout;
    ASSERT_EQ(copy.subItems.size(), 3u);
    copy.subItems[1].id = 99;
    copy.subItems[1].icon.SetSize(4, 4);
    copy.subItems.pop_back();
    copy.tooltip = L"changed";
    ASSERT_EQ(flyout.subItems.size(), 3u);
    EXPECT_EQ(flyout.subItems[1].id, 27);
    EXPECT_EQ(flyout.subItems[1].icon.Width(), 32.0);
    EXPECT_EQ(flyout.tooltip, L"Zoom");
}

TEST(PixelIcon2D, GetColorAtTable) {
    // 4 x 2 pixels, rows top first; byte order per case.
    uint8_t pixels[4 * 2 * 4] = {};
    // Writes the four bytes of one pixel in storage order without naming the colours, since the
    // order flag decides which byte is red. Four columns of four bytes put pixel (3, 1) at offset
    // (1 x 4 + 3) x 4 = 28, the last of the 32 bytes.
    auto set = [&](int column, int row, uint8_t a, uint8_t b, uint8_t c, uint8_t alpha) {
        uint8_t* p = pixels + (row * 4 + column) * 4;
        p[0] = a;
        p[1] = b;
        p[2] = c;
        p[3] = alpha;
    };
    set(0, 0, 10, 20, 30, 255);
    set(3, 1, 40, 50, 60, 128);
    set(1, 0, 70, 80, 90, 0); // clear: never a hit
    const struct {
        double x, y;
        int order;
        bool hit;
        double r, g, b; // in 1/255
    } cases[] = {
        {8.1, 10.9, 0, true, 10, 20, 30}, // column 0, row 0
        {8.1, 10.9, 1, true, 30, 20, 10}, // BGRA order
        {11.9, 9.1, 0, true, 40, 50, 60}, // column 3, row 1
        {9.5, 10.5, 0, false, 0, 0, 0},   // column 1, row 0: alpha 0
        {12.0, 10.0, 0, false, 0, 0, 0},  // column 4: outside
        {7.99, 10.0, 0, false, 0, 0, 0},  // left of the icon
        {10.0, 11.0, 0, false, 0, 0, 0},  // row -1: above the icon
    };
    for (const auto& c : cases) {
        PixelIcon2D icon(4, 2, pixels, c.order);
        // Centre (10, 10) with half extents (2, 1) spans x from 8 to 12 and y from 9 to 11, one
        // unit per pixel. Since y points up and the rows start at the top, y = 10.9 falls in row 0
        // and y = 9.1 in row 1. The right and top borders, 12.0 and 11.0, are already outside.
        icon.SetBox(Box2(Vector2(10, 10), Vector2(2, 1)));
        // Starts at a value no pixel can give, so a hit that forgot to fill in the colour would
        // fail the comparison.
        Vector3 colour(-1, -1, -1);
        ASSERT_EQ(icon.GetColorAt(Vector2(c.x, c.y), colour), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_DOUBLE_EQ(colour.x, c.r / 255.0);
            EXPECT_DOUBLE_EQ(colour.y, c.g / 255.0);
            EXPECT_DOUBLE_EQ(colour.z, c.b / 255.0);
        }
    }
    PixelIcon2D empty(0, 2, pixels, 0);
    empty.SetBox(Box2(Vector2(10, 10), Vector2(2, 1)));
    Vector3 colour;
    EXPECT_EQ(empty.Pixels(), nullptr);
    // The point lies inside the box and hits a pixel in the first case above, so the miss here is
    // due to the zero width alone.
    EXPECT_FALSE(empty.GetColorAt(Vector2(8.1, 10.9), colour));
    PixelIcon2D none(4, 2, nullptr, 0);
    EXPECT_EQ(none.Pixels(), nullptr);
}
