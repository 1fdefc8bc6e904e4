// The bookmark import dialog through the prompt service, and the view's bookmark import from
// a shapefile to the storyboard's new camera path.
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "OrvViewSupport.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/FDO2Bookmarks/FDO2BookmarksDialog.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/Process.h"
#include "svtest/ScriptedPrompt.h"

namespace fdo2_bookmarks_dialog_test {

using namespace orv_view_support;
using fwtest::RunIsolated;
using orv::FDO2BookmarksDialog;
using Prompt = svtest::ScriptedPrompt;

// Points in zone 32N with a name and an order attribute, as a shapefile made by ogr2ogr.
bool MakePoints(const std::string& path, int count, bool withSystem = true, double x0 = 500010,
                double y0 = 5400020) {
    // The points are first written as GeoJSON text, which ogr2ogr then turns into the shapefile
    // and its side files. False means that writing or converting failed.
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < count; ++i) {
        // One feature takes about 125 characters with the default start point, so it fits the
        // buffer. snprintf would cut a longer one and leave broken JSON.
        char feature[256];
        std::snprintf(feature, sizeof feature,
                      "%s{\"type\":\"Feature\",\"properties\":{\"NAME\":\"p%d\",\"ORD\":%d},"
                      "\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.3f,%.3f]}}",
                      i ? "," : "", i, i, x0 + 10.0 * i, y0 + 5.0 * i);
        // Point i lies at (x0 + 10i, y0 + 5i). With the defaults, point 4 is named p4, has order 4
        // and lies at (500050, 5400040).
        json += feature;
    }
    json += "]}";
    const std::string source = path + ".geojson";
    if (!svtest::WriteText(source, json))
        return false;
    std::vector<std::string> args = {"ogr2ogr", "-q", "-f", "ESRI Shapefile"};
    // The option assigns the system without transforming. The coordinates are already metres in
    // zone 32N, whereas GeoJSON is taken as geographic degrees unless told otherwise.
    if (withSystem)
        args.insert(args.end(), {"-a_srs", "EPSG:32632"});
    args.insert(args.end(), {path, source});
    if (svtest::RunProcess(args).exitCode != 0)
        return false;
    // ogr2ogr may write a system even when none was given, so the .prj file is deleted to get a
    // shapefile without one. Cutting four characters turns plain.shp into plain.prj, so the path
    // must end in a suffix of three letters.
    if (!withSystem)
        std::remove((path.substr(0, path.size() - 4) + ".prj").c_str());
    return true;
}

// The model's first layer gives the system and origin of the bookmarks.
void AddLayer(const std::shared_ptr<orv::Database>& db, const orv::Vec<3, double>& origin) {
    orv::Layer layer(db);
    layer.clearValues();
    layer.setNamePrefix(L"Ground");
    layer.setClassIDs({0});
    // The extent is 400 by 400 metres and the first tile has the same size, so one tile covers the
    // layer.
    layer.setExtent(orv::BBox<2, double>(orv::Vec2d(500000, 5400000), orv::Vec2d(500400, 5400400)));
    layer.setTile0Size(400.0);
    layer.setSrsWkt(orv::SRSCoordSys::Create(L"UTM84-32N")->GetWkt());
    // Camera positions come out relative to this origin, which the import test below relies on.
    layer.setOrigin(origin);
    std::int64_t id = 0;
    EXPECT_TRUE(layer.insert(&id));
}

