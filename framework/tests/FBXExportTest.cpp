// The settings of FBX and DXF exports: the record, the region drawn in an offscreen document
// view while the caller waits, and the export dialog over a copy of the sample city, every box
// and file dialog answered by the scripted prompt.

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

namespace fbx_export_test {

namespace fs = std::filesystem;
using namespace navtown;
using orv::UiPrompt;
using Kind = orv::UiPrompt::Kind;

std::shared_ptr<orv::SRSCoordSys> Cs(const wchar_t* code) {
    auto cs = orv::SRSCoordSys::Create(code);
    EXPECT_TRUE(cs) << "no system";
    return cs;
}

// ---- the record ----

TEST(FBXExportConfig, StartsEmptyAndCopiesShareTheCoordinateSystems) {
    const orv::FBXExportConfig fresh;
    EXPECT_TRUE(fresh.targetFiles.empty());
    EXPECT_FALSE(fresh.targetCRS);
    EXPECT_FALSE(fresh.userCS);
    EXPECT_EQ(fresh.offset, (orv::Vec<3, double>(0.0)));
    EXPECT_FALSE(fresh.extent.isValid());
    EXPECT_GT(fresh.extent.minimum()[0], 1e300);
    EXPECT_LT(fresh.extent.maximum()[1], -1e300);
    EXPECT_TRUE(fresh.singleFile);
    EXPECT_FALSE(fresh.skipMaterials);

    orv::FBXExportConfig filled;
    filled.targetFiles[L"/b/x.fbx"] = {14, 9};
    filled.targetFiles[L"/a/y.dxf"] = {12};
    filled.targetCRS = Cs(L"UTM84-33N");
    filled.userCS = Cs(L"UTM84-32N");
    filled.offset = orv::Vec<3, double>(1.5, -2.25, 3.0);
    filled.extent = orv::BBox<2, double>(orv::Vec2d(1, 2), orv::Vec2d(3, 4));
    filled.singleFile = false;
    filled.skipMaterials = true;
    const long targetUses = filled.targetCRS.use_count();
    const long userUses = filled.userCS.use_count();

    orv::FBXExportConfig copy(filled);
    orv::FBXExportConfig assigned;
    assigned = filled;
    for (const orv::FBXExportConfig* c : {&copy, &assigned}) {
        EXPECT_EQ(c->targetFiles, filled.targetFiles);
        EXPECT_EQ(c->targetFiles.begin()->first, L"/a/y.dxf") << "ordered by path";
        EXPECT_EQ(c->targetCRS.get(), filled.targetCRS.get());
        EXPECT_EQ(c->userCS.get(), filled.userCS.get());
        EXPECT_EQ(c->offset, filled.offset);
        EXPECT_EQ(c->extent.minimum(), filled.extent.minimum());
        EXPECT_EQ(c->extent.maximum(), filled.extent.maximum());
        EXPECT_FALSE(c->singleFile);
        EXPECT_TRUE(c->skipMaterials);
    }
    EXPECT_EQ(filled.targetCRS.use_count(), targetUses + 2);
    EXPECT_EQ(filled.userCS.use_count(), userUses + 2);
    copy.targetFiles[L"/b/x.fbx"].push_back(1);
    EXPECT_EQ(filled.targetFiles[L"/b/x.fbx"].size(), 2u) << "the lists are copied, not shared";
}

// ---- region picking ----

// The main window's part in the pick, as the calls it receives, and a close it may refuse.
class RecordingWindow : public orv::OrvMainWindow {
public:
    std::vector<std::string> calls;
    bool refuseClose = false;
    void ShowViewToolbars(bool show) override {
        calls.push_back(show ? "toolbars shown" : "toolbars hidden");
    }
    void SetViewExclusive(bool exclusive) override {
        calls.push_back(exclusive ? "view exclusive" : "all enabled");
        OrvMainWindow::SetViewExclusive(exclusive);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }
};

const std::vector<std::string> kRestored = {"toolbars hidden", "view exclusive", "all enabled",
                                            "toolbars shown"};

void Hover(orv::NavToolBase& tool, QPoint at) {
    QMouseEvent e = Move(at, Qt::NoButton);
    tool.OnMousePosition(&e);
}
void ClickAt(orv::NavToolBase& tool, QPoint at) {
    Hover(tool, at);
    QMouseEvent press = navtown::Press(at, Qt::LeftButton);
    tool.OnMouseButtonDown(&press);
    QMouseEvent release = navtown::Release(at, Qt::LeftButton);
    tool.OnMouseButtonUp(&release);
}
void DoubleClickAt(orv::NavToolBase& tool, QPoint at) {
    ClickAt(tool, at);
    QMouseEvent twice = navtown::DoubleClick(at, Qt::LeftButton);
    tool.OnMouseButtonDoubleClick(&twice);
    QMouseEvent release = navtown::Release(at, Qt::LeftButton);
    tool.OnMouseButtonUp(&release);
}

// Runs the step once the pick waits, with the region tool it pushed.
void WhileWaiting(orv::ToolManager* tools, std::function<void(orv::AxisAlignedRect&)> step) {
    QTimer::singleShot(0, [tools, step] {
        auto* region = dynamic_cast<orv::AxisAlignedRect*>(tools->CurrentTool());
        ASSERT_NE(region, nullptr) << "the region tool is not current";
        step(*region);
    });
}

TEST(FbxExportExtent, PicksARegionAndLeavesTheWindowAsItFoundIt) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        Scene scene(start);
        Ground ground;
        RecordingWindow window;
        scene.app.window = &window;
        orv::ToolManager* tools = scene.view.GetToolManager();
        const int depth = tools->StackCount();

