#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "svcore/images/ImageUtil.h"
#include "svcore/text/wexception.h"
#include "svtest/LogCapture.h"
#include "svvisual/GraphicsContext/GizmoImageCreator.h"

namespace gizmo_image_creator_test {

using orv::GizmoImageCreator;
using orv::IImage;
using ImagePtr = std::shared_ptr<IImage>;
using Pixel = std::array<int, 4>;

namespace {

// The program's one Qt application, made before the first text is measured. It stays to the
// end: the offscreen platform leaves its screen behind when the application is deleted.
void MakeQtApplication() {
    static int argc = 1;
    static char name[] = "svvisual_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// Bytes of one pixel in memory order (RGBA images: r, g, b, a; BGRA images: b, g, r, a).
Pixel At(const ImagePtr& image, int x, int y) {
    const unsigned char* p = image->lineData(std::uint32_t(y), 0) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

ImagePtr SolidIcon(int w, int h, Pixel rgba) {
    ImagePtr icon = orv::ImageUtil::CreateImage(w, h, IImage::RGBA, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                icon->lineData(y, 0)[4 * x + k] = static_cast<unsigned char>(rgba[k]);
    return icon;
}

// The box of pixels whose alpha is at least `minAlpha`, as x0, y0, x1, y1 (inclusive); x0 = -1
// when there is none.
std::array<int, 4> InkBox(const ImagePtr& image, int minAlpha) {
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < int(image->height()); ++y)
        for (int x = 0; x < int(image->width()); ++x)
            if (At(image, x, y)[3] >= minAlpha) {
                if (box[0] < 0)
                    box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                       std::max(box[3], y)};
            }
    return box;
}

int CountPixels(const ImagePtr& image, Pixel bytes) {
    int n = 0;
    for (int y = 0; y < int(image->height()); ++y)
        for (int x = 0; x < int(image->width()); ++x)
            n += At(image, x, y) == bytes;
    return n;
}

void ExpectNear(const Pixel& actual, const Pixel& expected, int tolerance, const char* what) {
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " byte " << k;
}

// The three strokes of the hover and active frames over a pixel that the innermost one covers
// by three quarters: light blue at about 0.9 opacity.
void ExpectFrame(const Pixel& p, const char* what) {
    ExpectNear({p[0], p[1], p[2], 0}, {0xB5, 0xD6, 0xF2, 0}, 3, what);
    EXPECT_GT(p[3], 200) << what;
    EXPECT_LT(p[3], 250) << what;
}

// Pixels of white text: bright and at least half opaque (over an outline, glyph edges blend
// towards its dark colour).
int CountWhite(const ImagePtr& image) {
    int n = 0;
    for (int y = 0; y < int(image->height()); ++y)
        for (int x = 0; x < int(image->width()); ++x) {
            const Pixel p = At(image, x, y);
            n += p[0] >= 200 && p[1] >= 200 && p[2] >= 200 && p[3] >= 128;
        }
    return n;
}

const Pixel kRed{255, 0, 0, 255};
const Pixel kDark{43, 43, 43, 255};
const Pixel kClear{43, 43, 43, 0};
const Pixel kFrameRgba{0xB5, 0xD6, 0xF2, 255};

class GizmoImageCreatorTest : public ::testing::Test {
protected:
    // The fonts are looked up when the creator is made: the application must exist by then.
    void SetUp() override {
        MakeQtApplication();
        creator.reset(new GizmoImageCreator(std::wstring(L"en")));
    }
    std::unique_ptr<GizmoImageCreator> creator;
};

} // namespace

TEST(GizmoImageCreatorFonts, OnlyChineseAndJapaneseAskForTheCjkFamilyFirst) {
    const struct {
        const wchar_t* language;
        const wchar_t* regular;
    } cases[] = {{L"", L"DejaVu Sans"},   {L"en", L"DejaVu Sans"},    {L"zh", L"SimSun"},
                 {L"ja", L"SimSun"},      {L"zh-CN", L"DejaVu Sans"}, {L"ZH", L"DejaVu Sans"},
                 {L"jap", L"DejaVu Sans"}};
    for (const auto& c : cases) {
        const GizmoImageCreator::FontNames names = GizmoImageCreator::FontNamesFor(c.language);
        EXPECT_EQ(names.regular, c.regular) << QString::fromWCharArray(c.language).toStdString();
        EXPECT_EQ(names.regularFallback, L"DejaVu Sans");
        EXPECT_EQ(names.fixed, L"DejaVu Sans Mono");
    }
}

TEST(GizmoImageCreatorFonts, DejaVuIsFoundAndMissingFamiliesAreReported) {
    MakeQtApplication();
    {
        svtest::LogCapture log;
        GizmoImageCreator creator(std::wstring(L"en"));
        EXPECT_EQ(creator.RegularFontFamily(), L"DejaVu Sans");
        EXPECT_EQ(creator.FixedFontFamily(), L"DejaVu Sans Mono");
        for (const auto& e : log.entries())
            EXPECT_LT(e.level, log4cplus::ERROR_LOG_LEVEL) << e.message;
    }
    {
        // A CJK family that is not installed falls back to DejaVu without a report.
        svtest::LogCapture log;
        GizmoImageCreator creator(GizmoImageCreator::FontNames{
            L"No Such Family 1", L"DejaVu Sans", L"No Such Family 2", L"DejaVu Sans Mono"});
        EXPECT_EQ(creator.RegularFontFamily(), L"DejaVu Sans");
        EXPECT_EQ(creator.FixedFontFamily(), L"DejaVu Sans Mono");
        EXPECT_TRUE(log.entries().empty());
    }
    {
        svtest::LogCapture log;
        GizmoImageCreator creator(
            GizmoImageCreator::FontNames{L"Nope A", L"Nope B", L"Nope C", L"Nope D"});
        EXPECT_TRUE(creator.RegularFontFamily().empty());
        EXPECT_TRUE(creator.FixedFontFamily().empty());
        const auto entries = log.entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].level, log4cplus::ERROR_LOG_LEVEL);
        EXPECT_EQ(entries[0].message, "Failed to find canvas fonts: Nope A or Nope B");
        EXPECT_EQ(entries[1].level, log4cplus::ERROR_LOG_LEVEL);
        EXPECT_EQ(entries[1].message, "Failed to find fixed size canvas fonts: Nope C or Nope D");
        // Without its fonts the creator still makes text images of the right height.
        const ImagePtr text = creator.CreateTextImage(L"Hello", 13, 8);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->height(), 23u);
        EXPECT_GT(text->width(), 14u);
    }
}

