// The test suite's object and its "Testing" menu, driven with the program's application and a
// main window of the test's own: settings and paths, the exact menu, the style sheets, the
// language, the 3D-model conversion, the resource check, the screenshot, the camera refresh,
// the exit and the exception (each of the last two in a child process).

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScriptEngine>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include "AppFixture.h"
#include "FrameworkTestApp.h"
#include "MenuEntry.h"
#include "OrvViewSupport.h"
#include "TestSuite/ORVUnitTestSuite.h"
#include "Vesk/Device.h"
#include "Vesk/StockEffects.h"
#include "svcore/sff/SffReadCallback.h"
#include "svcore/sff/SffReader.h"
#include "svcore/sff/SffStream.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Utils/FalloWrapper.h"
#include "svframework/Utils/FileExtensionRegistry.h"
#include "svscript/Engine.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"
#include "townweaveui/TownweaveUIWrapperImpl.h"

namespace orv_unit_test_suite_test {

namespace fs = std::filesystem;
using apptest::App;
using orv::ORVUnitTestSuite;
using svtest::ScriptedPrompt;

// Hands out the application's own settings store by reference, so a value written here is seen by
// a suite constructed afterwards.
QSettings& Settings() {
    return *App().UserSettings();
}

// The suite's settings cleared, the resource folder and style sheet put back afterwards.
struct SuiteFixture {
    // The resource folder is noted before a test can change it, so the destructor can put it back.
    SuiteFixture() : resources(App().GetResourceDataPath()) {
        // Removing a group name takes the keys below it too, so NetShare, DataSet and the site
        // folders all go with this one call.
        Settings().remove(QStringLiteral("ORVUnitTestSuite"));
        Settings().remove(QStringLiteral("UserLocaleOverride"));
        window.resize(400, 300);
    }
    // Suites declared after the fixture in a test are destroyed before it. Their destructors write
    // the indexes and the locale, and the removals here then wipe those values so that the next
    // test starts clean.
    ~SuiteFixture() {
        qApp->setStyleSheet(QString());
        App().SetResourceDataPath(resources);
        Settings().remove(QStringLiteral("ORVUnitTestSuite"));
        Settings().remove(QStringLiteral("UserLocaleOverride"));
    }
    const QString resources;
    svtest::TempDir dir{"suite"};
    svtest::ScopedPrompt prompt;
    QMainWindow window;
};

// Takes the last menu of the bar, where the suite appends its own. The result is null for an empty
// bar, and also when the last entry has no submenu.
QMenu* TestingMenu(QMainWindow& window) {
    const QList<QAction*> menus = window.menuBar()->actions();
    return menus.isEmpty() ? nullptr : menus.back()->menu();
}

// ---------------------------------------------------------------------------------------------
// Settings and paths

struct StoredCase {
    const char* name;
    QVariant netShare; // invalid: not stored
    QVariant dataSet;
    int expectedNetShare; // with the constructor's indexes 2 and 1
    int expectedDataSet;
    const char* expectedModel;
};

// Each case builds a new fixture, so the values stored for one case cannot leak into the next.
TEST(ORVUnitTestSuiteSettings, StoredIndexesAreTakenOnlyInRange) {
    // Shares run from 0 to 4 and data sets from 0 to 3. Share 7 is refused and leaves the
    // constructor's 2. In "set 4" the two values are judged separately: share 0 is taken, while
    // set 4 is refused and leaves 1, Berlin.
    const StoredCase cases[] = {
        {"none stored", QVariant(), QVariant(), 2, 1, "Berlin"},
        {"share 7", 7, QVariant(), 2, 1, "Berlin"},
        {"share -1", -1, QVariant(), 2, 1, "Berlin"},
        {"share 4, set 3", 4, 3, 4, 3, "Boston"},
        {"set 4", 0, 4, 0, 1, "Berlin"},
        {"set -1", QVariant(), -1, 2, 1, "Berlin"},
        {"not numbers", QStringLiteral("x"), QStringLiteral("two"), 2, 1, "Berlin"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        SuiteFixture f;
        // An invalid QVariant means that the key stays absent, which is a different case from a
        // stored value that is no number.
        if (c.netShare.isValid())
            Settings().setValue(QStringLiteral("ORVUnitTestSuite/NetShare"), c.netShare);
        if (c.dataSet.isValid())
            Settings().setValue(QStringLiteral("ORVUnitTestSuite/DataSet"), c.dataSet);
        // The settings have to be in place before this line: nothing is called between
        // construction and the checks, so the constructor itself must read them.
        ORVUnitTestSuite suite(nullptr, 2, 1);
        EXPECT_EQ(suite.NetShareIndex(), c.expectedNetShare);
        EXPECT_EQ(suite.DataSetIndex(), c.expectedDataSet);
        // ModelName is static and is read through the class, so it shows the data set of the suite
        // constructed last.
        EXPECT_EQ(ORVUnitTestSuite::ModelName, c.expectedModel);
    }
}

TEST(ORVUnitTestSuiteSettings, AFirstStartSelectsTheLocalShareAndSalzburg) {
    SuiteFixture f;
    const QString user = App().GetUserDataPath();
    // The expected model path below is formed by plain concatenation, which is right only if the
    // user folder ends in a slash.
    ASSERT_TRUE(user.endsWith('/')) << user.toStdString();
    {
        // The suite lives in an inner scope so that its destructor has run before the stored
        // values are checked, while the fixture, which would remove them, is still alive.
        ORVUnitTestSuite suite(nullptr, 0, 0);
        suite.CreateTestingMenu(&f.window);
        EXPECT_EQ(suite.NetShareIndex(), 0);
        EXPECT_EQ(suite.DataSetIndex(), 0);
        EXPECT_EQ(ORVUnitTestSuite::ModelName, "Salzburg");
        EXPECT_EQ(ORVUnitTestSuite::ModelPath, user + "Salzburg.sqlite");
        EXPECT_EQ(ORVUnitTestSuite::UserDataPath, user);
        EXPECT_EQ(ORVUnitTestSuite::ResourceDataPath, App().GetResourceDataPath());
        EXPECT_EQ(ORVUnitTestSuite::ScriptFolder, "../../../DevHelpers/RegressionTestScripts/");
        // With no LocalRoot in the settings the local share is the bare drive name. The next test
        // stores a LocalRoot and gets that folder instead.
        EXPECT_EQ(suite.NetSharePath(), L"S:");
        EXPECT_EQ(suite.StyleSheetPath(),
                  QDir(App().GetResourceDataPath()).absoluteFilePath("default.qss"));
        QMenu* testing = TestingMenu(f.window);
        ASSERT_NE(testing, nullptr);
        EXPECT_TRUE(apptest::MenuEntry(testing, "Local (S:\\)")->isChecked());
        EXPECT_TRUE(apptest::MenuEntry(testing, "Salzburg")->isChecked());
        // Starting and building the menu must not store anything; the key appears once the suite
        // is destroyed.
        EXPECT_FALSE(Settings().contains("ORVUnitTestSuite/NetShare"));
    }
    // Nothing was chosen: the destructor still writes the indexes and the current locale.
    EXPECT_EQ(Settings().value("ORVUnitTestSuite/NetShare").toString(), "0");
    EXPECT_EQ(Settings().value("ORVUnitTestSuite/DataSet").toString(), "0");
    EXPECT_EQ(Settings().value("UserLocaleOverride").toString(), App().GetLocaleStr());
    // Pins the locale that the line above compares with, so that an empty string on both sides
    // could not pass.
    EXPECT_EQ(App().GetLocaleStr(), "en-US");
}

TEST(ORVUnitTestSuiteSettings, NetSharesTakeTheirFoldersFromTheSettings) {
    SuiteFixture f;
    Settings().setValue("ORVUnitTestSuite/Site1", "/data/tests/site one");
    Settings().setValue("ORVUnitTestSuite/LocalRoot", "/srv/testdata");
    // Share 0 reads LocalRoot and share 1 reads Site1, so both keys are stored before the suite is
    // constructed.
    ORVUnitTestSuite suite(nullptr, 0, 2);
    EXPECT_EQ(suite.NetSharePath(), L"/srv/testdata");
    // Capturing starts after the construction, so the list holds what the SetNetShareIndex calls
    // log.
    svtest::LogCapture log;
    suite.SetNetShareIndex(1);
    EXPECT_EQ(suite.NetSharePath(), L"/data/tests/site one");
    // No folder is stored for share 3: the path becomes empty, and the check further down shows
    // that this gives no warning.
    suite.SetNetShareIndex(3);
    EXPECT_EQ(suite.NetSharePath(), L"");
    suite.SetNetShareIndex(1);
    EXPECT_TRUE(log.warnings().empty());
    // Index 9 is unknown. It is logged once and the path stays that of share 1, but the index
    // itself is still taken over as 9.
    suite.SetNetShareIndex(9);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"Unknown net share\n"});
    EXPECT_EQ(suite.NetSharePath(), L"/data/tests/site one");
    EXPECT_EQ(suite.NetShareIndex(), 9);
    // The constructor's data set 2 is Vancouver, counted from 0 after Salzburg and Berlin, and the
    // changes of share leave it alone.
    EXPECT_EQ(ORVUnitTestSuite::ModelName, "Vancouver");
    // Written as it stands; the next start refuses it.
}

