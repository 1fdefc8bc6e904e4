// The base-layer tree view over the base-layer model of a sample-city copy: moves keep the
// selection and stay inside their group, Show/Hide reach every source of a selected group once,
// and the size hint stays within the screen.

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "BaseLayerSample.h"
#include "FrameworkTestApp.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svframework/Widgets/Visibility/BLVTreeView.h"

namespace visibility_tree_view_test {

using base_layer_sample::Layers;
using base_layer_sample::Source;
using fwtest::RunIsolated;
using orv::BLVModel;
using orv::BLVTreeView;

// Read from column 0 of a source row. The check box of the same source sits in column 1, and the
// tests compare the two.
constexpr int kVisibleRole = Qt::UserRole + 2;

// Four coverages (A on top), two roads, one terrain surface.
std::vector<Source> Sources() {
    // The priorities fall from the top of each group, so the rows are listed in the order written
    // here. The size test counts these seven sources and their three groups; adding one here means
    // changing its row count too.
    return {
        {L"A", L"Coverages", 4, true},
        {L"B", L"Coverages", 3, true},
        {L"C", L"Coverages", 2, true},
        {L"D", L"Coverages", 1, true},
        {L"Street", L"Roads", 2, true},
        {L"Rail", L"Railways", 1, true},
        {L"Relief", L"TerrainSurfaces", 1, true},
    };
}

// Member order matters: the model is built from the city inside layers, and destruction runs
// backwards, so the view goes before the model it shows and the model before its city.
struct Tree {
    Layers layers;
    BLVModel model;
    BLVTreeView view;
    explicit Tree(const char* dir) : layers(dir, Sources()), model(layers.city) {
        view.setBaseLayerModel(&model);
        view.prepareView();
    }
    // Looked up on each call, so the index is current even after rows have moved.
    QModelIndex ground() const { return model.groupIndex(BLVModel::GroundImageryAndCoverages); }
    QModelIndex roads() const { return model.groupIndex(BLVModel::RoadsAndRailways); }
    QStringList names(const QModelIndex& group) const {
        QStringList out;
        for (int r = 0; r < model.rowCount(group); ++r)
            out << model.index(r, 0, group).data().toString();
        return out;
    }
    // Clearing the selection leaves the current index alone, so without a valid second argument
    // the previous current row stays. When one is given, NoUpdate sets it without touching the
    // rows just selected.
    void select(const QModelIndexList& rows, const QModelIndex& current = QModelIndex()) {
        QItemSelectionModel* sel = view.selectionModel();
        sel->clearSelection();
        for (const QModelIndex& row : rows)
            sel->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (current.isValid())
            sel->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    QStringList selectedNames() const {
        QModelIndexList rows = view.selectionModel()->selectedRows(0);
        // Qt promises no order for selectedRows. Sorting by row number gives the order on screen
        // as long as the rows share one group.
        std::sort(rows.begin(), rows.end(),
                  [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
        QStringList out;
        for (const QModelIndex& row : rows)
            out << row.data().toString();
        return out;
    }
};

TEST(BLVTreeViewTest, MovesKeepSelectionAndCurrentAndStayInTheGroup) {
    RunIsolated([] {
        Tree t("blvtree-move");
        const QModelIndex g = t.ground();
        // Selects C and D as a block, with D as the current row.
        t.select({t.model.index(2, 0, g), t.model.index(3, 0, g)}, t.model.index(3, 0, g));
        // The block passes B as a whole: A, B, C, D becomes A, C, D, B.
        t.view.moveUp();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "C", "D", "B"}));
        EXPECT_EQ(t.selectedNames(), (QStringList{"C", "D"}));
        EXPECT_EQ(t.view.selectionModel()->currentIndex().data().toString(), "D");
        // The current index follows the item and not the row number: D was at row 3 and is now at
        // row 2.
        EXPECT_EQ(t.view.selectionModel()->currentIndex().row(), 2);
        EXPECT_TRUE(t.model.isDirty());

        // Once more reaches the top; a third time is refused as a whole.
        t.view.moveUp();
        // C is already at row 0, so the block cannot rise. D must not move on its own either,
        // which would turn C, D into D, C.
        t.view.moveUp();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"C", "D", "A", "B"}));
        EXPECT_EQ(t.selectedNames(), (QStringList{"C", "D"}));

        t.view.moveDown();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "C", "D", "B"}));

        // Roads and railways never move; a group row alone moves nothing.
        t.select({t.model.index(1, 0, t.roads())});
        t.view.moveUp();
        EXPECT_EQ(t.names(t.roads()), (QStringList{"Street", "Rail"}));
        t.select({t.ground()});
        t.view.moveDown();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "C", "D", "B"}));
    });
}

