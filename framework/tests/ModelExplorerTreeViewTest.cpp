// The explorer tree view and panel, offscreen, on a copy of the sample city: filter buttons,
// new subsets opened for renaming, the data table following the selection (a recording main
// window), the panel's splitter and its one-selection rule.

#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ExplorerSample.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svframework/Widgets/ModelExplorerTree/MXFilterButton.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeWidget.h"
#include "svtest/ScriptedPrompt.h"

namespace model_explorer_tree_view_test {

using explorer_sample::Sample;
using orv::ModelExplorerModel;
using orv::ModelExplorerTreeView;

// Records what the explorer asks of the data table instead of showing one.
class TableWindow : public orv::OrvMainWindow {
public:
    bool tableVisible = true;
    // One entry per UpdateDataTable call, in call order, so its size doubles as the number of
    // requests made to the table.
    QStringList shown;
    int titles = 0;
    // A real table model, because the tests read its display name and watch its reset signal while
    // the window itself merely records.
    std::shared_ptr<orv::FdoTableModel> table = std::make_shared<orv::FdoTableModel>();
    bool IsDataTableVisible() const override { return tableVisible; }
    void UpdateDataTableTitle() override { ++titles; }
    std::shared_ptr<orv::FdoTableModel> GetDataTableModel() const override { return table; }
    void UpdateDataTable(const orv::AModelExplorerItem* item) override {
        shown << (item ? item->text() : QString("(none)"));
    }
};

// Takes an index of the source model and maps it to the view's proxy before stepping to the button
// column. The result is null when the row is filtered out, has no widget there, or has a widget of
// another type, so callers can use it as a yes or no test.
orv::MXFilterButton* ButtonAt(const ModelExplorerTreeView& view, const QModelIndex& source) {
    const QModelIndex shown = view.m2p(source);
    return qobject_cast<orv::MXFilterButton*>(
        view.indexWidget(shown.sibling(shown.row(), orv::MxSubsetColumn)));
}

// Item editors are children of the viewport, and a closed one is hidden first and deleted later
// from the event loop. Counting visible ones keeps such leftovers out of the total.
int OpenEditors(const ModelExplorerTreeView& view) {
    int open = 0;
    for (const QLineEdit* edit : view.viewport()->findChildren<QLineEdit*>())
        open += edit->isVisible() ? 1 : 0;
    return open;
}

// Reads through the view's own model, so the names come out filtered and sorted as displayed. The
// parent must be visible: an invalid mapped index would list the top-level rows instead.
QStringList ShownChildren(const ModelExplorerTreeView& view, const QModelIndex& source) {
    const QModelIndex shown = view.m2p(source);
    QStringList names;
    for (int r = 0; r < view.model()->rowCount(shown); ++r)
        names << view.model()->index(r, 0, shown).data().toString();
    return names;
}

TEST(ModelExplorerTreeViewTest, NewSubsetsOpenForRenamingAndRowsGetFilterButtons) {
    // The body is a lambda, so a failing ASSERT leaves just the lambda, not the enclosing TEST
    // function.
    fwtest::RunIsolated([] {
        Sample s("mx-view");
        svtest::ScopedPrompt prompt; // nothing but what the script expects may be asked
        TableWindow window;
        s.app.window = &window;
        ModelExplorerModel model(s.city, nullptr);
        ModelExplorerTreeView view;
        // The proxy is parented to the view, which deletes it. It is in place before setModel,
        // since the lookups below go through m2p.
        view.setProxyModel(new orv::ModelExplorerProxyModel(1, &view));
        // Without a model the hint is empty; the same call must give a positive height once the
        // model is set.
        EXPECT_EQ(view.sizeHint(), QSize(0, 0));
        view.resize(300, 500);
        // A child widget counts as visible only while its ancestors are shown, so OpenEditors
        // would return 0 without this.
        view.show();

        // A model built before it reaches the view: categories open, buttons on the rows.
        view.setModel(&model);
        // Persistent, because the inserts below shift rows and a plain QModelIndex must not be
        // kept across such changes.
        const QPersistentModelIndex buildings(model.getModelExplorerItemIndex("Buildings"));
        ASSERT_TRUE(view.m2p(buildings).isValid());
        EXPECT_TRUE(view.isExpanded(view.m2p(buildings.parent())));
        EXPECT_FALSE(view.isExpanded(view.m2p(buildings)));
        orv::MXFilterButton* button = ButtonAt(view, buildings);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->item(), model.itemFromIndex(buildings));
        EXPECT_TRUE(button->isFlat());
        // Category rows carry no button, unlike the class rows beneath them.
        EXPECT_FALSE(ButtonAt(view, buildings.parent()));
        EXPECT_GT(view.sizeHint().height(), 0);

        // A new subset: opened for renaming, with a button of its own.
        QModelIndex created;
        model.newSubset(created, buildings, "_Height > 10");
        // The first argument of newSubset is an output, and the next call overwrites it, so the
        // row is pinned here.
        const QPersistentModelIndex subset(created);
        EXPECT_EQ(OpenEditors(view), 1);
        EXPECT_EQ(view.currentIndex(), view.m2p(subset));
        EXPECT_TRUE(ButtonAt(view, subset));
        // A single entry shows that creating the subset also selected it and sent it to the table
        // once.
        EXPECT_EQ(window.shown, QStringList({"Subset"}));

        // Renamed in place: the tree is sorted again and the table's title follows.
        model.newSubset(created, buildings, "_Height > 20");
        QLineEdit* editor = nullptr;
        for (QLineEdit* edit : view.viewport()->findChildren<QLineEdit*>())
            if (edit->isVisible())
                editor = edit;
        ASSERT_TRUE(editor);
        editor->setText("AAA");
        // Taken before the commit, so the later comparison sees just the title updates caused by
        // the rename.
        const int titles = window.titles;
        // As the delegate ends an edit on Return.
        emit view.itemDelegate()->commitData(editor);
        // Must come after commitData: closing releases the editor, and the view ignores a commit
        // from an editor it no longer knows.
        emit view.itemDelegate()->closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
        // "AAA" was created second but is listed first, so the order comes from sorting by the new
        // name and not from insertion.
        EXPECT_EQ(ShownChildren(view, buildings), QStringList({"AAA", "Subset"}));
        EXPECT_EQ(window.table->displayName(), "AAA");
        EXPECT_GT(window.titles, titles);

        // Proposal subsets are neither opened nor given buttons until their proposal is current.
        const int editors = OpenEditors(view);
        model.addProposalItems("P2", {{"Buildings", "_Height > 30"}});
        model.addProposalItems("P3", {{"Buildings", "_Height > 40"}});
        EXPECT_EQ(OpenEditors(view), editors);
        // These are source rows, where hidden proposals still exist. P3, added last, sits at row 0
        // and pushes P2 to row 1; the assertion on P2's text stops the test if that order changes.
        const QPersistentModelIndex p3(model.index(0, 0, buildings));
        const QPersistentModelIndex p2(model.index(1, 0, buildings));
        ASSERT_EQ(p2.data().toString(), "\"P2\" proposal filter");
        EXPECT_FALSE(ButtonAt(view, p2));
        // Making P2 current lets its row through the proxy and gives it a button, while P3 stays
        // filtered out.
        model.proposalHasChanged("P2");
        EXPECT_EQ(ShownChildren(view, buildings),
                  QStringList({"\"P2\" proposal filter", "AAA", "Subset"}));
        EXPECT_TRUE(ButtonAt(view, p2));
        EXPECT_FALSE(view.m2p(p3).isValid());
        // A row that was already visible must keep its button when the filter changes.
        EXPECT_TRUE(ButtonAt(view, subset));

        // A click on a button selects its row alone and offers a new subset below that row.
        // The button takes the focus, as a mouse click gives it.
        const int children = model.rowCount(subset);
        QList<QModelIndex> selectedMeanwhile;
        // The answer is queued before the click, because click() returns only after the dialog has
        // been dealt with. The callback runs in between, which is why it can capture the selection
        // as it stands while the dialog is open.
        prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::ExpressionEditorDialog");
            view.getSelectedModelIndexes(selectedMeanwhile);
            // A void pointer carries no type, so it is first taken back to QWidget; qobject_cast
            // can then check the real class and give null on a mismatch.
            auto* dialog =
                qobject_cast<orv::ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
            // Leaves just this callback on failure; the checks after the click still run.
            ASSERT_TRUE(dialog);
            dialog->Editor()->setPlainText("_Storeys > 3");
        });
        ButtonAt(view, subset)->setFocus();
        ButtonAt(view, subset)->click();
        // Zero pending answers proves that the click did open the dialog.
        EXPECT_EQ(prompt->pending(), 0u);
        // One index for the whole row, although row selection covers several columns.
        EXPECT_EQ(selectedMeanwhile, QList<QModelIndex>({subset}));
        ASSERT_EQ(model.rowCount(subset), children + 1);
        // The new row is appended, so the old child count is its row number: with no children
        // before, it is row 0.
        const auto* below = dynamic_cast<const orv::SubTypeItem*>(
            model.itemFromIndex(model.index(children, 0, subset)));
        ASSERT_TRUE(below);
        EXPECT_EQ(below->fdoExpression(), "_Storeys > 3");
        view.setCurrentIndex(view.m2p(subset)); // closes the new row's editor
        view.selectionModel()->select(view.m2p(subset), QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
        QList<QModelIndex> selected;
        view.getSelectedModelIndexes(selected);
        EXPECT_EQ(selected, QList<QModelIndex>({subset}));
        // The model is told of the selection in source indexes, the same ones the view reports.
        EXPECT_EQ(model.activeItems(), selected);
        view.close();
    });
}

