// The explorer's two filter proxies and its cell painter, over a tree the test builds, painted
// offscreen into images.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerDelegate.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"

namespace model_explorer_proxy_test {

using orv::ModelExplorerModel;

// Base Model Layers (Roads), City (Buildings with an ordinary subset and proposal subsets of
// P1 and P2).
void Fill(QStandardItemModel& model) {
    model.setColumnCount(6);
    QList<QStandardItem*> base =
        ModelExplorerModel::createCategoryRow("Base Model Layers", true, true, false);
    base.first()->appendRow(ModelExplorerModel::createFeatureTypeRow(
        true, "Roads", "Roads", QColor(1, 2, 3), true, true, true, "", "", ""));
    model.appendRow(base);
    QList<QStandardItem*> city = ModelExplorerModel::createCategoryRow("City", false, true, true);
    QList<QStandardItem*> buildings = ModelExplorerModel::createFeatureTypeRow(
        false, "Buildings", "Buildings", QColor(200, 30, 40), false, true, true, "", "", "");
    buildings.first()->appendRow(ModelExplorerModel::createSubsetRow(
        1, "Buildings", "Mine", "", "A = 1", QColor(10, 200, 10), ""));
    buildings.first()->appendRow(ModelExplorerModel::createSubsetRow(
        0, "Buildings", "\"P1\" proposal filter", "p11700000000", "A = 2", QColor(), ""));
    buildings.first()->appendRow(ModelExplorerModel::createSubsetRow(
        0, "Buildings", "\"P2\" proposal filter", "P21700000001", "A = 3", QColor(), ""));
    city.first()->appendRow(buildings);
    model.appendRow(city);
}

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex()) {
    QStringList names;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        names << index.data().toString();
        for (const QString& below : Names(model, index))
            names << "  " + below;
    }
    return names;
}

TEST(ModelExplorerProxyTest, ModesSplitTheTreeAndTheProposalTextHidesOtherProposals) {
    fwtest::App();
    QStandardItemModel model;
    Fill(model);
    orv::ModelExplorerProxyModel baseHalf(0), rest(1);
    baseHalf.setSourceModel(&model);
    rest.setSourceModel(&model);
    EXPECT_EQ(Names(baseHalf), QStringList({"Base Model Layers", "  Roads"}));
    const QStringList all = {"City", "  Buildings", "    Mine", "    \"P1\" proposal filter",
                             "    \"P2\" proposal filter"};
    EXPECT_EQ(Names(rest), all); // an empty proposal text shows every proposal subset
    rest.setProposalFilter("P1");
    EXPECT_EQ(Names(rest),
              QStringList({"City", "  Buildings", "    Mine", "    \"P1\" proposal filter"}));
    rest.setProposalFilter(QString());
    EXPECT_EQ(Names(rest), all);
}

class Painter {
public:
    Painter() : image(40, 20, QImage::Format_ARGB32) {}
    // Through the explorer's delegate, or through Qt's standard one.
    QImage paint(const QModelIndex& index, bool standard = false) {
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 40, 20);
        option.palette.setColor(QPalette::Base, Qt::white);
        option.state = QStyle::State_Enabled;
        orv::ModelExplorerDelegate delegate;
        QStyledItemDelegate plain;
        (standard ? static_cast<QStyledItemDelegate&>(plain) : delegate).paint(&p, option, index);
        return image;
    }
    QImage image;
};

// Whether the icon shows centred in a 40 x 20 cell (centre 19, 9): its opaque pixels at their
// places.
bool ShowsIcon(const QImage& cell, const char* path) {
    const QImage icon = QImage(path).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull())
        return false;
    const QPoint centre = QRect(0, 0, 40, 20).center();
    const int x0 = centre.x() - icon.width() / 2, y0 = centre.y() - icon.height() / 2;
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb px = icon.pixel(x, y);
            if (qAlpha(px) != 255)
                continue;
            ++opaque;
            if ((cell.pixel(x0 + x, y0 + y) & 0xFFFFFF) != (px & 0xFFFFFF))
                return false;
        }
    return opaque > 0;
}

