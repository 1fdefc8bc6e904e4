// The FBX and DXF export dialog over a copy of the sample city, every box and file dialog
// answered by the scripted prompt.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "FBXExportTestSupport.h"
#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "PeerDirectory.h"
#include "RelaylinkTraceCapture.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svdata/CityObject.h"
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Relaylink/RelaylinkHandler.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/CityExtentWidget.h"
#include "svframework/Widgets/FBXExport/FBXExportConfig.h"
#include "svframework/Widgets/FBXExport/FBXExportDialog.h"
#include "svframework/Widgets/FBXExport/FbxExportExtent.h"
#include "svtest/LogCapture.h"
#include "svtest/Process.h"
#include "svtest/ScopedEnv.h"
#include "svtest/Threads.h"

namespace fbx_export_dialog_test {

namespace fs = std::filesystem;
using namespace navtown;
using namespace fbx_export_support;
using orv::UiPrompt;
using Kind = orv::UiPrompt::Kind;

// Compares the fields as text, so the expectations cover the format with two decimals as well as
// the values.
QStringList Offset(QWidget& dialog) {
    return {Child<QLineEdit>(dialog, "leOffsetX")->text(),
            Child<QLineEdit>(dialog, "leOffsetY")->text(),
            Child<QLineEdit>(dialog, "leOffsetZ")->text()};
}

// x and y through cs2cs with two decimals, z as given.
QStringList Cs2cs(const std::string& from, const std::string& to, double x, double y) {
    // The coordinates go in on standard input as one line. For 500000 and 5400000 that is
    // "500000.000000 5400000.000000", since to_string() writes six decimals.
    const svtest::ProcessResult r = svtest::RunProcess(
        {"cs2cs", "-f", "%.2f", from, to},
        svtest::ProcessOptions().Input(std::to_string(x) + " " + std::to_string(y) + "\n"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    QStringList parts = QString::fromStdString(r.out).split(QRegExp("\\s+"), Qt::SkipEmptyParts);
    // The tool prints a z value after x and y. It is dropped here, and callers append the z they
    // expect.
    return parts.mid(0, 2);
}

// Clicks the box's button with the text (a standard one by its flag when text is empty) and
// keeps the box's texts.
struct BoxSeen {
    // Copies of the texts, because the box itself is gone once it has been answered.
    QString title, text, informative;
};
// Builds a hook to queue before the box opens. It writes through the pointer when the box appears,
// so the BoxSeen must live until then. Tests that queue two hooks on one BoxSeen find the texts of
// the latest box in it.
svtest::ScriptedPrompt::FillHook Click(BoxSeen* seen, QMessageBox::StandardButton standard,
                                       QString text = QString()) {
    return [seen, standard, text](void* widget, const std::string& className) {
        EXPECT_EQ(className, "QMessageBox");
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(widget));
        ASSERT_NE(box, nullptr);
        // The texts are read before the click, because the click closes the box.
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
        // The flag is looked up first and a matching label then overrides it. A button with its
        // own label, such as Replace, is reached with NoButton and the text. If neither matches,
        // nothing is clicked, but the texts are still kept.
        QAbstractButton* button =
            standard != QMessageBox::NoButton ? box->button(standard) : nullptr;
        for (QAbstractButton* b : box->buttons())
            if (!text.isEmpty() && b->text() == text)
                button = b;
        if (button)
            button->click();
    };
}

TEST(FBXExportDialog, OffsetPresetsAndTargetSystems) {
    // The blocks build on each other: the preset chosen in one dialog is what the next one starts
    // with, so their order must stay.
    fwtest::RunIsolated([] {
        Sample sample;
        // The region's corner, converted from UTM zone 32 to the target's zone 33 by a separate
        // program, so the expected offset does not come from the dialog's own conversion.
        const QStringList lowerLeft = Cs2cs("EPSG:32632", "EPSG:32633", 500000, 5400000);
        {
            // The first dialog of a run offsets by the region's lower-left corner.
            orv::FBXExportConfig record = sample.record();
            // The dialog works on this record and writes its results into it, so the record is
            // declared first and outlives it.
            orv::FBXExportDialog dialog(record);
            EXPECT_EQ(Offset(dialog), lowerLeft + QStringList{"0.00"});
            auto* extentPreset = Child<QAction>(dialog, "Action.POA.ExtentLLF");
            EXPECT_TRUE(extentPreset->isChecked());
            auto* button = Child<QToolButton>(dialog, "tbOffset");
            EXPECT_EQ(button->toolTip(),
                      QStringLiteral("Click to offset the exported FBX data by\nthe lower left of "
                                     "the currently configured extent."));
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Export to FBX"));
            EXPECT_EQ(
                Child<QDialogButtonBox>(dialog, "btnBox")->button(QDialogButtonBox::Ok)->text(),
                QStringLiteral("Start Export"));
            Child<QAction>(dialog, "Action.POA.NoOffset")->trigger();
            // Choosing the preset rewrites all three fields at once, without waiting for OK.
            EXPECT_EQ(Offset(dialog), (QStringList{"0.00", "0.00", "0.00"}));
            EXPECT_EQ(button->toolTip(),
                      QStringLiteral("Click to not use any offset for the FBX export."));
        }
        {
            // The next dialog starts with the preset chosen last.
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            // The record is new, so the ticked preset can come just from the choice in the dialog
            // before.
            EXPECT_TRUE(Child<QAction>(dialog, "Action.POA.NoOffset")->isChecked());
            EXPECT_EQ(Offset(dialog), (QStringList{"0.00", "0.00", "0.00"}));
            Child<QAction>(dialog, "Action.POA.ExtentLLF")->trigger();
            EXPECT_EQ(Offset(dialog), lowerLeft + QStringList{"0.00"});
        }
        {
            // A record's own offset wins; a geographic pick is refused, a projected one
            // converts the offset.
            orv::FBXExportConfig record = sample.record();
            // The x and y equal what the corner preset would give, but z is 3 where the preset
            // gives 0. The 3.00 below therefore shows that the record's own offset was used.
            record.offset =
                orv::Vec<3, double>(lowerLeft[0].toDouble(), lowerLeft[1].toDouble(), 3);
            // Kept to show after the refusal that the record still holds the old system.
            const auto utm33 = record.targetCRS;
            orv::FBXExportDialog dialog(record);
            EXPECT_EQ(Offset(dialog), lowerLeft + QStringList{"3.00"});
            auto* field = Child<orv::CSLineEdit>(dialog, "leTargetCRS");
            EXPECT_EQ(field->text(), QStringLiteral("UTM84-33N"));
            // Queued before the signal, because the warning opens while the signal is being
            // handled.
            sample.prompt().answerMessage(UiPrompt::Ok);
            field->setText(QStringLiteral("LL84"));
            // Emitted by hand, since the test puts the text straight into the field; the dialog
            // checks the new system on this signal.
            emit field->coordSysChanged();
            const auto warning = Last(sample.prompt());
            EXPECT_EQ(warning.title, L"Invalid target SRS");
            EXPECT_EQ(warning.text, L"Only projective coordinate systems are supported\nas target "
                                    L"SRS for the FBX export.");
            EXPECT_EQ(field->text(), QStringLiteral("UTM84-33N"));
            EXPECT_EQ(record.targetCRS, utm33);

            // The method is called by name through Qt's meta-object system. A wrong name or
            // argument makes the call return false, which ends the test here.
            ASSERT_TRUE(QMetaObject::invokeMethod(field, "updateCS",
                                                  Q_ARG(QString, QStringLiteral("UTM84-32N"))));
            EXPECT_EQ(record.targetCRS, Cs(L"UTM84-32N")) << "the record follows at once";
            // The way back from zone 33 to 32 starts from the rounded texts that the dialog was
            // given, so both sides carry the same rounding. The height is not converted and stays
            // at 3.00.
            const QStringList back =
                Cs2cs("EPSG:32633", "EPSG:32632", lowerLeft[0].toDouble(), lowerLeft[1].toDouble());
            EXPECT_EQ(Offset(dialog), back + QStringList{"3.00"});
            EXPECT_EQ(sample.prompt().pending(), 0u);
        }
    });
}

TEST(FBXExportDialog, ASingleTargetFile) {
    fwtest::RunIsolated([] {
        Sample sample;
        svtest::ScriptedPrompt& prompt = sample.prompt();
        const QString out = sample.folder;
        {
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            auto* file = Child<QLineEdit>(dialog, "leSingleFile");
            EXPECT_EQ(file->text(), out + "/SV_Export.fbx");
            EXPECT_TRUE(Child<QRadioButton>(dialog, "rbSingleFile")->isChecked());
            file->setText(out + "/model");
            // setText() does not emit editingFinished, so the test does. This is the moment when a
            // name without an extension gets one: model becomes model.fbx.
            emit file->editingFinished();
            EXPECT_EQ(file->text(), out + "/model.fbx");
            file->setText(out + "/model.DXF");
            emit file->editingFinished();
            // DXF is accepted in capitals and left as typed, with no second extension added.
            EXPECT_EQ(file->text(), out + "/model.DXF");
            Child<QCheckBox>(dialog, "ckbMaterials")->setChecked(false);
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            // All four layers go to the one file, and the ids must come in this order, because
            // vectors compare element by element.
            const std::map<std::wstring, std::vector<std::uint64_t>> expected = {
                {W(out + "/model.DXF"), {9, 14, 12, 11}}};
            EXPECT_EQ(record.targetFiles, expected);
            EXPECT_TRUE(record.singleFile);
            // The box and the record have opposite senses: the unticked materials box sets
            // skipMaterials.
            EXPECT_TRUE(record.skipMaterials);
            // The folder alone, without the file name.
            EXPECT_EQ(dialog.recentlySetPath(), out);
            EXPECT_NEAR(record.extent.minimum()[0], 500000, 1e-6);
            EXPECT_NEAR(record.extent.maximum()[1], 5400500, 1e-6);
        }
        // Refusals at OK: the dialog stays open and the record keeps its target.
        const struct {
            QString path;
            // The complete message is compared, so the line break at the end of the invalid
            // characters text belongs to it.
            const wchar_t* error;
        } refused[] = {
            {out + "/model.obj", L"Unsupported file format."},
            {"out/model.fbx", L"Local relative paths are currently not supported for FBX export."},
            {out + "/a:b.fbx", L"The file name contains invalid characters.\n"},
            {out + "/a?b.fbx", L"The file name contains invalid characters.\n"},
            {out + "/.fbx", L"A filename is missing."},
        };
        for (const auto& c : refused) {
            orv::FBXExportConfig record = sample.record();
            // A copy from before the dialog, to show that a refused path does not reach the
            // record.
            const auto before = record.targetFiles;
            orv::FBXExportDialog dialog(record);
            // No editingFinished follows, so the path reaches accept() just as it was set, and the
            // check there has to catch it.
            Child<QLineEdit>(dialog, "leSingleFile")->setText(c.path);
            prompt.answerMessage(UiPrompt::Ok);
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted) << c.path.toStdString();
            const auto box = Last(prompt);
            EXPECT_EQ(box.title, L"Invalid Export Settings");
            EXPECT_EQ(box.text, c.error) << c.path.toStdString();
            EXPECT_EQ(record.targetFiles, before);
        }
        {
            // An empty region.
            orv::FBXExportConfig record = sample.record();
            // A default box is an empty one. The file name is left at its proposed value, so the
            // extent is what gets refused.
            record.extent = orv::BBox<2, double>();
            orv::FBXExportDialog dialog(record);
            prompt.answerMessage(UiPrompt::Ok);
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(Last(prompt).text, L"Invalid extent.");
        }
        {
            // A missing folder is made while checking; an existing file asks first.
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            auto* file = Child<QLineEdit>(dialog, "leSingleFile");
            // Two folder levels are missing here. Both exist after accept(), before any export has
            // run.
            const QString deep = out + "/new/deeper/model.fbx";
            file->setText(deep);
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(fs::is_directory((out + "/new/deeper").toStdString()));
            EXPECT_EQ(dialog.recentlySetPath(), out + "/new/deeper");
        }
        {
            const QString existing = out + "/there.fbx";
            // Opening for writing creates an empty file, and the temporary closes it again at the
            // end of the statement.
            QFile(existing).open(QIODevice::WriteOnly);
            orv::FBXExportConfig record = sample.record();
            const auto before = record.targetFiles;
            orv::FBXExportDialog dialog(record);
            auto* file = Child<QLineEdit>(dialog, "leSingleFile");
            file->setText(existing);
            BoxSeen seen;
            // The outcome is decided by the button that the hook clicks.
            prompt.answerDialog(0, Click(&seen, QMessageBox::Cancel));
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(seen.title, QStringLiteral("Replace Existing File"));
            EXPECT_EQ(
                seen.text,
                QStringLiteral("Target file already exists.\nDo you want to replace the file?"));
            EXPECT_EQ(file->text(), existing);
            // Cancelling keeps the path in the field but leaves the record untouched, so the same
            // dialog can be accepted again below.
            EXPECT_EQ(record.targetFiles, before);
            // Replace is found by its label, so no standard flag is passed.
            prompt.answerDialog(0, Click(&seen, QMessageBox::NoButton, QStringLiteral("Replace")));
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(record.targetFiles.begin()->first, W(existing));
        }
        {
            // Browsing: the save dialog starts at the field and asks no overwrite question.
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            // Starts as true so that the check below fails if the hook is never run.
            bool confirms = true;
            QString caption;
            // The hook holds references to the locals above, which works because it runs inside
            // the click() further down, in the same block.
            prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string& name) {
                EXPECT_EQ(name, "QFileDialog");
                auto* chooser = qobject_cast<QFileDialog*>(static_cast<QWidget*>(widget));
                ASSERT_NE(chooser, nullptr);
                // The option is worded in the negative: when it is set, the file dialog does not
                // ask. The question about an existing file comes from the export dialog at OK, so
                // asking here would put it twice.
                confirms = !chooser->testOption(QFileDialog::DontConfirmOverwrite);
                caption = chooser->windowTitle();
                chooser->selectFile(out + "/picked");
            });
            Child<QPushButton>(dialog, "pbSingleFile")->click();
            EXPECT_FALSE(confirms);
            EXPECT_EQ(caption, QStringLiteral("Select target file for the FBX export"));
            // The picked name has no extension, and the field completes it to picked.fbx.
            EXPECT_EQ(Child<QLineEdit>(dialog, "leSingleFile")->text(), out + "/picked.fbx");
        }
        EXPECT_EQ(prompt.pending(), 0u);
    });
}