TEST(GizmoImageCreatorInstance, InitializeReplacesTheInstanceAndKeepsTheOldOneAlive) {
    MakeQtApplication();
    GizmoImageCreator::Initialize(L"en");
    GizmoImageCreator* first = GizmoImageCreator::Instance();
    ASSERT_NE(first, nullptr);
    GizmoImageCreator::Initialize(L"ja");
    GizmoImageCreator* second = GizmoImageCreator::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The replaced creator still draws (its fonts were resolved once, at construction).
    EXPECT_TRUE(first->CreateToolbarBackground(20, 20, 0, true));
    EXPECT_EQ(second->RegularFontFamily(), L"DejaVu Sans");
}

TEST(GizmoImageCreatorPremultiply, ColoursAreScaledByAlphaAndStoredBgra) {
    ImagePtr rgba = orv::ImageUtil::CreateImage(3, 1, IImage::RGBA, 1);
    const unsigned char in[12] = {200, 100, 50, 128, 255, 255, 255, 255, 10, 20, 30, 0};
    std::memcpy(rgba->lineData(0, 0), in, sizeof in);
    const ImagePtr p = GizmoImageCreator::PremultiplyAlpha(rgba);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format(), IImage::BGRA);
    EXPECT_EQ(p->mipLevels(), 1u);
    // (c * a + 255) / 256 with red and blue exchanged.
    EXPECT_EQ(At(p, 0, 0), (Pixel{25, 50, 100, 128}));
    EXPECT_EQ(At(p, 1, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(p, 2, 0), (Pixel{0, 0, 0, 0}));
    // The input is left alone.
    EXPECT_EQ(At(rgba, 0, 0), (Pixel{200, 100, 50, 128}));

    // A BGRA input is already in place: only the scaling applies.
    ImagePtr bgra = orv::ImageUtil::CreateImage(1, 1, IImage::BGRA, 1);
    const unsigned char b[4] = {50, 100, 200, 128};
    std::memcpy(bgra->lineData(0, 0), b, 4);
    EXPECT_EQ(At(GizmoImageCreator::PremultiplyAlpha(bgra), 0, 0), (Pixel{25, 50, 100, 128}));
    EXPECT_FALSE(GizmoImageCreator::PremultiplyAlpha(nullptr));
}

