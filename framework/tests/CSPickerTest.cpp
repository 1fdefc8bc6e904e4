// The coordinate-system picker (lists by category and search text, the count line, the
// selected code, the recent list, the highlighting delegate) and the coordinate-system field
// that opens it (typing, committing, reverting, the recent list and the popup's placement).

#include <map>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSUtils.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CSPickerItemDelegate.h"
#include "svframework/Widgets/CSPickerModel.h"
#include "svframework/Widgets/CSPickerWidget.h"
#include "svtest/TempDir.h"

namespace cs_picker_test {

using orv::CSLineEdit;
using orv::CSPickerModel;
using orv::CSPickerWidget;

// Compares what the picker and its field show with an index of the dictionary built directly from
// the core's list. Tests first make sure that user settings are loaded and clear the recent list
// stored under this key, since accepting a system writes to it. Picker tests then set a filter and
// read the model, the count label and the trees. Field tests send key presses to a line edit in a
// shown window and watch its committed code, its signal and its popup picker.
const QString kRecent = QStringLiteral("Mru.CoordinateSystems");

// A child of the form by its object name.
template <class T> T* Child(const QWidget& parent, const char* name) {
    // The search covers nested children too. A missing name is reported as a failure, but the null
    // pointer is still returned, and callers use it directly.
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// What the dictionary holds, read straight from the core's list.
struct Dictionary {
    std::set<std::wstring> codes;
    // A system can be filed under several categories, so one code may map to more than one name.
    std::map<std::wstring, std::set<std::wstring>> categoriesOf; // code -> categories
    // Counts list entries, not distinct codes: a system filed under two categories adds one to
    // each, yet appears once in codes. The sum can therefore exceed codes.size().
    std::map<std::wstring, int> perCategory;
    std::set<std::wstring> geographic;
};

const Dictionary& Dict() {
    // Built on the first call and kept for the life of the process. A test that needs another
    // dictionary must therefore run in a new process.
    static const Dictionary d = [] {
        Dictionary out;
        for (const auto& entry : orv::SRSUtils::GetCoordinateSystemList()) {
            out.codes.insert(entry.second.code);
            out.categoriesOf[entry.second.code].insert(entry.first);
            ++out.perCategory[entry.first];
            if (entry.second.geographic)
                out.geographic.insert(entry.second.code);
        }
        return out;
    }();
    return d;
}

QStringList Codes(const CSPickerModel& model, int category) {
    QStringList out;
    // Categories are the top-level rows and their systems are the children, with the code in
    // column 0. Row 0 is the "All" category.
    const QModelIndex parent = model.index(category, 0);
    for (int row = 0; row < model.rowCount(parent); ++row)
        out << model.index(row, 0, parent).data().toString();
    return out;
}

// The recent lists are written to the user settings, which the application opens first.
fwtest::TestApp& Loaded() {
    fwtest::TestApp& app = fwtest::App();
    // Once settings exist, both steps are skipped, so calling this repeatedly is fine. The
    // identity is written before the settings are loaded.
    if (!app.UserSettings()) {
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
    }
    return app;
}

int CategoryRow(const CSPickerModel& model, const QString& name) {
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data().toString() == name)
            return row;
    // -1 means no such category. Row 0 is "All", so callers looking for a real category test for a
    // row of at least 1.
    return -1;
}

void PickerSetUp() {
    // Entries left by an earlier run would change the recent-list checks, so the list is dropped
    // first.
    Loaded().RemoveMRUList(kRecent);
    // An empty dictionary would let many comparisons below pass as 0 equals 0.
    ASSERT_FALSE(Dict().codes.empty());
}

TEST(Picker, AnEmptyFilterListsEveryDistinctCodeOnceUnderAllAndEveryCategory) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        CSPickerWidget picker;
        const CSPickerModel& model = *picker.model();
        EXPECT_EQ(model.index(0, 0).data().toString(), "All");
        const QStringList all = Codes(model, 0);
        EXPECT_EQ(all.size(), static_cast<int>(Dict().codes.size()));
        // Turning the list into a set drops repeats, so equal sizes prove that no code is listed
        // twice.
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
        // The extra row is "All", which is not a category of the dictionary.
        EXPECT_EQ(model.rowCount(), static_cast<int>(Dict().perCategory.size()) + 1);
        // The top level has the category name alone, while the systems under a category have a
        // code and a description.
        EXPECT_EQ(model.columnCount(QModelIndex()), 1);
        EXPECT_EQ(model.columnCount(model.index(0, 0)), 2);
        EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Code");
        EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Description");
        EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
        // One arg() call fills both places, because it replaces every occurrence of the
        // lowest-numbered marker.
        EXPECT_EQ(Child<QLabel>(picker, "labelCSCount")->text(),
                  QString("Suggestions (%1 systems out of %1)").arg(Dict().codes.size()));
    });
}

