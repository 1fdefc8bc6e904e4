#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStandardItemModel>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Application/QvelmDarkStyle.h"

namespace dark_style_test {

using apptest::App;

QColor Grey(int g) {
    return QColor(g, g, g);
}

// Widgets get the style and its palette one by one: the test program's other widgets keep
// the application's style.
template <class W> void Dress(W& widget, QvelmDarkStyle& style) {
    widget.setStyle(&style);
    widget.setPalette(style.standardPalette());
}

TEST(QvelmDarkStyle, SitsOnPlastiqueWithTheDarkPalette) {
    App();
    QvelmDarkStyle style;
    ASSERT_NE(style.baseStyle(), nullptr);
    EXPECT_EQ(style.baseStyle()->objectName(), "plastique");

    const QPalette p = style.standardPalette();
    struct Case {
        QPalette::ColorRole role;
        QPalette::ColorGroup group;
        int grey;
    };
    const Case cases[] = {
        {QPalette::WindowText, QPalette::Active, 230},
        {QPalette::WindowText, QPalette::Disabled, 160},
        {QPalette::Button, QPalette::Inactive, 100},
        {QPalette::Button, QPalette::Disabled, 80},
        {QPalette::Base, QPalette::Disabled, 42},
        {QPalette::Window, QPalette::Active, 68},
        {QPalette::Light, QPalette::Active, 97},
        {QPalette::Midlight, QPalette::Active, 59},
        {QPalette::Dark, QPalette::Active, 37},
        {QPalette::Mid, QPalette::Disabled, 45},
        {QPalette::Shadow, QPalette::Inactive, 0},
        {QPalette::LinkVisited, QPalette::Active, 89},
        {QPalette::BrightText, QPalette::Active, 37},
        {QPalette::Text, QPalette::Disabled, 160},
        // 42 lighter by 110 percent
        {QPalette::AlternateBase, QPalette::Active, 46},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.color(c.group, c.role).rgba(), Grey(c.grey).rgba())
            << c.role << " in " << c.group;

    // A disabled line edit shows grey 160 text on grey 42.
    QLineEdit edit;
    Dress(edit, style);
    QFont font = edit.font();
    font.setPixelSize(20);
    font.setBold(true);
    edit.setFont(font);
    edit.setText("WWWW");
    edit.setEnabled(false);
    edit.resize(120, 30);
    const QImage shot = edit.grab().toImage();
    int text = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            text += QColor(shot.pixel(x, y)) == Grey(160);
    EXPECT_GT(text, 20);
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 6, shot.height() / 2)), Grey(42));
}

TEST(QvelmDarkStyle, MetricsHintsAndSizes) {
    App();
    QvelmDarkStyle style;
    // Menu-bar margins: the marked menu bar is roomier.
    QMenuBar plain, marked;
    marked.setProperty("isQorlithFlareboxMenuBar", true);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, &marked), 4);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &marked), 3);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, &plain), 1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, &plain), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarVMargin), 1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, &marked), 0);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_FocusFrameHMargin), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_EtchDisabledText), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_Button_FocusPolicy), int(Qt::TabFocus));

    // An auto-default "OK" is at least 75 plus twice the default indicator wide; a button
    // without text keeps its width.
    const int m = 2 * style.pixelMetric(QStyle::PM_ButtonDefaultIndicator);
    QStyleOptionButton ok;
    ok.text = "OK";
    ok.features = QStyleOptionButton::AutoDefaultButton;
    const QSize okSize = style.sizeFromContents(QStyle::CT_PushButton, &ok, QSize(16, 12), nullptr);
    EXPECT_EQ(okSize.width(), 75 + m);
    EXPECT_EQ(okSize.height(), 23 + m);
    QStyleOptionButton empty;
    const QSize emptySize =
        style.sizeFromContents(QStyle::CT_PushButton, &empty, QSize(16, 12), nullptr);
    EXPECT_LT(emptySize.width(), 75);
    EXPECT_EQ(emptySize.height(), 23);
    QStyleOption notAButton;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &notAButton, QSize(16, 12), nullptr),
              QSize(16, 12));

    // A table's grid lines are grey 68.
    QStandardItemModel model(3, 3);
    QTableView table;
    Dress(table, style);
    table.setModel(&model);
    table.resize(300, 150);
    const QImage grid = table.grab().toImage();
    const QPoint origin = table.viewport()->mapTo(&table, QPoint(0, 0));
    const int x = origin.x() + table.columnViewportPosition(1) - 1;
    const int y = origin.y() + table.rowViewportPosition(0) + table.rowHeight(0) / 2;
    EXPECT_EQ(QColor(grid.pixel(x, y)), Grey(68));

    // Active icons: a value above 30 gains 50, up to 255 from 205 on.
    struct Icon {
        int value, expected;
    };
    for (const Icon& c : {Icon{20, 20}, Icon{100, 150}, Icon{220, 255}}) {
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(c.value, c.value, c.value, 255));
        image.setPixel(1, 0, qRgba(c.value, c.value, c.value, 128));
        QStyleOption option;
        const QImage active =
            style.generatedIconPixmap(QIcon::Active, QPixmap::fromImage(image), &option)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(QColor(active.pixel(0, 0)), Grey(c.expected)) << c.value;
        EXPECT_EQ(qAlpha(active.pixel(1, 0)), 128) << c.value;
    }
}