TEST(ModelExplorerProxyTest, TheIconsAndTheSwatchAreDrawnAtTheirCells) {
    fwtest::App();
    QStandardItemModel model;
    Fill(model);
    Painter painter;
    const QModelIndex city = model.index(1, 0);
    const QModelIndex buildings = model.index(0, 0, city);
    const QModelIndex roads = model.index(0, 0, model.index(0, 0));
    const QModelIndex base = model.index(0, 0);
    const QModelIndex mine = model.index(0, 0, buildings);

    // Buildings: visible, LOD on, not selectable, highlight off.
    EXPECT_TRUE(ShowsIcon(painter.paint(buildings.sibling(0, 1)), ":/Icons/MX/visibility_16.png"));
    EXPECT_TRUE(
        ShowsIcon(painter.paint(buildings.sibling(0, 2)), ":/Icons/MX/LOD_adaptive_16.png"));
    EXPECT_TRUE(ShowsIcon(painter.paint(buildings.sibling(0, 3)), ":/Icons/MX/select_lock_16.png"));
    model.itemFromIndex(buildings)->setData(false, orv::MxVisibleRole);
    model.itemFromIndex(buildings.sibling(0, 1))->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(
        ShowsIcon(painter.paint(buildings.sibling(0, 1)), ":/Icons/MX/visibility_off_16.png"));
    // The base-layer category: LOD off; its feature type shows no layer icons.
    EXPECT_TRUE(ShowsIcon(painter.paint(base.sibling(0, 2)), ":/Icons/MX/LOD_maximum_16.png"));
    const QImage blank = painter.paint(roads.sibling(0, 1));
    EXPECT_FALSE(ShowsIcon(blank, ":/Icons/MX/visibility_16.png"));
    EXPECT_EQ(blank.pixel(19, 9), QColor(Qt::white).rgb());
    EXPECT_TRUE(ShowsIcon(painter.paint(roads.sibling(0, 3)), ":/Icons/MX/select_unlock_16.png"));
    // No selectability icon on a subset, no swatch on a category.
    EXPECT_EQ(painter.paint(mine.sibling(0, 3)).pixel(19, 9), QColor(Qt::white).rgb());

    // The swatch: 14 x 14, its left edge 4 pixels left of the centre (19, 9), its top 7 above;
    // a black outline, the colour solid when highlighting is on, dotted on black when off.
    const auto dark = [](QRgb px) { return qRed(px) < 128 && qGreen(px) < 128 && qBlue(px) < 128; };
    QImage off = painter.paint(mine.sibling(0, 4));
    EXPECT_TRUE(dark(off.pixel(15, 9)));
    int colour = 0, black = 0;
    for (int y = 4; y < 14; ++y)
        for (int x = 17; x < 27; ++x) {
            colour += off.pixel(x, y) == qRgb(10, 200, 10);
            black += off.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(colour, 30);
    EXPECT_GT(black, 30);
    model.itemFromIndex(mine)->setData(true, orv::MxHighlightRole);
    model.itemFromIndex(mine.sibling(0, 4))->setCheckState(Qt::Checked);
    QImage on = painter.paint(mine.sibling(0, 4));
    for (int y = 4; y < 14; ++y)
        for (int x = 17; x < 27; ++x)
            ASSERT_EQ(on.pixel(x, y), qRgb(10, 200, 10)) << x << "," << y;
    EXPECT_TRUE(dark(on.pixel(15, 9)));
    // No swatch on a category, nor for an invalid colour.
    EXPECT_EQ(painter.paint(city.sibling(1, 4)), painter.paint(city.sibling(1, 4), true));
    model.itemFromIndex(mine)->setData(QColor(), orv::MxColorRole);
    EXPECT_EQ(painter.paint(mine.sibling(0, 4)), painter.paint(mine.sibling(0, 4), true));
}

} // namespace model_explorer_proxy_test
