// The navigation manager's start-up, settings and shut-down on a plain widget with a renderer
// that has no graphics device: which components it makes, which keys it reads and writes.

#include <memory>

#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "ManagerSupport.h"
#include "NavSupport.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/Core/parameters/GyrodialParameters.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvNavigationBarObserver.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvShotEditor.h"
#include "svtest/TempDir.h"

namespace manager_startup_test {

// Each test gets a fresh manager, a plain widget, a renderer without a graphics device and an ini
// file in a temporary folder. A test may seed the ini file, then calls startUp, inspects what the
// manager built and, in several cases, calls shutDown to see what was saved. The second argument
// of startUp decides whether shutDown writes the settings back. The navigation bar keeps its keys
// apart, in the default QSettings store. A running manager refuses a second startUp, so shutDown
// must come in between.
class ManagerStartup : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        // The bar's own keys go to the default store; keep it inside the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.path()));
        // setPath does not affect QSettings objects that already exist, so it has to come before
        // this one. Clearing gives the bar an empty default store to start from.
        QSettings().clear();
        store = std::make_unique<QSettings>(QString::fromStdString(dir.path() + "/nav.ini"),
                                            QSettings::IniFormat);
        view = std::make_unique<QWidget>();
        manager = std::make_unique<orv::OrvOrbitraManager>(view.get(), nullptr);
    }
    // Drops the manager while the renderer, the widget and the store it was given still exist,
    // also when a test ends early on a failed ASSERT.
    void TearDown() override { manager.reset(); }

    // Declared first and so destroyed last: the store may still flush its ini file into this
    // folder when it is destroyed.
    svtest::TempDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<QWidget> view;
    navtest::ViewRenderer renderer;
    std::unique_ptr<orv::OrvOrbitraManager> manager;
};

// With no keys stored, the components must come up with the built-in defaults, and shutDown must
// then write those same defaults out.
TEST_F(ManagerStartup, EmptyStoreGivesDefaultsAndPersistingWritesTheTwentyEightKeys) {
    ASSERT_TRUE(manager->startUp(&renderer, true, store.get()));
    ASSERT_NE(manager->gyrodial(), nullptr);
    EXPECT_EQ(manager->gyrodial()->DefaultWheelType(), 2);
    EXPECT_EQ(manager->gyrodial()->Parameters().largeWheelSize, 128);
    EXPECT_EQ(manager->gyrodial()->Parameters().miniWheelSize, 64);
    EXPECT_FALSE(manager->gyrodial()->Parameters().alwaysShowWelcome);
    EXPECT_TRUE(manager->gyrodial()->Parameters().suppressWelcome);
    // The bar is opt-in: without a stored "disable" key set to false, neither the widget nor its
    // observer is made, and asking for its visibility still works.
    EXPECT_EQ(manager->navigationBarWidget(), nullptr);
    EXPECT_EQ(manager->navigationBarObserver(), nullptr);
    EXPECT_FALSE(manager->isNavigationBarVisible());
    ASSERT_NE(manager->facetron(), nullptr);
    EXPECT_FALSE(manager->facetron()->Parameters().dragSnap);
    EXPECT_TRUE(manager->facetron()->Parameters().drawCompass);
    EXPECT_FLOAT_EQ(manager->facetron()->Parameters().faceColour[0], 0.168f);
    // The face names in their own light layer over the dark faces.
    EXPECT_TRUE(manager->facetron()->Parameters().separateFaceText);
    EXPECT_FLOAT_EQ(manager->facetron()->Parameters().textColour[0], 0.6f);
    EXPECT_FLOAT_EQ(manager->facetron()->Parameters().homePosition[0], 0.125f);
    // The view manager must work on the same instances that the manager hands out, not on copies.
    EXPECT_EQ(manager->viewManager()->GetStoryboard(), manager->storyboard());
    EXPECT_EQ(manager->viewManager()->GetGyrodial(), manager->gyrodial());
    EXPECT_NE(manager->shotEditor(), nullptr);
    // The seven tools are registered under the bar's item ids.
    for (int id : {19, 21, 37, 15, 16, 14, 38}) {
        EXPECT_TRUE(manager->viewManager()->SetCurrentTool(id)) << id;
        EXPECT_EQ(manager->viewManager()->CurrentToolId(), id);
    }
    // An id that was not registered is refused through the return value.
    EXPECT_FALSE(manager->viewManager()->SetCurrentTool(99));
    // Even with persisting on, startUp writes nothing; the keys appear only at shutDown.
    EXPECT_TRUE(store->allKeys().isEmpty());

    manager->shutDown();
    const QStringList keys = store->allKeys();
    EXPECT_EQ(keys.size(), 28) << keys.join(", ").toStdString();
    EXPECT_EQ(store->value("Orbitra/Gyrodials/defaultWheelType").toInt(), 2);
    EXPECT_EQ(store->value("Orbitra/Gyrodials/largeWheelSize").toInt(), 128);
    EXPECT_EQ(store->value("Orbitra/Gyrodials/miniWheelSize").toInt(), 64);
    EXPECT_EQ(store->value("Orbitra/Gyrodials/speedFactor").toDouble(), 1.0);
    EXPECT_TRUE(store->value("Orbitra/Gyrodials/flyPlanarMotion").toBool());
    EXPECT_TRUE(store->value("Orbitra/Gyrodials/toolSelectionSensitivity").toBool());
    EXPECT_FLOAT_EQ(store->value("Orbitra/Facetron/minOpacity").toFloat(), 0.5f);
    EXPECT_FLOAT_EQ(store->value("Orbitra/Facetron/transitionDuration").toFloat(), 0.5f);
    EXPECT_FALSE(store->value("Orbitra/Facetron/dragSnap").toBool());
    EXPECT_TRUE(store->value("Orbitra/Facetron/drawCompass").toBool());
    EXPECT_TRUE(store->value("Orbitra/Facetron/visible").toBool());
    EXPECT_EQ(store->value("Orbitra/Facetron/screenLocation").toInt(), 0);
}

