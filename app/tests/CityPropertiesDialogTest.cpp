// The model properties dialog over models made by the city model API: what it shows, what Save
// writes (checked with sqlite3 on the city record), the questions of Save and Close, the
// regeneration it asks for, the extent shown in the user system (checked with cs2cs) and the
// tile size in the display unit.

#include <cmath>
#include <cstdlib>
#include <string>

#include <QCheckBox>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DialogTestApp.h"
#include "Dialogs/CityPropertiesDialog.h"
#include "Dialogs/GenerationTimeWidget.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/Database.h"
#include "svframework/Model/FdoQtConversions.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svtest/Cs2cs.h"
#include "svtest/ScriptedPrompt.h"

namespace city_properties_dialog_test {

using dialogtest::Child;
using orv::CityPropertiesDialog;
using orv::UiPrompt;
using Box = orv::BBox<2, double>;

// Corners go in as minimum first, then maximum, with x before y. For LL84 that means longitude
// before latitude, so Salzburg is 13.02, 47.81 to 13.05, 47.83.
Box MakeBox(double x1, double y1, double x2, double y2) {
    return Box(orv::Vec<2, double>(x1, y1), orv::Vec<2, double>(x2, y2));
}

// In degrees. The tests compare this box with EXPECT_EQ and no tolerance, so a dialog that
// converts it to another system and back would be noticed.
const Box kSalzburg =
    MakeBox(13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751);

// The path has to match the "models" folder that the tests pass to MakeModel, since sqlite3 opens
// the file by this name.
std::string Database(const std::string& name) {
    return fwtest::Env().dir().sub("models/" + name + ".sqlite");
}

// The whole city record as sqlite3 prints it.
std::string Record(const std::string& name) {
    // A separate process reads the file, so the result shows what has reached the disk rather than
    // what the model object holds in memory.
    const svtest::ProcessResult run =
        svtest::RunProcess({"sqlite3", Database(name), "SELECT * FROM City;"});
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. On failure the test
    // is marked failed and the output is still returned.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    return run.out;
}

// Looks up in two steps, first the extent widget and then the line edit inside it.
QLineEdit* Field(const CityPropertiesDialog& dialog, const char* name) {
    return Child<QLineEdit>(*Child<orv::CityExtentWidget>(dialog, "m_gbExtent"), name);
}

// Edits a field as the user does, so that the extent widget reports it.
void TypeInto(QLineEdit* edit, const QString& text) {
    // Key events make QLineEdit emit textEdited, which setText does not do. Backspace removes the
    // selected text, so an empty text argument leaves the field empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The click is handled before this returns, including any question it raises, so a test must queue
// its scripted answers first.
void Click(const CityPropertiesDialog& dialog, const char* button) {
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

// True when Save and Reset are both enabled, which is how the dialog shows unsaved changes. A
// false result means that at least one of the two is disabled.
bool Pending(const CityPropertiesDialog& dialog) {
    return Child<QPushButton>(dialog, "m_pbSave")->isEnabled() &&
           Child<QPushButton>(dialog, "m_pbReset")->isEnabled();
}

// A code typed into the user-system field, as the line edit reports a typed code.
void ChooseUserCs(const CityPropertiesDialog& dialog, const QString& code) {
    auto* edit = Child<orv::CSLineEdit>(dialog, "m_leUCS");
    edit->setText(code);
    // setText emits textChanged but not textEdited, so the signal for typed input is sent by hand.
    emit edit->textEdited(code);
}

TEST(CityPropertiesDialog, ClosingAsksOnlyForUnsavedChanges) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        const auto model = dialogtest::MakeModel("models", "Town", L"LL84", kSalzburg);
        // Inside a lambda ASSERT returns from the lambda alone, which is enough to keep the lines
        // below from using a null model.
        ASSERT_TRUE(model);
        // Set before the record is first read and before the dialog is built, so it belongs to the
        // starting state and does not count as an edit.
        model->SetDescription("Old town");
        {
            // Opened and closed at once: nothing asked, written or regenerated.
            const std::string before = Record("Town");
            svtest::ScopedPrompt prompt; // any question fails the test
            CityPropertiesDialog dialog(model, nullptr);
            EXPECT_EQ(dialog.objectName(), "CityPreferencesDialog");
            EXPECT_EQ(dialog.windowTitle(), "Model Properties");
            EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
            EXPECT_EQ(Child<QLabel>(dialog, "m_labelCityName")->text(), "Town");
            EXPECT_EQ(Child<QPlainTextEdit>(dialog, "m_teDescription")->toPlainText(), "Old town");
            const auto ll84 = orv::SRSCoordSys::Create(L"LL84");
            // The expected text takes the description from the coordinate system itself, so the
            // check holds whatever wording the system's definition carries.
            EXPECT_EQ(Child<QLabel>(dialog, "m_labelCoordSysCity")->text(),
                      "LL84 (" + QString::fromStdWString(ll84->GetDescription()) + ")");
            // This test chose no user system, and the field then shows the code of the model's own
            // system.
            EXPECT_EQ(Child<QLineEdit>(dialog, "m_leUCS")->text(), "LL84");
            EXPECT_TRUE(Child<QLineEdit>(dialog, "m_leUCS")->isEnabled());
            EXPECT_EQ(Child<orv::CityExtentWidget>(dialog, "m_gbExtent")->extent(), kSalzburg);
            EXPECT_FALSE(
                Child<orv::GenerationTimeWidget>(dialog, "m_gbGenerationTime")->isTimeUsed());
            EXPECT_FALSE(Pending(dialog));
            dialog.show();
            EXPECT_TRUE(dialog.close());
            EXPECT_FALSE(dialog.IsRegenerationNeeded());
            EXPECT_TRUE(prompt->requests().empty());
            EXPECT_EQ(Record("Town"), before);
        }
        {
            // The description edited: the question; Cancel keeps the dialog, No restores.
            const std::string before = Record("Town");
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            auto* description = Child<QPlainTextEdit>(dialog, "m_teDescription");
            // The typed text lands wherever the cursor stands, so the check after Cancel asks that
            // the text differ from "Old town" and does not spell out the result.
            QTest::keyClicks(description, " and more");
            EXPECT_TRUE(Pending(dialog));

            // Cancel keeps the dialog open with the text.
            prompt->answerMessage(UiPrompt::Cancel);
            dialog.show();
            Click(dialog, "m_pbClose");
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_NE(description->toPlainText(), "Old town");

            // The dialog stayed open with its edit after Cancel, so a second click on Close asks
            // the same question again.
            prompt->answerMessage(UiPrompt::No);
            Click(dialog, "m_pbClose");
            EXPECT_FALSE(dialog.isVisible());
            // Requests pile up over both clicks: index 0 is the question answered with Cancel,
            // index 1 the one answered with No.
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].title, L"Unsaved Changes");
            EXPECT_EQ(requests[1].text,
                      L"There are unsaved changes to the properties.\n\nDo you want to save them?");
            EXPECT_EQ(requests[1].buttons, UiPrompt::Yes | UiPrompt::No | UiPrompt::Cancel);
            // No puts the old text back into the field as well as closing the dialog.
            EXPECT_EQ(description->toPlainText(), "Old town");
            EXPECT_FALSE(dialog.IsRegenerationNeeded());
            EXPECT_EQ(Record("Town"), before);
        }
    });
}