// A missing child is recorded as a failure with its name, and null is returned. Callers that use
// the result at once depend on the name being in the dialog.
template <class T> T* Child(QWidget& dialog, const char* name) {
    T* child = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Looking up the base class is enough: findChild also matches derived widgets, so the expression
// entries are found as combo boxes.
QString Text(QWidget& dialog, const char* editor) {
    return Child<QComboBox>(dialog, editor)->currentText();
}

// Setting the text in code does not count as entering it, since it emits neither returnPressed nor
// editingFinished. The Return key is what makes the dialog open the path.
void Confirm(QWidget& dialog, const std::string& path) {
    QLineEdit* field = Child<QLineEdit>(dialog, "leFilePath");
    field->setText(QString::fromStdString(path));
    QTest::keyClick(field, Qt::Key_Return);
}

// click() runs the dialog's handler before it returns. The answer to a box that OK may raise must
// therefore be queued beforehand.
void PressOk(QWidget& dialog) {
    Child<QDialogButtonBox>(dialog, "buttonBox_2")->button(QDialogButtonBox::Ok)->click();
}

// True when both the settings group and the coordinate system entry are enabled. A false result
// can come from either one.
bool SettingsEnabled(QWidget& dialog) {
    return Child<QWidget>(dialog, "gbBookmarkSettings")->isEnabled() &&
           Child<QWidget>(dialog, "editSrcCS")->isEnabled();
}

// The "Configuration Error" box: its details come back to the test.
void ExpectConfigurationError(svtest::ScopedPrompt& prompt, QString& details) {
    // This queues the answer, and the checks run later when the dialog shows its box. Call it
    // before PressOk, and keep the details string alive until then, as it is captured by
    // reference.
    prompt->answerDialog(0, [&details](void* widget, const std::string& className) {
        EXPECT_EQ(className, "QMessageBox");
        auto* box = static_cast<QMessageBox*>(static_cast<QWidget*>(widget));
        EXPECT_EQ(box->windowTitle(), "Configuration Error");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->text(), "Some of the inputs are invalid and must be fixed before "
                               "continuing. See details for more information.");
        details = box->detailedText();
    });
}

// The dialog without a model: reading stops at the model's coordinate system, which the
// import from the view supplies.
struct DialogFixture {
    DialogFixture() { App(); }
    std::vector<Prompt::Request> requests() const { return prompt->requests(); }
    svtest::ScopedPrompt prompt;
    // Stays null, so OK on readable points ends in an error about the missing target system and
    // not in bookmarks.
    orv::OrvDocument* document = nullptr;
};

// One dialog goes through four stages: untouched, a first file, the same file again, and a second
// file. Each stage starts from the state the one before left behind.
TEST(BookmarkDialog, OpeningAFileOnceEnablesTheSettingsWithTheFirstAttributePreselected) {
    RunIsolated([] {
        DialogFixture f;
        const std::string points = Env().dir().sub("points.shp");
        const std::string other = Env().dir().sub("other.shp");
        ASSERT_TRUE(MakePoints(points, 3));
        ASSERT_TRUE(MakePoints(other, 2));
        // The dialog gets this list by reference. It must still be empty at the end, since no OK
        // succeeds here.
        std::vector<Orbitra::BookmarkInfo> bookmarks;
        FDO2BookmarksDialog dialog(bookmarks, f.document, nullptr, QString());
        EXPECT_EQ(dialog.windowTitle(), "Import Bookmarks");
        EXPECT_EQ(dialog.size(), QSize(564, 757));
        EXPECT_EQ(dialog.minimumHeight(), 624);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_FALSE(SettingsEnabled(dialog));
        // The inner quotes belong to the text: the entry holds an expression, and this one is a
        // string constant.
        EXPECT_EQ(Text(dialog, "exprEditName"), "'Unnamed Shot'");

        Confirm(dialog, points);
        EXPECT_TRUE(SettingsEnabled(dialog));
        // The test reads which attribute comes first from the dialog instead of assuming it, then
        // expects the same one in the order entry and again after the second file.
        const QString first = Text(dialog, "exprEditName");
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(Text(dialog, "exprEditOrderIndex"), first);
        EXPECT_EQ(Child<QComboBox>(dialog, "exprEditName")->itemText(0), first);
        EXPECT_EQ(Child<orv::CSLineEdit>(dialog, "editSrcCS")->coordSys(),
                  orv::SRSCoordSys::Create(L"UTM84-32N"));

        // Enter again on the same name opens nothing: the user's edits stay.
        Child<QComboBox>(dialog, "exprEditName")->setEditText("NAME");
        // These edits serve as marks. Opening the file again would put the first attribute back in
        // the name entry and 45 in the tilt.
        Child<QComboBox>(dialog, "exprEditTilt")->setEditText("10");
        Child<QCheckBox>(dialog, "cbAddGeomZ")->setChecked(true);
        QTest::keyClick(Child<QLineEdit>(dialog, "leFilePath"), Qt::Key_Return);
        EXPECT_EQ(Text(dialog, "exprEditName"), "NAME");

        // Another file resets every setting.
        Child<QRadioButton>(dialog, "rbSetSpeed")->setChecked(true);
        // This file has the same attributes and fewer points, so the same first attribute is
        // expected again. The edits and the speed choice made above must be gone.
        Confirm(dialog, other);
        EXPECT_EQ(Text(dialog, "exprEditName"), first);
        EXPECT_EQ(Text(dialog, "exprEditTilt"), "45");
        EXPECT_EQ(Text(dialog, "exprEditHeight"), "100");
        EXPECT_EQ(Text(dialog, "exprEditRotation"), "0");
        EXPECT_EQ(Text(dialog, "exprEditDuration"), "3");
        EXPECT_EQ(Text(dialog, "exprEditSpeed"), "");
        EXPECT_EQ(Text(dialog, "exprEditPause"), "0");
        EXPECT_FALSE(Child<QCheckBox>(dialog, "cbAddGeomZ")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(dialog, "rbSetDuration")->isChecked());
        // Neither opening the files nor confirming the same name again has asked the user
        // anything.
        EXPECT_TRUE(f.requests().empty());

        // Without a model there is no system to put the bookmarks in: said, not guessed.
        QString details;
        ExpectConfigurationError(f.prompt, details);
        PressOk(dialog);
        // The settings themselves are valid, so OK gets as far as reading the points. It fails
        // there because the target system is '(none)', and the dialog is not accepted.
        EXPECT_EQ(details,
                  QString::fromStdString("Error reading file: '" + other +
                                         "' (Error: The positions cannot be transformed from the "
                                         "coordinate system 'UTM84-32N' to '(none)')"));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(bookmarks.empty());
    });
}