// Types 0 to 6 are accepted. Anything outside falls back to the default 2 and is not clamped: a
// stored 7 gives 2, not 6.
TEST_F(ManagerStartup, StoredDefaultWheelTypeOnlyInRange) {
    const struct {
        int stored, expected;
    } cases[] = {{7, 2}, {-1, 2}, {8, 2}, {0, 0}, {3, 3}, {6, 6}};
    for (const auto& c : cases) {
        store->setValue("Orbitra/Gyrodials/defaultWheelType", c.stored);
        ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
        EXPECT_EQ(manager->gyrodial()->DefaultWheelType(), c.expected) << c.stored;
        // Needed in each round, as startUp fails on a running manager. Persisting is off, so this
        // does not write over the stored value.
        manager->shutDown();
    }
}

// Each stored value differs from its default (200 against 128, 3 against 0, 0.25 against 0.5), so
// a key that is not read shows up as a failure.
TEST_F(ManagerStartup, StoredValuesAreRead) {
    store->setValue("Orbitra/Gyrodials/largeWheelSize", 200);
    store->setValue("Orbitra/Gyrodials/flyPlanarMotion", false);
    store->setValue("Orbitra/Facetron/screenLocation", 3);
    store->setValue("Orbitra/Facetron/minOpacity", 0.25);
    ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
    EXPECT_EQ(manager->gyrodial()->Parameters().largeWheelSize, 200);
    // This key is stored in the Gyrodials group but ends up in the application parameters held by
    // the camera operations.
    EXPECT_FALSE(manager->cameraOperations()->GetApplicationParameters().flyPlanarMotion);
    EXPECT_EQ(manager->facetron()->Parameters().screenLocation, 3);
    EXPECT_FLOAT_EQ(manager->facetron()->Parameters().minOpacity, 0.25f);
}

TEST_F(ManagerStartup, EnabledBarGetsItsObserverAndWritesItsKeys) {
    store->setValue("Orbitra/NavigationBar/disable", false);
    ASSERT_TRUE(manager->startUp(&renderer, true, store.get()));
    ASSERT_NE(manager->navigationBarWidget(), nullptr);
    ASSERT_NE(manager->navigationBarObserver(), nullptr);
    EXPECT_EQ(manager->viewManager()->GetNavigationBar(), manager->navigationBarWidget());
    // Enabling the bar creates it but does not show it.
    EXPECT_FALSE(manager->isNavigationBarVisible());
    manager->shutDown();
    // Opens the default store that SetUp redirected, because the bar does not write its keys to
    // the store passed to startUp. It is read after shutDown, once the keys have been written.
    QSettings bar;
    for (const char* key : {"location", "locationOffset", "visible", "excludedItems"})
        EXPECT_TRUE(bar.contains(QString("Orbitra/NavigationBar/") + key)) << key;
}

