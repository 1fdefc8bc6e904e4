// The attribute table view over a model the test fills: its row selection is the document's,
// Escape and Delete, the row menu, and the CSV export's file name, read back by Python's csv
// module.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "FeatureDocument.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Widgets/FdoTableView.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace fdo_table_view_test {

namespace {

using fwtest::DocumentApp;
using fwtest::FeatureDocument;

// Feature ids the document's selection holds for Buildings. The document may have no feature set
// for the class, and then the result is empty, which is how the tests recognise a cleared
// selection. The sink appends each id as the query delivers it, so the comparisons below also
// depend on the delivery order.
std::vector<std::int64_t> Selected(const FeatureDocument& doc) {
    std::vector<std::int64_t> ids;
    const auto set = doc.selection->getFeatureSet(doc.classId(L"Buildings"));
    if (set) {
        orv::EnumerateIntoPushBackContainer<std::int64_t, std::vector<std::int64_t>> sink(&ids);
        set->queryFeatureIDs(sink, -1);
    }
    return ids;
}

// Finds a column by its real name, not by its header title. The name is asked through a cell of
// row 0, so the model needs at least one row; -1 means not found, and callers assert on that
// before using the result as an index.
int ColumnOf(const orv::FdoTableModel& model, const wchar_t* name) {
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.data(model.index(0, c), orv::FdoTableModel::ColumnNameRole).toString() ==
            QString::fromWCharArray(name))
            return c;
    return -1;
}

// A document with one building per given name, shown through a model and a view. Members are
// destroyed in reverse order, so the view goes before the model it displays, and the model before
// the document whose database it reads; keep the declaration order.
struct Table {
    DocumentApp& app;
    std::unique_ptr<FeatureDocument> doc;
    std::vector<std::int64_t> ids;
    orv::FdoTableModel model;
    orv::FdoTableView view;

