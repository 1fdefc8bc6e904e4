// The new-model dialog: its defaults and OK button, the checks of OK in their order with their
// messages, the replace path (what is deleted and which open document is closed), and the
// shared extent check against the coordinate system's area, its UTM zone and PROJ's cs2cs.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "DialogTestApp.h"
#include "Dialogs/NewCityDialog.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svtest/Cs2cs.h"
#include "svtest/ScriptedPrompt.h"

namespace new_city_dialog_test {

using dialogtest::Child;
using orv::BBox;
using orv::NewCityDialog;
using orv::UiPrompt;
using Box = BBox<2, double>;

// Corners go in as lower left, then upper right, in the units of the coordinate system. For LL84
// that is degrees with longitude as x, so MakeBox(13, 47, 14, 48) spans longitudes 13 to 14 and
// latitudes 47 to 48.
Box MakeBox(double x1, double y1, double x2, double y2) {
    return Box(orv::Vec<2, double>(x1, y1), orv::Vec<2, double>(x2, y2));
}

// Resolves a name against the test environment's directory and returns it as a QString, the type
// the dialog's setters and getters use. Nothing is created, so a path to a missing file can be
// built the same way.
QString Sub(const std::string& name) {
    return QString::fromStdString(fwtest::Env().dir().sub(name));
}

bool Exists(const std::string& name) {
    return std::filesystem::exists(fwtest::Env().dir().sub(name));
}

// Types into a field as the user does.
void Type(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the Backspace remove the whole old text, so the typed text
    // replaces it instead of being appended.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Sends a real mouse click, so a disabled button ignores it and the dialog's result stays what it
// was. Callers therefore set folder and name first, and preset the result to Rejected to tell
// acceptance from a leftover value.
void PressOk(NewCityDialog& dialog) {
    QTest::mouseClick(Child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
}

// Runs one dialog through a sequence in which later steps build on earlier ones: the folder /tmp
// set in the middle, for example, is the starting text expected of the first folder request at the
// end.
TEST(NewCityDialog, OpensWithItsDefaultsAndEnablesOkForFolderAndName) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        svtest::ScopedPrompt prompt;
        NewCityDialog dialog;
        EXPECT_EQ(dialog.objectName(), "NewCityDialogClass");
        EXPECT_EQ(dialog.windowTitle(), "New Model");
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
        EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditCS")->text(), "LL84");
        // The field shows the short code while the getter hands out the full WKT, so the expected
        // value is built from the same code through SRSCoordSys.
        EXPECT_EQ(dialog.GetCoordSysWkt(),
                  QString::fromStdWString(orv::SRSCoordSys::Create(L"LL84")->GetWkt()));
        EXPECT_EQ(Child<orv::CityExtentWidget>(dialog, "groupBoxCityExtent")->coordSys(),
                  orv::SRSCoordSys::Create(L"LL84"));
        auto* extentBox = Child<QCheckBox>(dialog, "checkBoxExtent");
        auto* extent = Child<QWidget>(dialog, "groupBoxCityExtent");
        auto* ok = Child<QPushButton>(dialog, "okButton");
        EXPECT_FALSE(extentBox->isChecked());
        EXPECT_FALSE(extent->isEnabled());
        EXPECT_FALSE(ok->isEnabled());
        // OK is the button that Enter presses, but by its explicit default setting and not through
        // Qt's autoDefault, which is expected to be off.
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(ok->autoDefault());

        // The name alone must not enable OK, as the folder is still empty; the second field
        // completes the pair.
        Type(Child<QLineEdit>(dialog, "lineEditCityName"), "Town");
        EXPECT_FALSE(ok->isEnabled());
        Type(Child<QLineEdit>(dialog, "lineEditDataURI"), "/tmp");
        EXPECT_TRUE(ok->isEnabled());
        // clear() and SetDataURI below change the text without key events, so the button state has
        // to follow changes made by code as well as typing.
        Child<QLineEdit>(dialog, "lineEditDataURI")->clear();
        EXPECT_FALSE(ok->isEnabled());
        dialog.SetDataURI("/tmp");
        EXPECT_TRUE(ok->isEnabled());

        // The tick enables the extent group; an extent preset ticks it, an empty one clears it.
        extentBox->setChecked(true);
        EXPECT_TRUE(extent->isEnabled());
        // A default-constructed box is not a valid extent and counts as none: it takes away the
        // tick set just above. The valid box that follows sets the tick again and must come back
        // from the getter unchanged.
        dialog.SetCityExtent(Box());
        EXPECT_FALSE(extentBox->isChecked());
        EXPECT_FALSE(extent->isEnabled());
        dialog.SetCityExtent(MakeBox(13, 47, 14, 48));
        EXPECT_TRUE(extentBox->isChecked());
        EXPECT_EQ(dialog.GetCityExtent(), MakeBox(13, 47, 14, 48));

        // The pickers go through the prompt service; a cancelled choice keeps the text.
        prompt->answerFile(UiPrompt::Kind::Folder, {L"/chosen/folder"});
        QTest::mouseClick(Child<QWidget>(dialog, "toolButtonCityURI"), Qt::LeftButton);
        EXPECT_EQ(dialog.GetDataURI(), "/chosen/folder");
        // An empty list of paths stands for a cancelled file dialog, while a list with one path is
        // a choice. The answer has to be queued before the click that asks for it.
        prompt->answerFile(UiPrompt::Kind::Folder, {});
        QTest::mouseClick(Child<QWidget>(dialog, "toolButtonCityURI"), Qt::LeftButton);
        EXPECT_EQ(dialog.GetDataURI(), "/chosen/folder");
        prompt->answerFile(UiPrompt::Kind::OpenFile, {L"/my/Own.svschema"});
        QTest::mouseClick(Child<QWidget>(dialog, "toolButtonSchemaTemplateURI"), Qt::LeftButton);
        EXPECT_EQ(dialog.GetSchemaTemplateURI(), "/my/Own.svschema");
        const auto requests = prompt->requests();
        // Three clicks give three requests: the chosen folder, the cancelled folder and the schema
        // file, which is why the schema request has index 2. The assertion also stops the body
        // before a short list is indexed.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].title, L"Select Data URI");
        // The folder request starts from what the field held at the click, here the /tmp set
        // through SetDataURI.
        EXPECT_EQ(requests[0].text, L"/tmp");
        EXPECT_EQ(requests[2].title, L"Select Schema Template File");
        EXPECT_EQ(requests[2].filter, L"Schema Template Files (*.svschema)");
    });
}