TEST(Picker, AFilterMatchingNothingLeavesAllEmptyAndCountsZero) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        CSPickerWidget picker;
        picker.setFilter("no such system anywhere");
        // Categories without a match disappear, but "All" stays as an empty row, so row 0 exists
        // whatever the filter.
        EXPECT_EQ(picker.model()->rowCount(), 1);
        EXPECT_EQ(picker.model()->rowCount(picker.model()->index(0, 0)), 0);
        EXPECT_EQ(Child<QLabel>(picker, "labelCSCount")->text(),
                  QString("Suggestions (0 systems out of %1)").arg(Dict().codes.size()));
    });
}

TEST(Picker, MatchingIgnoresCaseAndTakesRegularExpressionCharactersLiterally) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        CSPickerWidget picker;
        picker.setFilter("ll84");
        EXPECT_TRUE(Codes(*picker.model(), 0).contains("LL84"));
        // Every listed system holds the text in its code or description, in any case; the list
        // is counted against the dictionary itself.
        struct Case {
            const char* filter;
        };
        // "(" and "[a" are not valid expressions, and "l+8" read as one would match the "LL8" in
        // LL84. Counts agree only if the filter is taken as plain text.
        for (const Case c : {Case{"utm84-3"}, Case{"("}, Case{"l+8"}, Case{"[a"}}) {
            std::set<std::wstring> expected;
            const QString filter = QString::fromLatin1(c.filter);
            // Expected codes go into a set because "All" shows a system once, even when the list
            // holds it under several categories.
            for (const auto& entry : orv::SRSUtils::GetCoordinateSystemList())
                if (QString::fromStdWString(entry.second.code)
                        .contains(filter, Qt::CaseInsensitive) ||
                    QString::fromStdWString(entry.second.description)
                        .contains(filter, Qt::CaseInsensitive))
                    expected.insert(entry.second.code);
            picker.setFilter(filter);
            EXPECT_EQ(Codes(*picker.model(), 0).size(), static_cast<int>(expected.size()))
                << c.filter;
        }
    });
}

// A dictionary of the test's own files WGS 84 under a category of its own as well; the EPSG
// list of geographic systems holds it too. The list is read once per process, so the body runs
// in a new run of the program that reads this dictionary.
TEST(Picker, ASystemOfTwoCategoriesIsListedOnceInAllAndOnceInEach) {
    svtest::TempDir folder;
    // The file adds one system under a new category. Its code is one that the EPSG geographic list
    // also has, which gives the two categories needed here.
    folder.write("Dictionary.csv", "Code,Definition,Description,Category\n"
                                   "EPSG:4326,EPSG:4326,WGS 84 filed twice,Test systems\n");
    fwtest::RunIsolatedBySpawn(
        [] {
            PickerSetUp();

            const std::wstring code = L"EPSG:4326";
            // Checked first because at() throws for a missing key, which would hide the real
            // cause: the dictionary file was not read.
            ASSERT_EQ(Dict().categoriesOf.count(code), 1u);
            ASSERT_EQ(Dict().categoriesOf.at(code),
                      (std::set<std::wstring>{L"EPSG geographic", L"Test systems"}));
            CSPickerWidget picker;
            const QString text = QString::fromStdWString(code);
            picker.setFilter(text);
            EXPECT_EQ(Codes(*picker.model(), 0).count(text), 1);
            for (const std::wstring& category : Dict().categoriesOf.at(code)) {
                const int row = CategoryRow(*picker.model(), QString::fromStdWString(category));
                ASSERT_GE(row, 1);
                EXPECT_EQ(Codes(*picker.model(), row).count(text), 1);
            }
        },
        {"TUTELA_DICTIONARY_PATH=" + folder.path()});
}