TEST(CityPropertiesDialog, ModelTimeRegenerationEscapeAndAFailedSave) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        // All blocks below share this model, so each starts from what the earlier ones saved. The
        // second block relies on the first having stored a model time.
        const auto model = dialogtest::MakeModel("models", "Town");
        {
            // A new model time, confirmed and saved, then Close: regeneration.
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            auto* time = Child<orv::GenerationTimeWidget>(dialog, "m_gbGenerationTime");
            const QDateTime moment(QDate(2011, 6, 30), QTime(14, 25, 0));
            // Setting the state from code is enough to mark the dialog as changed; no signal has
            // to be emitted here.
            time->setState(true, moment);
            EXPECT_TRUE(Pending(dialog));

            // No to the question writes nothing.
            prompt->answerMessage(UiPrompt::No);
            Click(dialog, "m_pbSave");
            EXPECT_FALSE(model->hasGenerationTime());
            EXPECT_TRUE(Pending(dialog));

            prompt->answerMessage(UiPrompt::Yes);
            Click(dialog, "m_pbSave");
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].title, L"Generation Time Changed");
            EXPECT_EQ(requests[1].text,
                      L"You have changed the generation time, which will trigger a complete "
                      L"regeneration of the model. Do you want to proceed?");
            // A successful save makes the entered values the new starting point, so Save and Reset
            // are no longer both enabled.
            EXPECT_FALSE(Pending(dialog));
            EXPECT_TRUE(model->hasGenerationTime());
            // The stored text is the moment as entered, to the second and without a time zone
            // shift.
            EXPECT_EQ(dialogtest::CityRecord(Database("Town"), "_GenerateDateTime"),
                      "2011-06-30 14:25:00");
            dialog.show();
            EXPECT_TRUE(dialog.close());
            // The saved time is what asks for regeneration. The flag is still set although the
            // dialog has no unsaved changes left when it closes.
            EXPECT_TRUE(dialog.IsRegenerationNeeded());
        }
        {
            // The model time switched off and on again by hand: the current moment is saved.
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            dialog.show();
            auto* use = Child<QCheckBox>(dialog, "m_cbUseTime");
            // Checked because the block above saved a model time.
            EXPECT_TRUE(use->isChecked());
            use->click();
            use->click();
            // Taken after the clicks and moved back one second. With clicks at 12:00:10 this is
            // 12:00:09 and the saved time about 12:00:10, a difference of 1 against the limit of
            // 5. The earlier time from 2011 would miss it by years.
            const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
            prompt->answerMessage(UiPrompt::Yes);
            Click(dialog, "m_pbSave");
            const QDateTime saved = orv::fdo2qtDateTime(model->getGenerationTime());
            // The saved moment must not lie in the future.
            EXPECT_GE(saved.secsTo(QDateTime::currentDateTime()), 0);
            EXPECT_LE(std::abs(saved.secsTo(before)), 5) << saved.toString().toStdString();
            dialog.close();
            EXPECT_TRUE(dialog.IsRegenerationNeeded());
        }
        {
            svtest::ScopedPrompt prompt; // Escape asks nothing although changes are pending
            CityPropertiesDialog dialog(model, nullptr);
            dialog.show();
            QTest::keyClicks(Child<QPlainTextEdit>(dialog, "m_teDescription"), "x");
            // A changed time would ask for regeneration if it were saved, so the flag checked
            // below shows that Escape dropped it.
            Child<orv::GenerationTimeWidget>(dialog, "m_gbGenerationTime")
                ->setState(true, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
            QTest::keyClick(&dialog, Qt::Key_Escape);
            EXPECT_FALSE(dialog.isVisible());
            // QDialog handles Escape by rejecting, a different way out from the Close button,
            // which asks about unsaved changes.
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_FALSE(dialog.IsRegenerationNeeded());
            EXPECT_TRUE(prompt->requests().empty());
        }
        {
            const std::string before = Record("Town");
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            dialog.show();
            QTest::keyClicks(Child<QPlainTextEdit>(dialog, "m_teDescription"), "kept");
            // Put in without the textEdited signal. The typed description already makes the dialog
            // pending, and the bad code is found when saving.
            Child<QLineEdit>(dialog, "m_leUCS")->setText("NOSUCHCS");
            // Two answers for one click: Yes to the unsaved changes, then Close for the error
            // message that the save runs into.
            prompt->answerMessage(UiPrompt::Yes);
            prompt->answerMessage(UiPrompt::Close);
            Click(dialog, "m_pbClose");
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].title, L"Invalid Coordinate System");
            EXPECT_EQ(requests[1].text,
                      L"Please enter a valid coordinate system: a code such as LL84 or its WKT.");
            EXPECT_TRUE(dialog.isVisible());
            // The exact text can be expected because no block above saved a description, so the
            // field began empty.
            EXPECT_EQ(Child<QPlainTextEdit>(dialog, "m_teDescription")->toPlainText(), "kept");
            EXPECT_EQ(Child<QLineEdit>(dialog, "m_leUCS")->text(), "NOSUCHCS");
            EXPECT_TRUE(Pending(dialog));
            // The description was valid, yet it is not stored either: the coordinate system has to
            // be checked before anything is written.
            EXPECT_EQ(Record("Town"), before);
        }
    });
}