// ---------------------------------------------------------------------------------------------
// The menu

// One line per entry: indentation by depth, the text, "[x]"/"[ ]" for checkable entries,
// "<key>" for a shortcut, "g<N>" for the N-th exclusive group met; "--" for a separator.
void Dump(QMenu* menu, int depth, std::vector<QActionGroup*>& groups, std::string& out) {
    // Walks the menu depth first and appends to out. The groups list is passed by reference
    // through the recursion, so a group keeps its number across submenus.
    for (QAction* action : menu->actions()) {
        std::string line(2 * depth, ' ');
        // A separator ends its line here; it has no text, check mark or group worth showing.
        if (action->isSeparator()) {
            out += line + "--\n";
            continue;
        }
        line += action->text().toStdString();
        if (action->isCheckable())
            line += action->isChecked() ? " [x]" : " [ ]";
        if (!action->shortcut().isEmpty())
            line += " <" + action->shortcut().toString().toStdString() + ">";
        // A group met for the first time is appended and its position counted from 1. The first
        // share entry therefore gets g1 for the share group, and the first data set entry, finding
        // one group in the list, gets g2.
        if (QActionGroup* group = action->actionGroup()) {
            auto at = std::find(groups.begin(), groups.end(), group);
            if (at == groups.end())
                at = groups.insert(groups.end(), group);
            // The exclusive case is the plain one. A group that lost its exclusivity would add a
            // suffix and so break the comparison with the expected tree.
            line += " g" + std::to_string(at - groups.begin() + 1) +
                    (group->isExclusive() ? "" : " (not exclusive)");
        }
        out += line + "\n";
        // The submenu's lines follow directly below their parent's line, indented by two more
        // spaces.
        if (action->menu())
            Dump(action->menu(), depth + 1, groups, out);
    }
}

// The check marks belong to share 2 and data set 3, which the test stores first. The text ends in
// a line break after "Localization", so the language entries can be appended as further lines.
const char* const kMenuTree = R"(Default Unit Tests
  Net Shares
    Local (S:\) [ ] g1
    Site 1 [ ] g1
    Site 2 [x] g1
    Site 3 [ ] g1
    Site 4 [ ] g1
  Data Sets
    Salzburg [ ] g2
    Berlin [ ] g2
    Vancouver [ ] g2
    Boston [x] g2
  --
  Run All
  --
  1. Create Model
  2. Import Data
  3. Generate
  4. Display Model
  --
LandXML Import Tests
  Import LandXML data...
  Import LandXML\Corridor-5c.xml
  Import LandXML\Olympus Subdivision Road.xml
  Import LandXML\Parcel-3a.xml
  Import LandXML\Bentley\BentleyMX.xml
  Import LandXML\M6 Wigan Link - Existing Groung.xml
--
Preprocess Application Resources
--
Convert Fbx/Obj/3DS/Dae into Sff
--
Load new QStyleSheet ...
Refresh currently used QStyleSheet <F2>
Enable QStyleSheet [ ]
--
Throw Exception
--
Screenshot
--
Localization
)";

// Folders made beside the test program for one test, removed again unless they were there.
struct ProgramFolders {
    // create_directory returns true just for a folder it really made. A folder that was already
    // there is therefore not noted, and the destructor leaves it alone.
    explicit ProgramFolders(std::vector<std::string> names) {
        const std::string program = QCoreApplication::applicationDirPath().toStdString();
        for (const std::string& name : names)
            if (fs::create_directory(program + "/" + name))
                made.push_back(program + "/" + name);
    }
    // fs::remove deletes a folder only while it is empty, so a test must not put anything into
    // these.
    ~ProgramFolders() {
        for (const std::string& path : made)
            fs::remove(path);
    }
    std::vector<std::string> made;
};