TEST(Picker, WithoutGeographicSystemsTheyAreMissingButStillCounted) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        // The test rests on LL84 being geographic; otherwise its absence below would prove
        // nothing.
        ASSERT_TRUE(Dict().geographic.count(L"LL84"));
        fwtest::App().UpdateMRUList(kRecent, "LL84", 4, false);
        CSPickerWidget picker;
        picker.setShowGeographicCS(false);
        picker.setFilter(QString());
        const QStringList all = Codes(*picker.model(), 0);
        EXPECT_FALSE(all.contains("LL84"));
        // Geographic codes were collected from the same entries as all codes, so they are a subset
        // and the subtraction cannot go below zero.
        EXPECT_EQ(all.size(), static_cast<int>(Dict().codes.size() - Dict().geographic.size()));
        const std::wstring category = *Dict().categoriesOf.at(L"LL84").begin();
        const int row = CategoryRow(*picker.model(), QString::fromStdWString(category));
        // A category made up of geographic systems alone has no row left once they are filtered
        // out, and CategoryRow() then gives -1. The total is checked just when the row is still
        // there.
        if (row > 0) {
            // totalCount() still includes the systems left out, unlike the number of child rows.
            EXPECT_EQ(picker.model()->totalCount(picker.model()->index(row, 0)),
                      Dict().perCategory.at(category));
        }
        picker.show();
        EXPECT_EQ(Child<QTreeWidget>(picker, "treeWidgetRecent")->topLevelItemCount(), 0);
        picker.hide();
        // The stored recent entry was never removed, only left out of view, so it returns once
        // geographic systems are admitted. Both checks read the tree after a fresh show().
        picker.setShowGeographicCS(true);
        picker.show();
        ASSERT_EQ(Child<QTreeWidget>(picker, "treeWidgetRecent")->topLevelItemCount(), 1);
        EXPECT_EQ(Child<QTreeWidget>(picker, "treeWidgetRecent")->topLevelItem(0)->text(0), "LL84");
    });
}

TEST(Picker, ANewFilterMakesAllCurrentAndKeepsTheSelectedCode) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        CSPickerWidget picker;
        QPushButton* ok =
            Child<QDialogButtonBox>(picker, "buttonBox")->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled()) << "nothing selected yet";
        picker.setFilter("LL84");
        picker.setCurrentCS("LL84");
        EXPECT_EQ(picker.currentCS(), "LL84");
        EXPECT_TRUE(ok->isEnabled());
        // Moves away from "All" first; otherwise the check for row 0 after the next filter would
        // pass without any reset.
        Child<QTreeView>(picker, "treeViewCat")->setCurrentIndex(picker.model()->index(1, 0));
        // "LL8" still matches LL84, so the system must remain current in the list as well as in
        // currentCS().
        picker.setFilter("LL8");
        EXPECT_EQ(Child<QTreeView>(picker, "treeViewCat")->currentIndex().row(), 0);
        EXPECT_EQ(Child<QTreeView>(picker, "treeViewCS")->currentIndex().data().toString(), "LL84");
        picker.setFilter("no such system anywhere");
        EXPECT_EQ(picker.currentCS(), "LL84") << "still acceptable though no longer listed";
        // accepted is overloaded, so qOverload picks the variant that carries the code.
        QSignalSpy accepted(&picker, qOverload<const QString&>(&CSPickerWidget::accepted));
        picker.accept();
        ASSERT_EQ(accepted.count(), 1);
        EXPECT_EQ(accepted[0][0].toString(), "LL84");
        // Accepting also records the code. The list was emptied at the start, so LL84 must be its
        // sole entry.
        EXPECT_EQ(fwtest::App().GetMRUStringList(kRecent), QStringList{"LL84"});
    });
}