    // ids[i] is the id that add returned for names[i]. The tests also use i as the row number,
    // which holds while the table is unsorted and ids ascend in the order of adding.
    explicit Table(DocumentApp& a, const std::vector<std::wstring>& names)
        : app(a), doc(fwtest::MakeFeatureDocument(a)) {
        for (std::size_t i = 0; i < names.size(); ++i)
            ids.push_back(doc->add(L"Buildings", names[i], static_cast<double>(i) * 3, 0));
        // The model queries after the buildings are added, so its rows include them all, and the
        // view receives a model that is already filled.
        EXPECT_TRUE(model.initialize(doc->db()->GetPooledConnection(), "Buildings", QString()));
        view.setModel(&model);
    }
    // The destructor body runs before any member is destroyed, so app.active is already null when
    // the document goes.
    ~Table() { app.active = nullptr; }
    // Selects rows first to last, both included, and replaces the earlier selection: after rows 1
    // to 2, selectRows(3, 3) leaves row 3 alone. The change goes through the view's selection
    // model, as a user's click would, so the view's own handling passes it on to the document.
    void selectRows(int first, int last) {
        view.selectionModel()->select(
            QItemSelection(model.index(first, 0), model.index(last, model.columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

// Destroys the previous widget application before making another, since Qt allows only one
// application object per process. Widgets can be created only after this call.
DocumentApp& FreshApp() {
    svtest::DestroyWidgetApp();
    return svtest::WidgetApp<DocumentApp>();
}

} // namespace

TEST(FdoTableViewTest, RowSelectionIsTheDocumentSelection) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        Table t(app, {L"A", L"B", L"C", L"D"});
        EXPECT_EQ(t.view.selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(t.view.selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_TRUE(t.view.isSortingEnabled());

        t.selectRows(1, 2);
        // Rows 1 and 2 hold the second and third buildings; the ids are expected in ascending
        // order.
        EXPECT_EQ(Selected(*t.doc), std::vector<std::int64_t>({t.ids[1], t.ids[2]}));
        t.selectRows(3, 3);
        EXPECT_EQ(Selected(*t.doc), std::vector<std::int64_t>({t.ids[3]}));

        // Escape clears the document's selection.
        QTest::keyClick(&t.view, Qt::Key_Escape);
        EXPECT_TRUE(Selected(*t.doc).empty());

        // Delete, answered No: nothing goes, and both selections are cleared.
        t.selectRows(0, 1);
        // Qt matches an action's shortcut only while its window is active, so the view is shown,
        // activated and focused, and the test waits for the activation before pressing Delete.
        t.view.show();
        t.view.activateWindow();
        t.view.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&t.view));
        // The answer has to be queued before the key is pressed, because the question is asked
        // while the key event is being handled.
        prompt->answerMessage(orv::UiPrompt::No);
        QTest::keyClick(&t.view, Qt::Key_Delete);
        // Exactly one request also shows that selecting rows and pressing Escape asked nothing.
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Delete Selected Features");
        EXPECT_FALSE(t.view.selectionModel()->hasSelection());
        EXPECT_TRUE(Selected(*t.doc).empty());
        {
            orv::CityObject row(t.doc->db(), L"Buildings");
            EXPECT_EQ(row.queryCount(nullptr), 4);
        }
        // Answered Yes, the selected features are deleted.
        t.selectRows(0, 0);
        prompt->answerMessage(orv::UiPrompt::Yes);
        // Triggers the action directly, so this path needs neither the key nor the focus.
        t.view.contextMenu()->deleteAction()->trigger();
        {
            orv::CityObject row(t.doc->db(), L"Buildings");
            EXPECT_EQ(row.queryCount(nullptr), 3);
            // The count alone would not tell which building went; this checks that it was the one
            // in row 0.
            EXPECT_FALSE(row.queryAndRead(t.ids[0]));
        }
    });
}

TEST(FdoTableViewTest, MenuOpensOverRowsOnly) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        Table t(app, {L"A", L"B"});
        // Tall enough for two rows to leave free space at the bottom of the viewport, where the
        // first event is aimed.
        t.view.resize(400, 300);
        t.view.show();
        orv::FdoTableContextMenu* menu = t.view.contextMenu();
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        const char* const names[] = {"SELECT_ACTION", "CREATE_SUBSET_ACTION", "CSV_EXPORT_ACTION",
                                     "DELETE_ACTION"};
        const char* const texts[] = {"Select in View", "Create Subset", "CSV Export ...", "Delete"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(actions[i]->objectName(), names[i]);
            EXPECT_EQ(actions[i]->text(), texts[i]);
        }
        EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::Key_Delete));

        // Below the last row: nothing opens.
        const QPoint empty(5, t.view.viewport()->height() - 5);
        // Context menu events of a scroll area arrive at its viewport, so both the position and
        // the receiver are the viewport's, not the view's.
        QContextMenuEvent below(QContextMenuEvent::Mouse, empty,
                                t.view.viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(t.view.viewport(), &below);
        // An opened menu is recorded as a prompt request, as the second event shows, so an empty
        // list means no menu appeared.
        EXPECT_TRUE(prompt->requests().empty());
        // Over a row, the menu; "Select in View" selects the row's feature.
        const QRect cell = t.view.visualRect(t.model.index(1, 0));
        t.selectRows(1, 1);
        // With the document's selection emptied after the row was selected, the id found at the
        // end must come from the menu step and not from selectRows.
        t.doc->selection->clear(-1);
        // The callback runs while sendEvent is still handling the event, standing in for the user
        // at the open menu. It must be queued first, and the locals it captures by reference are
        // still alive then.
        prompt->answerDialog(0, [&](void* widget, const std::string&) {
            EXPECT_EQ(widget, static_cast<void*>(menu));
            menu->selectAction()->trigger();
        });
        QContextMenuEvent over(QContextMenuEvent::Mouse, cell.center(),
                               t.view.viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(t.view.viewport(), &over);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(Selected(*t.doc), std::vector<std::int64_t>({t.ids[1]}));
    });
}