TEST(BLVTreeViewTest, MoveToTopAndBottomOnlyForOneMovableRow) {
    RunIsolated([] {
        Tree t("blvtree-ends");
        const QModelIndex g = t.ground();
        struct Case {
            const char* what;
            QModelIndexList rows;
        };
        // Each case misses one condition of a jump to the top: a single row, a source and not a
        // group, a row not yet first, a group whose rows may move. The indexes can be built once
        // because a refused move leaves the rows where they are.
        const std::vector<Case> refused = {
            {"two rows", {t.model.index(2, 0, g), t.model.index(3, 0, g)}},
            {"a group row", {g}},
            {"the first row", {t.model.index(0, 0, g)}},
            {"roads", {t.model.index(1, 0, t.roads())}},
        };
        for (const Case& c : refused) {
            t.select(c.rows);
            t.view.moveBegin();
            EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "B", "C", "D"})) << c.what;
            EXPECT_EQ(t.names(t.roads()), (QStringList{"Street", "Rail"})) << c.what;
        }
        // A refused move must not count as a change, or there would be something to commit without
        // any difference in the list.
        EXPECT_FALSE(t.model.isDirty());

        t.select({t.model.index(2, 0, g)}, t.model.index(2, 0, g));
        // C is taken out and put in front, so A and B each slip down by one. Swapping C with the
        // first row would give C, B, A, D instead.
        t.view.moveBegin();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"C", "A", "B", "D"}));
        EXPECT_EQ(t.selectedNames(), (QStringList{"C"}));
        EXPECT_EQ(t.view.selectionModel()->currentIndex().data().toString(), "C");
        // No new selection is made: the jump to the bottom works on C because the selection
        // followed it to row 0.
        t.view.moveEnd();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "B", "D", "C"}));
        EXPECT_EQ(t.selectedNames(), (QStringList{"C"}));
        // Already at the bottom.
        t.view.moveEnd();
        EXPECT_EQ(t.names(t.ground()), (QStringList{"A", "B", "D", "C"}));
    });
}

TEST(BLVTreeViewTest, ShowAndHideReachEachSelectedSourceOnce) {
    RunIsolated([] {
        Tree t("blvtree-show");
        QMenu* menu = t.view.findChild<QMenu*>();
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[0]->text(), "Show contents of selected data sources");
        EXPECT_EQ(menu->actions()[1]->text(), "Hide contents of selected data sources");

        // Nothing selected: no menu.
        QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        // sendEvent delivers at once, so the menu's state can be checked on the next line.
        QCoreApplication::sendEvent(t.view.viewport(), &none);
        EXPECT_FALSE(menu->isVisible());

        // The group row and one of its sources: each of the four changes once.
        const QModelIndex g = t.ground();
        t.select({g, t.model.index(1, 0, g)});
        QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        QCoreApplication::sendEvent(t.view.viewport(), &right);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();
        // Created after the selection and right before the action, so it records just what the
        // action changes.
        QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
        menu->actions()[1]->trigger();
        int checks = 0;
        // The first argument of dataChanged is the top-left changed index. Counting column 1 alone
        // leaves out reports for the other columns of the same source.
        for (const QList<QVariant>& args : changed)
            if (args.at(0).value<QModelIndex>().column() == 1)
                ++checks;
        // B is selected both by itself and through its group. Handling the two separately would
        // give five changes instead of four.
        EXPECT_EQ(checks, 4);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(t.model.index(r, 1, g).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
            EXPECT_FALSE(t.model.index(r, 0, g).data(kVisibleRole).toBool());
        }
        // The roads were not selected.
        EXPECT_EQ(t.model.index(0, 1, t.roads()).data(Qt::CheckStateRole).toInt(), Qt::Checked);

        // Show for one source; the commit stores what the check boxes say.
        t.select({t.model.index(3, 0, g)});
        // On this view show() is the command for the selected sources: it turns D visible again
        // while A, B and C stay hidden.
        t.view.show();
        EXPECT_TRUE(t.model.index(3, 0, g).data(kVisibleRole).toBool());
        // False skips the regeneration; the records are written all the same. A keeps priority 4
        // and is stored as hidden, D is stored as visible.
        ASSERT_TRUE(t.model.commit(false));
        EXPECT_EQ(t.layers.stored(L"A"), "4|0");
        EXPECT_EQ(t.layers.stored(L"D"), "1|1");
    });
}

TEST(BLVTreeViewTest, SizeHintCoversTheTreeWithinTheScreen) {
    RunIsolated([] {
        Tree t("blvtree-size");
        const QSize fit = t.view.sizeHint();
        // Three groups and seven sources, each row with its spacing.
        const int rows = 3 + 7;
        // Each row takes its height plus 4, with 4 more for the whole. Rows 20 high would give 10
        // * 24 + 4 = 244, unless the view is already taller, in which case its own height counts.
        EXPECT_EQ(fit.height(), std::max(rows * (t.view.visualRect(t.ground()).height() + 4) + 4,
                                         t.view.height()));
        EXPECT_GT(fit.width(), 4);
        // Drawing the eye column over the check boxes runs the column's own delegate.
        EXPECT_FALSE(t.view.grab().isNull());

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The view's own size now exceeds the limit in both directions, so the cap of four fifths
        // decides. On a screen of 1000 by 800 the view is 3000 by 2400 and the hint 800 by 640.
        t.view.resize(screen.width() * 3, screen.height() * 3);
        EXPECT_EQ(t.view.sizeHint(), QSize(screen.width() * 4 / 5, screen.height() * 4 / 5));

        BLVTreeView empty;
        // Without a model the hint is zero, even though the widget itself has a size.
        EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    });
}

} // namespace visibility_tree_view_test