TEST(CityPropertiesDialog, TheExtentInTheUserSystem) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        const auto model = dialogtest::MakeModel("models", "Town", L"LL84", kSalzburg);
        {
            // Another user system converts the shown extent; Save leaves the extent alone.
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            // The same system as EPSG:32633, which cs2cs is given below.
            ChooseUserCs(dialog, "UTM84-33N");
            EXPECT_TRUE(Pending(dialog));
            // The corners as PROJ puts them into zone 33N; the box is theirs.
            const auto corners =
                svtest::RunCs2cs("EPSG:4326", "EPSG:32633",
                                 {{kSalzburg.minimum()[0], kSalzburg.minimum()[1]},
                                  {kSalzburg.minimum()[0], kSalzburg.maximum()[1]},
                                  {kSalzburg.maximum()[0], kSalzburg.minimum()[1]},
                                  {kSalzburg.maximum()[0], kSalzburg.maximum()[1]}},
                                 true);
            ASSERT_EQ(corners.size(), 4u);
            // Infinite start values let the first corner replace all four. Every corner is needed
            // because the box is tilted in the projection: Salzburg lies west of the zone's
            // central meridian at 15 degrees, so the smallest x comes from the southwest corner
            // but the smallest y from the southeast one.
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const auto& p : corners) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
            // One centimetre of tolerance leaves room for the rounding of the displayed text.
            EXPECT_NEAR(Field(dialog, "m_leMinX")->text().toDouble(), minX, 0.01);
            EXPECT_NEAR(Field(dialog, "m_leMinY")->text().toDouble(), minY, 0.01);
            EXPECT_NEAR(Field(dialog, "m_leMaxX")->text().toDouble(), maxX, 0.01);
            EXPECT_NEAR(Field(dialog, "m_leMaxY")->text().toDouble(), maxY, 0.01);

            // Save writes the user system, not the extent: the widget reported no edit.
            Click(dialog, "m_pbSave");
            EXPECT_TRUE(prompt->requests().empty());
            ASSERT_TRUE(model->getUserCS());
            EXPECT_EQ(model->getUserCS()->GetCode(), L"UTM84-33N");
            // Exact equality matters here. Converting the displayed UTM box back to degrees would
            // give a slightly larger box, because the upright UTM box encloses the tilted one.
            EXPECT_EQ(model->getExtent(true), kSalzburg);
            dialog.show();
            EXPECT_TRUE(dialog.close());
            // Changing the user system alters how the extent is displayed, not the model's data,
            // so no regeneration is asked for.
            EXPECT_FALSE(dialog.IsRegenerationNeeded());
        }
        {
            // Beyond the user system's area: the question; Yes saves.
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            // The Austrian Lambert system; the box lies west of its area (in Switzerland), well
            // inside the model's longitude and latitude. The extent widget's own file control hands
            // such a box over; typed fields only take boxes inside the system's area.
            ChooseUserCs(dialog, "EPSG:31287");
            const Box area = orv::SRSCoordSys::Create(L"EPSG:31287")->GetBoundary();
            const Box beyond = MakeBox(50000, 350000, 60000, 360000);
            // Makes sure the case is the intended one: the box ends at x = 60000, which must be
            // left of the area's western edge, or the question would have no reason to appear.
            ASSERT_LT(beyond.maximum()[0], area.minimum()[0]);
            auto* extent = Child<orv::CityExtentWidget>(dialog, "m_gbExtent");
            extent->setExtent(beyond);
            // The dialog saves an extent when the widget reports a change, as the block above
            // shows, so the signal has to follow setExtent.
            emit extent->extentChanged();

            // No leaves the stored extent as it was and the edit pending, so the next click on
            // Save asks again.
            prompt->answerMessage(UiPrompt::No);
            Click(dialog, "m_pbSave");
            EXPECT_EQ(model->getExtent(true), kSalzburg);
            prompt->answerMessage(UiPrompt::Yes);
            Click(dialog, "m_pbSave");
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[1].title, L"Invalid Extent");
            EXPECT_EQ(requests[1].text,
                      L"The given extent does not intersect the defined "
                      L"boundaries of the user coordinate system.\n\n Do you want "
                      L"to continue anyway?");
            EXPECT_EQ(requests[1].buttons, UiPrompt::Yes | UiPrompt::No);
            EXPECT_FALSE(Pending(dialog));
            // Stored in the model's system: the box of the corners as PROJ takes them back.
            const auto corners = svtest::RunCs2cs(
                "EPSG:31287", "EPSG:4326",
                {{50000, 350000}, {50000, 360000}, {60000, 350000}, {60000, 360000}}, true, true);
            ASSERT_EQ(corners.size(), 4u);
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const auto& p : corners) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
            const Box stored = model->getExtent(true);
            // 1e-7 degrees is about one centimetre of latitude, since a degree is roughly 111 km.
            EXPECT_NEAR(stored.minimum()[0], minX, 1e-7);
            EXPECT_NEAR(stored.minimum()[1], minY, 1e-7);
            EXPECT_NEAR(stored.maximum()[0], maxX, 1e-7);
            EXPECT_NEAR(stored.maximum()[1], maxY, 1e-7);
        }
        {
            // Cleared fields save the empty box and ask for regeneration.
            svtest::ScopedPrompt prompt;
            CityPropertiesDialog dialog(model, nullptr);
            // The fields are emptied one after another, so the widget passes through partly filled
            // states. None of them may raise a question.
            for (const char* name : {"m_leMinX", "m_leMinY", "m_leMaxX", "m_leMaxY"})
                TypeInto(Field(dialog, name), "");
            EXPECT_TRUE(Pending(dialog));
            Click(dialog, "m_pbSave");
            // The user system is still set, but an empty box does not bring up the question about
            // its area.
            EXPECT_TRUE(prompt->requests().empty());
            EXPECT_FALSE(model->getExtent(false).isValid());
            dialog.show();
            EXPECT_TRUE(dialog.close());
            EXPECT_TRUE(dialog.IsRegenerationNeeded());
        }
    });
}