TEST(BookmarkDialog, FilesThatDoNotOpenAreRefusedOnceAndOnOk) {
    RunIsolated([] {
        DialogFixture f;
        const std::string points = Env().dir().sub("points.shp");
        ASSERT_TRUE(MakePoints(points, 3));
        // The side files keep their lower-case suffixes and just the main file becomes upper.SHP.
        // The data stays valid, so the suffix alone can be the reason for a refusal.
        for (const char* part : {".shp", ".shx", ".dbf", ".prj"})
            std::filesystem::copy_file(
                Env().dir().sub(std::string("points") + part),
                Env().dir().sub(std::string("upper") +
                                (std::string(part) == ".shp" ? ".SHP" : part)));
        // The suffix is a supported one, so the dialog does try to open this file and fails on its
        // content.
        Env().dir().write("broken.shp", "not a shapefile");
        std::vector<Orbitra::BookmarkInfo> bookmarks;
        FDO2BookmarksDialog dialog(bookmarks, f.document, nullptr, QString());

        // An unreadable file: one box, and the same name again asks nothing.
        const std::string broken = Env().dir().sub("broken.shp");
        // One answer is queued for two confirmations. The second must not ask, or the request
        // count below would be two.
        f.prompt->answerMessage(orv::UiPrompt::Ok);
        Confirm(dialog, broken);
        Confirm(dialog, broken);
        // An assertion and not an expectation, because the next line reads the first request.
        ASSERT_EQ(f.requests().size(), 1u);
        const Prompt::Request invalid = f.requests()[0];
        EXPECT_EQ(invalid.icon, orv::UiPrompt::Icon::Critical);
        EXPECT_EQ(invalid.title, L"Invalid File");
        EXPECT_EQ(invalid.text,
                  L"The file: '" + svtest::WidenUtf8(broken) + L"' could not be opened.");
        EXPECT_FALSE(SettingsEnabled(dialog));
        // No provider reads "sdf" files here.
        const std::string sdf = Env().dir().sub("points.sdf");
        Env().dir().write("points.sdf", "SDF");
        f.prompt->answerMessage(orv::UiPrompt::Ok);
        Confirm(dialog, sdf);
        // Requests add up over the whole test, so the refusal of this file is the second one.
        ASSERT_EQ(f.requests().size(), 2u);
        EXPECT_EQ(f.requests()[1].text,
                  L"The file: '" + svtest::WidenUtf8(sdf) + L"' could not be opened.");

        // An upper-case suffix is not one of ours: refused without a word, and on OK.
        const std::string upper = Env().dir().sub("upper.SHP");
        // No answer is queued here, as a suffix outside the list brings up no box at this point.
        // The complaint comes with OK.
        Confirm(dialog, upper);
        EXPECT_FALSE(SettingsEnabled(dialog));
        QString details;
        ExpectConfigurationError(f.prompt, details);
        PressOk(dialog);
        // Two lines appear although the user made one mistake: since no file was opened, nothing
        // has filled in the coordinate system either.
        EXPECT_EQ(details, "The file extension 'SHP' is not supported.\n"
                           "The specified coordinate system is invalid.\n");
        EXPECT_NE(dialog.result(), QDialog::Accepted);

        // A missing file gives every line that applies.
        const std::string missing = Env().dir().sub("missing.txt");
        Confirm(dialog, missing);
        ExpectConfigurationError(f.prompt, details);
        PressOk(dialog);
        // The checks do not stop at the first failure. A path that does not exist is also no file,
        // has an unknown suffix and leaves the system empty, which makes four lines in this order.
        EXPECT_EQ(details, QString::fromStdString("The file: '" + missing + "' does not exist.\n'" +
                                                  missing +
                                                  "' is not a file.\nThe file extension 'txt' "
                                                  "is not supported.\nThe specified coordinate "
                                                  "system is invalid.\n"));
        EXPECT_TRUE(bookmarks.empty());
        // No queued answer is left over, so each box the test expected was really shown.
        EXPECT_EQ(f.prompt->pending(), 0u);
    });
}