        // A finished rectangle: 1 and the box of its corners, minimum first.
        {
            orv::FbxExportExtent pick;
            V3f first, second;
            QString hint;
            WhileWaiting(tools, [&](orv::AxisAlignedRect& region) {
                hint = region.hint;
                ClickAt(region, scene.at(10, 8));
                first = ground.last;
                Hover(region, scene.at(-8, -6));
                second = ground.last;
                DoubleClickAt(region, scene.at(-8, -6));
            });
            EXPECT_EQ(pick.exec(), 1);
            EXPECT_EQ(hint, QStringLiteral(
                                "Please define a region: click two opposite corners, then press "
                                "Enter."));
            const orv::Vec<3, double> a = scene.db(first), b = scene.db(second);
            const orv::BBox<2, double> box = pick.extent();
            EXPECT_NEAR(box.minimum()[0], b[0], 1e-6);
            EXPECT_NEAR(box.minimum()[1], b[1], 1e-6);
            EXPECT_NEAR(box.maximum()[0], a[0], 1e-6);
            EXPECT_NEAR(box.maximum()[1], a[1], 1e-6);
            EXPECT_LT(box.minimum()[0], box.maximum()[0]);
            EXPECT_EQ(tools->CurrentTool(), &start);
            EXPECT_EQ(tools->StackCount(), depth);
            EXPECT_EQ(window.calls, kRestored);
        }
        // Cancelled: 0, the tool popped, the window restored, no region.
        {
            window.calls.clear();
            orv::FbxExportExtent pick;
            WhileWaiting(tools, [](orv::AxisAlignedRect& region) {
                fwtest::Key(region, true, Qt::Key_Escape);
            });
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_FALSE(pick.extent().isValid());
            EXPECT_EQ(tools->CurrentTool(), &start);
            EXPECT_EQ(window.calls, kRestored);
        }
        // Popped elsewhere (the view detached from it): 0, and nothing is popped twice.
        {
            window.calls.clear();
            orv::FbxExportExtent pick;
            WhileWaiting(tools, [tools](orv::AxisAlignedRect&) { tools->PopTool(); });
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_EQ(tools->CurrentTool(), &start);
            EXPECT_EQ(tools->StackCount(), depth);
            EXPECT_EQ(window.calls, kRestored);
        }
        // A close the window refuses (work still running) must not leave it disabled.
        // The test's window is the only one shown; closing it must not end the application.
        QApplication::setQuitOnLastWindowClosed(false);
        window.show();
        {
            window.calls.clear();
            window.refuseClose = true;
            orv::FbxExportExtent pick;
            WhileWaiting(tools, [&window](orv::AxisAlignedRect& region) {
                EXPECT_FALSE(window.close());
                region.CancelContour();
            });
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(tools->CurrentTool(), &start);
            EXPECT_EQ(window.calls, kRestored);
        }
        // No active view: nothing happens.
        {
            window.calls.clear();
            scene.app.activeView = nullptr;
            orv::FbxExportExtent pick;
            ASSERT_EQ(scene.app.ActiveDocumentView(), nullptr);
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_TRUE(window.calls.empty());
            EXPECT_EQ(tools->CurrentTool(), &start);
            scene.app.activeView = &scene.view;
        }
        // The window really closes: the tool stays and the window is left alone.
        {
            window.calls.clear();
            window.refuseClose = false;
            auto pick = std::make_unique<orv::FbxExportExtent>();
            WhileWaiting(tools, [&window](orv::AxisAlignedRect& region) {
                EXPECT_TRUE(window.close());
                region.CancelContour();
            });
            EXPECT_EQ(pick->exec(), 0);
            EXPECT_NE(tools->CurrentTool(), &start);
            EXPECT_EQ(window.calls,
                      std::vector<std::string>({"toolbars hidden", "view exclusive"}));
            pick.reset();
            EXPECT_EQ(tools->CurrentTool(), &start) << "a destroyed tool leaves the stack";
        }
        scene.app.window = nullptr;
        scene.view.EmptyToolManager();
    });
}

// ---- the dialog ----

// A copy of the sample city (its database and side files, not its tiles) open as the active
// document. Layers: 9 Ground, 11 Trees, 12 City furniture, 14 Buildings (the schema's names).
struct Sample {
    Sample() : app(Scene::FreshApp()) {
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        EXPECT_TRUE(app.LoadSettings());
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("resources/assets");
        dir.mkdir("resources/styles");
        app.SetResourceDataPath(QString::fromStdString(dir.sub("resources")));
        dir.mkdir("s/Sample.files");
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", dir.sub("s/Sample.svdb"));
        for (const fs::directory_entry& entry :
             fs::directory_iterator(std::string(SV_TILED_SAMPLE) + "/sample.files"))
            if (entry.path().filename() != "TileCache")
                fs::copy(entry.path(),
                         dir.sub("s/Sample.files/" + entry.path().filename().string()),
                         fs::copy_options::recursive);
        document = orv_view_support::OpenDocument(QString::fromStdString(dir.sub("s/Sample.svdb")));
        app.active = document.get();
        folder = QString::fromStdString(dir.sub("out"));
        dir.mkdir("out");
    }
    ~Sample() { app.active = nullptr; }

    // The record the document's export hands over: the proposed file with the layers.
    orv::FBXExportConfig record() const {
        orv::FBXExportConfig c;
        c.targetFiles[(folder + "/SV_Export.fbx").toStdWString()] = {9, 14, 12, 11};
        c.targetCRS = Cs(L"UTM84-33N");
        c.extent = orv::BBox<2, double>(orv::Vec2d(500000, 5400000), orv::Vec2d(500600, 5400500));
        return c;
    }
    svtest::ScriptedPrompt& prompt() { return *scripted; }

    ActiveApp& app;
    svtest::ScopedPrompt scripted;
    std::unique_ptr<orv::OrvDocument> document;
    QString folder;
};