// Chinese and German need their exactly named folders beside the program. Checked within the
// tree's test: another process of this program must not see the folders while it checks the
// tree.
void CheckLanguageFolders() {
    // The folder names and the menu texts they should lead to. Each text is followed by a comma,
    // so the expected strings end in one too.
    struct Case {
        std::vector<std::string> folders;
        const char* entries;
    };
    // The first case offers an exact zh-TW beside a De-DE with the wrong capital, and just Chinese
    // may appear. In the third case both names are wrong in their case, which leaves the two fixed
    // entries.
    const Case cases[] = {
        {{"zh-TW", "De-DE"}, "Default,Test i18n,Chinese,"},
        {{"de-DE"}, "Default,Test i18n,German,"},
        {{"zh-tw", "de-de"}, "Default,Test i18n,"},
    };
    for (const Case& c : cases) {
        SuiteFixture f;
        // The folders must exist before CreateTestingMenu looks for them. They are removed at the
        // end of each pass, so the next case does not find them.
        ProgramFolders folders(c.folders);
        ORVUnitTestSuite suite(nullptr, 0, 0);
        suite.CreateTestingMenu(&f.window);
        QMenu* localization = apptest::MenuEntry(suite.TestingMenu(), "Localization")->menu();
        // A fatal check leaves just this helper, not the test that called it, and it can stand
        // here because the helper returns void.
        ASSERT_NE(localization, nullptr);
        std::string entries;
        for (QAction* action : localization->actions())
            entries += action->text().toStdString() + ",";
        EXPECT_EQ(entries, c.entries);
        // The entry is missing in some cases, and the text comparison above already covers that.
        // Where it exists, its data must be the exact folder name.
        if (QAction* chinese = apptest::MenuEntry(localization, "Chinese"))
            EXPECT_EQ(chinese->data().toString(), "zh-TW");
        if (QAction* german = apptest::MenuEntry(localization, "German"))
            EXPECT_EQ(german->data().toString(), "de-DE");
    }
}

TEST(ORVUnitTestSuiteMenu, TheWholeTreeAfterTheWindowsMenus) {
    SuiteFixture f;
    // The window gets a menu of its own first, so that the order can be checked: the suite has to
    // add its menu behind those already there.
    f.window.menuBar()->addMenu("&File");
    // The stored indexes must win over the zeros passed to the constructor. They put the check
    // marks on Site 2 and Boston.
    Settings().setValue("ORVUnitTestSuite/NetShare", 2);
    Settings().setValue("ORVUnitTestSuite/DataSet", 3);
    ORVUnitTestSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    const QList<QAction*> bar = f.window.menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_EQ(bar[1]->text(), "Testing");
    QMenu* testing = bar[1]->menu();
    ASSERT_EQ(testing, suite.TestingMenu());
    std::vector<QActionGroup*> groups;
    std::string tree;
    Dump(testing, 0, groups, tree);
    // The fixture removed any stored language, so Default is the checked one. Its group is the
    // third that Dump meets, after the shares and the data sets.
    const std::string languages = "  Default [x] g3\n  Test i18n [ ] g3\n";
    EXPECT_EQ(tree, std::string(kMenuTree) + languages);
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(apptest::MenuEntry(testing, "Test i18n")->data().toString(), "TEST_I18N_i18n_");
    // Default carries no data at all, where the other languages carry the locale string that is
    // taken over when they are chosen.
    EXPECT_FALSE(apptest::MenuEntry(testing, "Default")->data().isValid());
    // The actions of the steps belong to the window; the group entries to the menu.
    EXPECT_EQ(apptest::MenuEntry(testing, "Run All")->parent(), &f.window);
    EXPECT_EQ(apptest::MenuEntry(testing, "Import LandXML data...")->parent(), &f.window);
    EXPECT_EQ(apptest::MenuEntry(testing, "Boston")->parent(), testing);

    // The group entries lead to their slots.
    apptest::MenuEntry(testing, "Vancouver")->trigger();
    EXPECT_EQ(suite.DataSetIndex(), 2);
    EXPECT_EQ(ORVUnitTestSuite::ModelName, "Vancouver");
    EXPECT_EQ(ORVUnitTestSuite::ModelPath, App().GetUserDataPath() + "Vancouver.sqlite");
    // The data set entries share an exclusive group, so checking Vancouver has to uncheck Boston.
    EXPECT_FALSE(apptest::MenuEntry(testing, "Boston")->isChecked());
    apptest::MenuEntry(testing, "Local (S:\\)")->trigger();
    EXPECT_EQ(suite.NetShareIndex(), 0);
    EXPECT_EQ(suite.NetSharePath(), L"S:");
    // A script's index leaves the check marks as they were.
    suite.SetNetShareIndex(4);
    EXPECT_TRUE(apptest::MenuEntry(testing, "Local (S:\\)")->isChecked());

    // This comes last because it constructs further suites: they change the static ModelName and
    // ModelPath, and their fixtures clear the settings.
    CheckLanguageFolders();
}

// ---------------------------------------------------------------------------------------------
// Style sheets

struct StyleSheetFixture : SuiteFixture {
    // The resource folder is moved to the temporary one before the suite is constructed, so that
    // its default.qss is looked for there and a test can write, change and delete it freely.
    StyleSheetFixture() {
        App().SetResourceDataPath(QString::fromStdString(dir.path()));
        suite = std::make_unique<ORVUnitTestSuite>(nullptr, 0, 0);
        suite->CreateTestingMenu(&window);
        testing = suite->TestingMenu();
    }
    QAction* entry(const char* text) { return apptest::MenuEntry(testing, text); }
    // The menu is never opened in these tests. Emitting the signal by hand makes the suite refresh
    // the enabled state of its entries as opening would.
    void aboutToShow() { emit testing->aboutToShow(); }
    // As a member of the derived fixture the suite is destroyed before the base's destructor runs.
    // It can thus still write its settings, which the base then removes, and the window with its
    // menu is still alive.
    std::unique_ptr<ORVUnitTestSuite> suite;
    QMenu* testing = nullptr;
};