TEST_F(GizmoImageCreatorTest, ButtonIconIsDrawnEightByEightInAThirtyTwoPixelButton) {
    ImagePtr normal, hover, active;
    creator->CreateButtonImages(SolidIcon(32, 32, kRed), 32, 32, normal, hover, active);
    ASSERT_TRUE(normal && hover && active);
    for (const ImagePtr& image : {normal, hover, active}) {
        EXPECT_EQ(image->width(), 32u);
        EXPECT_EQ(image->height(), 32u);
        EXPECT_EQ(image->format(), IImage::RGBA);
        EXPECT_EQ(image->mipLevels(), 1u);
    }
    // Normal: nothing but the icon, 32 - 24 = 8 pixels a side, centred.
    EXPECT_EQ(InkBox(normal, 1), (std::array<int, 4>{12, 12, 19, 19}));
    EXPECT_EQ(CountPixels(normal, kRed), 64);
    EXPECT_EQ(At(normal, 0, 0), kClear);

    // Hover: the same icon inside a light-blue frame two pixels in.
    EXPECT_EQ(At(hover, 15, 15), kRed);
    ExpectFrame(At(hover, 16, 1), "hover frame");
    EXPECT_EQ(At(hover, 16, 8)[3], 0) << "between frame and icon";
    EXPECT_EQ(At(hover, 0, 0)[3], 0) << "outside the rounded corner";

    // Active: a dark plate, the frame, the icon and a light-blue glow around it.
    EXPECT_EQ(At(active, 15, 15), kRed);
    ExpectFrame(At(active, 16, 1), "active frame");
    ExpectNear(At(active, 16, 5), kDark, 1, "plate outside the glow");
    const Pixel glow = At(active, 16, 10);
    EXPECT_EQ(glow[3], 255);
    EXPECT_GT(glow[2], 43 + 40) << "blue of the glow over the plate";
    EXPECT_GT(glow[2], glow[0]);
    EXPECT_EQ(At(active, 0, 0)[3], 0);
}

TEST_F(GizmoImageCreatorTest, IconImageMarginBackgroundAndFrame) {
    // Single-image buttons: margin 1.5, the icon scaled to 13 x 13 inside a 16 x 16 image.
    const ImagePtr plain =
        creator->CreateIconImage(SolidIcon(32, 32, kRed), 16, 16, 1.5f, false, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format(), IImage::RGBA);
    EXPECT_EQ(At(plain, 0, 8)[3], 0);
    EXPECT_NEAR(At(plain, 1, 8)[3], 128, 3) << "half covered by the margin";
    EXPECT_EQ(At(plain, 8, 8), kRed);
    EXPECT_EQ(At(plain, 14, 8)[3], At(plain, 1, 8)[3]) << "symmetric";

    // Mini icons: no margin, a one-pixel frame one pixel in; a transparent icon shows it alone.
    const ImagePtr framed =
        creator->CreateIconImage(SolidIcon(8, 8, {0, 0, 0, 0}), 16, 16, 0.0f, false, true);
    const Pixel edge = At(framed, 8, 1);
    EXPECT_NEAR(edge[3], 128, 8);
    ExpectNear({edge[0], edge[1], edge[2], 255}, kFrameRgba, 3, "frame colour");
    EXPECT_EQ(At(framed, 8, 8)[3], 0);

    const ImagePtr backed =
        creator->CreateIconImage(SolidIcon(8, 8, {0, 0, 0, 0}), 16, 16, 0.0f, true, false);
    EXPECT_EQ(At(backed, 8, 8), kDark);
    EXPECT_LT(At(backed, 0, 0)[3], 64) << "rounded corner";
}

