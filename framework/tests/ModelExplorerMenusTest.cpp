// The explorer tree's right-click menus and their commands, offscreen, on a copy of the sample
// city: the entries each selection gets (answered through the scripted prompt, which records
// the menu and clicks an entry), and what each command does to the explorer, its file and the
// document's selection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "ExplorerSample.h"
#include "featuredb/Database.h"
#include "featuredb/DbPool.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svframework/Widgets/LinkEditor.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"
#include "svframework/Widgets/ToolTipEditor.h"
#include "svframework/Widgets/Visibility/BLVManager.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"

namespace model_explorer_menus_test {

namespace fs = std::filesystem;
using explorer_sample::Sample;
using orv::ModelExplorerModel;
using orv::ModelExplorerTreeView;

// Records what the commands ask of the data table instead of showing one.
class TableWindow : public orv::OrvMainWindow {
public:
    // A plain flag that a test may also set itself, to act as if the table were already open.
    bool tableVisible = false;
    // Texts of the rows the table was asked to show, in order; a test clears the list before the
    // command it watches.
    QStringList shown;
    // A real table model, so commands that ask for it get an object and not null.
    std::shared_ptr<orv::FdoTableModel> table = std::make_shared<orv::FdoTableModel>();
    void SetDataTableVisible(bool visible) override { tableVisible = visible; }
    bool IsDataTableVisible() const override { return tableVisible; }
    void UpdateDataTableTitle() override {}
    std::shared_ptr<orv::FdoTableModel> GetDataTableModel() const override { return table; }
    // Keeps the text, not the pointer, so the record stays valid after the row is removed.
    void UpdateDataTable(const orv::AModelExplorerItem* item) override {
        shown << (item ? item->text() : QString("(none)"));
    }
};

// One menu as the prompt was asked to show it.
struct Shown {
    // The class name the prompt was given for the menu, which tells the category, feature type and
    // subset menus apart.
    std::string className;
    QStringList entries; // object names; "-" for a separator without one
    QStringList texts;   // of the entries that are not separators
    QStringList disabled;
    QStringList checked;
};

// The explorer on the sample copy, shown as the panel shows it: the base-layer branch in one
// tree view, the rest in another, each through its filter proxy.
struct Explorer {
    // The order of the members matters: the model is built from the sample's city, and destruction
    // runs backwards, so views and model are gone before the sample they work on.
    Sample s;
    svtest::ScopedPrompt prompt;
    TableWindow window;
    ModelExplorerModel model;
    ModelExplorerTreeView view;
    ModelExplorerTreeView baseView;
    // Persistent, because creating, copying and removing subsets changes rows while a test still
    // uses these.
    QPersistentModelIndex buildings, roads;

    // Both views share one model and differ in their proxy: the argument 1 leaves the base-layer
    // branch out, 0 shows that branch. The two class rows are looked up last, once the views
    // stand.
    explicit Explorer(const char* name) : s(name), model(s.city, nullptr) {
        // The commands reach the data table through this pointer; the destructor clears it before
        // the window member goes.
        s.app.window = &window;
        // The view is passed as the proxy's parent and so owns it.
        view.setProxyModel(new orv::ModelExplorerProxyModel(1, &view));
        baseView.setProxyModel(new orv::ModelExplorerProxyModel(0, &baseView));
        for (ModelExplorerTreeView* v : {&view, &baseView}) {
            v->setModel(&model);
            // The height gives the rows room, and the bottom of the viewport stays free for the
            // click beside the rows.
            v->resize(360, 900);
            v->show();
            v->expandAll();
        }
        buildings = model.getModelExplorerItemIndex("Buildings");
        roads = model.getModelExplorerItemIndex("Roads");
        EXPECT_TRUE(buildings.isValid() && roads.isValid());
    }
    // The view that shows the row.
    ModelExplorerTreeView& viewOf(const QModelIndex& row) {
        // The base-layer flag is read on the top row, so a subset climbs through its feature type
        // to the category first.
        QModelIndex top = row;
        while (top.parent().isValid())
            top = top.parent();
        return top.data(orv::MxBaseLayerRole).toBool() ? baseView : view;
    }
    ~Explorer() { s.app.window = nullptr; }

