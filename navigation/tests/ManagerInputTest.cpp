// The navigation manager turning the host view's Qt events into view-manager calls, its
// context-menu ids and the fly-to flight it computes.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "ManagerSupport.h"
#include "NavSupport.h"
#include "svnavui/Core/animation/FramingShots.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/animation/StoryboardData.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/parameters/FacetronParameters.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvTipFrame.h"
#include "svnavui/OrvToolTipContent.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace manager_input_test {

// Records the calls it gets and takes none of them.
class RecordingViewManager : public Orbitra::ViewManager {
public:
    // Not owned. It must be set before the first call, since Note uses it unchecked;
    // createViewManager does so before handing the object out.
    std::vector<std::string>* log = nullptr;
    // Returns true for whatever it records, so a false from one of the manager's handlers does not
    // come from a call declined here.
    bool Note(const std::string& what) {
        log->push_back(what);
        return true;
    }
    // Gives texts such as "move 10,299". The tests compare whole strings, so a change of format
    // here breaks their expectations.
    static std::string At(const char* what, int x, int y) {
        return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
    }
    bool MouseMove(int x, int y) override { return Note(At("move", x, y)); }
    bool MouseWheel(int x, int y, int d) override {
        return Note(At("wheel", x, y) + " " + std::to_string(d));
    }
    bool LeftButtonDown(int x, int y) override { return Note(At("ldown", x, y)); }
    bool LeftButtonUp(int x, int y) override { return Note(At("lup", x, y)); }
    bool MiddleButtonDown(int x, int y) override { return Note(At("mdown", x, y)); }
    bool MiddleButtonUp(int x, int y) override { return Note(At("mup", x, y)); }
    bool RightButtonDown(int x, int y) override { return Note(At("rdown", x, y)); }
    bool RightButtonUp(int x, int y) override { return Note(At("rup", x, y)); }
    bool KeyDown(int code) override { return Note("keydown " + std::to_string(code)); }
    bool KeyUp(int code) override { return Note("keyup " + std::to_string(code)); }
    void Resize(int w, int h) override { Note(At("resize", w, h)); }
};

// Makes some of the manager's inherited members public for the tests and swaps its view manager
// for the recorder, so what the manager passes on can be read from log.
class TestManager : public orv::OrvOrbitraManager {
public:
    using OrvOrbitraManager::loadToolTipContent;
    using OrvOrbitraManager::onscreenRect;
    using OrvOrbitraManager::OrvOrbitraManager;
    using OrvOrbitraManager::setCursorWrapping;
    using OrvOrbitraManager::wrapCursor;
    std::vector<std::string> log;

protected:
    // Virtual calls made in the base constructor would not reach this override, so the recorder
    // can come into play only once the manager is fully built.
    std::unique_ptr<Orbitra::ViewManager> createViewManager() override {
        auto manager = std::make_unique<RecordingViewManager>();
        manager->log = &log;
        return manager;
    }
};

class ManagerInput : public ::testing::Test {
protected:
    // The height of 300 matters: the expected rows in the tests are worked out from it. If the
    // ASSERT_TRUE fails here, the test body is not run.
    void SetUp() override {
        navtest::App();
        store = std::make_unique<QSettings>(QString::fromStdString(dir.path() + "/nav.ini"),
                                            QSettings::IniFormat);
        view = std::make_unique<QWidget>();
        view->resize(400, 300);
        manager = std::make_unique<TestManager>(view.get(), nullptr);
        ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
        // Drops whatever startUp recorded, so that a test compares its own calls alone.
        manager->log.clear();
    }
    // Whatever button is named, the set of held buttons stays empty. For a press this means the
    // button already counts as released while the event is handled.
    QMouseEvent Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button) {
        return QMouseEvent(type, at, view->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    }

    svtest::TempDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<QWidget> view;
    navtest::ViewRenderer renderer;
    std::unique_ptr<TestManager> manager;
};