template <class W> W* Child(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QStringList Offset(QWidget& dialog) {
    return {Child<QLineEdit>(dialog, "leOffsetX")->text(),
            Child<QLineEdit>(dialog, "leOffsetY")->text(),
            Child<QLineEdit>(dialog, "leOffsetZ")->text()};
}

// x and y through cs2cs with two decimals, z as given.
QStringList Cs2cs(const std::string& from, const std::string& to, double x, double y) {
    const svtest::ProcessResult r = svtest::RunProcess(
        {"cs2cs", "-f", "%.2f", from, to},
        svtest::ProcessOptions().Input(std::to_string(x) + " " + std::to_string(y) + "\n"));
    EXPECT_EQ(r.exitCode, 0) << r.out;
    QStringList parts = QString::fromStdString(r.out).split(QRegExp("\\s+"), Qt::SkipEmptyParts);
    return parts.mid(0, 2);
}

std::wstring W(const QString& s) {
    return s.toStdWString();
}

// The last request the prompt saw.
svtest::ScriptedPrompt::Request Last(svtest::ScriptedPrompt& prompt) {
    const auto all = prompt.requests();
    return all.empty() ? svtest::ScriptedPrompt::Request() : all.back();
}

// Clicks the box's button with the text (a standard one by its flag when text is empty) and
// keeps the box's texts.
struct BoxSeen {
    QString title, text, informative;
};
svtest::ScriptedPrompt::FillHook Click(BoxSeen* seen, QMessageBox::StandardButton standard,
                                       QString text = QString()) {
    return [seen, standard, text](void* widget, const std::string& className) {
        EXPECT_EQ(className, "QMessageBox");
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(widget));
        ASSERT_NE(box, nullptr);
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informative = box->informativeText();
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
    fwtest::RunIsolated([] {
        Sample sample;
        const QStringList lowerLeft = Cs2cs("EPSG:32632", "EPSG:32633", 500000, 5400000);
        {
            // The first dialog of a run offsets by the region's lower-left corner.
            orv::FBXExportConfig record = sample.record();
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
            EXPECT_EQ(Offset(dialog), (QStringList{"0.00", "0.00", "0.00"}));
            EXPECT_EQ(button->toolTip(),
                      QStringLiteral("Click to not use any offset for the FBX export."));
        }
        {
            // The next dialog starts with the preset chosen last.
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            EXPECT_TRUE(Child<QAction>(dialog, "Action.POA.NoOffset")->isChecked());
            EXPECT_EQ(Offset(dialog), (QStringList{"0.00", "0.00", "0.00"}));
            Child<QAction>(dialog, "Action.POA.ExtentLLF")->trigger();
            EXPECT_EQ(Offset(dialog), lowerLeft + QStringList{"0.00"});
        }
        {
            // A record's own offset wins; a geographic pick is refused, a projected one
            // converts the offset.
            orv::FBXExportConfig record = sample.record();
            record.offset =
                orv::Vec<3, double>(lowerLeft[0].toDouble(), lowerLeft[1].toDouble(), 3);
            const auto utm33 = record.targetCRS;
            orv::FBXExportDialog dialog(record);
            EXPECT_EQ(Offset(dialog), lowerLeft + QStringList{"3.00"});
            auto* field = Child<orv::CSLineEdit>(dialog, "leTargetCRS");
            EXPECT_EQ(field->text(), QStringLiteral("UTM84-33N"));
            sample.prompt().answerMessage(UiPrompt::Ok);
            field->setText(QStringLiteral("LL84"));
            emit field->coordSysChanged();
            const auto warning = Last(sample.prompt());
            EXPECT_EQ(warning.title, L"Invalid target SRS");
            EXPECT_EQ(warning.text, L"Only projective coordinate systems are supported\nas target "
                                    L"SRS for the FBX export.");
            EXPECT_EQ(field->text(), QStringLiteral("UTM84-33N"));
            EXPECT_EQ(record.targetCRS, utm33);

            ASSERT_TRUE(QMetaObject::invokeMethod(field, "updateCS",
                                                  Q_ARG(QString, QStringLiteral("UTM84-32N"))));
            EXPECT_EQ(record.targetCRS, Cs(L"UTM84-32N")) << "the record follows at once";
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
            emit file->editingFinished();
            EXPECT_EQ(file->text(), out + "/model.fbx");
            file->setText(out + "/model.DXF");
            emit file->editingFinished();
            EXPECT_EQ(file->text(), out + "/model.DXF");
            Child<QCheckBox>(dialog, "ckbMaterials")->setChecked(false);
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            const std::map<std::wstring, std::vector<std::uint64_t>> expected = {
                {W(out + "/model.DXF"), {9, 14, 12, 11}}};
            EXPECT_EQ(record.targetFiles, expected);
            EXPECT_TRUE(record.singleFile);
            EXPECT_TRUE(record.skipMaterials);
            EXPECT_EQ(dialog.recentlySetPath(), out);
            EXPECT_NEAR(record.extent.minimum()[0], 500000, 1e-6);
            EXPECT_NEAR(record.extent.maximum()[1], 5400500, 1e-6);
        }
        // Refusals at OK: the dialog stays open and the record keeps its target.
        const struct {
            QString path;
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
            const auto before = record.targetFiles;
            orv::FBXExportDialog dialog(record);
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
            const QString deep = out + "/new/deeper/model.fbx";
            file->setText(deep);
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(fs::is_directory((out + "/new/deeper").toStdString()));
            EXPECT_EQ(dialog.recentlySetPath(), out + "/new/deeper");
        }
        {
            const QString existing = out + "/there.fbx";
            QFile(existing).open(QIODevice::WriteOnly);
            orv::FBXExportConfig record = sample.record();
            const auto before = record.targetFiles;
            orv::FBXExportDialog dialog(record);
            auto* file = Child<QLineEdit>(dialog, "leSingleFile");
            file->setText(existing);
            BoxSeen seen;
            prompt.answerDialog(0, Click(&seen, QMessageBox::Cancel));
            dialog.accept();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(seen.title, QStringLiteral("Replace Existing File"));
            EXPECT_EQ(
                seen.text,
                QStringLiteral("Target file already exists.\nDo you want to replace the file?"));
            EXPECT_EQ(file->text(), existing);
            EXPECT_EQ(record.targetFiles, before);
            prompt.answerDialog(0, Click(&seen, QMessageBox::NoButton, QStringLiteral("Replace")));
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(record.targetFiles.begin()->first, W(existing));
        }
        {
            // Browsing: the save dialog starts at the field and asks no overwrite question.
            orv::FBXExportConfig record = sample.record();
            orv::FBXExportDialog dialog(record);
            bool confirms = true;
            QString caption;
            prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string& name) {
                EXPECT_EQ(name, "QFileDialog");
                auto* chooser = qobject_cast<QFileDialog*>(static_cast<QWidget*>(widget));
                ASSERT_NE(chooser, nullptr);
                confirms = !chooser->testOption(QFileDialog::DontConfirmOverwrite);
                caption = chooser->windowTitle();
                chooser->selectFile(out + "/picked");
            });
            Child<QPushButton>(dialog, "pbSingleFile")->click();
            EXPECT_FALSE(confirms);
            EXPECT_EQ(caption, QStringLiteral("Select target file for the FBX export"));
            EXPECT_EQ(Child<QLineEdit>(dialog, "leSingleFile")->text(), out + "/picked.fbx");
        }
        EXPECT_EQ(prompt.pending(), 0u);
    });
}