// Feeds a table of inputs through one dialog. Each failing row has a single bad entry, so the
// title and text that appear show which check rejected it.
TEST(NewCityDialog, OkChecksEachFieldInTurnAndKeepsTheInput) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        fwtest::Env().dir().mkdir("models");
        // A file of zero bytes. The row using it is accepted, so OK asks for an existing schema
        // file and does not reject one for having no content.
        fwtest::Env().dir().write("models/empty.svschema", "");
        struct Case {
            const char* what;
            QString folder;
            QString name;
            QString cs;  // typed into the coordinate-system field; empty: LL84 kept
            bool extent; // tick the extent box
            Box box;     // preset into the extent group
            QString schema;
            // An empty title also steers the loop: no answer is queued for such a row, and a
            // prompt of any kind fails it.
            std::wstring title; // empty: accepted
            std::wstring text;
        };
        const QString models = Sub("models");
        // About 0.029 by 0.020 degrees, well inside UTM zone 33, which covers longitudes 12 to 18,
        // so the extent passes and the schema rows reach the schema check.
        const Box salzburg =
            MakeBox(13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751);
        // The last three rows accept the same name in the same folder without a replace question.
        // That works because accepting the dialog does not itself create Town.sqlite; a test step
        // that did would make the next row prompt.
        const Case cases[] = {
            {"missing folder", Sub("nowhere"), "Town", "", false, Box(), "", L"Invalid Data URI",
             L"Please enter a valid path to an existing data directory."},
            {"blanks", models, "   ", "", false, Box(), "", L"Invalid Model Name",
             L"Please enter a valid model name.\nmodel name is empty"},
            {"slash", models, "a/b", "", false, Box(), "", L"Invalid Model Name",
             L"Please enter a valid model name.\nmodel name contains an invalid character: \"/\""},
            {"question mark", models, "a?b", "", false, Box(), "", L"Invalid Model Name",
             L"Please enter a valid model name.\nmodel name contains an invalid character: \"?\""},
            {"no system", models, "Town", "NOSUCHCS", false, Box(), "",
             L"Invalid Coordinate System",
             L"Please enter a valid coordinate system: a code such as LL84 or its WKT."},
            {"no extent", models, "Town", "", true, Box(), "", L"Invalid Extent",
             L"Please enter a valid extent for the model."},
            {"extent beyond", models, "Town", "", true, MakeBox(200, 0, 210, 10), "",
             L"Invalid Extent",
             L"The given extent does not intersect the defined boundaries of the model "
             L"coordinate system."},
            {"missing schema", models, "Town", "", true, salzburg, Sub("models/missing.svschema"),
             L"Invalid Schema Template URI",
             L"Please select a schema template file or leave this entry empty for default "
             L"schema."},
            {"empty schema file", models, "Town", "", true, salzburg, Sub("models/empty.svschema"),
             L"", L""},
            {"no schema", models, "Town", "", false, Box(), "", L"", L""},
            // Unticked, the extent fields are not checked whatever they hold.
            {"unticked extent", models, "Town", "", false, MakeBox(200, 0, 210, 10), "", L"", L""},
        };
        // One dialog, corrected entry by entry as a user would.
        NewCityDialog dialog;
        for (const Case& c : cases) {
            // A new prompt per row starts with no recorded requests, so the counts below belong to
            // this row alone.
            svtest::ScopedPrompt prompt;
            // A rejected OK leaves the result untouched, so it is preset here; otherwise an
            // Accepted from an earlier row could carry over.
            dialog.setResult(QDialog::Rejected);
            // The field keeps its text between rows. Without this reset the NOSUCHCS of one row
            // would make the rows after it fail on the coordinate system.
            Child<QLineEdit>(dialog, "lineEditCS")->setText("LL84");
            dialog.SetDataURI(c.folder);
            dialog.SetCityName(c.name);
            dialog.SetSchemaTemplateURI(c.schema);
            dialog.SetCityDescription("A description");
            if (!c.cs.isEmpty())
                Child<QLineEdit>(dialog, "lineEditCS")->setText(c.cs);
            dialog.SetCityExtent(c.box);
            // Must follow SetCityExtent, which sets the tick itself: a valid box ticks it and an
            // empty one clears it. The "no extent" row needs the tick with an empty box, and the
            // "unticked extent" row needs it off with a valid one.
            Child<QCheckBox>(dialog, "checkBoxExtent")->setChecked(c.extent);
            if (!c.title.empty())
                prompt->answerMessage(UiPrompt::Close);
            PressOk(dialog);
            const auto requests = prompt->requests();
            if (c.title.empty()) {
                EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.what;
                EXPECT_TRUE(requests.empty()) << c.what;
                // Without the tick the getter reports no extent, even in the last row, where the
                // fields hold the box from 200 to 210.
                if (!c.extent)
                    EXPECT_FALSE(dialog.GetCityExtent().isValid()) << c.what;
                continue;
            }
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.what;
            // Exactly one message: OK stops at the first failed check instead of reporting
            // several.
            ASSERT_EQ(requests.size(), 1u) << c.what;
            EXPECT_EQ(requests[0].title, c.title) << c.what;
            EXPECT_EQ(requests[0].text, c.text) << c.what;
            EXPECT_EQ(requests[0].buttons, UiPrompt::Close) << c.what;
            EXPECT_EQ(requests[0].icon, UiPrompt::Icon::Information) << c.what;
            // The input stays as it was.
            EXPECT_EQ(dialog.GetDataURI(), c.folder) << c.what;
            EXPECT_EQ(dialog.GetCityName(), c.name) << c.what;
            EXPECT_EQ(dialog.GetCityDescription(), "A description") << c.what;
            EXPECT_EQ(dialog.GetSchemaTemplateURI(), c.schema) << c.what;
        }
    });
}

