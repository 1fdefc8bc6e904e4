// The application's camera binding, hosted by a navigation manager on a plain widget with a
// renderer that records what the binding asks of the view.

#include <cmath>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include "ManagerSupport.h"
#include "NavSupport.h"
#include "svcore/BBox.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

using namespace Orbitra;

namespace camera_binding_test {

using navtest::ViewRenderer;

// Each test drives the binding through a real manager. The renderer stands for the view: it
// supplies the extent and the camera, and it counts redraws, applied cameras and suspensions.
class CameraBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings go to an ini file in a temporary directory, so a test neither reads nor
        // changes the user's own settings.
        navtest::App();
        settings = std::make_unique<QSettings>(QString::fromStdString(dir.path() + "/nav.ini"),
                                               QSettings::IniFormat);
    }
    // Starts the manager and returns its operations. The reference is good until shutDown, after
    // which the manager hands out null. EXPECT is used because gtest's ASSERT macros need a
    // function that returns void.
    orv::OrvCameraOperations& Start() {
        EXPECT_TRUE(manager.startUp(&renderer, false, settings.get()));
        return *manager.cameraOperations();
    }

    // Declared first and so destroyed last: the settings object may still write its file when it
    // is destroyed, and the directory has to exist then.
    svtest::TempDir dir;
    std::unique_ptr<QSettings> settings;
    // Qt needs an application object before the first widget is made, and member initializers run
    // before SetUp. The comma expression therefore creates the application first and then the
    // widget.
    QWidget* view = (navtest::App(), new QWidget);
    // Owns the widget that the manager is given as a plain pointer. The manager is declared last,
    // so it is destroyed while the view and the renderer still exist.
    std::unique_ptr<QWidget> viewOwner{view};
    ViewRenderer renderer;
    orv::OrvOrbitraManager manager{view, nullptr};
};

void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

// An override is used as it stands: the box 0..4 in z keeps its centre at 2, unlike the world
// extent, which is raised. Scene and global bounds both take it.
TEST_F(CameraBinding, OverrideBoxGivesCentreHalfSizesAndSizes) {
    orv::OrvCameraOperations& ops = Start();
    manager.setGlobalBoundsOverride(
        orv::BBox<3, float>(orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(10, 20, 4)));
    ops.RecalculateGlobalBounds();
    const ApplicationParameters& p = ops.GetApplicationParameters();
    ExpectVector(p.globalBox.Center(), 5, 10, 2);
    ExpectVector(p.globalBox.HalfSizes(), 5, 10, 2);
    ExpectVector(p.sceneBox.Center(), 5, 10, 2);
    ExpectVector(p.globalCenter, 5, 10, 2);
    ExpectVector(p.sceneCenter, 5, 10, 2);
    // The radius is the larger of the x and y half sizes, here max(5, 10) = 10. It is not half the
    // diagonal, which would be about 11.4.
    EXPECT_EQ(p.globalRadius, 10.0);
    EXPECT_EQ(p.sceneRadius, 10.0);
    // The new centre becomes the pivot everywhere it is kept.
    ExpectVector(ops.PivotCopy(), 5, 10, 2);
    ExpectVector(ops.GetCurrentCamera().pivot, 5, 10, 2);
}

TEST_F(CameraBinding, OverrideAndClearedOverride) {
    orv::BBox<3, float> box;
    EXPECT_FALSE(manager.globalBoundsOverride(box));
    const orv::BBox<3, float> set(orv::Vec<3, float>(1, 2, 3), orv::Vec<3, float>(4, 5, 6));
    manager.setGlobalBoundsOverride(set);
    ASSERT_TRUE(manager.globalBoundsOverride(box));
    EXPECT_EQ(box, set);
    manager.clearGlobalBoundsOverride();
    // Filled with values unlike the override, so the check below shows that a call returning false
    // leaves its output argument alone.
    orv::BBox<3, float> untouched(orv::Vec<3, float>(7, 7, 7), orv::Vec<3, float>(8, 8, 8));
    EXPECT_FALSE(manager.globalBoundsOverride(untouched));
    EXPECT_EQ(untouched.minimum()[0], 7.0f);
}