// The row of the layer in the file table.
int RowOf(QTableWidget& table, quint64 id) {
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 1)->data(orv::FBXExportDialog::LayerIdRole).value<quint64>() == id)
            return row;
    ADD_FAILURE() << "no row for layer " << id;
    return 0;
}

TEST(FBXExportDialog, OneFilePerFeatureType) {
    fwtest::RunIsolated([] {
        Sample sample;
        svtest::ScriptedPrompt& prompt = sample.prompt();
        const QString out = sample.folder;
        orv::FBXExportConfig record = sample.record();
        auto dialog = std::make_unique<orv::FBXExportDialog>(record);
        auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
        EXPECT_FALSE(table->isEnabled());
        Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
        EXPECT_TRUE(table->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(*dialog, "leSingleFile")->isEnabled());
        ASSERT_EQ(table->rowCount(), 4);
        const struct {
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
            EXPECT_EQ(table->item(row, 1)->text(), out + "/" + p.file);
            EXPECT_EQ(table->item(row, 2)->toolTip(), QStringLiteral("Change target file..."));
        }

        // Trees unticked, city furniture written with the buildings, the ground refused.
        table->item(RowOf(*table, 11), 0)->setCheckState(Qt::Unchecked);
        table->item(RowOf(*table, 12), 1)->setText(out + "/buildings");
        EXPECT_EQ(table->item(RowOf(*table, 12), 1)->text(), out + "/buildings.fbx");
        table->item(RowOf(*table, 9), 1)->setText(out + "/ground.obj");

        BoxSeen seen;
        prompt.answerDialog(0, Click(&seen, QMessageBox::Cancel));
        dialog->accept();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(seen.title, QStringLiteral("Invalid Target Files"));
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Trees</td><td></td><td>Ignored</td></tr>")))
            << seen.informative.toStdString();
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Buildings</td><td>%1/buildings.fbx</td><td>Ok</td></tr>")
                .arg(out)));
        EXPECT_TRUE(seen.informative.contains(
            QStringLiteral("<tr><td>Ground</td><td><b>%1/ground.obj</b></td><td>Invalid: "
                           "Unsupported file format.</td></tr>")
                .arg(out)));

        prompt.answerDialog(0, Click(&seen, QMessageBox::Ignore));
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_FALSE(record.singleFile);
        const std::map<std::wstring, std::vector<std::uint64_t>> valid = {
            {W(out + "/buildings.fbx"), {14, 12}}};
        EXPECT_EQ(record.targetFiles, valid);

        // "Set Location..." moves every target; the unticked layer stays ignored.
        record = sample.record();
        dialog = std::make_unique<orv::FBXExportDialog>(record);
        table = Child<QTableWidget>(*dialog, "twMultiFile");
        Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
        table->item(RowOf(*table, 11), 0)->setCheckState(Qt::Unchecked);
        const QString moved = out + "/moved";
        fwtest::Env().dir().mkdir("out/moved");
        prompt.answerFile(Kind::Folder, {W(moved)});
        Child<QPushButton>(*dialog, "pbMultiFile")->click();
        EXPECT_EQ(Last(prompt).text, W(out + "/"));
        EXPECT_EQ(table->item(RowOf(*table, 14), 1)->text(), moved + "/buildings.fbx");
        EXPECT_EQ(table->item(RowOf(*table, 11), 1)->text(), moved + "/");
        dialog->accept();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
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
        prompt.answerMessage(UiPrompt::Ok);
        dialog->accept();
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(Last(prompt).text, L"Missing valid target files.");
        EXPECT_EQ(prompt.pending(), 0u);
    });
}

// ---- the document's region export ----

struct Faces {
    int exitCode = -1;
    long faces = -1;
    std::string out;
};

Faces AssimpInfo(const QString& path) {
    Faces info;
    const svtest::ProcessResult r = svtest::RunProcess({"assimp", "info", path.toStdString()},
                                                       svtest::ProcessOptions().QuietStderr());
    info.exitCode = r.exitCode;
    info.out = r.out;
    QRegExp faces(QStringLiteral("Faces:\\s+(\\d+)"));
    if (faces.indexIn(QString::fromStdString(r.out)) >= 0)
        info.faces = faces.cap(1).toLong();
    return info;
}