// In a view 300 high, row y becomes 299 - y: 0 gives 299, 299 gives 0 and the wheel's 100 gives
// 199. The wheel step and the new size are passed on unchanged.
TEST_F(ManagerInput, RowsAreCountedFromTheBottom) {
    QMouseEvent top = Mouse(QEvent::MouseMove, QPoint(10, 0), Qt::NoButton);
    EXPECT_TRUE(manager->mouseMoveEvent(&top));
    QMouseEvent bottom = Mouse(QEvent::MouseMove, QPoint(10, 299), Qt::NoButton);
    manager->mouseMoveEvent(&bottom);
    QWheelEvent wheel(QPointF(5, 100), view->mapToGlobal(QPoint(5, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    manager->wheelEvent(&wheel);
    manager->viewResized(640, 480);
    EXPECT_EQ(manager->log, (std::vector<std::string>{"move 10,299", "move 10,0", "wheel 5,199 120",
                                                      "resize 640,480"}));
}

TEST_F(ManagerInput, PressWhoseButtonIsAlreadyUpEndsAtOnce) {
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, QPoint(20, 30), Qt::LeftButton);
    EXPECT_TRUE(manager->mousePressEvent(&press));
    // One press gives four calls: a move to the spot, the press itself, a release and another
    // move. Row 30 arrives as 299 - 30 = 269.
    ASSERT_EQ(manager->log.size(), 4u);
    EXPECT_EQ(manager->log[0], "move 20,269");
    EXPECT_EQ(manager->log[1], "ldown 20,269");
    EXPECT_EQ(manager->log[2], "lup 32767,32767");
    // Checked by its beginning alone, because the test does not fix the coordinates of this last
    // move.
    EXPECT_EQ(manager->log[3].rfind("move ", 0), 0u);

    manager->log.clear();
    QMouseEvent release = Mouse(QEvent::MouseButtonRelease, QPoint(20, 30), Qt::MiddleButton);
    EXPECT_TRUE(manager->mouseReleaseEvent(&release));
    // The release is framed by two moves to the same spot, one before it and one after.
    EXPECT_EQ(manager->log, (std::vector<std::string>{"move 20,269", "mup 20,269", "move 20,269"}));
    QMouseEvent twice = Mouse(QEvent::MouseButtonDblClick, QPoint(20, 30), Qt::LeftButton);
    EXPECT_FALSE(manager->mouseDoubleClickEvent(&twice));
}

TEST_F(ManagerInput, LeavingTheLeftEdgeWrapsToTheRight) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The view starts 100 pixels in and is 400 wide, so it needs at least 500 to lie on the screen
    // in full. A part outside would make onscreenRect smaller than the view.
    ASSERT_GE(screen.width(), 600);
    view->move(screen.x() + 100, screen.y() + 100);
    EXPECT_EQ(manager->onscreenRect(), QRect(0, 0, 400, 300));
    EXPECT_EQ(manager->wrapCursor(QPoint(-5, 50)), QPoint(-5, 50)); // wrapping off
    manager->setCursorWrapping(true);
    // One pixel past the left edge of the inner rectangle (2 px inside the view).
    EXPECT_EQ(manager->wrapCursor(QPoint(1, 50)), QPoint(1, 50));
    // Two pixels in from either side, the inner rectangle spans x = 2 to 397. At x = 1 the pointer
    // has left it and is put at 397, while the event itself still reports 1.
    EXPECT_EQ(QCursor::pos(), view->mapToGlobal(QPoint(397, 50)));
    // The pointer goes on moving left from the right edge; x continues below 1.
    EXPECT_EQ(manager->wrapCursor(QPoint(396, 50)), QPoint(0, 50));
    // The jump from 1 to 397 is taken off later positions as 396: 396 gives 0 and 390 gives -6, so
    // a drag sees no leap.
    EXPECT_EQ(manager->wrapCursor(QPoint(390, 50)), QPoint(-6, 50));
    // A release ends wrapping and forgets the jumps.
    QMouseEvent release = Mouse(QEvent::MouseButtonRelease, QPoint(390, 50), Qt::LeftButton);
    // Without the release, 390 would still come back as -6.
    manager->mouseReleaseEvent(&release);
    EXPECT_EQ(manager->wrapCursor(QPoint(390, 50)), QPoint(390, 50));
}

TEST_F(ManagerInput, RichTooltipContentIsBuiltOncePerId) {
    QTranslator tooltips;
    ASSERT_TRUE(tooltips.load(":/Orbitra/Tooltips/OrbitraTooltips.qm"));
    // The tooltip texts are looked up by id through the translator, so it has to be installed
    // before the first id is loaded.
    QCoreApplication::installTranslator(&tooltips);
    EXPECT_EQ(manager->loadToolTipContent("FACETRON"), nullptr); // not a rich tooltip id
    orv::OrvToolTipContent* content = manager->loadToolTipContent("#FACETRON");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->pageCount(), 2);
    EXPECT_TRUE(content->text(0).startsWith("<b>Facetron</b><p>Indicates"));
    // The same pointer, not just equal text: the second request is served from the cache.
    EXPECT_EQ(manager->loadToolTipContent("#FACETRON"), content);
    // An id without a text leaves the cached content alone.
    EXPECT_EQ(manager->loadToolTipContent("#NO_SUCH_TIP"), nullptr);
    EXPECT_EQ(manager->loadToolTipContent("#FACETRON"), content);
    // The translator is a local object and goes out of use here, so that later tests do not see
    // its texts.
    QCoreApplication::removeTranslator(&tooltips);
}