TEST(Picker, TheDelegateMarksMatchesOfTheFilterAsAnExpression) {
    fwtest::RunIsolated([] {
        PickerSetUp();

        orv::CSPickerItemDelegate delegate;
        const QColor yellow(255, 255, 0);
        struct Case {
            const char* filter;
            const char* text;
            const char* html;
        };
        // Unlike the model, the delegate reads the filter as an expression: "l+8" marks "LL8", one
        // or more l followed by 8. A filter that is not a valid expression leaves the text as it
        // was, even where the model finds it literally, as with "(" in "WGS (1984)".
        const Case cases[] = {
            {"l+8", "LL84", "<span style=\"background-color:#ffff00;\">LL8</span>4"},
            {"utm", "UTM84-32N", "<span style=\"background-color:#ffff00;\">UTM</span>84-32N"},
            {"(", "WGS (1984)", "WGS (1984)"}, // not an expression: nothing marked
            {"[a", "abc", "abc"},
        };
        for (const Case& c : cases) {
            delegate.setFilter(c.filter, Qt::CaseInsensitive);
            EXPECT_EQ(delegate.highlighted(c.text, yellow), QString(c.html)) << c.filter;
        }
    });
}

// ---- the field ----

struct FieldSetUp {
    // Shows a small window holding the field and waits until it is exposed, since the tests send
    // keys and measure screen positions. The layout and the field belong to the window and are
    // destroyed with it, so nothing here deletes them.
    FieldSetUp() {
        app.RemoveMRUList(kRecent);
        layout = new QVBoxLayout(&window);
        edit = new CSLineEdit(&window);
        layout->addWidget(edit);
        window.resize(300, 40);
        window.move(50, 50);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }
    // Members are initialised in declaration order, so this must stay above window: the
    // application has to exist before the QWidget is constructed.
    fwtest::TestApp& app = Loaded(); // before the first widget
    QWidget window;
    QVBoxLayout* layout = nullptr;
    CSLineEdit* edit = nullptr;
};

TEST(Field, TypingTheEpsgNumberOpensThePickerThenCommitsTheDigitsAsTyped) {
    fwtest::RunIsolated([] {
        FieldSetUp f;
        QWidget& window = f.window;
        CSLineEdit* edit = f.edit;
        (void)window;

        QSignalSpy changed(edit, &CSLineEdit::coordSysChanged);
        const char* keys = "4326";
        // The first three digits open the picker but commit nothing, so no signal may come yet.
        // The fourth completes a known code, which commits it and closes the picker without
        // Return.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(edit, keys[i]);
            EXPECT_TRUE(edit->picker()->isVisible()) << i;
            EXPECT_EQ(changed.count(), 0);
            EXPECT_TRUE(edit->committedCode().isEmpty());
        }
        QTest::keyClick(edit, keys[3]);
        EXPECT_FALSE(edit->picker()->isVisible());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(edit->committedCode(), "4326");
        EXPECT_EQ(edit->text(), "4326");
        QTest::keyClick(edit, Qt::Key_Return);
        // The recent list keeps the system's own code, LL84, while the field goes on showing the
        // digits typed. value(0) gives an empty string for an empty list, so a missing entry fails
        // the check instead of crashing.
        EXPECT_EQ(fwtest::App().GetMRUStringList(kRecent).value(0), "LL84");
        EXPECT_EQ(edit->text(), "4326");
    });
}

TEST(Field, EscapeAndAnEmptyReturnAndSettersCommitOrRevertAsTheyShould) {
    fwtest::RunIsolated([] {
        FieldSetUp f;
        QWidget& window = f.window;
        CSLineEdit* edit = f.edit;
        (void)window;

        edit->setCoordSys(orv::SRSCoordSys::Create(L"LL84"));
        EXPECT_EQ(edit->committedCode(), "LL84");
        QSignalSpy changed(edit, &CSLineEdit::coordSysChanged);
        QTest::keyClick(edit, 'X');
        EXPECT_TRUE(edit->picker()->isVisible());
        // Escape drops the typed text and goes back to the last committed code, without a signal.
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_FALSE(edit->picker()->isVisible());
        EXPECT_EQ(edit->text(), "LL84");

        // Deleting the whole text lists every system; Return on the empty text commits it.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_TRUE(edit->picker()->isVisible());
        // Clearing the text is still an edit in progress: the old code stays committed until
        // Return.
        EXPECT_EQ(edit->committedCode(), "LL84");
        EXPECT_EQ(edit->picker()->model()->rowCount(edit->picker()->model()->index(0, 0)),
                  static_cast<int>(Dict().codes.size()));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(edit->picker()->isVisible());
        EXPECT_TRUE(edit->committedCode().isEmpty());
        // The spy has seen typing, Escape, Backspace and Return, and only the Return on empty text
        // counted as a change.
        EXPECT_EQ(changed.count(), 1);

        // Goes from code to WKT and back, so the field must recognise the system from its
        // definition and show the code again.
        edit->setCoordSysWkt(QString::fromStdWString(orv::SRSCoordSys::Create(L"LL84")->GetWkt()));
        EXPECT_EQ(edit->text(), "LL84");
        edit->setCoordSys(nullptr);
        EXPECT_TRUE(edit->text().isEmpty());
        EXPECT_EQ(changed.count(), 1) << "the setters do not signal";
    });
}