// Calls the extent check directly, without a dialog, and covers its three refusals: the box misses
// the system's area, no UTM zone can be found for it, or its corners do not survive the way into
// that zone and back.
TEST(NewCityDialog, ExtentCheckAgainstAreaZoneAndRoundTrip) {
    fwtest::RunIsolated([] {
        dialogtest::App();
        const auto ll84 = orv::SRSCoordSys::Create(L"LL84");
        ASSERT_TRUE(ll84);
        const std::wstring outside = L"The given extent does not intersect the defined "
                                     L"boundaries of the model coordinate system.";
        const std::wstring noZone = L"The given extent cannot be mapped to an UTM projection. "
                                    L"Larger extents are not supported.";
        const std::wstring noRoundTrip =
            L"Model extent could not be transformed from model coordinate system to an UTM-SRS "
            L"and vice versa. This problem usually indicates that the specified extent is too "
            L"large.";
        struct Case {
            const char* what;
            Box box;
            std::wstring message; // empty: usable
        };
        // The zone follows from the centre of the box. For longitudes 174 to 180 the centre is
        // 177, and (177 + 180) / 6 = 59.5 puts it in zone 60. With an infinite edge the centre is
        // infinite too, so there is no zone to pick.
        const Case cases[] = {
            {"Salzburg",
             MakeBox(13.0233009463217, 47.8069988936905, 13.0523192303002, 47.8265439938751), L""},
            {"touching the area from inside", MakeBox(174, -90, 180, -80), L""},
            {"beyond the area", MakeBox(181, 10, 190, 20), outside},
            {"below the area", MakeBox(10, -100, 20, -91), outside},
            // Touches the area's edge; longitude 180 belongs to zone 60, not a 61st.
            {"point at longitude 180", MakeBox(180, 0, 180, 0), L""},
            // Meets the area, but its centre lies nowhere.
            {"reaching infinity", MakeBox(0, 0, INFINITY, 1), noZone},
            // Its corners lie 92 degrees from the zone's central meridian.
            {"corners PROJ cannot project", MakeBox(-5, -1, 179, 1), noRoundTrip},
        };
        for (const Case& c : cases) {
            svtest::ScopedPrompt prompt;
            if (!c.message.empty())
                prompt->answerMessage(UiPrompt::Close);
            QWidget parent;
            // The return value and the message go together: true with no prompt, or false with
            // exactly one.
            EXPECT_EQ(orv::checkModelExtent(&parent, ll84, c.box), c.message.empty()) << c.what;
            const auto requests = prompt->requests();
            if (c.message.empty()) {
                EXPECT_TRUE(requests.empty()) << c.what;
                continue;
            }
            ASSERT_EQ(requests.size(), 1u) << c.what;
            EXPECT_EQ(requests[0].title, L"Invalid Extent") << c.what;
            EXPECT_EQ(requests[0].text, c.message) << c.what;
            EXPECT_EQ(requests[0].buttons, UiPrompt::Close) << c.what;
        }
        // PROJ agrees on the boxes that go into their zone and on the one that does not:
        // Salzburg into zone 33N, the wide box into zone 45S (centre 87E, 0N).
        const auto into33 = svtest::RunCs2cs(
            "EPSG:4326", "EPSG:32633",
            {{13.0233009463217, 47.8069988936905}, {13.0523192303002, 47.8265439938751}}, true);
        // The count is asserted first because the loop below would pass without checking anything
        // if cs2cs returned no points.
        ASSERT_EQ(into33.size(), 2u);
        for (const auto& p : into33)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        // All four corners of the wide box. Its centre is (-5 + 179) / 2 = 87, the central
        // meridian of zone 45, so both sides lie 92 degrees away, more than a quarter of the way
        // round the globe.
        const auto into45 = svtest::RunCs2cs("EPSG:4326", "EPSG:32745",
                                             {{-5, -1}, {-5, 1}, {179, -1}, {179, 1}}, true);
        ASSERT_EQ(into45.size(), 4u);
        for (const auto& p : into45)
            EXPECT_FALSE(std::isfinite(p.x)) << p.x;
        EXPECT_EQ(ll84->GetBestFittingUTM84Projection(MakeBox(-5, -1, 179, 1))->GetCode(),
                  L"UTM84-45S");
        // For longitude 180 the plain formula gives (180 + 180) / 6 + 1 = 61, one more than there
        // are zones, so the last zone has to take in its eastern edge.
        EXPECT_EQ(ll84->GetBestFittingUTM84Projection(MakeBox(180, 0, 180, 0))->GetCode(),
                  L"UTM84-60S");
    });
}