// Triangles (POLYGON Z of three corners) per DXF layer as GDAL's DXF driver reads them.
std::map<std::string, long> OgrTriangles(const QString& path) {
    std::map<std::string, long> perLayer;
    const svtest::ProcessResult r =
        svtest::RunProcess({"ogrinfo", "-ro", "-al", "-q", path.toStdString()},
                           svtest::ProcessOptions().QuietStderr());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::string layer;
    for (const QString& line : QString::fromStdString(r.out).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith(QStringLiteral("Layer (String) = ")))
            layer = t.mid(17).toStdString();
        else if (t.startsWith(QStringLiteral("POLYGON Z ((")) && t.count(',') == 3)
            ++perLayer[layer];
    }
    return perLayer;
}

TEST(OrvDocumentExport, ARegionDrawnInTheViewGoesIntoTheFilesTheDialogNames) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        Scene scene(start);
        Ground ground;
        svtest::ScriptedPrompt& prompt = *scene.town.setup.prompt;
        orv::ToolManager* tools = scene.view.GetToolManager();
        orv::OrvDocument& document = *scene.town.document;
        const std::shared_ptr<orv::Database>& db = scene.town.db;
        const QString out = QString::fromStdString(fwtest::Env().dir().sub("export"));
        fwtest::Env().dir().mkdir("export");
        scene.app.SetUserDataSourcePath(out);

        // Two buildings with heights inside the region the pointer will draw.
        const orv::Vec<3, double> a = scene.db(V3f(-8, -6, 0)), b = scene.db(V3f(10, 8, 0));
        const double x0 = std::min(a[0], b[0]), y0 = std::min(a[1], b[1]);
        for (int i = 0; i < 2; ++i) {
            orv::Building building(db);
            building.clearValues();
            building.setHeight(10.0 + 5 * i);
            building.setGeometry(orv::FgfWriter::Rectangle(orv::BBox<2, double>(
                orv::Vec2d(x0 + 2 + 5 * i, y0 + 2), orv::Vec2d(x0 + 4 + 5 * i, y0 + 4))));
            ASSERT_TRUE(building.insert(nullptr));
        }
        // The generation layers of the two classes, as the generator leaves them.
        for (const wchar_t* cls : {L"Buildings", L"Markups"}) {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(std::wstring(L"_") + cls);
            record.setClassNames(cls);
            ASSERT_TRUE(record.insert(nullptr));
        }
        std::map<std::wstring, std::uint64_t> layerOf;
        {
            orv::Layer layers(db);
            ASSERT_TRUE(layers.querySequential());
            while (layers.readNext())
                layerOf[layers.getClassNames()] = static_cast<std::uint64_t>(layers.getID());
        }
        ASSERT_TRUE(layerOf.count(L"Buildings") && layerOf.count(L"Markups"));
        std::set<std::int64_t> shown;
        fwscene::LastTiles()->visible = [&shown](std::int64_t id) { return shown.count(id) > 0; };
        auto draw = [&] {
            WhileWaiting(tools, [&](orv::AxisAlignedRect& region) {
                ClickAt(region, scene.at(-8, -6));
                Hover(region, scene.at(10, 8));
                DoubleClickAt(region, scene.at(10, 8));
            });
        };
        // As the hint says: one corner, the other, Return; the ground points the two clicks hit.
        V3f firstCorner, secondCorner;
        auto clickClickReturn = [&] {
            WhileWaiting(tools, [&](orv::AxisAlignedRect& region) {
                ClickAt(region, scene.at(-8, -6));
                firstCorner = ground.last;
                Hover(region, scene.at(10, 8));
                ClickAt(region, scene.at(10, 8));
                secondCorner = ground.last;
                Hover(region, scene.at(0, 0));
                fwtest::Key(region, true, Qt::Key_Return);
            });
        };

        // Nothing shown: the warning, nothing written.
        {
            orv::FBXExportConfig record;
            record.extent = orv::BBox<2, double>(orv::Vec2d(x0, y0), orv::Vec2d(x0 + 20, y0 + 20));
            prompt.answerMessage(UiPrompt::Ok);
            document.ExportToFBX(record, out + "/none.fbx", QString());
            const auto box = Last(prompt);
            EXPECT_EQ(box.title, L"Export to Fbx");
            EXPECT_EQ(box.text, L"The selected extent is empty.<br>Nothing will be exported.");
            EXPECT_TRUE(record.targetFiles.empty());
        }
        shown = {static_cast<std::int64_t>(layerOf[L"Buildings"]),
                 static_cast<std::int64_t>(layerOf[L"Markups"])};

        // One file per feature type; the markups are never offered. The dialog opens on the
        // region drawn.
        std::vector<quint64> offered;
        QString proposed;
        orv::BBox<2, double> shownExtent;
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string& name) {
            EXPECT_EQ(name, "orv::FBXExportDialog");
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            shownExtent = Child<orv::CityExtentWidget>(*dialog, "gbExtent")->extent();
            proposed = Child<QLineEdit>(*dialog, "leSingleFile")->text();
            // The model's user system is projected: the export keeps it.
            EXPECT_EQ(Child<orv::CSLineEdit>(*dialog, "leTargetCRS")->text(),
                      QStringLiteral("UTM84-32N"));
            auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
            for (int row = 0; row < table->rowCount(); ++row)
                offered.push_back(
                    table->item(row, 1)->data(orv::FBXExportDialog::LayerIdRole).value<quint64>());
            Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
            table->item(RowOf(*table, layerOf[L"Buildings"]), 1)->setText(out + "/town");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        clickClickReturn();
        document.ExportToFBX();
        ASSERT_TRUE(shownExtent.isValid());
        // The model's user system is its database's: the fields show the drawn box.
        const orv::Vec<3, double> p = scene.db(firstCorner), q = scene.db(secondCorner);
        EXPECT_NEAR(shownExtent.minimum()[0], std::min(p[0], q[0]), 0.01);
        EXPECT_NEAR(shownExtent.minimum()[1], std::min(p[1], q[1]), 0.01);
        EXPECT_NEAR(shownExtent.maximum()[0], std::max(p[0], q[0]), 0.01);
        EXPECT_NEAR(shownExtent.maximum()[1], std::max(p[1], q[1]), 0.01);
        EXPECT_EQ(proposed, out + "/SV_Export.fbx");
        EXPECT_EQ(offered, std::vector<quint64>{layerOf[L"Buildings"]});
        // The end of the export says where the file went.
        EXPECT_EQ(Last(prompt).title, L"Export to Fbx");
        EXPECT_EQ(Last(prompt).text, W("The scene was exported to:\n" + out + "/town.fbx"));
        const Faces fbx = AssimpInfo(out + "/town.fbx");
        EXPECT_EQ(fbx.exitCode, 0) << fbx.out;
        EXPECT_GT(fbx.faces, 0) << fbx.out;
        EXPECT_NE(fbx.out.find("Buildings"), std::string::npos) << fbx.out;
        // Per feature type the proposed folder is kept as the dialog was given it.
        EXPECT_EQ(fwtest::ReadSetting(QSettings::UserScope, "RecentlyUsedFbxExportDir").toString(),
                  out + "/");

        // One file in DXF, named in capitals: GDAL and the model library read the same faces.
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            Child<QLineEdit>(*dialog, "leSingleFile")->setText(out + "/town.DXF");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(Last(prompt).text, W("The scene was exported to:\n" + out + "/town.DXF"));
        const std::map<std::string, long> triangles = OgrTriangles(out + "/town.DXF");
        ASSERT_EQ(triangles.size(), 1u);
        EXPECT_EQ(triangles.begin()->first, "Buildings");
        const Faces dxf = AssimpInfo(out + "/town.DXF");
        EXPECT_EQ(dxf.faces, triangles.begin()->second) << dxf.out;

        EXPECT_EQ(fwtest::ReadSetting(QSettings::UserScope, "RecentlyUsedFbxExportDir").toString(),
                  out);

        // A second layer of buildings: a table of two targets, each written in the format its
        // name asks for.
        {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(L"_MoreBuildings");
            record.setClassNames(L"Buildings");
            std::int64_t id = 0;
            ASSERT_TRUE(record.insert(&id));
            shown.insert(id);
            layerOf[L"more"] = static_cast<std::uint64_t>(id);
        }
        prompt.answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
            auto* dialog = qobject_cast<orv::FBXExportDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            Child<QRadioButton>(*dialog, "rbMultiFile")->setChecked(true);
            auto* table = Child<QTableWidget>(*dialog, "twMultiFile");
            ASSERT_EQ(table->rowCount(), 2);
            table->item(RowOf(*table, layerOf[L"Buildings"]), 1)->setText(out + "/mixed.fbx");
            table->item(RowOf(*table, layerOf[L"more"]), 1)->setText(out + "/mixed.dxf");
            dialog->accept();
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
        });
        prompt.answerMessage(UiPrompt::Ok);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(Last(prompt).text,
                  W("The scene was exported to:\n" + out + "/mixed.dxf\n" + out + "/mixed.fbx"));
        const Faces mixedFbx = AssimpInfo(out + "/mixed.fbx");
        EXPECT_EQ(mixedFbx.faces, fbx.faces) << mixedFbx.out;
        const std::map<std::string, long> mixedDxf = OgrTriangles(out + "/mixed.dxf");
        ASSERT_EQ(mixedDxf.size(), 1u);
        EXPECT_EQ(mixedDxf.begin()->second, triangles.begin()->second);
        QFile fbxFile(out + "/mixed.fbx");
        ASSERT_TRUE(fbxFile.open(QIODevice::ReadOnly));
        const QByteArray head = fbxFile.read(64);
        EXPECT_TRUE(head.contains("FBX") && !head.contains("SECTION")) << head.toStdString();

        // A record that already names the path keeps its own layers for it.
        {
            orv::FBXExportConfig record;
            record.extent = orv::BBox<2, double>(orv::Vec2d(x0, y0), orv::Vec2d(x0 + 20, y0 + 20));
            record.targetCRS = Cs(L"UTM84-32N");
            record.targetFiles[W(out + "/kept.fbx")] = {layerOf[L"more"]};
            int rows = -1;
            prompt.answerDialog(0, [&](void* widget, const std::string&) {
                auto* dialog = static_cast<QWidget*>(widget);
                rows = Child<QTableWidget>(*dialog, "twMultiFile")->rowCount();
            });
            document.ExportToFBX(record, out + "/kept.fbx", QString());
            EXPECT_EQ(rows, 1);
            const std::vector<std::uint64_t> kept = {layerOf[L"more"]};
            EXPECT_EQ(record.targetFiles[W(out + "/kept.fbx")], kept);
        }

        // Cancelled: nothing more is written.
        const auto before = std::distance(fs::directory_iterator(out.toStdString()), {});
        prompt.answerDialog(0);
        draw();
        document.ExportToFBX();
        EXPECT_EQ(std::distance(fs::directory_iterator(out.toStdString()), {}), before);
        EXPECT_EQ(prompt.pending(), 0u);
        fwscene::LastTiles()->visible = nullptr;
        scene.view.EmptyToolManager();
    });
}