// The numbers are the codes the view manager receives. W stands out: with Shift its press sends a
// key-up and its release nothing, while with Control, with or without Shift, the press sends the
// same code as Return.
TEST_F(ManagerInput, KeyTable) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* press;   // empty: not taken
        const char* release; // empty: not taken
    } cases[] = {
        {Qt::Key_Space, Qt::NoModifier, "keydown 12", "keyup 12"},
        {Qt::Key_Plus, Qt::NoModifier, "keydown 11", "keyup 11"},
        {Qt::Key_Equal, Qt::NoModifier, "keydown 11", "keyup 11"},
        {Qt::Key_W, Qt::ShiftModifier, "keyup 2", ""},
        {Qt::Key_W, Qt::ControlModifier, "keydown 13", ""},
        {Qt::Key_W, Qt::ShiftModifier | Qt::ControlModifier, "keydown 13", ""},
        {Qt::Key_Return, Qt::NoModifier, "keydown 13", "keyup 13"},
        {Qt::Key_Enter, Qt::NoModifier, "keydown 13", "keyup 13"},
        {Qt::Key_Escape, Qt::NoModifier, "keydown 8", "keyup 8"},
        {Qt::Key_Delete, Qt::NoModifier, "keydown 7", "keyup 7"},
        {Qt::Key_Left, Qt::NoModifier, "keydown 6", "keyup 6"},
        {Qt::Key_Up, Qt::NoModifier, "keydown 3", "keyup 3"},
        {Qt::Key_Right, Qt::NoModifier, "keydown 5", "keyup 5"},
        {Qt::Key_Down, Qt::NoModifier, "keydown 4", "keyup 4"},
        {Qt::Key_Shift, Qt::ShiftModifier, "keydown 0", "keyup 0"},
        {Qt::Key_Control, Qt::ControlModifier, "keydown 1", "keyup 1"},
        {Qt::Key_A, Qt::NoModifier, "", ""},
    };
    // Each row checks the handlers' results and the recorded calls separately, so a key reported
    // as taken without a call fails, and so does a call for a key reported as not taken.
    for (const auto& c : cases) {
        manager->log.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(manager->keyPressEvent(&press), *c.press != '\0') << c.key;
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
        EXPECT_EQ(manager->keyReleaseEvent(&release), *c.release != '\0') << c.key;
        // Joins the entries that are not empty, press first. For Key_A the list stays empty, so no
        // call at all may be recorded.
        std::vector<std::string> expected;
        for (const char* e : {c.press, c.release})
            if (*e)
                expected.push_back(e);
        EXPECT_EQ(manager->log, expected) << c.key;
    }
    manager->log.clear();
    // The last argument marks an auto-repeat. A repeated press is passed on like a first one, but
    // a repeated release is not taken, so a held key does not look released.
    QKeyEvent repeatedPress(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    EXPECT_TRUE(manager->keyPressEvent(&repeatedPress));
    QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    EXPECT_FALSE(manager->keyReleaseEvent(&repeatedRelease));
    EXPECT_EQ(manager->log, (std::vector<std::string>{"keydown 3"}));
}