TEST(BookmarkDialog, AFileWithoutSystemNeedsACodeAndBadExpressionsAreListed) {
    RunIsolated([] {
        DialogFixture f;
        const std::string plain = Env().dir().sub("plain.shp");
        ASSERT_TRUE(MakePoints(plain, 2, false));
        std::vector<Orbitra::BookmarkInfo> bookmarks;
        FDO2BookmarksDialog dialog(bookmarks, f.document, nullptr, QString());
        Confirm(dialog, plain);
        // A missing system does not keep the settings disabled. The user can go on, and OK is
        // where the gap is reported.
        EXPECT_TRUE(SettingsEnabled(dialog));
        auto* system = Child<orv::CSLineEdit>(dialog, "editSrcCS");
        EXPECT_TRUE(system->text().isEmpty());
        QString details;
        ExpectConfigurationError(f.prompt, details);
        PressOk(dialog);
        EXPECT_EQ(details, "The specified coordinate system is invalid.\n");

        // With a code, an expression that does not parse is the one line left.
        system->setCoordSys(orv::SRSCoordSys::Create(L"UTM84-32N"));
        // The operator lacks its right-hand side, so the text cannot be parsed as an expression.
        Child<QComboBox>(dialog, "exprEditTilt")->setEditText("45 +");
        ExpectConfigurationError(f.prompt, details);
        PressOk(dialog);
        // Just the beginning is compared, as the parser adds its own words after the expression.
        // There is no model here either, yet the parse error is reported, so expressions are
        // parsed before positions are transformed.
        EXPECT_TRUE(details.startsWith(
            QString::fromStdString("Error reading file: '" + plain +
                                   "' (Error: Failed to parse expression\nExpression: 45 +")))
            << details.toStdString();
        EXPECT_TRUE(bookmarks.empty());

        EXPECT_EQ(f.prompt->pending(), 0u);
    });
}

