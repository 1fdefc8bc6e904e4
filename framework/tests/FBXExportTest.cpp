// The settings of FBX and DXF exports: the record, and the region drawn in an offscreen document
// view while the caller waits.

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

namespace fbx_export_test {

namespace fs = std::filesystem;
using namespace navtown;
using namespace fbx_export_support;
using orv::UiPrompt;
using Kind = orv::UiPrompt::Kind;

// ---- the record ----

TEST(FBXExportConfig, StartsEmptyAndCopiesShareTheCoordinateSystems) {
    // A default record names no file and no coordinate system, yet already chooses a single file
    // with materials. A caller therefore has to fill in files, system and extent before it means
    // anything.
    const orv::FBXExportConfig fresh;
    EXPECT_TRUE(fresh.targetFiles.empty());
    EXPECT_FALSE(fresh.targetCRS);
    EXPECT_FALSE(fresh.userCS);
    EXPECT_EQ(fresh.offset, (orv::Vec<3, double>(0.0)));
    EXPECT_FALSE(fresh.extent.isValid());
    // The unset extent is an inverted box, minimum above 1e300 and maximum below -1e300. Its
    // corners are no usable coordinates until isValid() holds.
    EXPECT_GT(fresh.extent.minimum()[0], 1e300);
    EXPECT_LT(fresh.extent.maximum()[1], -1e300);
    EXPECT_TRUE(fresh.singleFile);
    EXPECT_FALSE(fresh.skipMaterials);

    orv::FBXExportConfig filled;
    // The /b path goes in before the /a path, so that finding /a first in the copies shows the
    // order comes from the path and not from insertion.
    filled.targetFiles[L"/b/x.fbx"] = {14, 9};
    filled.targetFiles[L"/a/y.dxf"] = {12};
    filled.targetCRS = Cs(L"UTM84-33N");
    filled.userCS = Cs(L"UTM84-32N");
    filled.offset = orv::Vec<3, double>(1.5, -2.25, 3.0);
    filled.extent = orv::BBox<2, double>(orv::Vec2d(1, 2), orv::Vec2d(3, 4));
    filled.singleFile = false;
    filled.skipMaterials = true;
    // The counts are taken as a baseline because others may hold the same systems. The check at
    // the end looks at the difference alone.
    const long targetUses = filled.targetCRS.use_count();
    const long userUses = filled.userCS.use_count();

    orv::FBXExportConfig copy(filled);
    orv::FBXExportConfig assigned;
    assigned = filled;
    // Copy construction and assignment go through the same checks, so a member forgotten in either
    // one shows up here.
    for (const orv::FBXExportConfig* c : {&copy, &assigned}) {
        EXPECT_EQ(c->targetFiles, filled.targetFiles);
        EXPECT_EQ(c->targetFiles.begin()->first, L"/a/y.dxf") << "ordered by path";
        // Comparing the raw pointers asks for the same object, which is stronger than two systems
        // that are merely equal.
        EXPECT_EQ(c->targetCRS.get(), filled.targetCRS.get());
        EXPECT_EQ(c->userCS.get(), filled.userCS.get());
        EXPECT_EQ(c->offset, filled.offset);
        EXPECT_EQ(c->extent.minimum(), filled.extent.minimum());
        EXPECT_EQ(c->extent.maximum(), filled.extent.maximum());
        EXPECT_FALSE(c->singleFile);
        EXPECT_TRUE(c->skipMaterials);
    }
    // The copy and the assigned record add one holder apiece, hence plus two. A deep copy would
    // leave the count unchanged.
    EXPECT_EQ(filled.targetCRS.use_count(), targetUses + 2);
    EXPECT_EQ(filled.userCS.use_count(), userUses + 2);
    // The copy's list grows from {14, 9} to three entries while the original must stay at two.
    copy.targetFiles[L"/b/x.fbx"].push_back(1);
    EXPECT_EQ(filled.targetFiles[L"/b/x.fbx"].size(), 2u) << "the lists are copied, not shared";
}

// ---- region picking ----

// The main window's part in the pick, as the calls it receives, and a close it may refuse.
class RecordingWindow : public orv::OrvMainWindow {
public:
    // In the order received. The cases below share one window, so they clear this log before they
    // start.
    std::vector<std::string> calls;
    // Read when the close event arrives, so a case can set it at any time before it calls close().
    bool refuseClose = false;
    // Just logged. The base is not called, so no real toolbar is touched.
    void ShowViewToolbars(bool show) override {
        calls.push_back(show ? "toolbars shown" : "toolbars hidden");
    }
    void SetViewExclusive(bool exclusive) override {
        calls.push_back(exclusive ? "view exclusive" : "all enabled");
        // Unlike the toolbars, this one also runs the base, so its real effect on the window is in
        // force during the pick.
        OrvMainWindow::SetViewExclusive(exclusive);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // An ignored close event makes QWidget::close() return false and keeps the window shown.
        // An accepted one lets it close and return true.
        if (refuseClose)
            event->ignore();
        else
            event->accept();
    }
};

// The log of a pick that ran to its end: the restoring calls mirror the first two in reverse
// order. A pick cut short by a closed window has just the first two.
const std::vector<std::string> kRestored = {"toolbars hidden", "view exclusive", "all enabled",
                                            "toolbars shown"};

TEST(FbxExportExtent, PicksARegionAndLeavesTheWindowAsItFoundIt) {
    fwtest::RunIsolated([] {
        // The tool below the pick's own. Finding it current again after exec() shows that the
        // region tool has left the stack.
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
            // The step is posted to the event loop and so must be set up before exec(), whose
            // waiting loop then runs it. The captured locals are still alive, as exec() returns
            // only afterwards.
            WhileWaiting(tools, [&](orv::AxisAlignedRect& region) {
                hint = region.hint;
                ClickAt(region, scene.at(10, 8));
                first = ground.last;
                // The hover comes first so that the ground point of the second corner is known
                // before the double click places it and finishes the rectangle.
                Hover(region, scene.at(-8, -6));
                second = ground.last;
                DoubleClickAt(region, scene.at(-8, -6));
            });
            EXPECT_EQ(pick.exec(), 1);
            EXPECT_EQ(hint, QStringLiteral(
                                "Please define a region: click two opposite corners, then press "
                                "Enter."));
            const orv::Vec<3, double> a = scene.db(first), b = scene.db(second);
            // The first click is the upper right corner and the second the lower left, so the
            // minimum must come from b and the maximum from a. This fails if the box keeps the
            // order of the clicks.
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
            // The step takes the tool away itself. Were exec() to pop again, it would remove the
            // start tool, which the depth check would show.
            WhileWaiting(tools, [tools](orv::AxisAlignedRect&) { tools->PopTool(); });
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_EQ(tools->CurrentTool(), &start);
            EXPECT_EQ(tools->StackCount(), depth);
            EXPECT_EQ(window.calls, kRestored);
        }
        // A close the window refuses (work still running) must not leave it disabled.
        // The test's window is the only one shown; closing it must not end the application.
        QApplication::setQuitOnLastWindowClosed(false);
        // Shown here because the refused close is judged by the window still being visible
        // afterwards.
        window.show();
        {
            window.calls.clear();
            window.refuseClose = true;
            orv::FbxExportExtent pick;
            WhileWaiting(tools, [&window](orv::AxisAlignedRect& region) {
                // The close event is handled inside close(), while the pick still waits.
                // Cancelling the contour then ends the wait.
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
            // No step is queued, since exec() must return without waiting. A queued step would
            // find the start tool and fail.
            scene.app.activeView = nullptr;
            orv::FbxExportExtent pick;
            ASSERT_EQ(scene.app.ActiveDocumentView(), nullptr);
            EXPECT_EQ(pick.exec(), 0);
            EXPECT_TRUE(window.calls.empty());
            EXPECT_EQ(tools->CurrentTool(), &start);
            // Put back for the next case, which needs a view to pick in.
            scene.app.activeView = &scene.view;
        }
        // The window really closes: the tool stays and the window is left alone.
        {
            window.calls.clear();
            window.refuseClose = false;
            // Held by pointer so that the test can look at the stack after exec() and again after
            // the destructor has run.
            auto pick = std::make_unique<orv::FbxExportExtent>();
            WhileWaiting(tools, [&window](orv::AxisAlignedRect& region) {
                EXPECT_TRUE(window.close());
                region.CancelContour();
            });
            EXPECT_EQ(pick->exec(), 0);
            EXPECT_NE(tools->CurrentTool(), &start);
            // The restoring calls are missing: once the window has closed, the pick must not
            // enable it or show its toolbars.
            EXPECT_EQ(window.calls,
                      std::vector<std::string>({"toolbars hidden", "view exclusive"}));
            pick.reset();
            EXPECT_EQ(tools->CurrentTool(), &start) << "a destroyed tool leaves the stack";
        }
        // The window is declared after the scene and so is destroyed before it. Clearing the
        // pointer keeps the application from holding a dead window.
        scene.app.window = nullptr;
        scene.view.EmptyToolManager();
    });
}

} // namespace fbx_export_test