TEST_F(ManagerInput, ContextMenuIds) {
    svtest::ScopedPrompt prompt;
    // Five answers for ids 0 to 4, queued before the menus are opened. Nothing is queued for 5 to
    // 7, which must not show a menu.
    for (int id = 0; id <= 4; ++id)
        prompt->answerDialog(0);
    for (int id = 0; id <= 3; ++id)
        EXPECT_TRUE(manager->showContextMenu(id)) << id;
    // The result for id 4 is left open; that its menu did show follows from the count of five
    // requests.
    manager->showContextMenu(4);
    EXPECT_EQ(prompt->requests().size(), 5u);
    EXPECT_EQ(prompt->requests()[0].className, "Orbitra::GyrodialContextMenu");
    // No storyboard tile is marked for a menu: nothing shows.
    EXPECT_FALSE(manager->showContextMenu(5));
    // Compare SequenceTileMenuSavesItsSequence, where id 6 does show a menu once a tile has been
    // marked. The unchanged request count below tells the two cases apart, since false is returned
    // in both.
    EXPECT_FALSE(manager->showContextMenu(6));
    EXPECT_FALSE(manager->showContextMenu(7));
    EXPECT_EQ(prompt->requests().size(), 5u);
}

// A manager with its real view manager, for what goes through the navigation widgets.
class ManagerWidgets : public ::testing::Test {
protected:
    // Leaves the manager stopped. Start is a separate step because it takes the name that becomes
    // the tooltip, and because some checks need a manager that has not been started.
    void SetUp() override {
        navtest::App();
        store = std::make_unique<QSettings>(QString::fromStdString(dir.path() + "/nav.ini"),
                                            QSettings::IniFormat);
        view = std::make_unique<QWidget>();
        view->resize(1000, 600);
        manager = std::make_unique<orv::OrvOrbitraManager>(view.get(), nullptr);
    }
    void TearDown() override {
        // The tip frame is reached through static calls, so a tip left open would carry over into
        // the next test.
        orv::OrvTipFrame::hideTipImmediately();
        // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
        // hand while the view still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The storyboard strip shows one sequence, whose tile's tooltip is its name.
    void Start(const std::wstring& sequenceName) {
        ASSERT_TRUE(manager->startUp(&renderer, false, store.get()));
        manager->viewResized(1000, 600);
        auto* sequence = new Orbitra::Sequence;
        sequence->name = sequenceName;
        sequence->AddShot(new Orbitra::ShotData(navtest::MakeCamera(
            Orbitra::Vector3(0, -10, 0), Orbitra::Vector3(0, 0, 0), Orbitra::Vector3(0, 0, 1))));
        manager->storyboard()->AddSequence(sequence);
        manager->storyboard()->SetVisible(true);
    }
    void PointAtSequenceTile() {
        const Orbitra::Storyboard* strip = manager->storyboard();
        // Aims 79 units in from the panel's origin on both axes. The assertion after it makes a
        // changed layout fail here and not later as a puzzling tooltip.
        manager->viewManager()->MouseMove(strip->PanelOriginX() + 79, strip->PanelOriginY() + 79);
        ASSERT_TRUE(strip->IsPointerOverStrip());
    }
    void PointAtNothing() {
        // View-manager rows count from the bottom, so 450 of 600 lies in the upper half of the
        // view, clear of the strip.
        manager->viewManager()->MouseMove(500, 450);
        ASSERT_FALSE(manager->storyboard()->IsPointerOverStrip());
    }
    // The position only decides where a tooltip appears. Which tooltip it is depends on the last
    // MouseMove, so call one of the PointAt helpers first.
    bool Help(QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, view->mapToGlobal(at));
        return manager->toolTipEvent(&event);
    }

    svtest::TempDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<QWidget> view;
    navtest::StartingViewRenderer renderer;
    std::unique_ptr<orv::OrvOrbitraManager> manager;
};