TEST(BookmarkDialog, SpeedAndDurationSwitchTheirEditorsAndTheBrowseButtonKeepsTheFolder) {
    RunIsolated([] {
        DialogFixture f;
        Env().dir().mkdir("data");
        Env().dir().mkdir("start");
        const std::string points = Env().dir().sub("data/points.shp");
        ASSERT_TRUE(MakePoints(points, 2));
        // The folder is kept by the manager and not by the dialog. It is set to "start" so that
        // the change to "data" after choosing a file can be seen.
        orv::OrvOrbitraManager::SetSequenceStorageFolder(
            QString::fromStdString(Env().dir().sub("start")));
        std::vector<Orbitra::BookmarkInfo> bookmarks;
        FDO2BookmarksDialog dialog(bookmarks, f.document, nullptr, QString());

        // The file prompt is answered from the queue, so the answer has to be there before the
        // button is clicked.
        f.prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(points)});
        QTest::mouseClick(Child<QToolButton>(dialog, "btnBrowse"), Qt::LeftButton);
        ASSERT_EQ(f.requests().size(), 1u);
        const Prompt::Request asked = f.requests()[0];
        EXPECT_EQ(asked.title, L"Select Data File");
        // For a file prompt the request's text holds the folder it starts in.
        EXPECT_EQ(asked.text, svtest::WidenUtf8(Env().dir().sub("start")));
        EXPECT_EQ(asked.filter, L"Supported Geometry Files (*.db *.sdf *.sqlite *.shp)");
        EXPECT_EQ(Child<QLineEdit>(dialog, "leFilePath")->text().toStdString(), points);
        // Choosing a file opens it at once; no Return key is needed as it is for a typed path.
        EXPECT_TRUE(SettingsEnabled(dialog));
        EXPECT_EQ(orv::OrvOrbitraManager::GetSequenceStorageFolder().toStdString(),
                  Env().dir().sub("data"));

        // Duration is the preset choice, so the speed entry and its label start out disabled.
        EXPECT_FALSE(Child<QWidget>(dialog, "exprEditSpeed")->isEnabled());
        EXPECT_FALSE(Child<QLabel>(dialog, "labelSpeed")->isEnabled());
        EXPECT_TRUE(Child<QWidget>(dialog, "exprEditDuration")->isEnabled());
        // The disabled entry gets a value of its own, so that the result shows which entry was
        // read: 3 comes from the duration and 36 from the speed.
        Child<QComboBox>(dialog, "exprEditSpeed")->setEditText("36");
        orv::FDO2Bookmarks::Config config;
        // getResult() can be called without pressing OK. It copies the current state of the
        // widgets into the record.
        dialog.getResult(config);
        EXPECT_TRUE(config.useDuration);
        EXPECT_EQ(config.speedOrDurationExpression, L"3");

        QTest::mouseClick(Child<QRadioButton>(dialog, "rbSetSpeed"), Qt::LeftButton);
        EXPECT_TRUE(Child<QWidget>(dialog, "exprEditSpeed")->isEnabled());
        EXPECT_TRUE(Child<QLabel>(dialog, "labelSpeed")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(dialog, "exprEditDuration")->isEnabled());
        EXPECT_FALSE(Child<QLabel>(dialog, "labelDuration")->isEnabled());
        // The same record is filled a second time, so both the flag and the expression must be
        // overwritten.
        dialog.getResult(config);
        EXPECT_FALSE(config.useDuration);
        EXPECT_EQ(config.speedOrDurationExpression, L"36");
        // The application's speed unit for metric lengths.
        EXPECT_EQ(config.speedUnit, orv::KilometersPerHour);
        EXPECT_EQ(config.fileName, svtest::WidenUtf8(points));
        EXPECT_EQ(config.sourceCS, orv::SRSCoordSys::Create(L"UTM84-32N"));
    });
}

// The settings are the mapping's expression entries: the file's attributes by name, a speed
// unit menu on the speed entry only, and lists emptied again when a later file fails to open.
TEST(BookmarkDialog, TheSettingsAreExpressionEntriesOverTheFilesAttributes) {
    RunIsolated([] {
        DialogFixture f;
        const std::string points = Env().dir().sub("points.shp");
        ASSERT_TRUE(MakePoints(points, 2));
        Env().dir().write("broken.shp", "not a shapefile");
        std::vector<Orbitra::BookmarkInfo> bookmarks;
        FDO2BookmarksDialog dialog(bookmarks, f.document, nullptr, QString());
        Confirm(dialog, points);
        ASSERT_TRUE(SettingsEnabled(dialog));

        // These are the eight entries of the dialog that take an expression. The two loops below
        // use this list and a shorter one, because a failed open does not clear them all.
        const char* const entries[] = {"exprEditName",     "exprEditOrderIndex", "exprEditHeight",
                                       "exprEditTilt",     "exprEditRotation",   "exprEditSpeed",
                                       "exprEditDuration", "exprEditPause"};
        for (const char* name : entries) {
            auto* entry = Child<orv::ExpressionLineEdit>(dialog, name);
            ASSERT_NE(entry, nullptr);
            QStringList shown;
            // The rows are read through the model, so the test sees the text that the list
            // displays.
            for (int row = 0; row < entry->count(); ++row)
                shown << entry->model()->index(row, 0).data(Qt::DisplayRole).toString();
            // Other rows are allowed beside the two attributes, so the test does not compare the
            // whole list.
            EXPECT_TRUE(shown.contains("NAME") && shown.contains("ORD")) << name;
            EXPECT_EQ(entry->classType(), 0) << name;
            // Without a connection the entry has just the file's attributes to offer and none from
            // a model.
            EXPECT_EQ(entry->connection(), nullptr) << name;
            // The speed entry alone carries a unit. The other seven must report 0, which means
            // they have no unit type.
            EXPECT_EQ(entry->unitType(), std::string(name) == "exprEditSpeed" ? orv::Speed : 0)
                << name;
        }
        auto* speed = Child<orv::ExpressionLineEdit>(dialog, "exprEditSpeed");
        QStringList units;
        for (QAction* action : speed->unitAction()->menu()->actions())
            units << action->text();
        EXPECT_EQ(units, QStringList({"km/h", "mph"}));
        // The first unit of the menu is the current one, in line with the kilometres per hour in
        // the result of the test above.
        EXPECT_EQ(speed->unitAction()->text(), "km/h");

        // The name and height lists go; the order and pause entries are left as they were.
        f.prompt->answerMessage(orv::UiPrompt::Ok);
        Confirm(dialog, Env().dir().sub("broken.shp"));
        EXPECT_FALSE(SettingsEnabled(dialog));
        for (const char* name : {"exprEditName", "exprEditHeight", "exprEditTilt",
                                 "exprEditRotation", "exprEditSpeed", "exprEditDuration"}) {
            // The current text goes together with the list. The entry must not keep an attribute
            // name that belonged to the earlier file.
            EXPECT_EQ(Child<QComboBox>(dialog, name)->count(), 0) << name;
            EXPECT_EQ(Text(dialog, name), "") << name;
        }
        // Not part of the loop above, since this list survives the failed open.
        EXPECT_GT(Child<QComboBox>(dialog, "exprEditOrderIndex")->count(), 0);
        EXPECT_EQ(f.requests().size(), 1u);
    });
}