TEST(FdoTableViewTest, CsvExportNamesTheFileAndWritesTheSortedTable) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        // Apart from the plain ones, the names contain a line break, the separator and a double
        // quote, each of which would break a row if written without quoting.
        Table t(app, {L"Main Street 1", L"two\nlines", L"a;b", L"5\"", L"plain"});
        const int name = ColumnOf(t.model, orv::DatabaseObject::_Name);
        ASSERT_GE(name, 0);
        t.view.sortByColumn(name, Qt::DescendingOrder);
        fwtest::Env().dir().mkdir("csv");
        const std::string folder = fwtest::Env().dir().sub("csv");
        // The export dialog is expected to start in this folder, which is checked below as the
        // request's text.
        app.SetUserSaveAsPath(QString::fromStdString(folder));

        // The chosen name has no extension; the export has to write table.csv and leave no file
        // called table.
        prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {svtest::WidenUtf8(folder + "/table")});
        t.view.contextMenu()->csvExportAction()->trigger();
        ASSERT_EQ(prompt->requests().size(), 1u);
        const auto requests = prompt->requests();
        const auto& asked = requests[0];
        EXPECT_EQ(asked.title, L"Export to CSV");
        EXPECT_EQ(asked.text, svtest::WidenUtf8(folder));
        // The CSV filter first (preselected), then all files.
        EXPECT_EQ(asked.filter.find(L"(*.csv)") < asked.filter.find(L";;"), true);
        // Needed for the comparison above to mean anything: if the filter had no ";;", find would
        // return npos, the largest value, and the comparison would pass.
        EXPECT_NE(asked.filter.find(L";;"), std::wstring::npos);
        ASSERT_TRUE(std::filesystem::exists(folder + "/table.csv"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/table"));

        // An extension in capitals counts as present, so no second one is appended.
        prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {svtest::WidenUtf8(folder + "/Out.CSV")});
        t.view.onCSVExport();
        EXPECT_TRUE(std::filesystem::exists(folder + "/Out.CSV"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/Out.CSV.csv"));

        // Cancelled: nothing.
        prompt->answerFile(orv::UiPrompt::Kind::SaveFile, {});
        t.view.onCSVExport();

        // Read back by Python's csv module: the header of display names, then the rows in the
        // shown (sorted) order, every cell as the table shows it.
        const svtest::ProcessResult r =
            svtest::RunProcess({"python3", "-c",
                                "import csv, sys\n"
                                "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                "    for row in csv.reader(f, delimiter=';'):\n"
                                "        print('\\x1f'.join(row), end='\\x1e')\n",
                                folder + "/table.csv"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        std::vector<QStringList> rows;
        // Cells may contain line breaks, so the script ends rows with \x1e and joins cells with
        // \x1f instead. The last row is followed by \x1e too, and skipping empty parts drops the
        // empty piece after it.
        for (const QString& line : QString::fromStdString(r.out).split('\x1e', Qt::SkipEmptyParts))
            rows.push_back(line.split('\x1f'));
        // The header and five buildings.
        ASSERT_EQ(rows.size(), 6u);
        const int columns = t.model.columnCount();
        for (int c = 0; c < columns; ++c)
            EXPECT_EQ(rows[0][c], t.model.headerData(c, Qt::Horizontal).toString());
        // Descending by character code of the first letter: t (116), p (112), a (97), M (77), 5
        // (53). Capitals therefore sort below small letters.
        const QStringList names = {"two\nlines", "plain", "a;b", "Main Street 1", "5\""};
        for (int r2 = 0; r2 < 5; ++r2) {
            const QStringList& row = rows[r2 + 1];
            ASSERT_EQ(row.size(), columns + 1); // the separator ends every line
            EXPECT_EQ(row[name], names[r2]);
            for (int c = 0; c < columns; ++c) {
                // Only text, 64-bit integers and empty cells are compared; cells of other types,
                // such as doubles, are passed over. An empty cell must come back as an empty
                // field.
                const QVariant cell = t.model.data(t.model.index(r2, c));
                if (cell.type() == QVariant::String || cell.type() == QVariant::LongLong ||
                    !cell.isValid()) {
                    EXPECT_EQ(row[c], cell.isValid() ? cell.toString() : QString())
                        << r2 << "," << c;
                }
            }
        }
    });
}

// Without a class the table says where one is picked; with one, every column is at least as
// wide as its title, the identity's included.
TEST(FdoTableViewTest, HintUntilAClassIsShownThenColumnsFitTheirTitles) {
    fwtest::RunIsolated([] {
        DocumentApp& app = FreshApp();
        svtest::ScopedPrompt prompt;
        auto doc = fwtest::MakeFeatureDocument(app);
        doc->add(L"Buildings", L"A long name for a building, longer than its title", 0, 0);
        orv::FdoTableModel model;
        orv::FdoTableView view;
        // The model is attached while it has no class, so the view must follow the model's later
        // changes to hide and show the hint.
        view.setModel(&model);
        view.resize(600, 300);
        // isVisible is true only when the parents are shown as well, so the hint can be checked
        // only after this.
        view.show();
        const QLabel* hint = view.findChild<QLabel*>("DataTableHint");
        ASSERT_NE(hint, nullptr);
        EXPECT_TRUE(hint->isVisible());
        EXPECT_TRUE(hint->text().contains("Model Explorer")) << hint->text().toStdString();

        ASSERT_TRUE(model.initialize(doc->db()->GetPooledConnection(), "Buildings", QString()));
        EXPECT_FALSE(hint->isVisible());
        const QHeaderView* header = view.horizontalHeader();
        const QFontMetrics metrics(header->font());
        ASSERT_GT(model.columnCount(), 3);
        for (int c = 0; c < model.columnCount(); ++c) {
            const QString title = model.headerData(c, Qt::Horizontal).toString();
            ASSERT_FALSE(title.isEmpty()) << c;
            EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(title))
                << title.toStdString();
        }
        const int name = ColumnOf(model, orv::DatabaseObject::_Name);
        ASSERT_GE(name, 0);
        // The name is longer than its title, so the column must be sized by its content too. Only
        // the first part of the name is required to fit.
        EXPECT_GE(header->sectionSize(name),
                  metrics.horizontalAdvance("A long name for a building"));

        model.resetModel();
        EXPECT_TRUE(hint->isVisible());
        app.active = nullptr;
    });
}

// A table of more rows than are counted on opening: shown and scrolled to its end, the view
// reaches the last row sqlite3 gives, and the row at the top of the view is the one sqlite3
// puts there.
TEST(FdoTableViewTest, ScrollingToTheEndReachesTheLastRow) {
    fwtest::RunIsolated([] {
        FreshApp();
        const svtest::TempDir dir("svframework-view");
        const std::string file = dir.sub("lots.sqlite");
        // Names are distinct but out of id order, so a wrong row shows up as a wrong name: FID 1
        // gives 7919 % 6007 = 1912, hence L1912.
        const svtest::ProcessResult made = svtest::RunProcess(
            {"sqlite3", file,
             "CREATE TABLE Lots (FID INTEGER PRIMARY KEY, Name TEXT);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
             "INSERT INTO Lots SELECT i, 'L' || ((i * 7919) % 6007) FROM n;"});
        ASSERT_EQ(made.exitCode, 0) << made.out;
        orv::FdoTableModel model;
        ASSERT_TRUE(model.initialize(
            "OSGeo.SQLite", QStringLiteral("File=\"%1\"").arg(QString::fromStdString(file)), "Lots",
            QString()));
        // Precondition of the test: the model must still hold only part of the rows, or scrolling
        // would prove nothing about the later count.
        ASSERT_LT(model.rowCount(), 6000);
        orv::FdoTableView view;
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QCoreApplication::processEvents();
        // The first scroll can reach only the last row known at that moment. Handling events lets
        // the remaining rows be inserted, and the second scroll then goes to the real end.
        view.scrollToBottom();
        QCoreApplication::processEvents();
        view.scrollToBottom();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.rowCount(), 6000);
        // A point just inside the lower edge of the viewport, which must fall on the last row,
        // 5999 counted from 0.
        const QModelIndex bottom = view.indexAt(QPoint(5, view.viewport()->height() - 3));
        EXPECT_EQ(bottom.row(), 5999);
        const QModelIndex top = view.indexAt(QPoint(5, 3));
        ASSERT_TRUE(top.isValid());
        // OFFSET counts from 0 as model rows do, so the view's top row number can be used
        // unchanged.
        const svtest::ProcessResult at = svtest::RunProcess(
            {"sqlite3", file,
             "SELECT Name FROM Lots ORDER BY FID LIMIT 1 OFFSET " + std::to_string(top.row())});
        // sqlite3 ends its output line with a line break, which is added to the model's text
        // before comparing.
        EXPECT_EQ(model.data(top.sibling(top.row(), 1)).toString().toStdString() + "\n", at.out);
        // Row 5999 is FID 6000: 6000 * 7919 = 47514000, and the remainder by 6007 is 4637, so the
        // name is L4637.
        EXPECT_EQ(model.data(model.index(5999, 1)).toString(),
                  QStringLiteral("L%1").arg((6000LL * 7919) % 6007));
    });
}

} // namespace fdo_table_view_test