TEST_F(GizmoImageCreatorTest, TextImageSizeFollowsTheMeasuredTextAndTheStyle) {
    const QString text = QStringLiteral("Select area");
    // Widths are checked against Qt's own measurement of the DejaVu families.
    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(13);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(13);
    const int sansWidth = int(QFontMetricsF(sans).horizontalAdvance(text) + 14.5);
    const int monoWidth = int(QFontMetricsF(mono).horizontalAdvance(text) + 14.5);
    const struct {
        int style;
        int width, height;
    } cases[] = {{0, sansWidth, 17},
                 {8, sansWidth, 23},
                 {4, sansWidth, 23},
                 {3, monoWidth, 17},
                 {1, monoWidth, 17}};
    for (const auto& c : cases) {
        const ImagePtr image = creator->CreateTextImage(text.toStdWString(), 13, c.style);
        ASSERT_TRUE(image) << c.style;
        EXPECT_EQ(int(image->width()), c.width) << "style " << c.style;
        EXPECT_EQ(int(image->height()), c.height) << "style " << c.style;
        EXPECT_EQ(image->format(), IImage::RGBA);
        EXPECT_GT(CountWhite(image), 10) << "white text, style " << c.style;
    }
    EXPECT_EQ(monoWidth, int(11 * QFontMetricsF(mono).horizontalAdvance(QChar('x')) + 14.5));
    // An empty text keeps the margins.
    const ImagePtr empty = creator->CreateTextImage(L"", 13, 0);
    EXPECT_EQ(empty->width(), 14u);
    EXPECT_EQ(empty->height(), 17u);
    EXPECT_EQ(InkBox(empty, 1)[0], -1);
}

TEST_F(GizmoImageCreatorTest, TooltipTextSitsCentredOnATranslucentRoundedPlate) {
    const ImagePtr image = creator->CreateTextImage(L"HHHH", 13, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 23u);
    EXPECT_EQ(At(image, 0, 0)[3], 0) << "rounded corner";
    EXPECT_EQ(At(image, 3, 11), (Pixel{43, 43, 43, 0xD0})) << "plate left of the text";
    // Rows holding white ink: the capitals are centred vertically within a pixel or two.
    int top = -1, bottom = -1;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < int(image->width()); ++x)
            if (At(image, x, y)[0] > 200 && At(image, x, y)[3] > 200) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    EXPECT_LE(std::abs(top - (22 - bottom)), 2) << top << " " << bottom;
    // The text starts seven pixels in.
    int left = 1000;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < int(image->width()); ++x)
            if (At(image, x, y)[0] > 128 && At(image, x, y)[3] > 200)
                left = std::min(left, x);
    EXPECT_GE(left, 7);
    EXPECT_LE(left, 10);

    // An opaque plate with style 4; no plate without bits 4 and 8.
    EXPECT_EQ(At(creator->CreateTextImage(L"HHHH", 13, 4), 3, 11), kDark);
    EXPECT_EQ(At(creator->CreateTextImage(L"HHHH", 13, 0), 3, 8)[3], 0);
}

TEST_F(GizmoImageCreatorTest, OutlinedTextHasADarkRimAroundWhiteGlyphs) {
    const ImagePtr outlined = creator->CreateTextImage(L"12.5 m", 13, 3);
    const ImagePtr bare = creator->CreateTextImage(L"12.5 m", 13, 1);
    EXPECT_GT(CountPixels(outlined, kDark), 20);
    EXPECT_EQ(CountPixels(bare, kDark), 0);
    EXPECT_EQ(At(bare, 1, 1)[3], 0);
}