// Goes through the states in order: no file disables both entries, a file alone enables the
// switch, and the file with the switch on enables the refresh as well. Deleting the file disables
// both again.
TEST(ORVUnitTestSuiteStyleSheet, EntriesFollowTheFileAndTheSwitch) {
    StyleSheetFixture f;
    f.aboutToShow();
    EXPECT_FALSE(f.entry("Enable QStyleSheet")->isEnabled());
    EXPECT_FALSE(f.entry("Refresh currently used QStyleSheet")->isEnabled());
    f.dir.write("default.qss", "QPushButton { color: blue }");
    f.aboutToShow();
    EXPECT_TRUE(f.entry("Enable QStyleSheet")->isEnabled());
    EXPECT_FALSE(f.entry("Refresh currently used QStyleSheet")->isEnabled());
    // The first trigger checks the entry and applies the file; the second one further down
    // unchecks it and leaves the application without a sheet.
    f.entry("Enable QStyleSheet")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "QPushButton { color: blue }");
    f.aboutToShow();
    EXPECT_TRUE(f.entry("Refresh currently used QStyleSheet")->isEnabled());
    // The file changes while the sheet is in use, so the new colour can only come from reading the
    // file again.
    f.dir.write("default.qss", "QPushButton { color: green }");
    f.entry("Refresh currently used QStyleSheet")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "QPushButton { color: green }");
    f.entry("Enable QStyleSheet")->trigger();
    EXPECT_EQ(qApp->styleSheet(), "");
    fs::remove(f.dir.sub("default.qss"));
    f.aboutToShow();
    EXPECT_FALSE(f.entry("Enable QStyleSheet")->isEnabled());
    EXPECT_FALSE(f.entry("Refresh currently used QStyleSheet")->isEnabled());
}

// Rules over several lines keep their meaning: a descendant selector split after its first
// type, and a border whose width and style stand on two lines.
TEST(ORVUnitTestSuiteStyleSheet, ASheetLoadedWithRulesOverSeveralLinesApplies) {
    StyleSheetFixture f;
    // The line breaks separate words here. Dropped instead of kept, "QDialog\nQPushButton" would
    // become the single unknown type "QDialogQPushButton", and "1px\nsolid" would become
    // "1pxsolid", which is no border.
    const std::string sheet = "QDialog\nQPushButton { color: red }\n"
                              "QDialog QPushButton {\n  border: 1px\nsolid red;\n"
                              "  background: white;\n}\n";
    f.dir.write("two-lines.qss", sheet);
    // The answer has to be queued before the slot runs, because the slot asks for the file while
    // it is being invoked.
    f.prompt->answerFile(orv::UiPrompt::Kind::OpenFile,
                         {svtest::WidenUtf8(f.dir.sub("two-lines.qss"))});
    bool result = false;
    // The slot is called by name through the meta-object, as a script would reach it. The outer
    // check covers the lookup, and result holds what the slot returned.
    ASSERT_TRUE(QMetaObject::invokeMethod(f.suite.get(), "UnitTestLoadStyleSheet",
                                          Q_RETURN_ARG(bool, result)));
    EXPECT_TRUE(result);
    ASSERT_EQ(f.prompt->requests().size(), 1u);
    const ScriptedPrompt::Request asked = f.prompt->requests()[0];
    EXPECT_EQ(asked.title, L"Apply new StyleSheet");
    // The dialog starts at the sheet in use so far, which is the default one in the temporary
    // folder.
    EXPECT_EQ(asked.text, svtest::WidenUtf8(f.dir.sub("default.qss")));
    EXPECT_EQ(asked.filter, L"");
    EXPECT_EQ(f.suite->StyleSheetPath().toStdString(), f.dir.sub("two-lines.qss"));
    // Loading a sheet also switches style sheets on; nothing triggered the entry in this test.
    EXPECT_TRUE(f.entry("Enable QStyleSheet")->isChecked());
    EXPECT_EQ(qApp->styleSheet().toStdString(), sheet);

    QDialog dialog;
    auto* inside = new QPushButton("inside", &dialog);
    inside->setGeometry(0, 0, 80, 24);
    // A button outside a dialog must not match the descendant selector, so it serves as the
    // counter-check for the red text.
    QWidget plain;
    auto* outside = new QPushButton("outside", &plain);
    // Neither button is ever shown. Polishing them explicitly makes the style sheet take effect on
    // their palettes.
    inside->ensurePolished();
    outside->ensurePolished();
    EXPECT_EQ(inside->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_NE(outside->palette().color(QPalette::ButtonText), QColor(Qt::red));
    // The button was sized 80 by 24, so row 12 is half way down and crosses the left and right
    // borders clear of the corners.
    const QImage picture = inside->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The border's left column and the white inside.
    EXPECT_EQ(QColor(picture.pixel(0, 12)), QColor(Qt::red));
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 1, 12)), QColor(Qt::red));
    // The pixel at (3, 3) lies inside the border of one pixel and well away from the centred text,
    // so it shows the background.
    EXPECT_EQ(QColor(picture.pixel(3, 3)), QColor(Qt::white));
}

TEST(ORVUnitTestSuiteStyleSheet, AnUnreadableFileOrACancelChangesNothing) {
    StyleSheetFixture f;
    // Set directly on the application, this sheet is the mark by which any unwanted change in the
    // steps below would show.
    qApp->setStyleSheet("QLabel { color: blue }");
    f.prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {svtest::WidenUtf8(f.dir.sub("none.qss"))});
    f.prompt->answerMessage(orv::UiPrompt::Ok);
    // Starts as true so that the false checked below must come from the slot.
    bool result = true;
    QMetaObject::invokeMethod(f.suite.get(), "UnitTestLoadStyleSheet", Q_RETURN_ARG(bool, result));
    EXPECT_FALSE(result);
    // Two requests are expected: the file dialog first and then the error box.
    ASSERT_EQ(f.prompt->requests().size(), 2u);
    const ScriptedPrompt::Request box = f.prompt->requests()[1];
    EXPECT_EQ(box.icon, orv::UiPrompt::Icon::Critical);
    EXPECT_EQ(box.title, L"");
    EXPECT_EQ(box.text, L"Can't read given file!");
    EXPECT_EQ(box.buttons, orv::UiPrompt::Ok);
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: blue }");
    EXPECT_FALSE(f.entry("Enable QStyleSheet")->isChecked());

    // A folder cannot be read as a file either.
    f.prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {svtest::WidenUtf8(f.dir.path())});
    f.prompt->answerMessage(orv::UiPrompt::Ok);
    QMetaObject::invokeMethod(f.suite.get(), "UnitTestLoadStyleSheet", Q_RETURN_ARG(bool, result));
    EXPECT_FALSE(result);
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: blue }");

    // An empty list of files stands for a cancelled dialog. No message answer is queued, since no
    // box may follow.
    f.prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {});
    QMetaObject::invokeMethod(f.suite.get(), "UnitTestLoadStyleSheet", Q_RETURN_ARG(bool, result));
    // A cancel does not count as a failure: the slot returns true. The path becomes empty, while
    // the sheet in use stays.
    EXPECT_TRUE(result);
    EXPECT_EQ(f.suite->StyleSheetPath(), "");
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: blue }");
    // Every queued answer was used up, so no expected question was left out.
    EXPECT_EQ(f.prompt->pending(), 0u);
}