// ---- sending to a peer application ----

// The files the peer sent back as update-model commands (the hub's test peer returns every
// message unchanged, so these are the paths it received).
std::vector<std::wstring> g_peerPaths;
bool PeerSentBack(const wchar_t* path) {
    g_peerPaths.emplace_back(path);
    return true;
}

std::vector<std::string> Sent(fwtest::RelaylinkTraceCapture& trace) {
    std::vector<std::string> sent;
    for (const std::string& line : trace.lines())
        if (line.rfind("Sending pending ", 0) == 0)
            sent.push_back(line.substr(0, line.find_last_not_of('\n') + 1));
    return sent;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The selected buildings of the sample city, exported into a temporary file that the running
// peer "Orlith" is raised for and told to load; nothing is written or sent without a selection
// nor when the file cannot be made, and a file that could not be written is not left behind.
TEST(OrvDocumentExport, TheSelectionGoesToThePeerInATemporaryFbxFile) {
    fwtest::RunIsolated([] {
        Sample sample;
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("tmp");
        fwtest::PeerDirectory peers("sendto");
        peers.local("2012.0.1.0.0", "x86_64");
        peers.registration("orlith.cflcfg", "Orlith", "2012.0.0.0",
                           std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
        // A temporary folder that holds nothing else.
        const std::string tmp = dir.sub("tmp");
        svtest::ScopedEnv tmpdir("TMPDIR", tmp);
        std::unique_ptr<orv::RelaylinkHandler> handler = orv::RelaylinkHandler::create();
        ASSERT_NE(handler, nullptr);
        handler->addUpdateModelCallback(&PeerSentBack);
        g_peerPaths.clear();
        orv::OrvMainWindow window;
        sample.app.window = &window;
        sample.app.relaylink = handler.get();
        fwtest::RelaylinkTraceCapture trace("CflRelaylinkInterAppHandler");
        orv::OrvDocument& document = *sample.document;
        const auto settle = [] {
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        };

        // Nothing selected.
        document.SendToSelection(QStringLiteral("Orlith"));
        settle();
        EXPECT_TRUE(FilesIn(tmp).empty());
        EXPECT_TRUE(Sent(trace).empty());

        const std::shared_ptr<orv::Database> db = document.GetSelectionSet()->getDatabase();
        const std::int16_t buildings = db->GetClassID(L"Buildings");

        // A selected feature the model does not hold has no extent: the write fails, and the
        // temporary file made for it goes too.
        document.GetSelectionSet()->combineFeature(Op::Add, buildings, 999999999);
        {
            svtest::LogCapture failing;
            document.SendToSelection(QStringLiteral("Orlith"));
            settle();
            EXPECT_FALSE(failing.messages(log4cplus::ERROR_LOG_LEVEL).empty());
            EXPECT_TRUE(FilesIn(tmp).empty()) << ::testing::PrintToString(FilesIn(tmp));
            EXPECT_TRUE(Sent(trace).empty());
        }
        document.GetSelectionSet()->clear(-1);

        orv::CityObject rows(db, L"Buildings");
        ASSERT_TRUE(rows.querySequential());
        for (int i = 0; i < 3 && rows.readNext(); ++i)
            document.GetSelectionSet()->combineFeature(Op::Add, buildings, rows.getID());
        ASSERT_EQ(navtown::Selected(document).size(), 3u);

        // The temporary folder is gone: no file, so nothing goes to the peer.
        {
            svtest::ScopedEnv missing("TMPDIR", dir.sub("missing"));
            svtest::LogCapture log;
            document.SendToSelection(QStringLiteral("Orlith"));
            settle();
            EXPECT_FALSE(log.messages(log4cplus::ERROR_LOG_LEVEL).empty());
            EXPECT_TRUE(Sent(trace).empty());
            EXPECT_FALSE(window.isVisible());
        }

        svtest::LogCapture log;
        document.SendToSelection(QStringLiteral("Orlith"));
        const std::vector<std::string> written = FilesIn(tmp);
        ASSERT_EQ(written.size(), 1u);
        const std::string& name = written[0];
        EXPECT_EQ(name.rfind("SV_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".fbx") << name;
        const std::string file = tmp + "/" + name;
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // The peer sends back the raise (event 0) and the message it was sent.
        ASSERT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return !g_peerPaths.empty() && window.isVisible();
        })) << "the peer received no model";
        EXPECT_EQ(g_peerPaths, std::vector<std::wstring>{W(QString::fromStdString(file))});
        // Then the busy and ready states around the handling of what came back.
        const std::vector<std::string> sent = Sent(trace);
        ASSERT_EQ(sent.size(), 4u) << ::testing::PrintToString(sent);
        EXPECT_EQ(sent[2].rfind("Sending pending message (", 0), 0u) << sent[2];
        EXPECT_NE(sent[2].find("<RelaylinkBusyState "), std::string::npos) << sent[2];
        EXPECT_NE(sent[3].find("<RelaylinkBusyState "), std::string::npos) << sent[3];
        EXPECT_EQ(sent[0], "Sending pending event: 0");
        const std::string message = "<RelaylinkDCCSend Version=\"1.0\" TargetScene=\"New\" "
                                    "FbxFilePath=\"" +
                                    file + "\" ObjectAction=\"Add\" DCCSenePath=\"???\"/>";
        EXPECT_EQ(sent[1], "Sending pending message (" + std::to_string(message.size() + 1) +
                               " bytes)" + message.substr(0, 60) + "...");
        const std::vector<std::string> infos = log.messages(log4cplus::INFO_LOG_LEVEL);
        EXPECT_EQ(std::count(infos.begin(), infos.end(),
                             "Relaylink: update model command received from: Orlith\n" + file +
                                 "\t1\t1\t???"),
                  1)
            << ::testing::PrintToString(infos);
        const Faces fbx = AssimpInfo(QString::fromStdString(file));
        EXPECT_EQ(fbx.exitCode, 0) << fbx.out;
        EXPECT_GT(fbx.faces, 0) << fbx.out;
        EXPECT_NE(fbx.out.find("Buildings"), std::string::npos) << fbx.out;

        sample.app.relaylink = nullptr;
        sample.app.window = nullptr;
    });
}

// The corners of every vertex ("v x y z") of the FBX as assimp reads it, written out as OBJ.
std::vector<std::array<double, 3>> AssimpVertices(const std::string& fbx) {
    std::vector<std::array<double, 3>> vertices;
    const std::string obj = fbx + ".obj";
    const svtest::ProcessResult r =
        svtest::RunProcess({"assimp", "export", fbx, obj}, svtest::ProcessOptions().QuietStderr());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    QFile file(QString::fromStdString(obj));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return vertices;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() == 4 && fields[0] == "v")
            vertices.push_back({fields[1].toDouble(), fields[2].toDouble(), fields[3].toDouble()});
    }
    return vertices;
}