// The check box on a 13 by 13 pixel rectangle, drawn into an image.
QImage CheckBox(QvelmDarkStyle& style, const QPalette& palette, QStyle::State state) {
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 13, 13);
    option.palette = palette;
    option.state = state;
    QImage image(13, 13, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, nullptr);
    return image;
}

TEST(QvelmDarkStyle, CheckBoxIsDrawnPixelByPixelAndCachedPerPalette) {
    App();
    QPixmapCache::clear();
    QvelmDarkStyle style;
    const char* const mark[9] = {"........#", ".......##", "......###", ".....###.", "#...###..",
                                 "##.###...", "#####....", ".###.....", "..#......"};
    QPalette palette = style.standardPalette();
    palette.setCurrentColorGroup(QPalette::Active);
    const QImage on = CheckBox(style, palette, QStyle::State_Enabled | QStyle::State_On);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const QColor pixel(on.pixel(2 + x, 2 + y));
            if (mark[y][x] == '#')
                EXPECT_EQ(pixel, Grey(230)) << x << "," << y;
            else
                EXPECT_LT(pixel.red(), 60) << x << "," << y; // the dark fill
        }
    // The outline: window 68 lighter by 115 percent; the corners half way to the window.
    EXPECT_EQ(QColor(on.pixel(5, 0)), Grey(78));
    EXPECT_EQ(QColor(on.pixel(0, 5)), Grey(78));
    EXPECT_EQ(QColor(on.pixel(0, 0)), Grey(73));

    // Partial: the inset square in the partial colour.
    const QImage partial = CheckBox(style, palette, QStyle::State_Enabled | QStyle::State_NoChange);
    EXPECT_EQ(QColor(partial.pixel(3, 3)), QColor(partial.pixel(9, 9)));
    EXPECT_NE(QColor(partial.pixel(3, 3)), QColor(partial.pixel(2, 2)));

    // Hovered and on: the highlight-tinted fill under the same check mark.
    const QImage hovered = CheckBox(
        style, palette, QStyle::State_Enabled | QStyle::State_On | QStyle::State_MouseOver);
    EXPECT_EQ(QColor(hovered.pixel(2 + 8, 2)), Grey(230));
    EXPECT_NE(hovered.pixel(6, 10), on.pixel(6, 10));

    // Another palette (another serial) is drawn anew, not taken from the cache.
    QPalette red = palette;
    red.setColor(QPalette::Text, QColor(200, 0, 0));
    ASSERT_NE(red.cacheKey(), palette.cacheKey());
    const QImage redOn = CheckBox(style, red, QStyle::State_Enabled | QStyle::State_On);
    EXPECT_EQ(QColor(redOn.pixel(2 + 8, 2)), QColor(200, 0, 0));
    // The same palette again comes from the cache: the same pixels.
    EXPECT_EQ(CheckBox(style, palette, QStyle::State_Enabled | QStyle::State_On), on);
}

TEST(QvelmDarkStyle, FramesAndTabBars) {
    App();
    QvelmDarkStyle style;
    auto draw = [&](QStyle::ControlElement element, const QStyleOption& option) {
        QImage image(12, 12, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        style.drawControl(element, &option, &painter, nullptr);
        return image;
    };
    // The focus frame: one grey 130 line around, nothing inside.
    QStyleOption focus;
    focus.rect = QRect(0, 0, 12, 12);
    focus.palette = style.standardPalette();
    const QImage frame = draw(QStyle::CE_FocusFrame, focus);
    EXPECT_EQ(QColor(frame.pixel(0, 0)), Grey(130));
    EXPECT_EQ(QColor(frame.pixel(11, 6)), Grey(130));
    EXPECT_EQ(QColor(frame.pixel(6, 6)), QColor(Qt::white));

    // A box frame: one line of the window grey darkened by 200 percent (68 -> 34).
    QStyleOptionFrame box;
    box.rect = QRect(0, 0, 12, 12);
    box.palette = style.standardPalette();
    box.frameShape = QFrame::Box;
    const QImage boxed = draw(QStyle::CE_ShapedFrame, box);
    EXPECT_EQ(QColor(boxed.pixel(0, 6)), Grey(34));
    EXPECT_EQ(QColor(boxed.pixel(6, 6)), QColor(Qt::white));

    // Tab bars: grey 68 buttons on a grey 100 background.
    QTabBar tabs;
    style.polish(&tabs);
    EXPECT_EQ(tabs.palette().color(QPalette::Active, QPalette::Button), Grey(68));
    EXPECT_EQ(tabs.palette().color(QPalette::Disabled, QPalette::Window), Grey(100));
}

} // namespace dark_style_test