// ---- the import from the view ----

struct ViewImport {
    // The document is opened from the fixture's path, so setup has to be declared, and thereby
    // built, before document.
    ViewImport() : document(OpenDocument(setup.path)) {
        view.withNavigation = true;
        // Asking for the window id makes Qt create the native window now, without the view being
        // shown.
        view.winId();
        EXPECT_TRUE(document->AddView(&view));
        // The layer must be in the database before an import, which takes the target system and
        // origin from it.
        AddLayer(document->City()->Db(), orv::Vec<3, double>(500000, 5400000, 0));
        EXPECT_TRUE(view.readFlythreadState());
    }
    // Runs before the members are destroyed, so document and view are both still alive when they
    // are separated. The view, declared later, would otherwise go first.
    ~ViewImport() { document->RemoveView(&view); }

    Orbitra::Story* story() { return view.orbitraManager()->storyboard()->FirstStory(); }
    // Without a story the count is zero, so a test can take its baseline before the first camera
    // path exists.
    unsigned sequences() {
        Orbitra::Story* s = story();
        return s ? s->SequenceCount() : 0u;
    }

    // The view's import of the file; OK in the dialog, then the answer to the question.
    void import(const std::string& path, int answer = -1, bool warned = false) {
        // The answers are queued in the order in which the import asks: the file, the dialog, then
        // the question or the message.
        setup.prompt->answerFile(Prompt::Kind::OpenFile, {svtest::WidenUtf8(path)});
        setup.prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string& name) {
            // The class name confirms that this answer reached the import dialog and not some
            // other one. The settings are left at their presets.
            EXPECT_EQ(name, "orv::FDO2BookmarksDialog");
            PressOk(*static_cast<QWidget*>(widget));
        });
        // With -1 no question is expected. 0 leaves the box without a click, which counts as
        // cancelling, and 1 clicks Continue.
        if (answer >= 0)
            setup.prompt->answerDialog(0, [this, answer](void* widget, const std::string&) {
                auto* box = static_cast<QMessageBox*>(static_cast<QWidget*>(widget));
                question = box->windowTitle() + "|" + box->text();
                // The button is found by its text because it is no standard button with a role to
                // ask for.
                if (answer == 1)
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == "Continue")
                            b->click();
            });
        if (warned)
            setup.prompt->answerMessage(orv::UiPrompt::Ok);
        // Runs the whole import, with the queued answers given along the way. Pending events are
        // then handled before anything is checked.
        view.doBookmarkImport();
        QCoreApplication::processEvents();
        // An expected question that was not asked leaves its answer in the queue and fails here.
        EXPECT_EQ(setup.prompt->pending(), 0u);
    }

    ViewFixture setup;
    std::unique_ptr<orv::OrvDocument> document;
    TestView view;
    // Holds title and text of the last question, joined by a bar. It is not cleared between
    // imports, so being empty means that none has been asked so far.
    QString question;
};