// The program's own sheet lies in its resource folder and applies as it is.
TEST(ORVUnitTestSuiteStyleSheet, TheShippedSheetIsOurs) {
    const std::string path = QCoreApplication::applicationDirPath().toStdString() + "/default.qss";
    ASSERT_TRUE(fs::exists(path));
    const std::string text = svtest::ReadText(path);
    // The shipped sheet itself contains a selector split over two lines, so the test above covers
    // a form that is really in use.
    EXPECT_NE(text.find("QDialog\nQPushButton"), std::string::npos);
    SuiteFixture f;
    App().SetResourceDataPath(QCoreApplication::applicationDirPath());
    ORVUnitTestSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    apptest::MenuEntry(suite.TestingMenu(), "Enable QStyleSheet")->trigger();
    // The whole text is compared, so a sheet that was joined, trimmed or otherwise altered while
    // loading would be noticed.
    EXPECT_EQ(qApp->styleSheet().toStdString(), text);
    QDialog dialog;
    auto* button = new QPushButton("OK", &dialog);
    button->ensurePolished();
    // This colour comes from the shipped sheet and has to be changed here together with it.
    EXPECT_EQ(button->palette().color(QPalette::Button), QColor("#f7f9fa"));
}

// ---------------------------------------------------------------------------------------------
// Language

TEST(ORVUnitTestSuiteLanguage, AChoiceIsKeptForTheNextStart) {
    {
        SuiteFixture f;
        {
            ORVUnitTestSuite suite(nullptr, 0, 0);
            suite.CreateTestingMenu(&f.window);
            // The box that announces the restart needs an answer queued before the entry is
            // triggered.
            f.prompt->answerMessage(orv::UiPrompt::Ok);
            apptest::MenuEntry(suite.TestingMenu(), "Test i18n")->trigger();
            ASSERT_EQ(f.prompt->requests().size(), 1u);
            const ScriptedPrompt::Request box = f.prompt->requests()[0];
            EXPECT_EQ(box.icon, orv::UiPrompt::Icon::Information);
            EXPECT_EQ(box.title, L"Testing");
            EXPECT_EQ(box.text,
                      L"You have to restart the application to make the language change take "
                      L"effect.");
            EXPECT_EQ(suite.LocaleOverride(), "TEST_I18N_i18n_");
            EXPECT_FALSE(apptest::MenuEntry(suite.TestingMenu(), "Default")->isChecked());
            // The same choice again asks nothing.
            apptest::MenuEntry(suite.TestingMenu(), "Test i18n")->trigger();
            // The count is still 1 from the first choice, and no further answer was queued for a
            // second box.
            EXPECT_EQ(f.prompt->requests().size(), 1u);
        }
        // Read after the inner scope has ended, because the suite's destructor writes the locale.
        EXPECT_EQ(Settings().value("UserLocaleOverride").toString(), "TEST_I18N_i18n_");
    }
    // The first fixture removed the stored language when it ended, so this suite starts without
    // one. Choosing Default, which is already the standard, still asks once.
    SuiteFixture f;
    {
        ORVUnitTestSuite suite(nullptr, 0, 0);
        suite.CreateTestingMenu(&f.window);
        f.prompt->answerMessage(orv::UiPrompt::Ok);
        apptest::MenuEntry(suite.TestingMenu(), "Default")->trigger();
        EXPECT_EQ(f.prompt->requests().size(), 1u);
    }
    // A chosen Default is stored as an empty value under an existing key. That differs from a run
    // without any choice, which stores the current locale such as "en-US".
    EXPECT_TRUE(Settings().contains("UserLocaleOverride"));
    EXPECT_EQ(Settings().value("UserLocaleOverride").toString(), "");
}

// ---------------------------------------------------------------------------------------------
// 3D-model conversion

// The loader of the graphics share, on a device that records calls.
struct LoaderFixture : SuiteFixture {
    // The old data source path is noted in the initialiser list, before the body points it to the
    // temporary folder.
    LoaderFixture() : dataSources(App().GetUserDataSourcePath()) {
        // The device system has to be initialised before a device can be created, and the effect
        // comes from that device's caches.
        Vesk::Devices::Sys::Initialize();
        device = Vesk::Devices::Sys::CreateNullDevice();
        defaultEffect = device->Caches()
                            .Effects()
                            .AcquireStock(Vesk::Objects::Intern(L"Stock_Solid"))
                            ->NewInstance();
        // The loader gets plain pointers, while the fixture's members keep the device and the
        // effect alive until the destructor has detached the loader.
        orv::FBXLoaderVis::Initialize(device.Get(), defaultEffect.Get());
        App().SetUserDataSourcePath(QString::fromStdString(dir.path()));
    }
    // The order matters: the cached meshes go first, then the loader is shut down and given null
    // pointers, and after this body the members release the effect and the device.
    ~LoaderFixture() {
        orv::FbxMeshCache::Clear();
        orv::FBXLoaderVis::Uninitialize();
        orv::FBXLoaderVis::Initialize(nullptr, nullptr);
        // An empty path is restored by removing the key, so that no empty value is left in the
        // settings.
        if (dataSources.isEmpty())
            Settings().remove(QStringLiteral("UserDataSourcePath"));
        else
            App().SetUserDataSourcePath(dataSources);
    }
    const QString dataSources;
    // Declared before the effect, so the device is released after the effect that came from it.
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> device;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> defaultEffect;
};

// A trunk and a crown away from the origin, in two objects of triangles. OBJ files are y-up:
// the tree stands 8 high along y, the crown is 5 wide.
const char* const kTree = R"(o trunk
v 100 10 50
v 101 10 50
v 101 10 51
v 100 10 51
v 100 13 50
v 101 13 50
v 101 13 51
v 100 13 51
f 1 6 2
f 1 5 6
f 2 7 3
f 2 6 7
f 3 8 4
f 3 7 8
f 4 5 1
f 4 8 5
o crown
v 98 13 48
v 103 13 48
v 103 13 53
v 98 13 53
v 100.5 18 50.5
f 9 13 10
f 10 13 11
f 11 13 12
f 12 13 9
f 9 10 11
f 9 11 12
)";