TEST_F(ManagerStartup, NotPersistingWritesNothingAndFreesEverything) {
    ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
    // A second start on a running manager returns false.
    EXPECT_FALSE(manager->startUp(&renderer, false, store.get()));
    manager->shutDown();
    EXPECT_TRUE(store->allKeys().isEmpty());
    // After shutDown the accessors return null, so callers must not keep using pointers they
    // fetched earlier.
    EXPECT_EQ(manager->cameraOperations(), nullptr);
    EXPECT_EQ(manager->viewManager(), nullptr);
    EXPECT_EQ(manager->gyrodial(), nullptr);
    EXPECT_EQ(manager->facetron(), nullptr);
    EXPECT_EQ(manager->storyboard(), nullptr);
    EXPECT_EQ(manager->shotEditor(), nullptr);
    manager->shutDown(); // twice: nothing

    // Started again, it builds everything anew.
    ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
    EXPECT_NE(manager->viewManager(), nullptr);
    // The parameters are back at their default, a radius of 100, in the newly built camera
    // operations.
    EXPECT_EQ(manager->cameraOperations()->GetApplicationParameters().globalRadius, 100.0);
}

TEST_F(ManagerStartup, WithoutAStoreItMakesItsOwn) {
    ASSERT_TRUE(manager->startUp(&renderer, false, nullptr));
    ASSERT_NE(manager->settings(), nullptr);
    // As the parent, the manager owns this store and Qt deletes it together with the manager. A
    // store passed in by the caller, as in the other tests, stays with the caller.
    EXPECT_EQ(manager->settings()->parent(), manager.get());
}

// The flythread calls must be harmless before startUp and reach the real components after it.
TEST_F(ManagerStartup, FlythreadForwarding) {
    EXPECT_FALSE(manager->isFlythreadAuthoringMode());
    // Before the start both queries answer false, so false here does not mean that there are
    // shots.
    EXPECT_FALSE(manager->isFlythreadEmpty());
    manager->flythreadPresentationMode(); // not started: nothing to reach
    ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
    EXPECT_TRUE(manager->isFlythreadAuthoringMode());
    EXPECT_TRUE(manager->isFlythreadEmpty());
    manager->flythreadPresentationMode();
    EXPECT_TRUE(manager->isFlythreadPresentationMode());
    // No shot was added, yet the flythread does not report itself empty while presenting. Only the
    // authoring state before it reported true.
    EXPECT_FALSE(manager->isFlythreadEmpty());
    // Presenting also keeps the wheel, cube and bar out of the picture.
    EXPECT_TRUE(manager->viewManager()->IsPresentation());
    manager->flythreadAuthoringMode();
    EXPECT_TRUE(manager->isFlythreadAuthoringMode());
    EXPECT_FALSE(manager->viewManager()->IsPresentation());
    manager->setFlythreadVisible(false);
    EXPECT_FALSE(manager->isFlythreadVisible());
    manager->setFlythreadVisible(true);
    EXPECT_TRUE(manager->isFlythreadVisible());
    manager->setUIUnits(2, 1);
    // The first argument of setUIUnits is the length unit and the second the speed unit; the
    // values 2 and 1 differ so that a swap is noticed.
    EXPECT_EQ(manager->shotEditor()->LengthUnit(), 2);
    EXPECT_EQ(manager->shotEditor()->SpeedUnit(), 1);
    manager->flythreadClearAll();
    EXPECT_TRUE(manager->isFlythreadEmpty());
    // Without a graphics device the renderer's pixmap of no icon is empty.
    EXPECT_TRUE(manager->generatePixmapFromDynamicIcon(nullptr).isNull());
}

// The override can be set and cleared without startUp. The return value tells whether one is in
// force, so callers must check it before using the box.
TEST_F(ManagerStartup, ClearedOverrideIsNotReported) {
    manager->setGlobalBoundsOverride(
        orv::BBox<3, float>(orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(1, 1, 1)));
    manager->clearGlobalBoundsOverride();
    orv::BBox<3, float> box;
    EXPECT_FALSE(manager->globalBoundsOverride(box));
}

} // namespace manager_startup_test