// Five points, a hundred, a hundred and one (cancelled, then continued) and lines only.
TEST(BookmarkImport, PointsBecomeACameraPathNamedAfterTheFileAndManyAreAskedAbout) {
    RunIsolated([] {
        ViewImport v;
        const std::string five = Env().dir().sub("five.shp");
        const std::string hundred = Env().dir().sub("hundred.shp");
        const std::string more = Env().dir().sub("more.shp");
        const std::string lines = Env().dir().sub("lines.shp");
        // ogr2ogr runs side by side.
        std::future<bool> made[] = {
            std::async(std::launch::async, [&] { return MakePoints(five, 5); }),
            std::async(std::launch::async, [&] { return MakePoints(hundred, 100); }),
            std::async(std::launch::async, [&] { return MakePoints(more, 101); }),
            std::async(std::launch::async, [&] {
                // The one feature is a line, so the file opens as a shapefile but has no point to
                // make a shot from.
                return svtest::WriteText(
                           lines + ".geojson",
                           "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                           "\"properties\":{},\"geometry\":{\"type\":\"LineString\","
                           "\"coordinates\":[[500000,5400000],[500010,5400010]]}}]}") &&
                       svtest::RunProcess({"ogr2ogr", "-q", "-f", "ESRI Shapefile", "-a_srs",
                                           "EPSG:32632", lines, lines + ".geojson"})
                               .exitCode == 0;
            })};
        // get() waits for the conversion. Leaving early on a failure is fine too: the futures are
        // destroyed before the paths they refer to, and those from std::async wait for their
        // thread.
        for (std::future<bool>& m : made)
            ASSERT_TRUE(m.get());

        // The story may already contain sequences, so counts and indices are relative to this
        // number. The first new one sits at index before.
        const unsigned before = v.sequences();
        v.import(five);
        ASSERT_EQ(v.sequences(), before + 1);
        const Orbitra::Sequence* sequence = v.story()->SequenceAt(before);
        // The path is named after the file without folder and suffix.
        EXPECT_EQ(sequence->name, L"five");
        EXPECT_EQ(sequence->type, 1);
        ASSERT_EQ(sequence->ShotCount(), 5u);
        for (unsigned i = 0; i < 5; ++i) {
            const Orbitra::ShotData* shot = sequence->ShotAt(i);
            EXPECT_EQ(shot->type, 11);
            // The model's origin is (500000, 5400000, 0); the camera stands 100 above.
            EXPECT_NEAR(shot->camera.eye.x, 10.0 + 10.0 * i, 1e-6);
            EXPECT_NEAR(shot->camera.eye.y, 20.0 + 5.0 * i, 1e-6);
            // The points have no height of their own, so this is the preset 100 of the height
            // entry.
            EXPECT_NEAR(shot->camera.eye.z, 100.0, 1e-6);
        }

        v.import(hundred);
        ASSERT_EQ(v.sequences(), before + 2);
        // Exactly 100 points is still within the limit, so no question comes up; the file with 101
        // is the first to be asked about.
        EXPECT_EQ(v.story()->SequenceAt(before + 1)->ShotCount(), 100u);
        EXPECT_TRUE(v.question.isEmpty());
        v.import(more, 0); // Cancel
        EXPECT_EQ(v.question,
                  "Warning|Selected file contains more than 100 Points. Do you want to continue?");
        // Cancelling leaves the story as it was, without an empty sequence.
        EXPECT_EQ(v.sequences(), before + 2);
        v.import(more, 1); // Continue
        ASSERT_EQ(v.sequences(), before + 3);
        // Continuing brings in the whole file. The limit triggers a question and does not cut the
        // path off at 100.
        EXPECT_EQ(v.story()->SequenceAt(before + 2)->ShotCount(), 101u);

        // A file without points says so and adds nothing.
        v.import(lines, -1, true);
        // The message is the last thing the import asked, so it stands at the end of the requests.
        const Prompt::Request told = v.setup.prompt->requests().back();
        EXPECT_EQ(told.title, L"Error Reading File");
        EXPECT_EQ(told.text, L"Camera Path could not be created. Selected file does not contain "
                             L"Point geometry.");
        // Still the count from before: the sequence is not created first and then left empty.
        EXPECT_EQ(v.sequences(), before + 3);
    });
}

} // namespace fdo2_bookmarks_dialog_test