// The replace path: a folder with the model "Town" (database and side folder), a sibling
// "Town2" and a file of another name.
struct ReplaceFolder {
    // Writes into the test environment's directory, so it is built inside the isolated body. Each
    // neighbour catches a different overreach: Town2.sqlite shares the prefix, Town.txt the base
    // name, and elsewhere/Town.sqlite the whole file name.
    ReplaceFolder() {
        auto& dir = fwtest::Env().dir();
        dir.mkdir("replace/Town.files/sub");
        dir.write("replace/Town.sqlite", "db");
        dir.write("replace/Town.files/sub/tile", "x");
        dir.write("replace/Town2.sqlite", "db");
        dir.write("replace/Town.txt", "notes");
        dir.mkdir("elsewhere");
        dir.write("elsewhere/Town.sqlite", "db");
    }
    // Looks at a file deep in the side folder, so a partly emptied folder counts as damage too.
    bool Intact() const {
        return Exists("replace/Town.sqlite") && Exists("replace/Town.files/sub/tile");
    }
    bool SiblingsKept() const {
        return Exists("replace/Town2.sqlite") && Exists("replace/Town.txt") &&
               Exists("elsewhere/Town.sqlite");
    }
};

// Five blocks share one dialog, one folder and one application object, so their order matters:
// deleted files stay deleted, and the recent list and the record of closed documents carry over.
// Later blocks write Town.sqlite anew before they start.
TEST(NewCityDialog, ReplacingDeletesOnlyTheModelAndClosesOnlyItsDocument) {
    fwtest::RunIsolated([] {
        dialogtest::DialogApp& app = dialogtest::App();
        ReplaceFolder folder;
        const QString target = Sub("replace/Town.sqlite");
        const std::wstring asked = target.toStdWString() + L" already exists.<br>Do you want "
                                                           L"to replace it?";
        // An open model of the same name in another folder.
        fwtest::CityDocument other;
        other.city = std::make_shared<dialogtest::PathModel>(Sub("elsewhere/Town.sqlite"));
        // The application holds a plain pointer to the open document. This one is declared outside
        // the blocks and outlives them, while the documents in the later blocks do not.
        app.active = &other;
        app.UpdateMRUList("Mru.Cities", Sub("elsewhere/Town.sqlite"), 5, false);
        NewCityDialog dialog;
        dialog.SetDataURI(Sub("replace"));

        {
            // No: nothing is deleted or closed and the dialog stays open.
            svtest::ScopedPrompt prompt;
            prompt->answerMessage(UiPrompt::No);
            dialog.setResult(QDialog::Rejected);
            dialog.SetCityName("Town");
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            const auto requests = prompt->requests();
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].text, asked);
            EXPECT_EQ(requests[0].title, L"Stratavo Test");
            EXPECT_EQ(requests[0].icon, UiPrompt::Icon::Question);
            EXPECT_EQ(requests[0].buttons, UiPrompt::Yes | UiPrompt::No);
            // No button is preselected, so the question does not suggest an answer to a deletion.
            EXPECT_EQ(requests[0].defaultButton, UiPrompt::NoButton);
            EXPECT_TRUE(folder.Intact());
            EXPECT_TRUE(app.closed.empty());
        }
        {
            // Yes: the model's two entries go; the other folder's model stays open and listed.
            svtest::ScopedPrompt prompt;
            prompt->answerMessage(UiPrompt::Yes);
            dialog.setResult(QDialog::Rejected);
            dialog.SetCityName("Town");
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(Exists("replace/Town.sqlite"));
            EXPECT_FALSE(Exists("replace/Town.files"));
            EXPECT_TRUE(folder.SiblingsKept());
            EXPECT_TRUE(app.closed.empty());
            // The open model has the same file name but another path, so the comparison must use
            // the whole path; matching by name would close the wrong document.
            EXPECT_EQ(app.active, &other);
            EXPECT_EQ(app.GetMRUStringList("Mru.Cities"),
                      QStringList{Sub("elsewhere/Town.sqlite")});
        }
        {
            // The open document is the model being replaced but refuses to close: its database
            // stays, and so does its entry.
            fwtest::Env().dir().write("replace/Town.sqlite", "db");
            fwtest::CityDocument same;
            same.city = std::make_shared<dialogtest::PathModel>(target);
            app.active = &same;
            // Makes the application turn down the request to close, so the answer Yes alone is not
            // enough for the replacement to go ahead.
            app.refuseClose = true;
            app.UpdateMRUList("Mru.Cities", target, 5, false);
            svtest::ScopedPrompt prompt;
            prompt->answerMessage(UiPrompt::Yes);
            dialog.setResult(QDialog::Rejected);
            dialog.SetCityName("Town");
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_TRUE(Exists("replace/Town.sqlite"));
            // The newest entry comes first, so the target added in this block stands before the
            // older one.
            EXPECT_EQ(app.GetMRUStringList("Mru.Cities"),
                      (QStringList{target, Sub("elsewhere/Town.sqlite")}));
            app.refuseClose = false;
            // The document is local to this block, so the pointer is cleared before it goes out of
            // scope. The later blocks do the same.
            app.active = nullptr;
        }
        {
            // The open document is the model being replaced: it is closed and unlisted first.
            fwtest::Env().dir().write("replace/Town.sqlite", "db");
            fwtest::CityDocument same;
            same.city = std::make_shared<dialogtest::PathModel>(target);
            app.active = &same;
            // The refused attempt left this path in the list. After the replacement just the other
            // folder's model may remain, so adding the path again must not leave a second entry
            // behind.
            app.UpdateMRUList("Mru.Cities", target, 5, false);
            svtest::ScopedPrompt prompt;
            prompt->answerMessage(UiPrompt::Yes);
            dialog.setResult(QDialog::Rejected);
            dialog.SetCityName("Town");
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // The record has not been cleared since the test began, so a count of one also shows
            // that the refused close above was not entered as a closed document.
            ASSERT_EQ(app.closed.size(), 1u);
            EXPECT_EQ(app.closed[0], &same);
            EXPECT_FALSE(Exists("replace/Town.sqlite"));
            EXPECT_EQ(app.GetMRUStringList("Mru.Cities"),
                      QStringList{Sub("elsewhere/Town.sqlite")});
            app.active = nullptr;
        }
        {
            // A name differing only in case names another file here: no question, nothing
            // closed or deleted.
            fwtest::Env().dir().write("replace/Town.sqlite", "db");
            fwtest::CityDocument same;
            same.city = std::make_shared<dialogtest::PathModel>(target);
            app.active = &same;
            // Drops the document closed in the block before, so that the check for an empty record
            // speaks for this block.
            app.closed.clear();
            svtest::ScopedPrompt prompt;
            dialog.setResult(QDialog::Rejected);
            // The path becomes TOWN.sqlite, which does not exist beside Town.sqlite on a
            // case-sensitive file system. The block depends on that: where case is ignored, both
            // names would mean the same file. No answer is queued, as no question is expected.
            dialog.SetCityName("TOWN");
            PressOk(dialog);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(prompt->requests().empty());
            EXPECT_TRUE(app.closed.empty());
            EXPECT_TRUE(Exists("replace/Town.sqlite"));
            app.active = nullptr;
        }
    });
}

} // namespace new_city_dialog_test