// The extent reported by the view is moved up by half its own height before it is used. With a
// height of 10 it moves by 5, so the centre goes from 5 to 10 in z while the half sizes stay the
// same.
TEST_F(CameraBinding, WorldExtentIsRaisedByHalfItsHeight) {
    renderer.extent =
        orv::BBox<3, float>(orv::Vec<3, float>(-4, -2, 0), orv::Vec<3, float>(4, 2, 10));
    orv::OrvCameraOperations& ops = Start();
    ops.RecalculateGlobalBounds();
    const ApplicationParameters& p = ops.GetApplicationParameters();
    // z 0..10 is used as 5..15.
    ExpectVector(p.globalBox.Center(), 0, 0, 10);
    ExpectVector(p.globalBox.HalfSizes(), 4, 2, 5);
    // Height does not enter the radius: the z half size is 5, yet the result is 4, the larger of
    // the x and y half sizes.
    EXPECT_EQ(p.globalRadius, 4.0);
}

// The pivot follows the centre of the bounds only when the bounds have changed. Otherwise each
// recalculation would throw away a pivot that was set in the meantime.
TEST_F(CameraBinding, UnchangedBoundsLeaveAChangedPivotAlone) {
    renderer.extent = orv::BBox<3, float>(orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(2, 2, 2));
    orv::OrvCameraOperations& ops = Start();
    ops.RecalculateGlobalBounds();
    // The extent's centre is (1, 1, 1), and raising it by half its height of 2 gives z = 2.
    ExpectVector(ops.GetCurrentCamera().pivot, 1, 1, 2);
    ops.GetCurrentCamera().pivot = Vector3(9, 9, 9);
    ops.RecalculateGlobalBounds();
    ExpectVector(ops.GetCurrentCamera().pivot, 9, 9, 9);
    // A changed extent moves it again.
    renderer.extent = orv::BBox<3, float>(orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(4, 4, 2));
    ops.RecalculateGlobalBounds();
    ExpectVector(ops.GetCurrentCamera().pivot, 2, 2, 2);
}

// In the sum below, 10 is the top of the bounds and 200 their longer side, seen with a 45 degree
// field of view. The view runs straight down, so z cannot serve as the up direction and y takes
// its place. GetHomeCamera picks up the override without a separate recalculation.
TEST_F(CameraBinding, HomeCameraLooksDownFromAboveTheBounds) {
    orv::OrvCameraOperations& ops = Start();
    manager.setGlobalBoundsOverride(
        orv::BBox<3, float>(orv::Vec<3, float>(-50, -100, -10), orv::Vec<3, float>(50, 100, 10)));
    const CameraParameters home = ops.GetHomeCamera();
    // 10 + 200 / (2 tan 22.5 deg) = 251.4213562...
    EXPECT_NEAR(home.eye.x, 0.0, 1e-9);
    EXPECT_NEAR(home.eye.y, 0.0, 1e-9);
    EXPECT_NEAR(home.eye.z, 251.42135623730951, 1e-6);
    ExpectVector(home.center, 0, 0, 0);
    ExpectVector(home.up, 0, 1, 0);
}

// Once a view is stored as home, it takes the place of the one computed from the bounds. The box
// set below would otherwise give an eye at a height of about 251.
TEST_F(CameraBinding, CurrentViewAsHomeIsKept) {
    orv::OrvCameraOperations& ops = Start();
    renderer.camera.eye = Vector3(1, 2, 3);
    renderer.camera.center = Vector3(4, 5, 6);
    renderer.camera.up = Vector3(0, 0, 1);
    EXPECT_FALSE(ops.IsHomeSet());
    // Reads the camera from the view at this moment, which is why the renderer's camera is filled
    // in first.
    ops.SetCurrentAsHome();
    EXPECT_TRUE(ops.IsHomeSet());
    // The extent changes afterwards; the stored home camera does not follow it.
    manager.setGlobalBoundsOverride(
        orv::BBox<3, float>(orv::Vec<3, float>(-50, -100, -10), orv::Vec<3, float>(50, 100, 10)));
    const CameraParameters home = ops.GetHomeCamera();
    ExpectVector(home.eye, 1, 2, 3);
    ExpectVector(home.center, 4, 5, 6);
    ExpectVector(home.up, 0, 0, 1);
}