TEST(FBXExportDialog, OneFilePerFeatureType) {
    fwtest::RunIsolated([] {
        Sample sample;
        svtest::ScriptedPrompt& prompt = sample.prompt();
        const QString out = sample.folder;
        orv::FBXExportConfig record = sample.record();
        // Held by pointer because the test replaces the dialog twice, each time with a fresh
        // record.
        auto dialog = std::make_unique<orv::FBXExportDialog>(record);
        auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
        EXPECT_FALSE(table->isEnabled());
        // The two modes exclude each other: this choice enables the table and disables the single
        // file field.
        Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
        EXPECT_TRUE(table->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(*dialog, "leSingleFile")->isEnabled());
        ASSERT_EQ(table->rowCount(), 4);
        const struct {
            // Rows are looked up by this layer id, so the test does not depend on their order in
            // the table.
            quint64 id;
            const char* name;
            const char* file;
        } proposed[] = {{9, "Ground", "ground.fbx"},
                        {14, "Buildings", "buildings.fbx"},
                        {12, "City furniture", "city_furniture.fbx"},
                        {11, "Trees", "trees.fbx"}};
        for (const auto& p : proposed) {
            const int row = RowOf(*table, p.id);
            EXPECT_EQ(table->item(row, 0)->text(), QString::fromUtf8(p.name));
            EXPECT_EQ(table->item(row, 0)->checkState(), Qt::Checked);
            // The proposed name is the layer name in lower case with an underscore for the space:
            // City furniture gives city_furniture.fbx.
            EXPECT_EQ(table->item(row, 1)->text(), out + "/" + p.file);
            EXPECT_EQ(table->item(row, 2)->toolTip(), QStringLiteral("Change target file..."));
        }

        // Trees unticked, city furniture written with the buildings, the ground refused.
        table->item(RowOf(*table, 11), 0)->setCheckState(Qt::Unchecked);
        // Changing the cell completes the extension at once, which makes this path equal to that
        // of the buildings row.
        table->item(RowOf(*table, 12), 1)->setText(out + "/buildings");
        EXPECT_EQ(table->item(RowOf(*table, 12), 1)->text(), out + "/buildings.fbx");
        // This extension is neither replaced nor refused while editing. It is reported when the
        // dialog is accepted.
        table->item(RowOf(*table, 9), 1)->setText(out + "/ground.obj");

        BoxSeen seen;
        // One invalid row is enough to bring up the box that lists all rows with their state.
        // Cancel keeps the dialog open for the second try below.
        prompt.answerDialog(0, Click(&seen, QMessageBox::Cancel));
        dialog->accept();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(seen.title, QStringLiteral("Invalid Target Files"));
        // An unticked layer is listed without a path and as Ignored, which is not an error.
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Trees</td><td></td><td>Ignored</td></tr>")))
            << seen.informative.toStdString();
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Buildings</td><td>%1/buildings.fbx</td><td>Ok</td></tr>")
                .arg(out)));
        // The refused path is set in bold, and the reason is the same message that a single file
        // would get.
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Ground</td><td><b>%1/ground.obj</b></td><td>Invalid: "
                           "Unsupported file format.</td></tr>")
                .arg(out)));

        // Ignore carries on with the valid rows and leaves the invalid ones out.
        prompt.answerDialog(0, Click(&seen, QMessageBox::Ignore));
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(record.singleFile);
        // The equal paths become one entry with both ids, buildings first. The ground was invalid
        // and the trees were unticked, so neither appears.
        const std::map<std::wstring, std::vector<std::uint64_t>> valid = {
            {W(out + "/buildings.fbx"), {14, 12}}};
        EXPECT_EQ(record.targetFiles, valid);

        // "Set Location..." moves every target; the unticked layer stays ignored.
        record = sample.record();
        dialog = std::make_unique<orv::FBXExportDialog>(record);
        // The earlier table went away with the old dialog, so the pointer has to be fetched again.
        table = Child<QTableWidget>(*dialog, "twMultiFile");
        Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
        table->item(RowOf(*table, 11), 0)->setCheckState(Qt::Unchecked);
        const QString moved = out + "/moved";
        fwtest::Env().dir().mkdir("out/moved");
        prompt.answerFile(Kind::Folder, {W(moved)});
        Child<QPushButton>(*dialog, "pbMultiFile")->click();
        // The folder chooser is opened at the folder the targets are in now, written with a
        // trailing slash.
        EXPECT_EQ(Last(prompt).text, W(out + "/"));
        EXPECT_EQ(table->item(RowOf(*table, 14), 1)->text(), moved + "/buildings.fbx");
        // The unticked row takes the new folder too, but has no file name.
        EXPECT_EQ(table->item(RowOf(*table, 11), 1)->text(), moved + "/");
        // No answer is queued for this call: ignored layers alone do not bring up the box about
        // invalid targets.
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // Three ticked layers with different names give three entries with one id each.
        const std::map<std::wstring, std::vector<std::uint64_t>> relocated = {
            {W(moved + "/buildings.fbx"), {14}},
            {W(moved + "/city_furniture.fbx"), {12}},
            {W(moved + "/ground.fbx"), {9}}};
        EXPECT_EQ(record.targetFiles, relocated);
        EXPECT_EQ(dialog->recentlySetPath(), moved);

        // Nothing ticked.
        record = sample.record();
        dialog = std::make_unique<orv::FBXExportDialog>(record);
        table = Child<QTableWidget>(*dialog, "twMultiFile");
        Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
        for (quint64 id : {9, 14, 12, 11})
            table->item(RowOf(*table, id), 0)->setCheckState(Qt::Unchecked);
        // With no valid target at all there is nothing to carry on with, so a plain message takes
        // the place of the box that offers Ignore.
        prompt.answerMessage(UiPrompt::Ok);
        dialog->accept();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Last(prompt).text, L"Missing valid target files.");
        // Each queued answer was used, so every box the test counted on did appear.
        EXPECT_EQ(prompt.pending(), 0u);
    });
}

} // namespace fbx_export_dialog_test