// A model whose tiles lie far from the origin (its first generation layer says where): the
// region drawn in the view goes to the peer offset by the region's centre, so that the peer
// gets small coordinates around it.
TEST(OrvDocumentExport, ARegionGoesToThePeerOffsetByItsCentre) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        Scene scene(start);
        Ground ground;
        const svtest::TempDir& dir = fwtest::Env().dir();
        dir.mkdir("tmp");
        svtest::ScopedEnv tmpdir("TMPDIR", dir.sub("tmp"));
        fwtest::PeerDirectory peers("sendto");
        peers.local("2012.0.1.0.0", "x86_64");
        peers.registration("orlith.cflcfg", "Orlith", "2012.0.0.0",
                           std::string(SV_BIN_DIR) + "/cflhub_peer", "x86_64");
        std::unique_ptr<orv::RelaylinkHandler> handler = orv::RelaylinkHandler::create();
        ASSERT_NE(handler, nullptr);
        handler->addUpdateModelCallback(&PeerSentBack);
        g_peerPaths.clear();
        orv::OrvMainWindow window;
        scene.app.window = &window;
        scene.app.relaylink = handler.get();
        const std::shared_ptr<orv::Database>& db = scene.town.db;

        // The view's world starts at (kX, kY) of the model's system.
        constexpr double kX = 500000.0, kY = 5400000.0;
        std::int64_t layerId = 0;
        {
            orv::Layer record(db);
            record.clearValues();
            record.setNamePrefix(L"_Buildings");
            record.setClassNames(L"Buildings");
            record.setOrigin(orv::Vec3d(kX, kY, 0.0));
            ASSERT_TRUE(record.insert(&layerId));
        }
        const orv::Vec<3, double> corner = scene.db(V3f(-8, -6, 0));
        ASSERT_NEAR(corner[0], kX - 8, 1e-6);
        ASSERT_NEAR(corner[1], kY - 6, 1e-6);
        // Two footprints 2 m wide, 10 and 15 m high, at (kX - 6, kY - 4) and (kX - 1, kY - 4).
        for (int i = 0; i < 2; ++i) {
            orv::Building building(db);
            building.clearValues();
            building.setHeight(10.0 + 5 * i);
            building.setGeometry(orv::FgfWriter::Rectangle(orv::BBox<2, double>(
                orv::Vec2d(kX - 6 + 5 * i, kY - 4), orv::Vec2d(kX - 4 + 5 * i, kY - 2))));
            ASSERT_TRUE(building.insert(nullptr));
        }
        fwscene::LastTiles()->visible = [layerId](std::int64_t id) { return id == layerId; };

        V3f first, second;
        WhileWaiting(scene.view.GetToolManager(), [&](orv::AxisAlignedRect& region) {
            ClickAt(region, scene.at(-8, -6));
            first = ground.last;
            Hover(region, scene.at(10, 8));
            second = ground.last;
            DoubleClickAt(region, scene.at(10, 8));
        });
        scene.town.document->SendToRegion(QStringLiteral("Orlith"));
        ASSERT_TRUE(svtest::Eventually([&] {
            QCoreApplication::processEvents();
            return !g_peerPaths.empty();
        })) << "the peer received no model";
        const std::string sent = QString::fromStdWString(g_peerPaths[0]).toStdString();
        EXPECT_EQ(fs::path(sent).filename().string().rfind("SV_", 0), 0u) << sent;

        // The region is the box of the two points the pointer hit; its centre comes off.
        const orv::Vec<3, double> a = scene.db(first), b = scene.db(second);
        const double cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
        ASSERT_NEAR(cx, kX + 1, 1.0);
        ASSERT_NEAR(cy, kY + 1, 1.0);
        const std::vector<std::array<double, 3>> vertices = AssimpVertices(sent);
        ASSERT_FALSE(vertices.empty());
        // Read back, x and y of every corner are the footprints' less the centre, z its height.
        std::set<long> xs, ys, heights;
        for (const auto& v : vertices) {
            const double x = v[0] + cx - kX, y = v[1] + cy - kY;
            EXPECT_TRUE(std::abs(x - std::round(x)) < 1e-3 && std::abs(y - std::round(y)) < 1e-3 &&
                        std::abs(v[2] - std::round(v[2])) < 1e-3)
                << v[0] << " " << v[1] << " " << v[2];
            xs.insert(std::lround(x));
            ys.insert(std::lround(y));
            heights.insert(std::lround(v[2]));
        }
        EXPECT_EQ(xs, (std::set<long>{-6, -4, -1, 1}));
        EXPECT_EQ(ys, (std::set<long>{-4, -2}));
        EXPECT_EQ(heights, (std::set<long>{0, 10, 15}));

        fwscene::LastTiles()->visible = nullptr;
        scene.app.relaylink = nullptr;
        scene.app.window = nullptr;
        scene.view.EmptyToolManager();
    });
}

} // namespace fbx_export_test
