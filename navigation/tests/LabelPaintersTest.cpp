// The label painters of the overlay widgets: sizes, elision and the empty cases.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/Core/runtime/LabelPainters.h"

using namespace Orbitra;

namespace {

bool IsPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Pixels whose alpha is not zero.
int CoveredPixels(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) != 0;
    return covered;
}

} // namespace

TEST(LabelPainters, NextPowerOfTwo) {
    const int cases[][2] = {{1, 1},   {2, 2},     {3, 4},       {20, 32}, {32, 32},
                            {33, 64}, {100, 128}, {1000, 1024}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(LabelPainters, WideTextRoundTrip) {
    const std::wstring text = L"Stra\u00dfe \U0001F30D";
    const QString q = WStringToQString(text);
    EXPECT_EQ(q, QString::fromUtf8("Stra\xc3\x9f"
                                   "e \xf0\x9f\x8c\x8d"));
    EXPECT_EQ(QStringToWString(q), text);
}

TEST(LabelPainters, ElisionRule) {
    auto upTo = [](int n) { return [n](const QString& t) { return t.size() <= n; }; };
    const struct {
        const char* text;
        int limit;
        const char* expected;
    } cases[] = {
        {"Orbit", 5, "Orbit"},         // fits: unchanged
        {"Orbit Tool", 7, "Orbi..."},  // one character and the dots per pass
        {"Orbit Tool", 8, "Orbit..."}, // (a space is a character like any other)
        {"AB", 1, "..."},              // two characters that do not fit become the dots
        {"ABCDEF", 0, "..."},          // nothing fits: stops at three characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElideText(c.text, upTo(c.limit)).toStdString(), c.expected) << c.text;
}

TEST(LabelPainters, TextLabelSizeAndElision) {
    navtest::App();
    for (const char* text : {"", "Pan", "A rather long label that will never fit in one hundred"}) {
        const QPixmap label = PaintTextLabel(text, 12.0f, 100, 20);
        ASSERT_FALSE(label.isNull()) << text;
        EXPECT_EQ(label.size(), QSize(128, 32)) << text;
    }
    // The elided text fits into the width less four pixels, measured with the painter's font.
    QPixmap scratch(8, 8);
    QPainter painter(&scratch);
    QFont font = painter.font();
    font.setPixelSize(12);
    QFontMetricsF metrics(font);
    const QString elided =
        ElideText("A rather long label that will never fit in one hundred", [&](const QString& t) {
            return painter.boundingRect(QRectF(0, 0, 100, 20), Qt::AlignCenter, t).width() < 96;
        });
    EXPECT_TRUE(elided.endsWith("...")) << elided.toStdString();
    EXPECT_LT(metrics.horizontalAdvance(elided), 96.0 + 1.0);
}

TEST(LabelPainters, PivotLabel) {
    navtest::App();
    const QPixmap label = PaintPivotLabel("PIVOT");
    ASSERT_FALSE(label.isNull());
    EXPECT_EQ(label.height(), 32);
    EXPECT_TRUE(IsPowerOfTwo(label.width())) << label.width();
    EXPECT_GT(CoveredPixels(label), 0);
    EXPECT_TRUE(PaintPivotLabel("").isNull());
}

TEST(LabelPainters, HudMinimaAndMaxima) {
    navtest::App();
    // Message settings: at least 32 wide and, before the power-of-two step, at most 512.
    const QPixmap word = PaintHUD("Walk", 13, 32, 8, 512, 0, 6);
    ASSERT_FALSE(word.isNull());
    EXPECT_GE(word.width(), 32);
    EXPECT_LE(word.width(), 512);
    EXPECT_TRUE(IsPowerOfTwo(word.width()) && IsPowerOfTwo(word.height()));
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += "navigation ";
    const QPixmap wide = PaintHUD(longText, 13, 32, 8, 512, 0, 6);
    ASSERT_FALSE(wide.isNull());
    EXPECT_LE(wide.width(), 512);
    // Tooltip-HUD settings: the bubble is at least 128 x 24.
    const QPixmap hud = PaintHUD("Pan Tool", 14, 128, 24, 256, 0, 4);
    ASSERT_FALSE(hud.isNull());
    EXPECT_GE(hud.width(), 128);
    EXPECT_GE(hud.height(), 24);
    // The bubble's corner region at (64, centre) is drawn: the half-transparent fill.
    const QImage image = hud.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(qAlpha(image.pixel(hud.width() / 2 - 60, hud.height() / 2)), 0);
    EXPECT_TRUE(PaintHUD("", 14, 128, 24, 256, 0, 4).isNull());
}

TEST(LabelPainters, TooltipOfEmptyTextIsNull) {
    navtest::App();
    EXPECT_TRUE(PaintTooltip("").isNull());
    const QPixmap tip = PaintTooltip("Close the Wheel");
    ASSERT_FALSE(tip.isNull());
    EXPECT_TRUE(IsPowerOfTwo(tip.width()) && IsPowerOfTwo(tip.height()));
    EXPECT_GT(CoveredPixels(tip), 0);
}

TEST(LabelPainters, UcsMenuLabel) {
    navtest::App();
    // Without text only the arrow box of (9 + 8) x (6 + 8) is drawn.
    const QPixmap arrowOnly = PaintUCSMenuLabel("", "", false, 100);
    ASSERT_FALSE(arrowOnly.isNull());
    EXPECT_EQ(arrowOnly.size(), QSize(32, 16));
    const QImage image = arrowOnly.toImage().convertToFormat(QImage::Format_ARGB32);
    // The box (17 x 14, centred) covers the middle; the corners outside it stay clear.
    EXPECT_GT(qAlpha(image.pixel(16, 8)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 15)), 0);

    const QPixmap label = PaintUCSMenuLabel("World-Space", "WCS", true, 200);
    ASSERT_FALSE(label.isNull());
    EXPECT_TRUE(IsPowerOfTwo(label.width()) && IsPowerOfTwo(label.height()));
    EXPECT_GT(label.height(), arrowOnly.height());
}

TEST(LabelPainters, MiniWheelLabel) {
    navtest::App();
    const QPixmap label = PaintMiniWheelLabel("Orbit");
    ASSERT_FALSE(label.isNull());
    EXPECT_EQ(label.size(), QSize(128, 128));
    // The caption sits below the centre, where the mini wheel leaves room for it.
    const QImage image = label.toImage().convertToFormat(QImage::Format_ARGB32);
    int top = -1;
    for (int y = 0; y < 128 && top < 0; ++y)
        for (int x = 0; x < 128; ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                top = y;
                break;
            }
    EXPECT_GT(top, 64 + 16);
}