TEST(CityPropertiesDialog, TileSizeIsShownAndStoredInTheDisplayUnit) {
    fwtest::RunIsolated([] {
        // The unit is set before the dialog is built, so that its fields are filled in feet.
        dialogtest::App().SetLengthUnit(orv::Feet);
        const auto model = dialogtest::MakeModel("models", "Town");
        // The model takes metres: 30.48 m / 0.3048 = 100 ft, the value expected in the spin box.
        model->setMaxTileSize(30.48);
        svtest::ScopedPrompt prompt;
        CityPropertiesDialog dialog(model, nullptr);
        auto* size = Child<QDoubleSpinBox>(dialog, "m_maxTileSize");
        EXPECT_EQ(size->decimals(), 0);
        EXPECT_DOUBLE_EQ(size->value(), 100);
        size->setValue(250);
        EXPECT_TRUE(Pending(dialog));
        Click(dialog, "m_pbSave");
        // 250 ft * 0.3048 = 76.2 m, so the record stays in metres whatever unit is displayed.
        EXPECT_EQ(dialogtest::CityRecord(Database("Town"), "_MaxTileSize"), "76.2");

        dialogtest::App().SetLengthUnit(orv::Kilometers);
        // A second dialog is built after the unit change, so its fields start out in kilometres.
        CityPropertiesDialog inKilometres(model, nullptr);
        auto* km = Child<QDoubleSpinBox>(inKilometres, "m_maxTileSize");
        EXPECT_EQ(km->decimals(), 3);
        // 76.2 m is 0.0762 km, which three decimals round to 0.076. Nothing is saved from this
        // dialog, so the rounded value does not reach the record.
        EXPECT_DOUBLE_EQ(km->value(), 0.076);
    });
}

