/*
 * Checks how the main window's edit commands, attribute filter, quick search and data table follow
 * the current selection and the features stored in a city model. Expected values come from
 * separate SQL queries on the scene's SQLite file, so the window is compared with the data itself.
 * The tests change that file directly and then notify the window or reopen a panel, which shows
 * when cached state is refreshed. A Scene supplies window, view and document, and attach() comes
 * before any command runs. Tests that set the application-wide active document clear it again at
 * their end.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "AppFixture.h"
#include "FeatureDocument.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/ViewStrips.h"
#include "MainWindowMenusFixture.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvView.h"
#include "svframework/ProgressDialogEx.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svframework/Widgets/FdoTableView.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "svgenerator/CityGenerator.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"
#include "ui_AtriumMainWindow.h"

namespace main_window_menus_test {

// ---------------------------------------------------------------------------------------------
// Selection, quick search and data table

std::int64_t SelectableRows(const Scene& s) {
    // Turns each selectable class id into its table name and adds up the row counts. The name is
    // put in double quotes so that SQLite reads it as an identifier whatever characters it holds.
    std::int64_t rows = 0;
    for (std::int16_t id : s.selectable())
        rows += Count(
            s.path, std::string("SELECT count(*) FROM \"") +
                        QString::fromWCharArray(s.document.db()->GetDBClassName(id)).toStdString() +
                        "\"");
    return rows;
}

TEST(MainWindowSelection, CommandsFollowTheSelection) {
    // Leaves Water as a class without features, which the onlySelectable() steps further down
    // depend on.
    Scene s([](const std::string& path) { Exec(path, "DELETE FROM Water"); });
    const Ui_AtriumMainWindow& ui = s.ui();
    s.attach();
    // These commands act on an existing selection, so the same list is checked three times: with
    // nothing selected, after Select All, and after Unselect All.
    QAction* const needSelection[] = {ui.action_Edit_Delete, ui.action_Edit_Invert_Selection,
                                      ui.action_Edit_Unselect_All,
                                      ui.action_Edit_Zoom_to_Selected_Now};
    for (QAction* action : needSelection)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_TRUE(ui.action_Edit_AttributeFilter->isEnabled());

    // Select All: every feature of every selectable class, as sqlite3 counts them; with
    // "Edit/FitSelection" every change that leaves a selection zooms the view to it.
    Settings()->setValue("Edit/FitSelection", true);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Select_All));
    EXPECT_EQ(s.selected(), SelectableRows(s));
    // The equality above would also hold if both sides were zero; this lower bound rules that out.
    EXPECT_GT(s.selected(), 333);
    for (QAction* action : needSelection)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_GT(s.view.zooms, 0);
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Zoom_to_Selected_Now));
    // Taken after the explicit zoom command, so that the comparison below isolates what Unselect
    // All does to the counter.
    const int zooms = s.view.zooms;
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Unselect_All));
    EXPECT_EQ(s.selected(), 0);
    EXPECT_EQ(s.view.zooms, zooms); // nothing left to zoom to
    for (QAction* action : needSelection)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Inverting works across all selectable classes, not just Roads: with 400 selectable rows and
    // two roads selected, 398 features are selected afterwards and road 1 is no longer among them.
    s.document.select(L"Roads", {1, 2});
    EXPECT_TRUE(s.window->ExecuteCommandAction(ui.action_Edit_Invert_Selection));
    EXPECT_EQ(s.selected(), SelectableRows(s) - 2);
    EXPECT_FALSE(s.document.selection->queryContains(s.document.classId(L"Roads"), 1));

    // Classes that are empty or no feature kind (markups, 104) offer nothing to select.
    s.onlySelectable({L"Markups", L"Water"});
    for (QAction* action : {ui.action_Edit_Select_All, ui.action_Edit_Select_All_Visible,
                            ui.action_Edit_AttributeFilter})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Water is still empty, so this shows that one class with features is enough to enable the
    // commands.
    s.onlySelectable({L"Water", L"Buildings"});
    EXPECT_TRUE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_TRUE(ui.action_Edit_AttributeFilter->isEnabled());
    // Features that go take the commands with them.
    Exec(s.path, "DELETE FROM Buildings");
    // The rows were deleted straight in the file, so the window is told which class changed. Both
    // selectable classes are now empty, and the commands go off.
    s.window->OnFeaturesChanged(s.document.classId(L"Buildings"));
    EXPECT_FALSE(ui.action_Edit_Select_All->isEnabled());
    EXPECT_FALSE(ui.action_Edit_AttributeFilter->isEnabled());
}

TEST(MainWindowSelection, AttributeFilterAndQuickSearch) {
    Scene s;
    // The framework's own document: the quick search runs its filter selection.
    orv::OrvDocument document;
    // The document is a local variable and is closed explicitly at the end of the test, so closing
    // must not delete it.
    document.setDeleteOnClose(false);
    ASSERT_TRUE(document.Open(QString::fromStdString(s.path), QString()));
    const std::shared_ptr<orv::SelectionSet> selection = document.GetSelectionSet();
    ASSERT_TRUE(selection);
    s.view.document = &document;
    s.attach();
    const std::shared_ptr<orv::Database>& db = document.City()->Db();
    const short buildings = db->GetClassID(L"Buildings");
    const short markups = db->GetClassID(L"Markups");
    const std::int64_t tall = Count(s.path, "SELECT count(*) FROM Buildings WHERE _Height > 30");
    ASSERT_GT(tall, 0);
    // One selected markup makes the three filter outcomes distinguishable: cancelling keeps it
    // (count 1), an empty filter removes it (count 0), and a real filter replaces it with
    // buildings.
    selection->combineFeature(orv::api::FeatureSet::Add, markups, 1);

    // Runs the attribute filter command with a scripted user. The answer is queued before the
    // command starts; its callback types the text into the dialog's editor, and 1 or 0 then
    // accepts or rejects the dialog, matching QDialog's result codes.
    auto filter = [&](const char* text, bool accept) {
        svtest::ScopedPrompt prompt;
        prompt->answerDialog(accept ? 1 : 0, [text](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::ExpressionEditorDialog");
            // The prompt hands over an untyped pointer, so it is first cast back to QWidget and
            // then checked by qobject_cast. A failing ASSERT here leaves just this callback, not
            // the whole test.
            auto* dialog =
                qobject_cast<orv::ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), "Create an attribute filter");
            dialog->Editor()->setPlainText(text);
        });
        EXPECT_TRUE(s.window->ExecuteCommandAction(s.ui().action_Edit_AttributeFilter));
        // Nothing pending means the queued answer was used, so the dialog really was opened.
        EXPECT_EQ(prompt->pending(), 0u);
    };
    filter("_Height > 30", false); // cancelled: the selection stays
    EXPECT_EQ(selection->queryCount(-1, -1), 1);
    filter("", true); // an empty filter clears and selects nothing
    EXPECT_EQ(selection->queryCount(-1, -1), 0);
    EXPECT_FALSE(s.ui().action_Edit_Unselect_All->isEnabled());
    // The empty filter removed the markup, so it is selected again to show that an accepted filter
    // replaces the old selection instead of adding to it.
    selection->combineFeature(orv::api::FeatureSet::Add, markups, 1);
    filter("_Height > 30", true);
    EXPECT_EQ(selection->queryCount(buildings, -1), tall);
    EXPECT_EQ(selection->queryCount(markups, -1), 0);
    EXPECT_EQ(selection->queryCount(-1, -1), tall);
    EXPECT_TRUE(s.ui().action_Edit_Unselect_All->isEnabled());

    // The quick search selects by the same text; a text the parser rejects shows its message
    // in the field's balloon.
    s.window->show();
    // Without this, the buildings left selected by the attribute filter would satisfy the count
    // below even if the quick search did nothing.
    selection->clear(-1);
    orv::QuickSearchWidget* field = s.window->QuickSearch();
    ASSERT_NE(field, nullptr);
    emit field->search("_Height > 30", "Feature");
    EXPECT_EQ(selection->queryCount(buildings, -1), tall);
    EXPECT_TRUE(s.ui().action_Edit_Unselect_All->isEnabled());
    // Removes any earlier tooltip, so the text read below belongs to the rejected search.
    QToolTip::hideText();
    emit field->search("_Height >>> (", "Feature");
    QCoreApplication::processEvents();
    EXPECT_TRUE(QToolTip::text().startsWith("Invalid FDO expression: "))
        << QToolTip::text().toStdString();
    // The document is declared after the scene and is therefore destroyed first, so the view and
    // window must let go of it before it is closed.
    s.view.document = nullptr;
    s.window->SetActiveDocumentView(nullptr);
    document.CloseDocument();
}

// The field's completions as its completer holds them: names without a dot at the top, and
// "Class.Property" as a class item with its properties below.
QStringList Completions(orv::QuickSearchWidget* field, QStringList* qualified) {
    // Entries are appended to qualified without clearing it, so a caller that reuses the list must
    // empty it first. Both lists are sorted so that comparisons don't depend on the model's order.
    QStringList plain;
    auto* completer = field->findChild<QCompleter*>();
    QAbstractItemModel* model = completer ? completer->model() : nullptr;
    // A missing completer or model leaves the loop unentered and gives empty results. A top row
    // without children is a plain name; a row "Buildings" with the child "_Height" gives
    // "Buildings._Height".
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex top = model->index(row, 0);
        if (model->rowCount(top) == 0)
            plain << top.data().toString();
        for (int child = 0; child < model->rowCount(top); ++child)
            *qualified << top.data().toString() + "." +
                              model->index(child, 0, top).data().toString();
    }
    plain.sort();
    qualified->sort();
    return plain;
}

QStringList Columns(const std::string& path, const char* table) {
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // If opening or preparing fails, the statement stays null, the step below does not return
    // SQLITE_ROW, and the list comes back empty.
    sqlite3_prepare_v2(db, (std::string("PRAGMA table_info(\"") + table + "\")").c_str(), -1,
                       &statement, nullptr);
    // Column 1 of table_info is the column's name. SQLite's text buffer lasts until the next step,
    // so it is copied into a QString right away.
    while (sqlite3_step(statement) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

TEST(MainWindowSelection, QuickSearchCompletions) {
    Scene s;
    s.attach();
    s.window->DocumentAdded(&s.document);
    orv::QuickSearchWidget* field = s.window->QuickSearch();
    const QStringList buildings = Columns(s.path, "Buildings");
    const QStringList roads = Columns(s.path, "Roads");
    ASSERT_FALSE(buildings.isEmpty());

    // One class: its columns.
    s.onlySelectable({L"Buildings"});
    QStringList qualified;
    QStringList expected = buildings;
    expected.sort();
    EXPECT_EQ(Completions(field, &qualified), expected);
    EXPECT_TRUE(qualified.isEmpty());

    // Two: the common columns, and "table.column" of every column of each class.
    s.onlySelectable({L"Roads", L"Buildings"});
    // If both tables have a column "_ID", it is expected once as a plain name and twice qualified,
    // as "Buildings._ID" and "Roads._ID".
    QStringList common;
    for (const QString& column : buildings)
        if (roads.contains(column))
            common << column;
    common.sort();
    ASSERT_FALSE(common.isEmpty());
    // Buildings must have a column that Roads lacks; otherwise offering all of its columns would
    // look the same as offering the common ones.
    ASSERT_LT(common.size(), buildings.size());
    QStringList all;
    for (const char* table : {"Buildings", "Roads"})
        for (const QString& column : Columns(s.path, table))
            all << QString("%1.%2").arg(table, column);
    all.sort();
    // Completions() appends, so leftovers from the first call would spoil the comparison.
    qualified.clear();
    EXPECT_EQ(Completions(field, &qualified), common);
    EXPECT_EQ(qualified, all);
}

TEST(MainWindowSelection, DataTableTitleAndFilling) {
    Scene s;
    s.attach();
    // Set before the docks are requested, because the model explorer dock is not made without an
    // active document.
    App().active = &s.document;
    s.window->show();
    const std::int64_t rows = Count(s.path, "SELECT count(*) FROM Buildings");

    // One active explorer item fills the table as it comes into sight.
    const std::shared_ptr<orv::ModelExplorerModel> explorer = s.document.GetModelExplorerModel();
    ASSERT_TRUE(explorer);
    auto* item = new orv::FeatureTypeItem("Buildings", orv::MxFeatureTypeKind, QString());
    item->setData("Buildings", orv::MxClassNameRole);
    explorer->appendRow(item);
    // The item is appended before its index is taken, since the index refers to its place in the
    // model.
    explorer->setActiveItems({item->index()});
    s.window->ShowModelExplorerDock(true);
    s.window->ShowDataTableDock(true);
    QDockWidget* dock = s.window->findChild<QDockWidget*>("DataTableDock");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows));
    EXPECT_TRUE(s.window->IsDataTableVisible());

    // A second request while shown keeps the rows it has.
    Exec(s.path, "DELETE FROM Buildings WHERE _ID IN (SELECT _ID FROM Buildings LIMIT 5)");
    s.window->ShowDataTableDock(true);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows));
    // Hiding and showing again reloads the rows: a title that said 120 before the deletion now
    // says 115.
    s.window->SetDataTableVisible(false);
    EXPECT_FALSE(s.window->IsDataTableVisible());
    s.window->SetDataTableVisible(true);
    EXPECT_EQ(dock->windowTitle(), QString("Data Table: Buildings (%1)").arg(rows - 5));

    // Titles: no name, a name without rows.
    const std::shared_ptr<orv::FdoTableModel> model = s.window->GetDataTableModel();
    ASSERT_TRUE(model);
    // With the name cleared, the title falls back to the bare caption once it is updated by hand.
    model->resetModel();
    model->setDisplayName(QString());
    s.window->UpdateDataTableTitle();
    EXPECT_EQ(dock->windowTitle(), "Data Table");
    Exec(s.path, "DELETE FROM Buildings");
    // Showing the table again refills it from the active explorer item, which also brings back the
    // name cleared above.
    s.window->SetDataTableVisible(false);
    s.window->SetDataTableVisible(true);
    EXPECT_EQ(dock->windowTitle(), "Data Table: Buildings (empty)");
    // The application object outlives the scene, so it must not keep a pointer to the scene's
    // document.
    App().active = nullptr;
}

// A row clicked in the data table is the selected feature everywhere: in the document's
// selection (which the view highlights), in the Properties panel, and for the commands that
// need a selection; Escape in the table clears it again.
TEST(MainWindowSelection, ATableRowClickSelectsItsFeatureEverywhere) {
    Scene s;
    s.attach();
    App().active = &s.document;
    s.window->show();
    const std::shared_ptr<orv::ModelExplorerModel> explorer = s.document.GetModelExplorerModel();
    ASSERT_TRUE(explorer);
    auto* item = new orv::FeatureTypeItem("Buildings", orv::MxFeatureTypeKind, QString());
    item->setData("Buildings", orv::MxClassNameRole);
    explorer->appendRow(item);
    explorer->setActiveItems({item->index()});
    s.window->ShowModelExplorerDock(true);
    // Opened before the click so that the panel's caption label exists when the selection changes.
    s.window->ShowPropertiesDock(true);
    s.window->ShowDataTableDock(true);
    auto* table = s.window->findChild<orv::FdoTableView*>("DataTableView");
    ASSERT_NE(table, nullptr);
    // Guarantees that the row clicked below, index 2, exists.
    ASSERT_GT(table->model()->rowCount(), 3);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.ui().action_Edit_Zoom_to_Selected_Now->isEnabled());

    // The third row in the table's own order is the third building sqlite3 lists.
    const std::int64_t third =
        Count(s.path, "SELECT _ID FROM Buildings ORDER BY _ID LIMIT 1 OFFSET 2");
    // Row indexes start at zero, so index 2 matches OFFSET 2 in the query: both skip two buildings
    // and take the third.
    const QRect row = table->visualRect(table->model()->index(2, 0));
    ASSERT_TRUE(row.isValid());
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table widget.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(s.selected(), 1);
    EXPECT_TRUE(s.document.selection->queryContains(s.document.classId(L"Buildings"), third));
    EXPECT_TRUE(s.ui().action_Edit_Zoom_to_Selected_Now->isEnabled());
    auto* caption = s.window->findChild<QLabel*>("nameLabel");
    ASSERT_NE(caption, nullptr);
    // The selection is checked straight after the click, but the caption may follow later, so the
    // events are processed repeatedly until it shows the class and the selected count.
    EXPECT_TRUE(svtest::Eventually([&] {
        QCoreApplication::processEvents();
        return caption->text() == "Buildings (1)";
    })) << caption->text().toStdString();

    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_EQ(s.selected(), 0);
    App().active = nullptr;
}

} // namespace main_window_menus_test