TEST(Field, AGeographicCodeIsNotCommittedWhenGeographicSystemsAreLeftOut) {
    fwtest::RunIsolated([] {
        FieldSetUp f;
        QWidget& window = f.window;
        CSLineEdit* edit = f.edit;
        (void)window;

        edit->showGeographicCS(false);
        QSignalSpy changed(edit, &CSLineEdit::coordSysChanged);
        // LL84 is a complete code, but with geographic systems left out the last key must not
        // commit it. The picker stays open and the field stays invalid.
        QTest::keyClicks(edit, "LL84");
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(edit->picker()->isVisible());
        EXPECT_FALSE(edit->isValidCoordSys());
    });
}

TEST(Field, TheRecentMenuShowsTheFirstFourAdmittedEntries) {
    fwtest::RunIsolated([] {
        FieldSetUp f;
        QWidget& window = f.window;
        CSLineEdit* edit = f.edit;
        (void)window;

        // Entries are added oldest first and shown newest first, so UTM84-32N comes before
        // UTM84-33N. LL84 drops out as geographic and the unknown code as no system at all.
        for (const char* code : {"UTM84-33N", "UTM84-32N", "LL84", "no such code"})
            fwtest::App().UpdateMRUList(kRecent, code, 4, false);
        edit->showGeographicCS(false);
        // Called by name through Qt's meta-object system, so a renamed method would fail here at
        // run time, not at compile time.
        QMetaObject::invokeMethod(edit, "updateRecentlyUsedCS");
        QStringList shown;
        for (QAction* action : edit->recentMenu()->actions())
            shown << action->text();
        EXPECT_EQ(shown, (QStringList{"UTM84-32N", "UTM84-33N"}));
    });
}

TEST(Field, ThePickerOpensBelowOrAboveAndStaysOnTheScreen) {
    fwtest::RunIsolated([] {
        FieldSetUp f;
        QWidget& window = f.window;
        CSLineEdit* edit = f.edit;
        (void)window;

        const QRect area = edit->screen()->availableGeometry();
        CSPickerWidget* picker = edit->picker();
        picker->resize(300, 200);
        struct Case {
            QPoint windowAt;
            bool above;
            bool shifted;
        };
        // The first position leaves room below and to the right. In the second, the 40-pixel
        // window starts 60 above the bottom and 200 from the right edge, too little for a 300 by
        // 200 picker, so it opens above and is pushed left.
        const Case cases[] = {
            {QPoint(area.left() + 10, area.top() + 10), false, false},
            {QPoint(area.right() - 200, area.bottom() - 60), true, true},
        };
        for (const Case& c : cases) {
            window.move(c.windowAt);
            QApplication::processEvents();
            edit->repaint(); // the moved field closes the picker; it opens afresh below
            QTest::keyClick(edit, Qt::Key_Down);
            ASSERT_TRUE(picker->isVisible());
            // Size is read after opening, since the shown picker need not have kept the size asked
            // for.
            const int w = picker->width();
            const int h = picker->height();
            const QPoint bottomLeft = edit->mapToGlobal(edit->rect().bottomLeft());
            const QPoint topRight = edit->mapToGlobal(edit->rect().topRight());
            EXPECT_EQ(picker->pos().y(), c.above ? topRight.y() - h : bottomLeft.y());
            // The right edge is computed as x plus width because QRect::right() is one pixel less,
            // and the picker would end up one pixel off.
            EXPECT_EQ(picker->pos().x(), c.shifted ? area.x() + area.width() - w : bottomLeft.x());
            QTest::keyClick(edit, Qt::Key_Escape);
            picker->hide();
        }
    });
}

} // namespace cs_picker_test