// Collects the coordinates the reader reports into one flat list, x, y, z after each other, across
// however many calls the file leads to.
struct Vertices : sff_read_callback {
    // The count is in vertices, not floats: a call with 2 vertices appends 6 values.
    void vertices_3f(const float* xyz, unsigned count) override {
        points.insert(points.end(), xyz, xyz + 3 * count);
    }
    std::vector<float> points;
};

// Asks the assimp command line tool for its own count, as an opinion independent of the converter.
// A failed run or an output without the number gives -1, which cannot match a real count.
long AssimpVertices(const std::string& path) {
    // Raw: one vertex per corner of each triangle, as the model file keeps them.
    const svtest::ProcessResult r = svtest::RunProcess({"assimp", "info", path, "--raw"},
                                                       svtest::ProcessOptions().QuietStderr());
    std::smatch m;
    if (r.exitCode == 0 && std::regex_search(r.out, m, std::regex(R"(Vertices:\s+(\d+))")))
        return std::stol(m[1]);
    return -1;
}

// Runs one conversion and returns the text of the result box. Two answers are queued, the file and
// then the OK, so the caller should have no other answers waiting.
std::wstring Convert(ORVUnitTestSuite& suite, svtest::ScopedPrompt& prompt,
                     const std::string& file) {
    prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {svtest::WidenUtf8(file)});
    prompt->answerMessage(orv::UiPrompt::Ok);
    // The prompt keeps its requests over several calls. Only the growth since here is checked: a
    // first call goes from 0 to 2, a second one from 2 to 4.
    const std::size_t before = prompt->requests().size();
    EXPECT_TRUE(QMetaObject::invokeMethod(&suite, "TestTranslateFbxToSff"));
    const std::vector<ScriptedPrompt::Request> asked = prompt->requests();
    // Without exactly two new requests the last one need not be the result box, so the failure is
    // recorded and the checks on it are skipped.
    if (asked.size() != before + 2) {
        ADD_FAILURE() << "asked " << asked.size() - before;
        return L"";
    }
    EXPECT_EQ(asked.back().title, L"result");
    EXPECT_EQ(asked.back().icon, orv::UiPrompt::Icon::Information);
    return asked.back().text;
}

// Converts the tree, reads the written file back with the reader and measures it: centred in the
// ground plane, standing on zero, upright, and with no vertex lost.
TEST(ORVUnitTestSuiteConversion, AnObjBecomesACentredSffBesideIt) {
    LoaderFixture f;
    ORVUnitTestSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    f.dir.write("tree.obj", kTree);
    EXPECT_EQ(Convert(suite, f.prompt, f.dir.sub("tree.obj")), L"translation done");
    // The first request is the file dialog. It has to start in the data source folder that the
    // fixture set.
    const ScriptedPrompt::Request dialog = f.prompt->requests()[0];
    EXPECT_EQ(dialog.kind, orv::UiPrompt::Kind::OpenFile);
    EXPECT_EQ(dialog.title, L"Select a 3D Model File to translate to SFF");
    EXPECT_EQ(dialog.text, svtest::WidenUtf8(f.dir.path()));
    EXPECT_EQ(dialog.filter, orv::FileExtensionRegistry::ModelFilesFilter().toStdWString());

    // The new extension is added to the full name, so tree.obj becomes tree.obj.sff and not
    // tree.sff.
    const std::string sff = f.dir.sub("tree.obj.sff");
    ASSERT_TRUE(fs::exists(sff));
    sff_file_is in(sff.c_str());
    sff_reader reader(&in);
    Vertices read;
    reader.read(read);
    ASSERT_FALSE(read.points.empty());
    // The lower bounds start very high and the upper ones very low, so the first point replaces
    // both on each axis.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    // The list is flat, so the remainder by 3 gives the axis: value 7 has remainder 1 and is the y
    // of the third point.
    for (std::size_t i = 0; i < read.points.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], read.points[i]);
        hi[i % 3] = std::max(hi[i % 3], read.points[i]);
    }
    // A sum of zero means that the extent is symmetric about the origin. The crown spans 98 to 103
    // in the source, so it should come out as -2.5 to 2.5.
    EXPECT_NEAR(lo[0] + hi[0], 0.0f, 1e-4);
    EXPECT_NEAR(lo[1] + hi[1], 0.0f, 1e-4);
    // The model stands on the ground instead of being centred in height. The trunk's foot, at 10
    // in the source, moves to 0.
    EXPECT_NEAR(lo[2], 0.0f, 1e-4);
    // Upright: the height of 8 along z; the crown 5 wide.
    EXPECT_NEAR(hi[2], 8.0f, 1e-4);
    EXPECT_NEAR(hi[0] - lo[0], 5.0f, 1e-4);
    EXPECT_EQ(long(read.points.size() / 3), AssimpVertices(f.dir.sub("tree.obj")));
    // The trunk has 8 triangles and the crown 6. With three corners each and none shared, that
    // makes 14 * 3 = 42.
    EXPECT_EQ(read.points.size() / 3, 42u);
}

TEST(ORVUnitTestSuiteConversion, FailuresAreReportedInTheResultBox) {
    LoaderFixture f;
    ORVUnitTestSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    f.dir.write("tree.obj", kTree);
    // The target cannot be written: a folder holds its name.
    f.dir.mkdir("tree.obj.sff");
    EXPECT_EQ(Convert(suite, f.prompt, f.dir.sub("tree.obj")), L"translation failed");
    // The failed conversion must not replace or delete the folder that is in its way.
    EXPECT_TRUE(fs::is_directory(f.dir.sub("tree.obj.sff")));
    // Not a model.
    f.dir.write("notes.obj", "this is no model\n");
    // The file has the right extension but no model in it, so the failure has to come from reading
    // its content.
    EXPECT_EQ(Convert(suite, f.prompt, f.dir.sub("notes.obj")), L"translation failed");
    // Cancelled: nothing more is asked.
    f.prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {});
    QMetaObject::invokeMethod(&suite, "TestTranslateFbxToSff");
    EXPECT_EQ(f.prompt->pending(), 0u);
}

// A suite whose loader throws.
class ThrowingSuite : public ORVUnitTestSuite {
public:
    using ORVUnitTestSuite::ORVUnitTestSuite;

protected:
    // The suite calls this virtual method to convert a file, so overriding it puts an exception
    // exactly where a loader would raise one.
    bool TranslateToSff(const std::wstring&, const std::wstring&) override {
        throw std::runtime_error("the loader gave up");
    }
};