TEST_F(ManagerWidgets, PlainTooltipsGoToTheRenderer) {
    EXPECT_FALSE(manager->toolTipEvent(nullptr));
    Start(L"Harbour tour");
    PointAtNothing();
    EXPECT_TRUE(Help(QPoint(10, 20)));
    // Having nothing to show is still handled: the event is taken and the renderer is told to hide
    // its tooltip.
    EXPECT_EQ(renderer.tooltips, (std::vector<std::wstring>{L"hide"}));
    PointAtSequenceTile();
    EXPECT_TRUE(Help(QPoint(30, 40)));
    // The position reaches the renderer as given, 30,40, with the row not counted from the bottom.
    EXPECT_EQ(renderer.tooltips, (std::vector<std::wstring>{L"hide", L"30,40 Harbour tour"}));
    EXPECT_FALSE(orv::OrvTipFrame::isTipVisible());
}

TEST_F(ManagerWidgets, RichTooltipsShowInTheTipFrame) {
    QTranslator tooltips;
    ASSERT_TRUE(tooltips.load(":/Orbitra/Tooltips/OrbitraTooltips.qm"));
    QCoreApplication::installTranslator(&tooltips);
    // The leading # makes this name the id of a rich tooltip, so the same tile now leads to the
    // tip frame and not to the renderer.
    Start(L"#FACETRON");
    PointAtSequenceTile();
    EXPECT_TRUE(Help(QPoint(30, 40)));
    // The renderer must not get the raw id as plain text.
    EXPECT_TRUE(renderer.tooltips.empty());
    ASSERT_TRUE(orv::OrvTipFrame::isTipVisible());
    ASSERT_NE(orv::OrvTipFrame::content(), nullptr);
    EXPECT_TRUE(orv::OrvTipFrame::content()->text(0).startsWith("<b>Facetron</b><p>Indicates"));
    // Nothing under the pointer: both kinds of tooltip go away, the frame after its pause.
    PointAtNothing();
    EXPECT_TRUE(Help(QPoint(10, 20)));
    EXPECT_EQ(renderer.tooltips, (std::vector<std::wstring>{L"hide"}));
    ASSERT_NE(orv::OrvTipFrame::instance(), nullptr);
    // The frame is not closed at once; what can be checked here is that its timer is running.
    EXPECT_TRUE(orv::OrvTipFrame::instance()->isHideTimerActive());
    QCoreApplication::removeTranslator(&tooltips);
}

TEST_F(ManagerWidgets, PanZoomMovesAlongTheViewAxesOverTheCubeTransition) {
    manager->panZoomTo(1, 1, 1); // not started: nothing to move
    EXPECT_TRUE(renderer.suspensions.empty());
    Start(L"");
    // Set before panZoomTo, as this is the duration the move is then measured against.
    manager->facetron()->Parameters().transitionDuration = 2.0f;
    // Looking along +y with z up, right is x, forward is y and up is z, so the three arguments can
    // be read straight off the eye position.
    renderer.camera = navtest::MakeCamera(Orbitra::Vector3(0, -10, 0), Orbitra::Vector3(0, 0, 0),
                                          Orbitra::Vector3(0, 0, 1));
    // Starting the navigation may have recorded entries already; the list should hold those of
    // this move alone.
    renderer.suspensions.clear();
    orv::OrvCameraOperations* ops = manager->cameraOperations();
    manager->panZoomTo(2, 3, 4); // right, forward, up
    ASSERT_NE(dynamic_cast<Orbitra::PanZoomShot*>(ops->GetShot()), nullptr);
    EXPECT_EQ(renderer.suspensions, (std::vector<bool>{true}));
    // The eased move is half done half-way through the cube's transition time.
    for (double t : {0.0, 1.0, 2.0})
        ops->Update(t);
    // Half of (2, 3, 4) added to (0, -10, 0) gives (1, -8.5, 2). This is reached at t = 2 and the
    // end at t = 3, so the two seconds count from the update at 1.0, not from the one at 0.0.
    EXPECT_NEAR(renderer.camera.eye.x, 1.0, 1e-6);
    EXPECT_NEAR(renderer.camera.eye.y, -8.5, 1e-6);
    EXPECT_NEAR(renderer.camera.eye.z, 2.0, 1e-6);
    ops->Update(3.0);
    // The shot is dropped by the update that completes it, and the matching false ends the
    // suspension recorded at the start.
    EXPECT_EQ(ops->GetShot(), nullptr);
    EXPECT_NEAR(renderer.camera.eye.x, 2.0, 1e-6);
    EXPECT_NEAR(renderer.camera.eye.y, -7.0, 1e-6);
    EXPECT_NEAR(renderer.camera.eye.z, 4.0, 1e-6);
    EXPECT_EQ(renderer.suspensions, (std::vector<bool>{true, false}));
}