TEST_F(GizmoImageCreatorTest, ToolbarBackgroundGripDots) {
    const Pixel grey{0x95, 0x95, 0x95, 255}; // BGRA, grey reads the same either way
    // Horizontal, 38 high: dots in the column x 4.5-6.5 from y 4.5 (counted from the bottom)
    // every 4 pixels while y < 34, so the last starts at 32.5.
    const ImagePtr h = creator->CreateToolbarBackground(73, 38, 7, true);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->format(), IImage::BGRA);
    EXPECT_EQ(h->width(), 73u);
    EXPECT_EQ(h->height(), 38u);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(At(h, 5, 37 - (5 + 4 * k)), grey) << "dot " << k;
    EXPECT_EQ(At(h, 5, 37 - 7), kDark) << "between two dots";
    EXPECT_EQ(At(h, 5, 37 - 37 + 1)[0], 43) << "no ninth dot";
    EXPECT_EQ(CountPixels(h, grey), 8);
    EXPECT_EQ(At(h, 0, 0), kClear) << "rounded corner keeps the clear colour";
    EXPECT_EQ(At(h, 36, 19), kDark);

    // Vertical: a row near the top, x from 4.5 while x < w - 4.
    const ImagePtr v = creator->CreateToolbarBackground(38, 40, 7, false);
    EXPECT_EQ(CountPixels(v, grey), 8);
    EXPECT_EQ(At(v, 5, 5), grey);
    EXPECT_EQ(At(v, 33, 5), grey);
    EXPECT_EQ(At(v, 5, 34), kDark);

    // 10 high: one dot (4.5 < 10 - 4); 8 high: none (8 - 4 <= 4.5); no grip: none.
    EXPECT_EQ(CountPixels(creator->CreateToolbarBackground(40, 10, 7, true), grey), 1);
    EXPECT_EQ(CountPixels(creator->CreateToolbarBackground(40, 8, 7, true), grey), 0);
    EXPECT_EQ(CountPixels(creator->CreateToolbarBackground(8, 40, 7, false), grey), 0);
    const ImagePtr none = creator->CreateToolbarBackground(73, 38, 0, true);
    EXPECT_EQ(At(none, 5, 32), kDark);
}

TEST_F(GizmoImageCreatorTest, ButtonImagesFromAFileAndLoaderFailures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(QColor(0, 0, 255));
    const QString png = dir.filePath(QStringLiteral("icon.png"));
    ASSERT_TRUE(icon.save(png, "PNG"));
    ImagePtr normal, hover, active;
    creator->CreateButtonImages(png.toStdWString(), 32, 32, normal, hover, active);
    ASSERT_TRUE(normal);
    EXPECT_EQ(At(normal, 15, 15), (Pixel{0, 0, 255, 255}));

    ImagePtr n2, h2, a2;
    EXPECT_THROW(
        creator->CreateButtonImages(dir.filePath("missing.png").toStdWString(), 32, 32, n2, h2, a2),
        orv::wexception);
    EXPECT_THROW(
        creator->CreateButtonImages(dir.filePath("icon.gif").toStdWString(), 32, 32, n2, h2, a2),
        orv::wexception);
    EXPECT_FALSE(n2);
}

TEST_F(GizmoImageCreatorTest, GlowIconFileAndUnreadableInputs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage icon(24, 24, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            icon.setPixelColor(x, y, QColor(255, 0, 0));
    const QString in = dir.filePath(QStringLiteral("in.png"));
    ASSERT_TRUE(icon.save(in, "PNG"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    creator->WriteGlowIcon(in.toStdWString(), out.toStdWString());
    const QImage glowing(out);
    ASSERT_FALSE(glowing.isNull());
    EXPECT_EQ(glowing.size(), QSize(24, 24));
    EXPECT_EQ(glowing.pixelColor(12, 12), QColor(255, 0, 0));
    const QColor halo = glowing.pixelColor(12, 6);
    EXPECT_GT(halo.alpha(), 0);
    EXPECT_GT(halo.blue(), halo.red());
    EXPECT_EQ(glowing.pixelColor(0, 0).alpha(), 0);

    // A missing file, a cut-off file and a file that is no PNG write nothing.
    QFile whole(in);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut.png"));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(bytes.size() / 2));
    cutFile.close();
    for (const QString& bad : {dir.filePath("none.png"), cut}) {
        const QString target = dir.filePath(QStringLiteral("never.png"));
        creator->WriteGlowIcon(bad.toStdWString(), target.toStdWString());
        EXPECT_FALSE(QFile::exists(target)) << bad.toStdString();
    }
}

} // namespace gizmo_image_creator_test