    // File name and folder are joined without a separator, so the folder has to end with one.
    std::string file() const {
        return (s.city->GetCityDataFolder() + "ModelExplorer.xml").toStdString();
    }
    // Creates a subset directly in the model, without the dialog, and gives its row. Callers put
    // the result in a persistent index at once, since the next subset may move it.
    QModelIndex subset(const QModelIndex& parent, const QString& filter) {
        QModelIndex created;
        model.newSubset(created, parent, filter);
        // Taken before the editor closes: a plain index must not be kept across changes to the
        // model, and closing an editor can hand a name to it.
        const QPersistentModelIndex made(created);
        leaveEditor(parent);
        return made;
    }
    // A new subset opens for renaming; moving the current row away closes the editor.
    void leaveEditor(const QModelIndex& row) { viewOf(row).setCurrentIndex(viewOf(row).m2p(row)); }
    // Counts visible line edits in the main view alone. Qt hides a closed editor and deletes it
    // later, so one that is merely waiting for deletion must not count.
    int openEditors() const {
        int open = 0;
        for (const QLineEdit* edit : view.viewport()->findChildren<QLineEdit*>())
            open += edit->isVisible() ? 1 : 0;
        return open;
    }
    // Asks an outside program for the value in the file on disk, so a command that changed the
    // model without saving is noticed. Trailing line feeds are cut off to let the result be
    // compared with plain text.
    std::string xml(const std::string& xpath) const {
        const svtest::ProcessResult r =
            svtest::RunProcess({"xmlstarlet", "sel", "-T", "-t", "-v", xpath, file()});
        EXPECT_EQ(r.exitCode, 0) << xpath << r.out;
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    // The rows have to lie in one view, because the first row picks it, and the list must not be
    // empty. The rows are gathered in one selection, so the old one is replaced in a single step
    // and each row is taken over all its columns.
    void select(const QList<QPersistentModelIndex>& rows) {
        ModelExplorerTreeView& v = viewOf(rows.first());
        QItemSelection wanted;
        for (const QPersistentModelIndex& row : rows)
            wanted.select(v.m2p(row), v.m2p(row));
        v.selectionModel()->select(wanted,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A right click on the row's cell in the column: the press (which keeps a selected row's
    // selection), then the context-menu event. The prompt records the menu and, when `pick`
    // names an entry, clicks it.
    Shown rightClick(const QModelIndex& row, const QString& pick = QString(), int column = 0) {
        // Answers for what the chosen entry asks come after the menu's.
        const std::function<void()> answers = std::move(m_then);
        // A moved-from function has an unspecified state. Setting it to null makes the answers
        // serve one click and not the next.
        m_then = nullptr;
        // Shared with the answer, which outlives this call when no menu came.
        const auto record = std::make_shared<Shown>();
        // The answer is queued before the click, because the menu is shown and answered while the
        // event is being handled.
        prompt->answerDialog(0, [record, pick](void* widget, const std::string& className) {
            Shown& shown = *record;
            shown.className = className;
            // A void pointer carries no type, so it goes back to QWidget first; just then can
            // qobject_cast check for a menu.
            auto* menu = qobject_cast<QMenu*>(static_cast<QWidget*>(widget));
            ASSERT_TRUE(menu);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                // Named separators are recorded by name, for instance "SUBSET.SEPARATOR.BEGIN", so
                // the lists also pin where the subset block begins and ends.
                const QString name = action->objectName().isEmpty() ? "-" : action->objectName();
                shown.entries << name;
                if (!action->isSeparator()) {
                    shown.texts << action->text();
                    EXPECT_FALSE(action->isIconVisibleInMenu()) << name.toStdString();
                }
                if (!action->isEnabled())
                    shown.disabled << name;
                if (action->isChecked())
                    shown.checked << name;
                if (name == pick)
                    chosen = action;
            }
            // Without an entry to pick the menu is merely recorded, which is how the tests look at
            // entries and states.
            if (pick.isEmpty())
                return;
            // The entry must exist and be enabled, otherwise a test would go on as if the command
            // had run. A failed assertion leaves just this lambda, not the test.
            ASSERT_TRUE(chosen && chosen->isEnabled()) << pick.toStdString();
            chosen->trigger();
        });
        if (answers)
            answers();
        ModelExplorerTreeView& v = viewOf(row);
        // The tests hold rows of the model, while the view shows rows of its proxy, so the index
        // is mapped before the view is asked for anything.
        const QModelIndex shownRow = v.m2p(row);
        EXPECT_TRUE(shownRow.isValid());
        const QModelIndex cell = shownRow.sibling(shownRow.row(), column);
        // A row below a collapsed one has no rectangle, so its ancestors are opened first.
        for (QModelIndex up = shownRow.parent(); up.isValid(); up = up.parent())
            v.expand(up);
        // Layout is otherwise put off until later; doing it now makes the scroll position and the
        // rectangle fit the present rows.
        v.doItemsLayout();
        v.scrollTo(cell);
        const QRect rect = v.visualRect(cell);
        EXPECT_TRUE(rect.isValid());
        const QPoint at = rect.center();
        QTest::mouseClick(v.viewport(), Qt::RightButton, Qt::NoModifier, at);
        // The context-menu event is sent by hand at the same point as the click, in viewport and
        // in global coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, v.viewport()->mapToGlobal(at));
        QApplication::sendEvent(v.viewport(), &event);
        // Nothing may be left in the queue: a menu that did not come, or a dialog the command
        // failed to open, shows up here and not in a later click.
        EXPECT_EQ(prompt->pending(), 0u);
        return *record;
    }
    // Queues answers for the command the next right click runs.
    void then(std::function<void()> answers) { m_then = std::move(answers); }
    // Answers the next expression dialog with the text (accepted) or leaves it (rejected);
    // records the caption and the text it started with.
    void answerExpression(bool accept, const QString& text, QString* caption = nullptr,
                          QString* start = nullptr) {
        // The answer runs later, after this function has returned, so it copies the arguments. The
        // two optional pointers still lead to the test's strings, which have to live until the
        // dialog has come.
        prompt->answerDialog(
            accept ? QDialog::Accepted : QDialog::Rejected,
            [=](void* widget, const std::string& className) {
                EXPECT_EQ(className, "orv::ExpressionEditorDialog");
                auto* dialog =
                    qobject_cast<orv::ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
                ASSERT_TRUE(dialog);
                // Filter, new subset and edit all open the dialog through this answer, so the two
                // option values are checked for each of them.
                EXPECT_EQ(dialog->OptionsA(), 2098167);
                EXPECT_EQ(dialog->OptionsB(), 69681);
                // Kept as a member because the test reads it after the dialog is gone.
                dialogClass = dialog->ClassName();
                // The model's own pooled connection serves the dialog.
                EXPECT_FALSE(dialog->Functions().isEmpty());
                // Asks the pool for a connection with the active one's string and provider and
                // compares the addresses. The same object has to come back; a second connection to
                // the same file would fail.
                fdo::Database* active = orv::ModelCity::GetActiveDBsPooledConnection();
                ASSERT_TRUE(active);
                const fdo::DbHandle same(fdo::DbPool::GetConnection(
                    active->ConnectionString(), active->ProviderName(), nullptr, true));
                EXPECT_EQ(static_cast<fdo::Database*>(same), active);
                if (caption)
                    *caption = dialog->windowTitle();
                if (start)
                    *start = dialog->Query();
                // The text is set even when the dialog is to be rejected, so a command that
                // ignored the rejection would show the wrong filter.
                dialog->Editor()->setPlainText(text);
            });
    }
    // Counts in the document's selection set, not in the tree's selected rows.
    std::int64_t selected(const wchar_t* className) const {
        return s.document.selection->queryCount(s.classId(className), -1);
    }

    QString dialogClass; // the class the last expression dialog offered

private:
    // Answers waiting for the next right click, which takes them and leaves this empty.
    std::function<void()> m_then;
};

// Joining the names into one string lets a failed comparison print both menus readably.
std::string J(const QStringList& list) {
    return list.join(" | ").toStdString();
}

// These six entries also open the feature menu, so a change here changes the expected lists of
// both kinds.
const QStringList kCategoryMenu = {
    "SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER", "-", "VISIBILITY", "LOD", "SELECTABILITY"};
// Starts with its own separator, so it can be put straight behind the category entries. With the
// six of those, a feature type's menu has 17 entries.
const QStringList kFeatureTail = {"-",
                                  "HIGHLIGHT",
                                  "HIGHLIGHTINGCOLOR",
                                  "-",
                                  "VIEWDATAINTABLE",
                                  "SUBSET.SEPARATOR.BEGIN",
                                  "SUBSET.NEW",
                                  "SUBSET.SEPARATOR.END",
                                  "-",
                                  "TOOLTIP",
                                  "LINK"};

// The rows the menus are shown for: a category, its feature type and two subsets of that, the
// base-layer category and one of its feature types.
struct MenuRows {
    // Persistent, since the second subset and later changes may move rows after the first was
    // stored.
    QPersistentModelIndex buildings, roads, category, base, tall, many;
};

const std::string kMenus = "orv::ModelExplorerTreeView::";

// The entries, their states and the menu's class per kind of selection; gives the number of menus
// shown.
std::size_t CheckMenusByKind(Explorer& x, const MenuRows& r) {
    const QPersistentModelIndex &buildings = r.buildings, &roads = r.roads, &category = r.category,
                                &base = r.base, &tall = r.tall, &many = r.many;
    // The rows to select, then what the menu must look like; the first row is the one clicked.
    struct Case {
        const char* what;
        QList<QPersistentModelIndex> rows;
        std::string className;
        QStringList entries;
        QStringList disabled;
        QStringList checked;
    };
    const QStringList feature = kCategoryMenu + kFeatureTail;
    // The feature menu without the three switches, the tooltip and the link. Their separators
    // stay, which gives two in a row near the top and one at the end. Rename, edit, copy and
    // delete are added inside the subset block.
    const QStringList subsetMenu = {"SELECT.FEATURES",
                                    "SELECT.ATTRIBUTEFILTER",
                                    "-",
                                    "-",
                                    "HIGHLIGHT",
                                    "HIGHLIGHTINGCOLOR",
                                    "-",
                                    "VIEWDATAINTABLE",
                                    "SUBSET.SEPARATOR.BEGIN",
                                    "SUBSET.NEW",
                                    "SUBSET.RENAME",
                                    "SUBSET.EDIT",
                                    "SUBSET.COPY",
                                    "SUBSET.DELETE",
                                    "SUBSET.SEPARATOR.END",
                                    "-"};
    // The highest kind in the selection decides the menu: a category beats a feature type, and
    // that beats a subset. Commands for a single row are disabled when several are selected, while
    // removing stays enabled for two subsets. Visibility and LOD drop out when a base-layer
    // feature type is selected, and the base-layer manager is offered when that category is
    // selected alone.
    const std::vector<Case> cases = {
        {"a category and a feature type",
         {category, buildings},
         kMenus + "CategoryContextMenu",
         kCategoryMenu,
         {},
         {"VISIBILITY", "LOD", "SELECTABILITY"}},
        {"a feature type",
         {buildings},
         kMenus + "FeatureContextMenu",
         feature,
         {},
         {"VISIBILITY", "LOD", "SELECTABILITY"}},
        {"a feature type and its subset",
         {buildings, tall},
         kMenus + "FeatureContextMenu",
         feature,
         {"VIEWDATAINTABLE", "SUBSET.NEW", "TOOLTIP", "LINK"},
         {"VISIBILITY", "LOD", "SELECTABILITY"}},
        {"a subset", {tall}, kMenus + "SubTypeContextMenu", subsetMenu, {}, {}},
        {"two subsets",
         {tall, many},
         kMenus + "SubTypeContextMenu",
         subsetMenu,
         {"VIEWDATAINTABLE", "SUBSET.NEW", "SUBSET.RENAME", "SUBSET.EDIT", "SUBSET.COPY"},
         {}},
        {"a base-layer feature type",
         {roads},
         kMenus + "FeatureContextMenu",
         QStringList{"SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER", "-", "SELECTABILITY"} +
             kFeatureTail,
         {},
         {"SELECTABILITY"}},
        {"the base-layer category alone",
         {base},
         kMenus + "CategoryContextMenu",
         QStringList{"BLV", "-"} + kCategoryMenu,
         {},
         {"VISIBILITY", "LOD", "SELECTABILITY"}},
        {"the base-layer category with one of its feature types",
         {base, roads},
         kMenus + "CategoryContextMenu",
         {"SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER", "-", "SELECTABILITY"},
         {},
         {"SELECTABILITY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x.select(c.rows);
        // The clicked row is part of the selection, so the press keeps the other rows selected.
        const Shown shown = x.rightClick(c.rows.first());
        EXPECT_EQ(shown.className, c.className);
        EXPECT_EQ(J(shown.entries), J(c.entries));
        EXPECT_EQ(J(shown.disabled), J(c.disabled));
        EXPECT_EQ(J(shown.checked), J(c.checked));
    }
    // Goes into the total number of prompts the test checks at its end.
    return cases.size();
}

// The texts, in the order shown.
void CheckMenuTexts(Explorer& x, const MenuRows& r) {
    const QPersistentModelIndex &buildings = r.buildings, &base = r.base, &tall = r.tall;
    // The eight entries of this menu include two separators, so six texts are left.
    x.select({base});
    EXPECT_EQ(J(x.rightClick(base).texts),
              J(QStringList({"Manage base layer visibility...", "Select All", "Select By Filter...",
                             "Visible", "LOD", "Selectable"})));
    x.select({buildings});
    EXPECT_EQ(x.rightClick(buildings).texts,
              QStringList({"Select All", "Select By Filter...", "Visible", "LOD", "Selectable",
                           "Highlight", "Set Highlighting Color...", "View In Data Table",
                           "Create Subset...", "Set Default Tooltip...", "Set Default Link..."}));
    x.select({tall});
    EXPECT_EQ(x.rightClick(tall).texts,
              QStringList({"Select All", "Select By Filter...", "Highlight",
                           "Set Highlighting Color...", "View In Data Table", "Create Subset...",
                           "Rename Subset...", "Edit Subset...", "Copy Subset", "Remove Subset"}));
}

// States: a highlighted row, a row locked against selection, a hidden row.
void CheckMenuStates(Explorer& x, const MenuRows& r) {
    const QPersistentModelIndex &buildings = r.buildings, &roads = r.roads, &base = r.base;
    // The states are set in the model directly, so this function tests what the menu shows, not
    // the commands that change it.
    x.model.doHighlighting({buildings});
    x.model.setData(buildings, false, orv::MxSelectableRole);
    x.model.setData(buildings, false, orv::MxLODRole);
    x.select({buildings});
    Shown shown = x.rightClick(buildings);
    EXPECT_EQ(J(shown.checked), J({"VISIBILITY", "HIGHLIGHT"}));
    // Locked against selection, the class can be neither selected nor viewed in the table.
    EXPECT_EQ(J(shown.disabled),
              J({"SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER", "VIEWDATAINTABLE"}));
    // Now the reverse: selectable but hidden. Selecting stays disabled, while the data table is
    // offered again. LOD is still off from above and so is missing from the checked entries.
    x.model.setData(buildings, true, orv::MxSelectableRole);
    x.model.setData(buildings, false, orv::MxVisibleRole);
    shown = x.rightClick(buildings);
    EXPECT_EQ(J(shown.disabled), J({"SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER"}));
    EXPECT_EQ(J(shown.checked), J({"SELECTABILITY", "HIGHLIGHT"}));

    // A base-layer feature type is as visible as its category, whatever its own flag says.
    x.model.setData(base, false, orv::MxVisibleRole);
    // Written on the item itself to make the feature type's own flag contradict its category.
    x.model.itemFromIndex(roads)->setData(true, orv::MxVisibleRole);
    x.select({roads});
    EXPECT_EQ(J(x.rightClick(roads).disabled),
              J(QStringList({"SELECT.FEATURES", "SELECT.ATTRIBUTEFILTER"})));
    x.model.setData(base, true, orv::MxVisibleRole);
    // The other way round: the category is visible and the own flag is off, and nothing is
    // disabled.
    x.model.itemFromIndex(roads)->setData(false, orv::MxVisibleRole);
    EXPECT_TRUE(x.rightClick(roads).disabled.isEmpty());
}

TEST(ModelExplorerMenusTest, TheMenuFollowsTheKindsAndStatesOfTheSelectedRows) {
    fwtest::RunIsolated([] {
        Explorer x("mx-menus");
        const QPersistentModelIndex buildings = x.buildings, roads = x.roads;
        // The parents of the two class rows are the categories; the check further down makes sure
        // they are two different ones.
        const QPersistentModelIndex category(buildings.parent()), base(roads.parent());
        // Stored as persistent at once, because creating the second subset changes the rows below
        // Buildings.
        const QPersistentModelIndex tall(x.subset(buildings, "_Height > 30"));
        const QPersistentModelIndex many(x.subset(buildings, "_Storeys > 10"));
        ASSERT_TRUE(tall.isValid() && many.isValid());
        ASSERT_NE(category, base);
        const MenuRows rows{buildings, roads, category, base, tall, many};
        const std::size_t shownByKind = CheckMenusByKind(x, rows);
        CheckMenuTexts(x, rows);
        CheckMenuStates(x, rows);

        // A click on another column of a selected row: column 0 becomes current, the selection
        // stays and gets the menu.
        x.select({buildings, tall});
        EXPECT_EQ(x.rightClick(buildings, QString(), orv::MxSelectableColumn).className,
                  kMenus + "FeatureContextMenu");
        // The click was on the selectable column, yet the current cell has to be the one in column
        // 0.
        EXPECT_EQ(x.view.currentIndex(), x.view.m2p(buildings));
        QList<QModelIndex> selected;
        x.view.getSelectedModelIndexes(selected);
        // Rows are selected over all columns, but the view gives one index per row, hence two.
        EXPECT_EQ(selected.size(), 2);

        // Nothing selected, or a click beside the rows: no menu (the prompt would fail).
        x.view.selectionModel()->clearSelection();
        QContextMenuEvent none(QContextMenuEvent::Mouse,
                               x.view.visualRect(x.view.m2p(buildings)).center());
        QApplication::sendEvent(x.view.viewport(), &none);
        // Two pixels above the lower edge, below the last row.
        QContextMenuEvent outside(QContextMenuEvent::Mouse,
                                  QPoint(5, x.view.viewport()->height() - 2));
        QApplication::sendEvent(x.view.viewport(), &outside);
        // The eight kinds, then three menus for the texts, four for the states and one for the
        // click on another column: 8 + 8 = 16. The two events without a menu must add nothing.
        EXPECT_EQ(x.prompt->requests().size(), shownByKind + 8);
    });
}

TEST(ModelExplorerMenusTest, SwitchesAndSelectionsReachTheModelAndTheSelectionSet) {
    fwtest::RunIsolated([] {
        Explorer x("mx-switches");
        const QPersistentModelIndex buildings = x.buildings;
        // A second feature type in the same view as Buildings, so that both can be selected
        // together.
        const QModelIndex barriers = x.model.getModelExplorerItemIndex("Barriers");
        const QPersistentModelIndex other(barriers);
        ASSERT_TRUE(other.isValid());
        // Reads an attribute of the Buildings element from the saved file, so each use also checks
        // that the switch was written.
        const auto attribute = [&](const std::string& name) {
            return x.xml("//Feature[@className='Buildings']/@" + name);
        };

        // Each switch goes to every selected row and into the file.
        x.select({buildings, other});
        // The entries are toggles: the first click switches off, the next one on the same entry
        // switches back on. The model is checked for one row or both, the file for Buildings.
        x.rightClick(buildings, "VISIBILITY");
        EXPECT_FALSE(buildings.data(orv::MxVisibleRole).toBool());
        EXPECT_FALSE(other.data(orv::MxVisibleRole).toBool());
        EXPECT_EQ(attribute("visible"), "false");
        x.rightClick(buildings, "LOD");
        EXPECT_FALSE(buildings.data(orv::MxLODRole).toBool());
        EXPECT_EQ(attribute("lod"), "false");
        x.rightClick(buildings, "SELECTABILITY");
        EXPECT_FALSE(other.data(orv::MxSelectableRole).toBool());
        EXPECT_EQ(attribute("selectable"), "false");
        x.rightClick(buildings, "SELECTABILITY"); // unchecked now: switched back on
        EXPECT_TRUE(buildings.data(orv::MxSelectableRole).toBool());
        x.rightClick(buildings, "VISIBILITY");
        EXPECT_TRUE(buildings.data(orv::MxVisibleRole).toBool());
        EXPECT_EQ(attribute("visible"), "true");

        x.rightClick(buildings, "HIGHLIGHT");
        // Highlighting is kept by the model as a list of rows, so both selected rows have to be in
        // it, and a second click empties it.
        const QList<QModelIndex> lit = x.model.highlightedItems();
        EXPECT_EQ(lit.size(), 2);
        EXPECT_TRUE(lit.contains(buildings) && lit.contains(other));
        EXPECT_EQ(x.rightClick(buildings).checked.count("HIGHLIGHT"), 1);
        x.rightClick(buildings, "HIGHLIGHT");
        EXPECT_TRUE(x.model.highlightedItems().isEmpty());

        // Select All: what sqlite3 finds in the class.
        x.select({buildings});
        // The condition "1" holds for every row, so the expected number is the size of the whole
        // class.
        x.rightClick(buildings, "SELECT.FEATURES");
        EXPECT_EQ(x.selected(L"Buildings"),
                  static_cast<std::int64_t>(x.s.ids("Buildings", "1").size()));

        // Select By Filter: the dialog's text limits the class.
        QString caption, start;
        // The lambda runs inside the next right click, while the strings it refers to are still
        // alive.
        x.then([&] { x.answerExpression(true, "_Height > 30", &caption, &start); });
        x.rightClick(buildings, "SELECT.ATTRIBUTEFILTER");
        EXPECT_EQ(caption, "Create Attribute Filter");
        // A feature type has no filter of its own, so the dialog starts empty.
        EXPECT_EQ(start, "");
        EXPECT_EQ(x.dialogClass, "Buildings");
        EXPECT_EQ(x.selected(L"Buildings"),
                  static_cast<std::int64_t>(x.s.ids("Buildings", "_Height > 30").size()));
        // Cancelled: the selection stays.
        x.then([&] { x.answerExpression(false, "_Height > 1"); });
        x.rightClick(buildings, "SELECT.ATTRIBUTEFILTER");
        // Still the count for the accepted filter, not for the text typed into the cancelled
        // dialog.
        EXPECT_EQ(x.selected(L"Buildings"),
                  static_cast<std::int64_t>(x.s.ids("Buildings", "_Height > 30").size()));

        // A category offers the classes of its selectable feature types, each class once;
        // several give their common properties.
        const QPersistentModelIndex base(x.roads.parent());
        // The common properties need at least two classes to choose from.
        ASSERT_GT(x.model.rowCount(base), 1);
        x.select({base});
        x.then([&] { x.answerExpression(false, ""); });
        x.rightClick(base, "SELECT.ATTRIBUTEFILTER");
        EXPECT_EQ(x.dialogClass, "CommonProperties");
        // Locks the base-layer feature types except Roads, which leaves the category one class to
        // offer.
        for (int r = 0; r < x.model.rowCount(base); ++r)
            if (x.model.index(r, 0, base) != x.roads)
                x.model.setData(x.model.index(r, 0, base), false, orv::MxSelectableRole);
        // The category (now not selectable itself) and its one selectable class: one table.
        x.select({base, x.roads});
        // Roads is now reached twice, through its category and by itself. It has to count once, or
        // the dialog would offer the common properties again.
        x.then([&] { x.answerExpression(false, ""); });
        x.rightClick(base, "SELECT.ATTRIBUTEFILTER");
        EXPECT_EQ(x.dialogClass, "Roads");

        // View In Data Table: the table is shown with the row.
        x.window.shown.clear();
        // Buildings is still selected in its own view; the selections made since then were in the
        // base-layer view, which keeps its own.
        x.rightClick(buildings, "VIEWDATAINTABLE");
        EXPECT_TRUE(x.window.tableVisible);
        EXPECT_EQ(x.window.shown, QStringList({buildings.data().toString()}));
    });
}

TEST(ModelExplorerMenusTest, SubsetCommandsCreateEditCopyRenameAndRemove) {
    fwtest::RunIsolated([] {
        Explorer x("mx-subsets");
        const QPersistentModelIndex buildings = x.buildings;
        // The checked cast gives null for a row that is no subset, and the text returned then
        // makes the comparison fail without a crash.
        const auto expressionOf = [&](const QModelIndex& row) {
            const auto* item = dynamic_cast<orv::SubTypeItem*>(x.model.itemFromIndex(row));
            return item ? item->fdoExpression() : QString("(not a subset)");
        };

        // Create Subset: the dialog's text becomes the new subset's filter; cancelled, nothing.
        QString caption;
        // The dialog's answer is queued first and is used when the entry opens it.
        x.then([&] { x.answerExpression(true, "_Height > 30", &caption); });
        x.select({buildings});
        x.rightClick(buildings, "SUBSET.NEW");
        EXPECT_EQ(caption, "Create new subset");
        ASSERT_EQ(x.model.rowCount(buildings), 1);
        const QPersistentModelIndex tall(x.model.index(0, 0, buildings));
        EXPECT_EQ(expressionOf(tall), "_Height > 30");
        // The new subset opens for renaming, so its editor is closed before the next command.
        x.leaveEditor(buildings);
        x.then([&] { x.answerExpression(false, "_Height > 1"); });
        x.select({buildings});
        x.rightClick(buildings, "SUBSET.NEW");
        // The count of one is the subset made before; the cancelled dialog added none.
        EXPECT_EQ(x.model.rowCount(buildings), 1);

        // Edit Subset starts on the subset's filter; accepted, the new one is kept.
        QString start;
        x.then([&] { x.answerExpression(true, "_Height > 40", &caption, &start); });
        x.select({tall});
        x.rightClick(tall, "SUBSET.EDIT");
        EXPECT_EQ(caption, "Edit subset expression");
        // The dialog has to offer the present filter, since accepting it replaces the whole
        // expression.
        EXPECT_EQ(start, "_Height > 30");
        EXPECT_EQ(expressionOf(tall), "_Height > 40");
        // Cancelled, the unchanged filter is applied again: the file is written anew.
        fs::remove(x.file());
        // Set by hand to act as an open table, so that editing the shown subset has to refresh it.
        x.window.tableVisible = true;
        x.window.shown.clear();
        x.then([&] { x.answerExpression(false, "_Height > 1"); });
        x.rightClick(tall, "SUBSET.EDIT");
        EXPECT_EQ(expressionOf(tall), "_Height > 40");
        // The file was removed just before, so its presence proves a new save. It is asserted
        // because the next line reads it.
        ASSERT_TRUE(fs::exists(x.file()));
        // The file holds the greater-than sign escaped twice; the XML tool undoes one level, so
        // "&gt;" is left in the value.
        EXPECT_EQ(x.xml("//SubType[@className='Buildings']/FdoExpression"), "_Height &gt; 40");
        EXPECT_EQ(x.window.shown, QStringList({tall.data().toString()}));
        // Closed again, so the commands that follow run without a visible table.
        x.window.tableVisible = false;

        // Copy Subset: a copy beside it with the same filter.
        x.rightClick(tall, "SUBSET.COPY");
        ASSERT_EQ(x.model.rowCount(buildings), 2);
        QStringList names;
        for (int r = 0; r < 2; ++r)
            names << x.model.index(r, 0, buildings).data().toString();
        // The copy comes after its source: the name is the same with " - Copy" added, so it also
        // sorts behind it.
        EXPECT_EQ(names, QStringList({tall.data().toString(), tall.data().toString() + " - Copy"}));
        EXPECT_EQ(expressionOf(x.model.index(1, 0, buildings)), "_Height > 40");

        // Rename Subset opens the editor on the row.
        x.leaveEditor(buildings);
        x.select({tall});
        // None may be open before the click, or the editor counted afterwards might not come from
        // the rename entry.
        EXPECT_EQ(x.openEditors(), 0);
        x.rightClick(tall, "SUBSET.RENAME");
        EXPECT_EQ(x.openEditors(), 1);
        x.leaveEditor(buildings);

        // The Delete key with a feature type selected: nothing asked, nothing removed.
        x.view.activateWindow();
        x.view.setFocus();
        // Key presses need the active window and the focus, so the test waits up to a second for
        // the window to become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&x.view, 1000));
        x.select({buildings});
        // Comparing the number of requests shows that no question was put, without preparing an
        // answer for one.
        const std::size_t asked = x.prompt->requests().size();
        QTest::keyClick(&x.view, Qt::Key_Delete);
        EXPECT_EQ(x.prompt->requests().size(), asked);
        EXPECT_EQ(x.model.rowCount(buildings), 2);
        // Nothing selected: still asked.
        x.view.selectionModel()->clearSelection();
        // The answer has to be queued before the key, as the question is asked while the key is
        // handled.
        x.prompt->answerMessage(orv::UiPrompt::No);
        QTest::keyClick(&x.view, Qt::Key_Delete);
        ASSERT_EQ(x.prompt->requests().size(), asked + 1);
        // A copy of the request, so later questions cannot disturb it.
        const svtest::ScriptedPrompt::Request question = x.prompt->requests().back();
        EXPECT_EQ(question.title, L"Delete Subsets");
        EXPECT_EQ(question.text, L"Are you sure you want to delete the selected subset(s)?");
        EXPECT_EQ(question.buttons, orv::UiPrompt::Yes | orv::UiPrompt::No);
        EXPECT_EQ(question.icon, orv::UiPrompt::Icon::Question);
        // A subset: No or a closed box keep it; Yes (through the menu's entry) removes it.
        x.select({tall});
        // Three ways lead to the same question: the Delete key, the view's action and the menu
        // entry. One is used for each of the three answers.
        x.prompt->answerMessage(orv::UiPrompt::No);
        QTest::keyClick(&x.view, Qt::Key_Delete);
        EXPECT_EQ(x.prompt->pending(), 0u);
        x.prompt->answerMessage(orv::UiPrompt::Cancel);
        x.view.removeSubsetAction()->trigger();
        EXPECT_EQ(x.model.rowCount(buildings), 2);
        x.then([&] { x.prompt->answerMessage(orv::UiPrompt::Yes); });
        x.rightClick(tall, "SUBSET.DELETE");
        EXPECT_EQ(x.model.rowCount(buildings), 1);
        // The persistent index turns invalid when its own row goes, so the selected subset was
        // removed and not its copy.
        EXPECT_FALSE(tall.isValid());
    });
}

TEST(ModelExplorerMenusTest, ColourTooltipLinkAndBaseLayerDialogsAnswerThroughThePrompt) {
    fwtest::RunIsolated([] {
        Explorer x("mx-dialogs");
        const QPersistentModelIndex buildings = x.buildings, roads = x.roads;
        const QPersistentModelIndex base(roads.parent());
        const QPersistentModelIndex other(x.model.getModelExplorerItemIndex("Barriers"));

        // One colour: the chooser starts on it. Different ones: on the document's colour of
        // kind 1. The accepted colour goes to every row.
        x.model.setHighlightingColor({buildings}, QColor::fromRgba(0x80102030u));
        // Both rows get the same half-transparent colour, the case in which the chooser starts on
        // it.
        x.model.setHighlightingColor({other}, QColor::fromRgba(0x80102030u));
        // The document's two highlighting colours are made different, green for the selection and
        // red for navigation, so the start colour seen below tells which one was taken.
        x.s.document.SetHighlightingColor(QColor::fromRgba(0xFF00FF00u),
                                          orv::OrvDocument::HighlightSelection);
        x.s.document.SetHighlightingColor(QColor::fromRgba(0xFFFF0000u),
                                          orv::OrvDocument::HighlightNavigation);
        x.select({buildings, other});
        // Rejected: this click is there to read the start colour.
        x.then([&] { x.prompt->answerColor(false, 0); });
        x.rightClick(buildings, "HIGHLIGHTINGCOLOR");
        EXPECT_EQ(x.prompt->requests().back().initialColor, 0x80102030u);
        EXPECT_TRUE(x.prompt->requests().back().alpha);
        // Makes the two rows differ, so neither colour can serve as the start.
        x.model.setHighlightingColor({other}, QColor::fromRgba(0x80405060u));
        x.then([&] { x.prompt->answerColor(true, 0x7F0A0B0Cu); });
        x.rightClick(buildings, "HIGHLIGHTINGCOLOR");
        // Opaque green, the document's selection colour set above.
        EXPECT_EQ(x.prompt->requests().back().initialColor, 0xFF00FF00u);
        EXPECT_EQ(buildings.data(orv::MxColorRole).value<QColor>().rgba(), 0x7F0A0B0Cu);
        // The second row had another colour before, so this shows that the accepted one went to
        // the whole selection.
        EXPECT_EQ(other.data(orv::MxColorRole).value<QColor>().rgba(), 0x7F0A0B0Cu);

        // The tooltip and link editors start on the row's template; accepted, their text goes
        // to the row and the file; rejected, nothing changes.
        struct Case {
            // The menu entry, the dialog class it opens, the role that holds the template and the
            // element that stores it in the file.
            const char* entry;
            const char* className;
            int role;
            const char* element;
        };
        for (const Case& c : {Case{"TOOLTIP", "orv::ToolTipEditor", orv::MxToolTipRole, "ToolTip"},
                              Case{"LINK", "orv::LinkEditor", orv::MxLinkRole, "Link"}}) {
            SCOPED_TRACE(c.entry);
            // Written on the item, to give the editor a known text to start with.
            x.model.itemFromIndex(buildings)->setData("before", c.role);
            x.select({buildings});
            QString start;
            // Prepares the answer for either editor. The text is captured by value, because the
            // argument is gone when the dialog opens; the rest are locals of the loop and the test
            // that outlive it.
            const auto answer = [&](int result, const QString& text) {
                x.prompt->answerDialog(result, [&, text](void* widget, const std::string& name) {
                    EXPECT_EQ(name, c.className);
                    auto* shown = static_cast<QWidget*>(widget);
                    EXPECT_EQ(shown->parentWidget(), &x.view);
                    // The two editors are separate classes, so both casts are tried; a widget that
                    // is neither is reported as a failure.
                    if (auto* tooltip = qobject_cast<orv::ToolTipEditor*>(shown)) {
                        start = tooltip->text();
                        tooltip->setText(text);
                    } else if (auto* link = qobject_cast<orv::LinkEditor*>(shown)) {
                        start = link->text();
                        link->setText(text);
                    } else {
                        ADD_FAILURE() << "not a template editor";
                    }
                });
            };
            x.then([&] { answer(QDialog::Rejected, "dropped"); });
            x.rightClick(buildings, c.entry);
            EXPECT_EQ(start, "before");
            // The rejected editor held "dropped" when it closed, and the row must not have taken
            // it.
            EXPECT_EQ(buildings.data(c.role).toString(), "before");
            x.then([&] { answer(QDialog::Accepted, "Height %_Height%"); });
            x.rightClick(buildings, c.entry);
            EXPECT_EQ(buildings.data(c.role).toString(), "Height %_Height%");
            // The percent signs mark a field in the template; they have to reach the file as
            // typed.
            EXPECT_EQ(x.xml(std::string("//Feature[@className='Buildings']/") + c.element),
                      "Height %_Height%");
        }

        // The base-layer entry opens the manager as a child of the view.
        x.select({base});
        // The category belongs to the base-layer view, so that view has to be the dialog's parent
        // and not the main one.
        x.then([&] {
            x.prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string& name) {
                EXPECT_EQ(name, "orv::BLVManager");
                auto* dialog = qobject_cast<orv::BLVManager*>(static_cast<QWidget*>(widget));
                ASSERT_TRUE(dialog);
                EXPECT_EQ(dialog->parentWidget(), &x.baseView);
            });
        });
        x.rightClick(base, "BLV");
        // A parent keeps its children until it dies itself, so the command has to delete the
        // manager once it is closed.
        EXPECT_TRUE(x.baseView.findChildren<orv::BLVManager*>().isEmpty());
    });
}

// Descriptors of this process open on the file.
int OpenDescriptors(const std::string& path) {
    int open = 0;
    // The links under /proc name resolved paths, so the file's path is resolved too before the
    // comparison. This throws when the file does not exist.
    const fs::path target = fs::canonical(path);
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor can be closed between listing and reading. With an error code such an entry
        // is skipped and does not throw.
        std::error_code error;
        const fs::path to = fs::read_symlink(fd.path(), error);
        open += !error && to == target ? 1 : 0;
    }
    return open;
}

// Tells a leaked connection by the descriptors left on the database file after the model and the
// pool have closed theirs.
TEST(ModelExplorerMenusTest, TheFilterDialogGivesBackTheConnectionItHeld) {
    fwtest::RunIsolated([] {
        Explorer x("mx-pool");
        x.select({x.buildings});
        x.then([&] { x.answerExpression(true, "_Height > 30"); });
        x.rightClick(x.buildings, "SELECT.ATTRIBUTEFILTER");
        // The model still holds the file here. A count above zero shows that the counting works,
        // without which the zero at the end would prove nothing.
        ASSERT_GT(OpenDescriptors(x.s.dbPath()), 0);
        // Once the model lets its own hold go, nothing keeps the file open.
        x.s.city->Db()->Close();
        // This closes the connections nobody holds. One that the dialog had kept would not be free
        // and its descriptor would still be counted.
        fdo::DbPool::CloseAllFreeConnections();
        EXPECT_EQ(OpenDescriptors(x.s.dbPath()), 0);
    });
}

TEST(ModelExplorerMenusTest, CommandsWithoutAnExplorerModelDoNothing) {
    fwtest::RunIsolated([] {
        Sample s("mx-none");
        svtest::ScopedPrompt prompt; // nothing may be asked
        // No proxy and no model are set, the state in which the commands below have to return
        // without asking or failing.
        ModelExplorerTreeView view;
        view.resize(200, 200);
        view.show();
        // The slots are called directly, since without a model no menu comes up to reach them.
        view.onSelect();
        view.onStartAttributeFilter();
        view.onVisibilityChanged(true);
        view.onSetHighlightingColor();
        view.onNewSubset();
        view.onEditSubset();
        view.onRemoveSubset();
        view.onSetToolTip();
        view.onSetLink();
        view.onShowBLVManager();
        // A right click on the empty view must not open a menu either.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10));
        QApplication::sendEvent(view.viewport(), &event);
        // No answer was prepared, so an empty list shows that none of the calls opened a dialog, a
        // question or a menu.
        EXPECT_TRUE(prompt->requests().empty());
    });
}

} // namespace model_explorer_menus_test