TEST(FlyTo, DistanceAndDuration) {
    Orbitra::CameraParameters camera;
    camera.eye = Orbitra::Vector3(0, 0, 0);
    // A zero direction means none is given; the normal then points from the target back to the
    // camera.
    const float none[3] = {0, 0, 0};
    const struct {
        float x;
        bool moves;
        double distance, duration;
    } cases[] = {{9, false, 0, 0},
                 {10, true, 1, 1},
                 {1000, true, 100, 1},
                 {30000, true, 3000, 5},
                 {100000, true, 10000, 5}};
    for (const auto& c : cases) {
        const float target[3] = {c.x, 0, 0};
        Orbitra::LookAtShotParameters shot{};
        ASSERT_EQ(orv::OrvOrbitraManager::ComputeFlyTo(camera, target, none, shot), c.moves) << c.x;
        // For a target that is too near, nothing is to be flown, so the contents of shot are not
        // checked.
        if (!c.moves)
            continue;
        // The distance kept is a tenth of the way: 1000 gives 100 and 30000 gives 3000. A target 9
        // away is refused, one 10 away is accepted.
        EXPECT_NEAR(shot.distance, c.distance, 1e-3) << c.x;
        // The duration is bounded at both ends: 1 for targets 10 and 1000 away, 5 for those 30000
        // and 100000 away.
        EXPECT_NEAR(shot.duration, c.duration, 1e-9) << c.x;
        EXPECT_NEAR(shot.point.x, c.x, 1e-3);
        // Looked at from the camera's side.
        EXPECT_NEAR(shot.normal.x, -1.0, 1e-9);
    }
}

// A vertical direction has no horizontal part, and scaling a zero length to one would divide by
// zero. The result falls back to the line from target to camera, (0, -50, 50) scaled to (0,
// -0.707, 0.707).
TEST(FlyTo, StraightDownDirectionStaysFinite) {
    Orbitra::CameraParameters camera;
    camera.eye = Orbitra::Vector3(0, -50, 50);
    const float target[3] = {0, 0, 0};
    const float down[3] = {0, 0, -1};
    Orbitra::LookAtShotParameters shot{};
    ASSERT_TRUE(orv::OrvOrbitraManager::ComputeFlyTo(camera, target, down, shot));
    for (double v : {shot.normal.x, shot.normal.y, shot.normal.z})
        EXPECT_TRUE(std::isfinite(v));
    // The direction from the camera is kept.
    EXPECT_NEAR(shot.normal.y, -std::sqrt(0.5), 1e-9);
    // Positive, so the camera stays above the target even though the direction passed in points
    // down.
    EXPECT_NEAR(shot.normal.z, std::sqrt(0.5), 1e-9);

    // Length 5 in the plane, so x and y become 3/5 and 4/5 with their signs kept. The z of 0 is
    // not carried over: the expected value comes from the camera's 45 degrees, atan(0.7854), about
    // 0.666.
    const float slanted[3] = {3, 4, 0};
    ASSERT_TRUE(orv::OrvOrbitraManager::ComputeFlyTo(camera, target, slanted, shot));
    EXPECT_NEAR(shot.normal.x, 0.6, 1e-6);
    EXPECT_NEAR(shot.normal.y, 0.8, 1e-6);
    EXPECT_NEAR(shot.normal.z, std::atan(std::acos(std::sqrt(0.5))), 1e-6);
}

} // namespace manager_input_test