TEST(ORVUnitTestSuiteConversion, ALoaderThatThrowsIsShownWithItsMessage) {
    // The plain fixture is enough: the overridden method throws before any loader or device is
    // needed.
    SuiteFixture f;
    ThrowingSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    f.dir.write("tree.obj", kTree);
    EXPECT_EQ(Convert(suite, f.prompt, f.dir.sub("tree.obj")),
              L"translation failed:\r\nthe loader gave up");
}

// ---------------------------------------------------------------------------------------------
// Resources, screenshot, camera refresh

TEST(ORVUnitTestSuiteResources, ThePreprocessingLogsOnlyAFailure) {
    SuiteFixture f;
    orv::TownweaveUIWrapperImpl::Instance();
    App().SetResourceDataPath(SV_TOWNWEAVE_RESOURCES);
    {
        ORVUnitTestSuite suite(nullptr, 0, 0);
        suite.CreateTestingMenu(&f.window);
        svtest::LogCapture log(log4cplus::WARN_LOG_LEVEL);
        apptest::MenuEntry(suite.TestingMenu(), "Preprocess Application Resources")->trigger();
        // The message is put together only when the check fails, so entries()[0] is read just when
        // there is an entry.
        EXPECT_TRUE(log.entries().empty()) << log.entries()[0].message;
    }
    // The complete style folder is copied so that the one file overwritten next is the only
    // difference from the good resources.
    fs::copy(SV_TOWNWEAVE_RESOURCES "/styles", f.dir.sub("styles"), fs::copy_options::recursive);
    // The tag is never closed, so this is not well-formed XML.
    f.dir.write("styles/materials/Colors.xml", "<catalog");
    App().SetResourceDataPath(QString::fromStdString(f.dir.path()));
    ORVUnitTestSuite suite(nullptr, 0, 0);
    svtest::LogCapture log;
    suite.PreprocessAppResources();
    EXPECT_EQ(log.errors().back(), "preprocessing of application resources failed");
    // The failure goes to the log alone; no message box may be opened for it.
    EXPECT_TRUE(f.prompt->requests().empty());
}

// Qt's debug lines while it lives.
struct DebugLines {
    // The earlier handler is kept so that the destructor can put it back. Instances that overlap
    // must therefore end in the reverse order.
    DebugLines() { previous = qInstallMessageHandler(&DebugLines::Handle); }
    ~DebugLines() { qInstallMessageHandler(previous); }
    // Qt takes a plain function pointer, so the handler is static and so is the list it fills.
    // Messages of other kinds are dropped while it is installed and do not reach the earlier
    // handler.
    static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg)
            lines().push_back(text.toStdString());
    }
    // The list outlives the object, so a test has to clear it before it begins to collect.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }
    QtMessageHandler previous;
};

TEST(ORVUnitTestSuiteView, WithoutAViewScreenshotAndRefreshDoNothing) {
    SuiteFixture f;
    // The rest of the test depends on there being no active view, so it stops here if one is left
    // over.
    ASSERT_EQ(App().ActiveDocumentView(), nullptr);
    ORVUnitTestSuite suite(nullptr, 0, 0);
    suite.CreateTestingMenu(&f.window);
    apptest::MenuEntry(suite.TestingMenu(), "Screenshot")->trigger();
    EXPECT_TRUE(f.prompt->requests().empty());
    // Cleared before the handler is installed, so that the exact comparison below sees the lines
    // of this one call.
    DebugLines::lines().clear();
    DebugLines debug;
    QMetaObject::invokeMethod(&suite, "RefreshScreen");
    EXPECT_EQ(
        DebugLines::lines(),
        std::vector<std::string>{"OrvApplication::ActiveDocumentView() should not return NULL."});
}

// An application whose active document view is the test's.
class ViewApp : public fwtest::TestApp {
public:
    using TestApp::TestApp;
    // Not owned. The test sets it and has to reset it before the view is destroyed.
    orv::OrvView* view = nullptr;
    // Both the const and the non-const form are overridden, so the suite finds the test's view
    // whichever one it calls.
    orv::OrvView* ActiveDocumentView() const override { return view; }
    orv::OrvView* ActiveDocumentView() override { return view; }
};

// A device that records calls: the camera needs no pictures.
orv::VeskGraphicsShare::DevicePtr RecordingDevice(void*) {
    return Vesk::Devices::Sys::CreateNullDevice();
}

// Each refresh looks one unit further along x from the same eye, with the up vector upright
// against the view as near to (0, 0, -1) as it can be; the screenshot of the window's view.
TEST(ORVUnitTestSuiteView, RefreshScreenMovesTheCameraTargetAndScreenshotAsksForTheFile) {
    fwtest::RunIsolated([] {
        // Qt allows one application object per process. One of another class is destroyed first,
        // so that the next line can create a ViewApp.
        if (QCoreApplication::instance() && !dynamic_cast<ViewApp*>(QCoreApplication::instance()))
            svtest::DestroyWidgetApp();
        ViewApp& app = svtest::WidgetApp<ViewApp>();
        // Set before the view is built, so that its graphics context is created on the recording
        // device.
        orv::VeskGraphicsShare::SetDeviceCreator(&RecordingDevice);
        orv_view_support::ViewFixture setup;
        auto document = orv_view_support::OpenDocument(setup.path);
        orv_view_support::TestView view;
        view.resize(32, 32);
        // Asking for the id makes Qt create the native window now, without the view being shown.
        view.winId();
        ASSERT_TRUE(document->AddView(&view));
        orv::VeskGraphicsContext* gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        app.view = &view;
        ORVUnitTestSuite suite(nullptr, 0, 0);
        // Two passes are needed to tell a target that moves from one that is merely set: its x has
        // to be 1 and then 2.
        for (int call = 1; call <= 2; ++call) {
            ASSERT_TRUE(QMetaObject::invokeMethod(&suite, "RefreshScreen"));
            const orv::ViewPoint<float>& at = *gc->Camera()->GetViewPoint();
            SCOPED_TRACE(call);
            EXPECT_FLOAT_EQ(at.target[0], float(call));
            EXPECT_FLOAT_EQ(at.target[1], 0.0f);
            EXPECT_FLOAT_EQ(at.target[2], 1.0f);
            EXPECT_FLOAT_EQ(at.eye[0], 631.12f);
            EXPECT_FLOAT_EQ(at.eye[1], 343.76f);
            EXPECT_FLOAT_EQ(at.eye[2], -43.78f);
            // The direction from the eye to the target. In the first pass it is (1 - 631.12, 0 -
            // 343.76, 1 + 43.78), or about (-630.12, -343.76, 44.78).
            const float d[3] = {at.target[0] - at.eye[0], at.target[1] - at.eye[1],
                                at.target[2] - at.eye[2]};
            const float* up = &at.up[0];
            const float upLength = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
            const float dLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Both angle checks divide by this length, so a zero vector has to stop the test
            // first.
            ASSERT_GT(upLength, 0.0f);
            // Square to the view, in the plane of the view and (0, 0, -1), pointing down.
            EXPECT_NEAR((up[0] * d[0] + up[1] * d[1] + up[2] * d[2]) / upLength / dLength, 0.0,
                        1e-5);
            // This is zero when the horizontal parts of the up vector and the view direction are
            // parallel, which puts the up vector into the upright plane through the view.
            EXPECT_NEAR((d[1] * up[0] - d[0] * up[1]) / upLength / dLength, 0.0, 1e-5);
            // The two checks above still allow two opposite vectors; the sign picks the one that
            // points down.
            EXPECT_LT(up[2], 0.0f);
        }

        // The screenshot runs the snapshot dialog for the window's active view.
        orv::OrvMainWindow window;
        // The screenshot takes the view from the window that got the menu, so the view is set
        // there as well as in the application.
        window.SetActiveDocumentView(&view);
        suite.CreateTestingMenu(&window);
        svtest::ScopedPrompt prompt;
        // Queued first, so that the dialog is answered instead of waiting for a user.
        prompt->answerDialog(0);
        apptest::MenuEntry(suite.TestingMenu(), "Screenshot")->trigger();
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].className, "orv::ScreenShotDialog");
        // The window holds a plain pointer to the view, so it is cleared while both still exist.
        window.SetActiveDocumentView(nullptr);

        // The application object can live longer than the local view, so its pointer must not
        // remain set.
        app.view = nullptr;
        // The view was declared after the document and is destroyed before it, so it has to be
        // taken out of the document here.
        document->RemoveView(&view);
    });
}