// Takes the same path as a user: the menu entry has to lead to the same stored home camera as a
// direct call to SetCurrentAsHome.
TEST_F(CameraBinding, CubeMenuSetsTheCurrentViewAsHome) {
    orv::OrvCameraOperations& ops = Start();
    renderer.camera.eye = Vector3(1, 2, 3);
    renderer.camera.center = Vector3(4, 5, 6);
    renderer.camera.up = Vector3(0, 0, 1);
    svtest::ScopedPrompt prompt;
    // The answer is queued before the menu is opened and runs while showContextMenu is still busy.
    // It picks the entry by its text. If no entry matched, nothing would be triggered and the
    // check on IsHomeSet would fail.
    prompt->answerDialog(0, [](void* widget, const std::string& className) {
        EXPECT_EQ(className, "Orbitra::FacetronContextMenu");
        auto* menu = qobject_cast<QMenu*>(static_cast<QWidget*>(widget));
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Set Current View as Home")
                action->trigger();
    });
    EXPECT_TRUE(manager.showContextMenu(4));
    // Nothing left pending shows that the menu did come up and the queued answer was used.
    EXPECT_EQ(prompt->pending(), 0u);
    EXPECT_TRUE(ops.IsHomeSet());
    // Neither a later view nor new scene bounds move the home camera any more.
    renderer.camera.eye = Vector3(9, 9, 9);
    manager.setGlobalBoundsOverride(
        orv::BBox<3, float>(orv::Vec<3, float>(-50, -100, -10), orv::Vec<3, float>(50, 100, 10)));
    const CameraParameters home = ops.GetHomeCamera();
    ExpectVector(home.eye, 1, 2, 3);
    ExpectVector(home.center, 4, 5, 6);
    ExpectVector(home.up, 0, 0, 1);
}

TEST_F(CameraBinding, CamerasRedrawsAndShotsReachTheView) {
    orv::OrvCameraOperations& ops = Start();
    CameraParameters camera;
    camera.eye = Vector3(0, -10, 5);
    camera.center = Vector3(0, 0, 0);
    camera.up = Vector3(0, 0, 1);
    camera.pivot = Vector3(3, 2, 1);
    // Starting up may already have asked for redraws, so the count is taken here and compared as a
    // difference.
    const int updates = renderer.updates;
    ops.ApplyCameraParameters(camera);
    EXPECT_EQ(renderer.applied, 1);
    EXPECT_EQ(renderer.updates, updates + 1);
    ExpectVector(renderer.camera.eye, 0, -10, 5);
    // The pivot is kept by the operations as well as in the camera, and applying a camera has to
    // update that copy.
    ExpectVector(ops.PivotCopy(), 3, 2, 1);

    CameraParameters read;
    ops.QueryCameraParameters(read);
    ExpectVector(read.eye, 0, -10, 5);

    // A shot suspends something in the view when it begins and releases it when it ends. The order
    // matters: true first, then false.
    ops.OnBeginShot(nullptr);
    ops.OnEndShot(nullptr);
    EXPECT_EQ(renderer.suspensions, (std::vector<bool>{true, false}));
}

// With a null manager these calls must simply return. The fixture's manager is not started here,
// so its renderer has nothing to record.
TEST_F(CameraBinding, WithoutAManagerNothingHappens) {
    orv::OrvCameraOperations ops(nullptr);
    ops.RequestApplicationUpdate();
    ops.RecalculateGlobalBounds();
    ops.OnBeginShot(nullptr);
    EXPECT_EQ(renderer.updates, 0);
    EXPECT_TRUE(renderer.suspensions.empty());
}

// Starting up sets z as up and y as front, for the world and the local frame alike, and gives the
// bounds a half size of 100 before an extent has been read. A second start is refused while the
// manager runs, but works again after a shutdown.
TEST_F(CameraBinding, StartUpSetsTheSceneFrameAndTwiceFails) {
    orv::OrvCameraOperations& ops = Start();
    const ApplicationParameters& p = ops.GetApplicationParameters();
    ExpectVector(p.worldUp, 0, 0, 1);
    ExpectVector(p.localUp, 0, 0, 1);
    ExpectVector(p.worldFront, 0, 1, 0);
    ExpectVector(p.localFront, 0, 1, 0);
    EXPECT_EQ(p.globalRadius, 100.0);
    ExpectVector(p.globalBox.HalfSizes(), 100, 100, 100);
    EXPECT_FALSE(manager.startUp(&renderer, false, settings.get()));
    // From here on the manager hands out no operations until the next start, so ops and p are not
    // read again below.
    manager.shutDown();
    EXPECT_EQ(manager.cameraOperations(), nullptr);
    EXPECT_TRUE(manager.startUp(&renderer, false, settings.get()));
    EXPECT_NE(manager.cameraOperations(), nullptr);
}

} // namespace camera_binding_test
