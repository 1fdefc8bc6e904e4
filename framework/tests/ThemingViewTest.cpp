// The colour table preview's pixels, the swatch delegate's strip, the filter proxy's order and
// filters, and the tree view's double click and context menu.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "svframework/Widgets/Theming/ColorTablePreview.h"
#include "svframework/Widgets/Theming/ThemingDelegate.h"
#include "svframework/Widgets/Theming/ThemingFilterProxy.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Theming/ThemingTreeView.h"
#include "svframework/Widgets/Theming/ThemingUpdateButton.h"
#include "svtest/ScriptedPrompt.h"

namespace theming_view_test {

using orv::Color4B;
using theming_test_support::FreshApp;
using theming_test_support::MakeTheme;
using theming_test_support::ThemeRecipe;
using theming_test_support::Town;

// The picture starts out fully transparent, so a pixel the preview did not draw keeps alpha 0.
QImage Strip(const std::vector<Color4B>& colors, std::uint16_t transparency, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    orv::ColorTablePreview preview(nullptr, colors);
    // The constructor is given no transparency, so the colours are set again together with it
    // before drawing.
    preview.setColors(colors, transparency);
    preview.draw(&painter, QRect(0, 0, w, h));
    return image;
}

QColor At(const QImage& image, int x, int y) {
    // fromRgba keeps the alpha; building a QColor straight from the pixel value would make it
    // opaque.
    return QColor::fromRgba(image.pixel(x, y));
}

// Blending rounds, so each channel may be off by one. The default alpha means that a call without
// one also demands an opaque pixel.
bool Near(const QColor& c, int r, int g, int b, int a = 255) {
    return std::abs(c.red() - r) <= 1 && std::abs(c.green() - g) <= 1 &&
           std::abs(c.blue() - b) <= 1 && std::abs(c.alpha() - a) <= 1;
}

// Reads single pixels of drawn strips and compares them with values worked out by hand, going from
// opaque tables through an empty one to translucent colours.
TEST(ThemingViewTest, PreviewPaintsCellsOverACheckerboard) {
    fwtest::RunIsolated([] {
        FreshApp();
        // Ten opaque colours in 200 pixels: ten cells of 20, no checkerboard.
        std::vector<Color4B> ten;
        for (int i = 0; i < 10; ++i)
            ten.emplace_back(static_cast<unsigned char>(20 * i), 50, 200, 255);
        QImage image = Strip(ten, 0, 200, 12);
        // Cell i covers the columns 20i to 20i + 19, so cell 3 must have red 60 from column 60 to
        // column 79. Both edges are read in the top, a middle and the bottom row, which catches a
        // cell that is shifted by a single pixel.
        for (int i = 0; i < 10; ++i)
            for (int x : {20 * i, 20 * i + 19})
                for (int y : {0, 5, 11})
                    EXPECT_TRUE(Near(At(image, x, y), 20 * i, 50, 200)) << x << "," << y;

        // A hundred colours in 200 pixels: one cell per pixel column, sampled evenly.
        std::vector<Color4B> hundred;
        // Green rises by 2 from one colour to the next, which is more than Near tolerates, so a
        // neighbouring sample is not mistaken for the right one.
        for (int i = 0; i < 100; ++i)
            hundred.emplace_back(static_cast<unsigned char>(i), static_cast<unsigned char>(2 * i),
                                 7, 255);
        image = Strip(hundred, 0, 200, 12);
        for (int x = 0; x < 200; ++x) {
            // Maps the columns 0 to 199 onto the colours 0 to 99, rounding to the nearest. Column
            // 2 gives 0.99 and so colour 1, column 100 gives 49.75 and so colour 50, and column
            // 199 gives exactly 99.
            const int sample = static_cast<int>(std::floor(x * 99.0 / 199.0 + 0.5));
            ASSERT_TRUE(Near(At(image, x, 6), sample, 2 * sample, 7)) << x;
        }
        EXPECT_TRUE(Near(At(image, 199, 6), 99, 198, 7));

        // An empty table: only the checkerboard, squares of 5 that fit whole, rows at 0 and 5.
        image = Strip({}, 0, 200, 12);
        const int grey = 150, white = 255;
        struct Pixel {
            int x, y, value;
        };
        // Within the first ten rows a square is grey when x/5 + y/5, in whole numbers, is even:
        // (14, 9) gives 2 + 1 and is white, (15, 9) gives 3 + 1 and is grey. By that rule (0, 10)
        // would be grey too, but a third row of squares would need 15 pixels of height and there
        // are 12, so white remains.
        for (const Pixel& p : std::vector<Pixel>{{0, 0, grey},
                                                 {4, 4, grey},
                                                 {5, 0, white},
                                                 {0, 5, white},
                                                 {5, 5, grey},
                                                 {14, 9, white},
                                                 {15, 9, grey},
                                                 {190, 0, grey},
                                                 {195, 0, white},
                                                 {199, 0, white},
                                                 {195, 5, grey},
                                                 {0, 10, white},
                                                 {5, 11, white}})
            EXPECT_TRUE(Near(At(image, p.x, p.y), p.value, p.value, p.value)) << p.x << "," << p.y;

        // One colour of alpha 254 anywhere brings the opaque checkerboard back under the cells
        // (drawn over nothing, the strip would keep that alpha); opaque colours leave the
        // pixels of a transparent picture as they are drawn.
        image = Strip({Color4B(0, 0, 0, 255), Color4B(9, 9, 9, 254)}, 0, 200, 12);
        // Column 150 lies in the second of two cells of 100, the one with alpha 254. The
        // comparison is exact because Near would let 254 pass for 255.
        EXPECT_EQ(At(image, 150, 7).alpha(), 255);
        image = Strip({Color4B(9, 9, 9, 254)}, 0, 200, 12);
        EXPECT_EQ(At(image, 150, 7).alpha(), 255);
        image = Strip({Color4B(9, 9, 9, 255)}, 0, 200, 12);
        EXPECT_TRUE(Near(At(image, 150, 7), 9, 9, 9));

        // Transparency 50: alpha 255 becomes 127, laid over white and grey squares.
        image = Strip({Color4B(255, 0, 0, 255)}, 50, 200, 12);
        // The share of the background that shows through is 1 - 127/255, about 0.502. White then
        // contributes 128 and grey 75, so red comes to 127 + 128 = 255 over white and 127 + 75 =
        // 202 over grey.
        const double keep = 1.0 - 127.0 / 255.0;
        const int overWhite = static_cast<int>(std::lround(255 * keep));
        const int overGrey = static_cast<int>(std::lround(150 * keep));
        // Column 5 of the top row is a white square and column 0 a grey one, as in the empty table
        // above.
        EXPECT_TRUE(Near(At(image, 5, 0), 255, overWhite, overWhite))
            << At(image, 5, 0).name().toStdString();
        EXPECT_TRUE(Near(At(image, 0, 0), std::min(255, 127 + overGrey), overGrey, overGrey))
            << At(image, 0, 0).name().toStdString();
    });
}

// The delegate takes its input through item roles, so a plain QStandardItemModel that sets those
// roles is enough here and no Town is needed.
TEST(ThemingViewTest, DelegatePaintsBucketStrips) {
    fwtest::RunIsolated([] {
        FreshApp();
        QStandardItemModel model;
        auto* theme = new QStandardItem("Theme");
        // The transparency sits on the theme item and not on the bucket rows beneath it.
        theme->setData(0, orv::TransparencyRole);
        model.appendRow(theme);
        auto* flat = new QStandardItem();
        // Colours travel as 0xAARRGGBB: this one is opaque with red 0x10, green 0x20 and blue
        // 0x30. The same value at both ends makes a strip of one colour.
        flat->setData(0xFF102030u, orv::StartColorRole);
        flat->setData(0xFF102030u, orv::EndColorRole);
        flat->setData(1u, orv::ColorCountRole);
        flat->setData(0, orv::PaletteTypeRole);
        auto* ramp = new QStandardItem();
        ramp->setData(0xFF000000u, orv::StartColorRole);
        ramp->setData(0xFFFFFFFFu, orv::EndColorRole);
        // Eighty colours meet a strip 80 pixels wide, so each colour gets one column.
        ramp->setData(80u, orv::ColorCountRole);
        ramp->setData(0, orv::PaletteTypeRole);
        // The model owns the theme item, and the theme item owns the rows appended to it, so none
        // of them is deleted by hand.
        theme->appendRow({flat, new QStandardItem("range")});
        theme->appendRow(ramp);
        const QModelIndex parent = model.index(0, 0);
        orv::ThemingDelegate delegate;

        // Paints one cell 20 pixels high onto a transparent picture. Alpha 0 afterwards means that
        // the delegate left the pixel alone.
        auto paint = [&](const QModelIndex& index, int width) {
            QImage image(width, 20, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, width, 20);
            delegate.paint(&painter, option, index);
            return image;
        };
        // Wide cell: 80 pixels wide, from y 4 for 12 rows.
        QImage image = paint(model.index(0, 0, parent), 200);
        // The first and last pixels of the strip: columns 0 to 79 and rows 4 to 15, since (20 -
        // 12) / 2 leaves 4 rows free above and below. The three checks after these read the
        // nearest column and rows outside it.
        EXPECT_TRUE(Near(At(image, 0, 4), 0x10, 0x20, 0x30));
        EXPECT_TRUE(Near(At(image, 79, 15), 0x10, 0x20, 0x30));
        EXPECT_EQ(At(image, 80, 8).alpha(), 0);
        EXPECT_EQ(At(image, 10, 3).alpha(), 0);
        EXPECT_EQ(At(image, 10, 16).alpha(), 0);
        // Narrow cell: the width less 10.
        image = paint(model.index(0, 0, parent), 50);
        // A cell of 50 leaves 50 - 10 = 40 pixels, so column 39 is the last one painted.
        EXPECT_TRUE(Near(At(image, 39, 8), 0x10, 0x20, 0x30));
        EXPECT_EQ(At(image, 40, 8).alpha(), 0);
        // A summary row: the progression from the first to the last colour, a pixel each.
        image = paint(model.index(1, 0, parent), 200);
        EXPECT_TRUE(Near(At(image, 0, 8), 0, 0, 0));
        EXPECT_TRUE(Near(At(image, 79, 8), 255, 255, 255));
        // Only the order of two inner columns is checked, which leaves the exact steps of the
        // progression open.
        EXPECT_LT(At(image, 30, 8).red(), At(image, 50, 8).red());
    });
}

// One long scenario whose parts build on each other: three themes in a source model, the proxy
// over it, and then the tree over the proxy. The row numbers used for the tree count on the
// filters having been cleared before.
TEST(ThemingViewTest, ProxyOrdersAndFiltersAndTheTreeAsksForBucketColours) {
    fwtest::RunIsolated([] {
        // Seventy different heights, so the theme with 66 buckets has more values than buckets.
        Town town(FreshApp(), 70);
        svtest::ScopedPrompt prompt;
        orv::ThemingModel model(town.doc->city);
        auto add = [&](const wchar_t* name, const wchar_t* cls, const wchar_t* property,
                       std::uint32_t buckets, bool enabled) {
            ThemeRecipe recipe;
            recipe.name = name;
            recipe.className = cls;
            recipe.property = property;
            recipe.buckets = buckets;
            recipe.enabled = enabled;
            const auto theme = MakeTheme(town.doc->db(), recipe);
            model.addTheme(theme);
            return theme;
        };
        const auto a = add(L"A", L"Buildings", L"_Height", 3, true);
        const auto b = add(L"B", L"Buildings", L"_Height", 66, true);
        const auto c = add(L"C", L"Pipelines", L"_Diameter", 2, false);
        // The swap changes priorities and not source rows. Row 0 of the source model is still A,
        // which the update button at the end relies on, while the proxy now lists A last.
        model.swapPriorities(model.index(0, 0), model.index(2, 0)); // A 3, C 1

        orv::ThemingFilterProxy proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0);
        auto names = [&] {
            QStringList out;
            for (int r = 0; r < proxy.rowCount(); ++r)
                out << proxy.index(r, 0).data().toString();
            return out;
        };
        EXPECT_EQ(names(), QStringList({"C", "B", "A"}));
        proxy.sort(0, Qt::DescendingOrder); // ignored
        EXPECT_EQ(names(), QStringList({"C", "B", "A"}));
        proxy.setActiveOnly(true);
        EXPECT_EQ(names(), QStringList({"B", "A"}));
        // With C hidden, A has moved up to row 1. Once the filters are off it is row 2 again, as
        // in the indexes used for the tree.
        EXPECT_EQ(proxy.rowCount(proxy.index(1, 0)), 3); // bucket rows pass
        proxy.setActiveOnly(false);
        proxy.setThemeIdFilter({static_cast<quint64>(c->uniqueID())});
        EXPECT_EQ(names(), QStringList({"C"}));
        proxy.setThemeIdFilter(
            {static_cast<quint64>(a->uniqueID()), static_cast<quint64>(b->uniqueID())});
        EXPECT_EQ(names(), QStringList({"B", "A"}));
        // An empty list of ids means no filter, not that nothing is shown.
        proxy.setThemeIdFilter({});
        EXPECT_EQ(names(), QStringList({"C", "B", "A"}));

        orv::ThemingTreeView view;
        view.setModel(&proxy);
        EXPECT_TRUE(view.isFirstColumnSpanned(0, QModelIndex()));
        EXPECT_TRUE(view.isExpanded(proxy.index(2, 0)));
        EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_NE(qobject_cast<orv::ThemingDelegate*>(view.itemDelegate()), nullptr);
        view.resize(300, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

        // B has 66 buckets: one summary row, whose colour opens nothing.
        const QModelIndex bRow = proxy.index(1, 0);
        ASSERT_EQ(proxy.rowCount(bRow), 1);
        // The signal is emitted directly, so the test does not depend on where the row lies on the
        // screen.
        emit view.doubleClicked(proxy.index(0, 0, bRow));
        // The range text of a bucket opens nothing either.
        const QModelIndex aRow = proxy.index(2, 0);
        emit view.doubleClicked(proxy.index(1, 1, aRow));
        // Covers both double clicks above: neither may have asked for a colour.
        EXPECT_TRUE(prompt->requests().empty());

        // A bucket's colour: asked for with its colour and alpha, written through the model.
        const QModelIndex bucket = proxy.index(1, 0, aRow);
        const std::uint32_t before = bucket.data(orv::StartColorRole).toUInt();
        // The answer is queued before the double click, because the question is asked and answered
        // within the emit. 0x7F00FF00 is alpha 127 with pure green, the Color4B(0, 255, 0, 127)
        // expected below.
        prompt->answerColor(true, 0x7F00FF00u);
        emit view.doubleClicked(bucket);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].kind, orv::UiPrompt::Kind::Color);
        EXPECT_EQ(a->getColorAtIndex(1), Color4B(0, 255, 0, 127));
        // The recipe left the palette type at 0, so writing a single bucket colour also changes
        // the theme's palette type.
        EXPECT_EQ(static_cast<int>(a->paletteType()), 3);
        EXPECT_EQ(bucket.data(orv::StartColorRole).toUInt(), 0x7F00FF00u);
        // Guards the check before it: had the bucket been this green from the start, the edit
        // would have proved nothing.
        EXPECT_NE(before, 0x7F00FF00u);
        // Cancelled: nothing changes.
        prompt->answerColor(false, 0xFFFFFFFFu);
        // The cancelled answer still carries a colour, white, so the check below would notice if
        // it were applied in spite of the cancel.
        emit view.doubleClicked(proxy.index(0, 0, aRow));
        EXPECT_NE(a->getColorAtIndex(0), Color4B(255, 255, 255, 255));

        // The selection is reported with the view's selected indexes.
        QList<QModelIndexList> reported;
        // The lambda copies each reported list into reported, which is declared before the
        // connection and read after the selection has changed.
        QObject::connect(&view, &orv::ThemingTreeView::selectionHasChanged,
                         [&](const QModelIndexList& list) { reported << list; });
        view.selectionModel()->select(aRow, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_TRUE(reported.last().contains(aRow));

        // A right click shows no menu and the event goes no further.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5));
        // A new event starts out accepted, so it is first set to ignored. Otherwise the check
        // below would hold even if the view did nothing.
        menu.ignore();
        // sendEvent delivers at once, so the result can be read on the next line. A scroll area
        // gets its mouse and menu events through the viewport, hence the receiver.
        QCoreApplication::sendEvent(view.viewport(), &menu);
        EXPECT_TRUE(menu.isAccepted());

        // The update button carries the theme id.
        orv::ThemingUpdateButton button(model.index(0, 0));
        std::vector<uint> clicked;
        QObject::connect(&button, &orv::ThemingUpdateButton::bttClicked,
                         [&](uint id) { clicked.push_back(id); });
        button.click();
        EXPECT_EQ(clicked, std::vector<uint>({static_cast<uint>(a->uniqueID())}));
        EXPECT_TRUE(button.isFlat());
        // Nothing is left in the queue, so each scripted answer was asked for.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

} // namespace theming_view_test