// ---------------------------------------------------------------------------------------------
// Exit and exception, each in a child of this process

TEST(ORVUnitTestSuiteChild, AppExitFromAScriptEndsTheEventLoop) {
    // The application is created in the parent, so the child starts with it in place.
    App();
    const svtest::ChildResult child = svtest::RunInChild([] {
        // The child's exit codes tell the causes apart: 6 for an unexpected main window, 5 for a
        // loop that did not end in time, 4 for a loop that returned something other than 0.
        if (App().MainWindow())
            return 6;
        auto* suite = new ORVUnitTestSuite(&App(), 0, 0);
        velm::js::Engine* engine = App().ScriptEngine();
        // Qt ownership keeps the script engine from deleting the suite, whose owner is the
        // application it was given as parent.
        engine->globalObject().setProperty("testsuite",
                                           engine->newQObject(suite, QScriptEngine::QtOwnership));
        // The script runs before exec() has started. Qt ignores an exit requested without a
        // running loop, so AppExit has to take effect later, once the loop runs.
        App().EvaluateScript("testsuite.AppExit(0);", QString());
        // Ends the child after ten seconds if the loop goes on. _exit leaves at once, without
        // destructors or handlers that could hang.
        QTimer::singleShot(10000, [] { _exit(5); });
        return App().exec() == 0 ? 0 : 4;
    });
    EXPECT_EQ(child.exitCode, 0) << child.stderrText;
}

// Writes each log line to stderr as it comes: the process ends before anything is flushed.
class StderrAppender : public log4cplus::Appender {
public:
    // log4cplus requires this call in the destructor of each appender class, because it closes the
    // appender while the derived part still exists.
    ~StderrAppender() override { destructorImpl(); }
    void close() override {}

protected:
    // Writes to descriptor 2 in one call and past any stream buffer, so the line is out even if
    // the process aborts right afterwards.
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        // The prefix marks lines that came through the logger, so the test cannot mistake other
        // output on stderr for them.
        const std::string line = "LOG: " + event.getMessage() + "\n";
        (void)!::write(2, line.data(), line.size());
    }
};

TEST(ORVUnitTestSuiteChild, ThrowExceptionEndsTheProgramWithACrashReport) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "The sanitizer's own signal handling";
#endif
    App();
    // Created in the parent, so that the folder outlives the child and the report can still be
    // examined.
    svtest::TempDir logs("suite-logs");
    // Worked out in the parent by the same function that names the report, so both sides agree on
    // the file.
    const QString report = QString::fromStdString(logs.path()) + "/" +
                           orv::FalloWrapper::ReportFileName(App().GetName());
    const svtest::ChildResult child = svtest::RunInChild([&logs] {
        // The report folder is set before the handler is installed, so that a crash from then on
        // is written there.
        orv::FalloWrapper::SetLogPath(QString::fromStdString(logs.path()));
        orv::FalloWrapper::SetAndSuppressUnhandledExceptionFilter();
        // The shared pointer takes over the appender, so nothing here deletes it.
        orv::Log::getORVLogger().addAppender(log4cplus::SharedAppenderPtr(new StderrAppender));
        QMainWindow window;
        auto* suite = new ORVUnitTestSuite(&App(), 0, 0);
        suite->CreateTestingMenu(&window);
        QAction* entry = apptest::MenuEntry(suite->TestingMenu(), "Throw Exception");
        if (!entry)
            return 3;
        // A timer of zero fires when the event loop runs, so the exception is thrown from inside
        // exec() as it would be after a click.
        QTimer::singleShot(0, entry, &QAction::trigger);
        QTimer::singleShot(10000, [] { _exit(5); });
        // As the program's main(): nothing encloses the event loop.
        const auto runEventLoop = []() noexcept { App().exec(); };
        // An exception that leaves a noexcept function calls std::terminate. Without that, it
        // could be caught further out in the test's own code and the child would end differently
        // from the program.
        runEventLoop();
        // Reached only if the event loop returned normally, which means that no exception ended
        // it.
        return 4;
    });
    // A process ended by a signal is reported as 128 plus the signal's number: with SIGABRT as 6
    // that is 134, which none of the child's own codes 3, 4 and 5 can be mistaken for.
    EXPECT_EQ(child.exitCode, 128 + SIGABRT) << child.stderrText;
    EXPECT_NE(child.stderrText.find("LOG: Somebody fired an exception from the test menu.\n"),
              std::string::npos)
        << child.stderrText;
    EXPECT_TRUE(QFileInfo(report).isFile()) << report.toStdString();
    // An empty file would mean that the report was opened but never written.
    EXPECT_GT(QFileInfo(report).size(), 0);
}

} // namespace orv_unit_test_suite_test