TEST(CityPropertiesDialog, AModelWithoutASystemSavesTheExtentAsEntered) {
    fwtest::RunIsolated([] {
        dialogtest::DialogApp& app = dialogtest::App();
        QString path;
        {
            // The inner scope gives up this handle to the model before sqlite3 changes the file,
            // and keeps the path for opening it again.
            const auto made = dialogtest::MakeModel("models", "Bare");
            ASSERT_TRUE(made);
            path = made->GetCityUri();
        }
        // Both places are cleared, the WKT in the city record and the table of reference systems.
        // The check on GetCoordinateSystem below confirms that the reopened model finds no system.
        const svtest::ProcessResult cleared = svtest::RunProcess(
            {"sqlite3", Database("Bare"),
             "UPDATE City SET _CoordSysWkt = NULL; DELETE FROM spatial_ref_sys;"});
        ASSERT_EQ(cleared.exitCode, 0) << cleared.out;
        // Opened anew so that the model reads the changed record.
        const auto model = app.OpenCityModel(path);
        ASSERT_TRUE(model);
        ASSERT_FALSE(model->Db()->GetCoordinateSystem());
        svtest::ScopedPrompt prompt; // no check runs, so nothing is asked
        CityPropertiesDialog dialog(model, nullptr);
        EXPECT_EQ(Child<QLabel>(dialog, "m_labelCoordSysCity")->text(), "N/A");
        // Without a system for the model there is nothing to convert from, so a user system cannot
        // be entered.
        EXPECT_FALSE(Child<QLineEdit>(dialog, "m_leUCS")->isEnabled());
        // The values lie far outside the range of degrees, which shows that no longitude or
        // latitude limits are applied. Each minimum is still below its maximum.
        TypeInto(Field(dialog, "m_leMinX"), "-5000");
        TypeInto(Field(dialog, "m_leMinY"), "20");
        TypeInto(Field(dialog, "m_leMaxX"), "30");
        TypeInto(Field(dialog, "m_leMaxY"), "400000");
        Click(dialog, "m_pbSave");
        EXPECT_TRUE(prompt->requests().empty());
        EXPECT_FALSE(Pending(dialog));
        // No conversion takes place, so the whole numbers come back exactly as typed.
        EXPECT_EQ(model->getExtent(true), MakeBox(-5000, 20, 30, 400000));
    });
}

} // namespace city_properties_dialog_test