TEST(ModelExplorerTreeViewTest, TheDataTableFollowsASingleSelectedRow) {
    fwtest::RunIsolated([] {
        Sample s("mx-table");
        TableWindow window;
        s.app.window = &window;
        ModelExplorerModel model(s.city, nullptr);
        ModelExplorerTreeView view;
        view.setProxyModel(new orv::ModelExplorerProxyModel(1, &view));
        view.setModel(&model);
        // A reset marks the table being emptied. The recording window never fills the table, so a
        // request alone adds nothing to this count.
        QSignalSpy resets(window.table.get(), &QAbstractItemModel::modelReset);
        QItemSelectionModel* selection = view.selectionModel();
        // Collects the rows first and applies them in one select call. Two rows therefore arrive
        // as one change, with no passing state of a single selected row that would trigger a table
        // request.
        const auto pick = [&](const QList<QModelIndex>& rows) {
            QItemSelection wanted;
            for (const QModelIndex& row : rows)
                wanted.select(view.m2p(row), view.m2p(row));
            selection->select(wanted,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        const QModelIndex category = buildings.parent();
        ASSERT_GE(model.rowCount(category), 1);

        pick({buildings});
        EXPECT_EQ(window.shown, QStringList({buildings.data().toString()}));
        EXPECT_EQ(window.table->displayName(), buildings.data().toString());
        // A category has no rows to show: the table is reset once and no request is made.
        pick({category});
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(window.shown.size(), 1);
        pick({buildings});
        // The index called roads is the Barriers row; it serves as a second class to select beside
        // Buildings.
        const QModelIndex roads = model.getModelExplorerItemIndex("Barriers");
        ASSERT_TRUE(view.m2p(roads).isValid());
        const int before = window.shown.size();
        // With two rows selected the table is left as it was, neither asked again nor emptied.
        pick({buildings, roads});
        EXPECT_EQ(window.shown.size(), before);
        EXPECT_EQ(resets.count(), 1);
        // An empty selection, unlike a multiple one, does empty the table.
        selection->clearSelection();
        EXPECT_EQ(resets.count(), 2);

        // With the table hidden nothing is asked of it.
        window.tableVisible = false;
        pick({buildings});
        EXPECT_EQ(window.shown.size(), before);
    });
}

TEST(ModelExplorerTreeViewTest, TheMainWindowShowsAnExplorerRowInItsDataTable) {
    fwtest::RunIsolated([] {
        Sample s("mx-window");
        ModelExplorerModel model(s.city, nullptr);
        orv::OrvMainWindow window;
        window.SetActiveDocumentView(&s.view);
        // The window has no table model until the first UpdateDataTable call.
        EXPECT_FALSE(window.GetDataTableModel());
        const QModelIndex buildings = model.getModelExplorerItemIndex("Buildings");
        QModelIndex tall;
        model.newSubset(tall, buildings, "_Height > 30");
        const auto item = [&](const QModelIndex& index) {
            return dynamic_cast<orv::AModelExplorerItem*>(model.itemFromIndex(index));
        };
        window.UpdateDataTable(item(buildings));
        // Kept for the rest of the test, so the later counts also require the window to refill
        // this same object and not swap in another.
        const std::shared_ptr<orv::FdoTableModel> table = window.GetDataTableModel();
        ASSERT_TRUE(table);
        // The condition "1" holds for every row, so the expected count is that of the whole class.
        EXPECT_EQ(table->rowCount(), static_cast<int>(s.ids("Buildings", "1").size()));
        EXPECT_EQ(table->displayName(), buildings.data().toString());
        // An edit of another class leaves the table's rows; one of its own class reads them again.
        const std::int64_t last = *s.ids("Buildings", "1").rbegin();
        // Deleting from a separate process bypasses the window, so the table cannot notice until
        // OnFeaturesChanged is called.
        const svtest::ProcessResult removed = svtest::RunProcess(
            {"sqlite3", s.dbPath(), "DELETE FROM Buildings WHERE _ID = " + std::to_string(last)});
        ASSERT_EQ(removed.exitCode, 0) << removed.out;
        // Still the count from before the deletion. With 10 rows loaded, it stays 10 after the
        // Barriers notice and drops to 9 after the Buildings one.
        const int all = table->rowCount();
        window.OnFeaturesChanged(s.classId(L"Barriers"));
        EXPECT_EQ(table->rowCount(), all);
        window.OnFeaturesChanged(s.classId(L"Buildings"));
        EXPECT_EQ(table->rowCount(), all - 1);
        window.UpdateDataTable(item(tall));
        EXPECT_EQ(table->rowCount(), static_cast<int>(s.ids("Buildings", "_Height > 30").size()));
        EXPECT_EQ(table->displayName(), "Subset");
        window.UpdateDataTable(item(buildings.parent()));
        EXPECT_EQ(table->rowCount(), 0);
        // Shows the subset again first, so the zero below comes from the missing view and not from
        // the category.
        window.UpdateDataTable(item(tall));
        window.SetActiveDocumentView(nullptr); // no active view: emptied
        window.UpdateDataTable(item(tall));
        EXPECT_EQ(table->rowCount(), 0);
    });
}

// The first pane's part of the total: sizes 60 and 180 give 0.25. It needs a splitter with two
// panes that do not both have zero size.
double UpperShare(const QSplitter& splitter) {
    const QList<int> sizes = splitter.sizes();
    return double(sizes[0]) / double(sizes[0] + sizes[1]);
}

// The upper half asks for its hint; the lower gets the larger of the remaining height and its own
// hint capped at the panel height. With height 240, hints 100 and 60 give a lower part of 140 and
// a share of 100/240, about 0.42. Hints 200 and 300 give 240 and 200/440, about 0.45. The parts
// may exceed the panel, so just their ratio is compared.
double ExpectedUpperShare(orv::ModelExplorerTreeWidget& panel) {
    const int base = panel.baseModelView()->sizeHint().height();
    const int other = panel.noneBaseView()->sizeHint().height();
    const int whole = panel.height();
    const int lower = std::max(whole - base, std::min(whole, other));
    return double(base) / double(base + lower);
}

TEST(ModelExplorerTreeViewTest, ThePanelSizesItsHalvesAndKeepsOneSelection) {
    fwtest::RunIsolated([] {
        Sample s("mx-panel");
        ModelExplorerModel model(s.city, nullptr);
        orv::ModelExplorerTreeWidget panel(nullptr);
        struct {
            QSplitter* splitter;
            QToolButton* bttExpand;
            QToolButton* bttCollapse;
        } form{panel.findChild<QSplitter*>("splitter"), panel.findChild<QToolButton*>("bttExpand"),
               panel.findChild<QToolButton*>("bttCollapse")};
        // findChild looks children up by object name and gives null when one is missing, so this
        // must precede any use.
        ASSERT_TRUE(form.splitter && form.bttExpand && form.bttCollapse);
        EXPECT_EQ(panel.objectName(), "ModelExplorerTreeWidget");
        EXPECT_EQ(form.splitter->indexOf(panel.baseModelView()), 0);
        EXPECT_EQ(form.splitter->indexOf(panel.noneBaseView()), 1);
        EXPECT_EQ(form.splitter->count(), 2);
        EXPECT_EQ(form.bttExpand->toolTip(), "Expand All");
        // The buttons start enabled before a model is set; it is an explicit null model that
        // disables them, as checked at the end.
        EXPECT_TRUE(form.bttExpand->isEnabled());
        // The size is fixed before the model arrives, because the split depends on the panel's
        // height.
        panel.resize(308, 240);
        panel.show();

        panel.setModel(&model);
        EXPECT_TRUE(form.bttExpand->isEnabled());
        EXPECT_TRUE(form.bttCollapse->isEnabled());
        ASSERT_GT(panel.baseModelView()->sizeHint().height(), 0);
        // The tolerance is just under 5 pixels at a height of 240, leaving room for whole-pixel
        // rounding and the splitter handle.
        EXPECT_NEAR(UpperShare(*form.splitter), ExpectedUpperShare(panel), 0.02);

        // Collapsing keeps the sizes; expanding gives the halves their new content.
        const QList<int> sizes = form.splitter->sizes();
        form.bttCollapse->click();
        EXPECT_EQ(form.splitter->sizes(), sizes);
        form.bttExpand->click();
        EXPECT_NEAR(UpperShare(*form.splitter), ExpectedUpperShare(panel), 0.02);

        // A pure addition to one view's selection clears the other's.
        ModelExplorerTreeView* base = panel.baseModelView();
        ModelExplorerTreeView* other = panel.noneBaseView();
        // These come from the views' own models, so they go to the selection models without m2p.
        const QModelIndex baseRow = base->model()->index(0, 0);
        const QModelIndex otherRow = other->model()->index(0, 0);
        const QModelIndex otherRow2 = other->model()->index(1, 0);
        // No clear flag, so selecting a row in an empty selection reports added rows and no
        // removed ones.
        const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
        other->selectionModel()->select(otherRow, rows);
        base->selectionModel()->select(baseRow, rows);
        EXPECT_FALSE(other->selectionModel()->hasSelection());
        // The same rule in the other direction: base holds the selection now and must lose it.
        other->selectionModel()->select(otherRow, rows);
        EXPECT_FALSE(base->selectionModel()->hasSelection());
        // A change that also deselects leaves the other view alone.
        base->selectionModel()->blockSignals(true);
        // With its signals blocked, base gains a selection without clearing the other view's, a
        // state in which both halves have one.
        base->selectionModel()->select(baseRow, rows);
        base->selectionModel()->blockSignals(false);
        // Replacing otherRow with otherRow2 both removes and adds rows, so it does not count as a
        // pure addition.
        other->selectionModel()->select(otherRow2, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
        EXPECT_TRUE(base->selectionModel()->hasSelection());

        panel.setModel(nullptr);
        EXPECT_FALSE(form.bttExpand->isEnabled());
        EXPECT_FALSE(form.bttCollapse->isEnabled());
        panel.close();
    });
}

} // namespace model_explorer_tree_view_test
