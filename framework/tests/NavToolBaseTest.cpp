// The navigation tool of the document view: click selection with real picks of id-coded boxes
// in an offscreen view over a new model, the camera model stepped by hand, tooltips and links,
// the look-at tool, and fitting the view to an extent or to the selection, read from the camera
// after the navigation's animated move.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "NavToolTown.h"
#include "OrvViewSupport.h"
#include "ToolEvents.h"
#include "UrlRecorder.h"
#include "ViewScene.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"
#include "svdata/Layer.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/OrvLookAtTool.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Utils/CRSHelper.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace nav_tool_base_test {

using namespace navtown;

// A document view that pushes its tool while the graphics start and runs its navigation on
// the real bridge, so that the navigation's camera is the view's.
class BridgeView : public orv::OrvView {
public:
    orv::Tool* startTool = nullptr;
    void PostInitialize() override {
        OrvView::PostInitialize();
        if (startTool)
            GetToolManager()->PushTool(startTool, false);
    }
};

// A document view without document or navigation.
class BareView : public orv::OrvView {
protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

// The look-ups of later layers, recorded; a sibling of A is B, a markup generated `generated`.
struct Entries {
    explicit Entries(Town& town) {
        orv::NavToolBase::SetSiblingsEntry([&town, this](const std::shared_ptr<orv::Database>& db,
                                                         orv::api::SelectionSet& into,
                                                         std::int16_t cls, std::int64_t id) {
            siblings.push_back(ObjectInfo(cls, id));
            EXPECT_EQ(db, town.db);
            into.combineFeature(Op::Add, town.B.classID(), town.B.featureID());
        });
        orv::NavToolBase::SetMarkupFeaturesEntry(
            [&town, this](const std::shared_ptr<orv::Database>&, orv::api::SelectionSet& into,
                          std::int16_t cls, std::int64_t id) {
                markups.push_back(ObjectInfo(cls, id));
                into.combineFeature(Op::Add, town.generated.classID(), town.generated.featureID());
            });
        orv::NavToolBase::SetToolTipEntry([this](std::int16_t cls, std::int64_t id, bool hover) {
            tips.push_back({ObjectInfo(cls, id), hover});
        });
    }
    ~Entries() {
        orv::NavToolBase::SetSiblingsEntry(nullptr);
        orv::NavToolBase::SetMarkupFeaturesEntry(nullptr);
        orv::NavToolBase::SetToolTipEntry(nullptr);
    }
    std::vector<ObjectInfo> siblings, markups;
    std::vector<std::pair<ObjectInfo, bool>> tips;
};

// ---- click selection ----

TEST(NavToolSelection, ClicksSelectWhatTheyPickAndDragsSelectNothing) {
    fwtest::RunIsolated([] {
        Town town;
        orv::NavToolBase tool;
        orv_view_support::TestView view;
        view.startTool = &tool;
        Town::Shown shown{town, view};
        town.show(view, tool);
        Entries entries(town);
        const ObjectInfo A = town.A, B = town.B;

        // The click that enters a view without focus only focuses it.
        ASSERT_FALSE(view.HasFocus());
        tool.OnViewCursorEnter();
        Click(tool, town.onA);
        EXPECT_EQ(town.selected(), Ids());

        struct Step {
            const char* what;
            std::vector<ObjectInfo> before;
            QPoint at;
            Qt::KeyboardModifiers modifiers;
            std::vector<ObjectInfo> after;
        };
        const std::vector<Step> steps = {
            {"a feature replaces", {B}, town.onA, Qt::NoModifier, {A}},
            {"the lone selected feature adds its siblings", {A}, town.onA, Qt::NoModifier, {A, B}},
            {"empty ground clears", {A, B}, town.onGround, Qt::NoModifier, {}},
            {"Control on empty ground changes nothing",
             {A},
             town.onGround,
             Qt::ControlModifier,
             {A}},
            {"Control toggles on", {A}, town.onB, Qt::ControlModifier, {A, B}},
            {"Control toggles off", {A, B}, town.onA, Qt::ControlModifier, {B}},
            {"Control on an empty selection replaces", {}, town.onA, Qt::ControlModifier, {A}},
            {"a markup selects its generated features",
             {A},
             town.onM,
             Qt::NoModifier,
             {town.generated}},
        };
        for (const Step& step : steps) {
            Ids before, after;
            for (const ObjectInfo& o : step.before)
                before.insert(o.classFeatureID());
            for (const ObjectInfo& o : step.after)
                after.insert(o.classFeatureID());
            town.document->GetSelectionSet()->clear(-1);
            for (const ObjectInfo& o : step.before)
                town.document->GetSelectionSet()->combineFeature(Op::Add, o.classID(),
                                                                 o.featureID());
            ASSERT_EQ(town.selected(), before) << step.what;
            Click(tool, step.at, step.modifiers);
            EXPECT_EQ(town.selected(), after) << step.what;
        }
        EXPECT_EQ(entries.siblings, std::vector<ObjectInfo>{A});
        EXPECT_EQ(entries.markups, std::vector<ObjectInfo>{town.M});

        // The threshold is 10 pixels at 96 dpi, scaled by the screen's logical dpi (the
        // offscreen screen may report another than 96): 9 pixels of movement are a click and
        // 11 a drag between 92 and 105 dpi, and one pixel over the scaled threshold is a drag.
        const int dpi = view.logicalDpiY();
        const double threshold = dpi * 10.0 / 96.0;
        if (threshold > 9.0 && threshold < 11.0) {
            town.select({});
            Gesture(tool, town.onA, Qt::LeftButton, {QPoint(5, 4), QPoint(0, 0)});
            EXPECT_EQ(town.selected(), town.ids({A})) << "9 pixels";
            town.select({});
            Gesture(tool, town.onA, Qt::LeftButton, {QPoint(6, 5), QPoint(0, 0)});
            EXPECT_EQ(town.selected(), Ids()) << "11 pixels";
        } else {
            ADD_FAILURE() << "a logical dpi of " << dpi;
        }
        const int within = int(std::floor(threshold));
        town.select({});
        Gesture(tool, town.onA, Qt::LeftButton, {QPoint(within, 0), QPoint(0, 0)});
        EXPECT_EQ(town.selected(), town.ids({A})) << within << " pixels at " << dpi << " dpi";
        town.select({});
        Gesture(tool, town.onA, Qt::LeftButton, {QPoint(0, within + 1), QPoint(0, 0)});
        EXPECT_EQ(town.selected(), Ids()) << within + 1 << " pixels at " << dpi << " dpi";
        Gesture(tool, town.onA, Qt::RightButton, {QPoint(-6, -5)});
        EXPECT_TRUE(entries.tips.empty()) << "a right drag pins no tooltip";

        // Escape clears a selection; with nothing selected it is not taken.
        town.select({A});
        Key(tool, true, Qt::Key_Escape);
        EXPECT_EQ(town.selected(), Ids());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(tool.OnKeyDown(&escape));

        // With selection off (the look-at tool's case) a click selects nothing.
        tool.EnableSelection(false);
        Click(tool, town.onA);
        EXPECT_EQ(town.selected(), Ids());
    });
}

// ---- tooltips and links ----

TEST(NavToolHover, TooltipsAfterARestOrPinnedAndLinksUnderControlShift) {
    fwtest::RunIsolated([] {
        svtest::DestroyWidgetApp();
        ActiveApp& app = svtest::WidgetApp<ActiveApp>();
        Town town;
        {
            orv::CityObject row(town.db, L"Buildings");
            ASSERT_TRUE(row.queryAndRead(town.A.featureID()));
            row.setValue(orv::CityObject::_Link, L"http://127.0.0.1:9/a?id=%_ID%");
            ASSERT_TRUE(row.update(town.A.featureID()));
        }
        app.active = town.document.get();
        orv::NavToolBase tool;
        orv_view_support::TestView view;
        view.startTool = &tool;
        Town::Shown shown{town, view};
        town.show(view, tool);
        Entries entries(town);
        auto* timer = tool.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);

        // A move starts the one-second rest; the tooltip shows only where the pointer still is.
        EXPECT_FALSE(timer->isActive());
        QMouseEvent hover = Move(town.onA, Qt::NoButton);
        EXPECT_TRUE(tool.OnMousePosition(&hover));
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1000);
        EXPECT_TRUE(timer->isSingleShot());
        QCursor::setPos(view.mapToGlobal(town.onA));
        tool.ShowToolTip();
        ASSERT_EQ(entries.tips.size(), 1u);
        EXPECT_EQ(entries.tips[0], std::make_pair(town.A, true));
        EXPECT_FALSE(timer->isActive());

        tool.OnMousePosition(&hover);
        QCursor::setPos(view.mapToGlobal(town.onA + QPoint(3, 0)));
        tool.ShowToolTip();
        EXPECT_EQ(entries.tips.size(), 1u) << "the pointer moved in the meantime";

        // A right click pins the tooltip of what it hits.
        Gesture(tool, town.onB, Qt::RightButton);
        ASSERT_EQ(entries.tips.size(), 2u);
        EXPECT_EQ(entries.tips[1], std::make_pair(town.B, false));

        // Links: off in the view, on while Control and Shift are held together.
        view.setLinksEnabled(false);
        EXPECT_FALSE(tool.linksEnabled());
        Key(tool, true, Qt::Key_Shift, Qt::ControlModifier);
        EXPECT_TRUE(tool.linksEnabled());
        tool.OnMousePosition(&hover);
        EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
        url_recorder::UrlRecorder recorder;
        QMouseEvent twice(QEvent::MouseButtonDblClick, town.onA, Qt::LeftButton, Qt::LeftButton,
                          Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(tool.OnMouseButtonDoubleClick(&twice));
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0],
                  QUrl(QStringLiteral("http://127.0.0.1:9/a?id=%1").arg(town.A.featureID())));
        // Over a feature without a link the double click is not taken.
        QMouseEvent overB = Move(town.onB, Qt::NoButton);
        tool.OnMousePosition(&overB);
        EXPECT_NE(view.cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(tool.OnMouseButtonDoubleClick(&twice));
        Key(tool, false, Qt::Key_Control, Qt::ShiftModifier);
        EXPECT_FALSE(tool.linksEnabled());
        tool.OnMousePosition(&hover);
        EXPECT_FALSE(tool.OnMouseButtonDoubleClick(&twice));
        EXPECT_EQ(recorder.opened.size(), 1u);
        app.active = nullptr;
    });
}

// ---- camera model ----

class WithApp : public ::testing::Test {
protected:
    WithApp() { fwtest::App(); }
};

// The navigation tool with its terrain look-ups counted.
class CountingNavTool : public orv::NavToolBase {
public:
    bool HitTestTerrain(float x, float y, orv::Vec<3, double>& out) override {
        ++rayCasts;
        return NavToolBase::HitTestTerrain(x, y, out);
    }
    int rayCasts = 0;
};

// Counts the changes of a camera's view point and hands each on to whom it told before.
struct ViewPointChanges : orv::IViewPointChangedCallBack {
    explicit ViewPointChanges(orv::ViewPoint<float>& vp) : vp(vp), next(vp.callback) {
        vp.callback = this;
    }
    ~ViewPointChanges() { vp.callback = next; }
    void ViewPointChanged() override {
        ++count;
        if (next)
            next->ViewPointChanged();
    }
    orv::ViewPoint<float>& vp;
    orv::IViewPointChangedCallBack* next;
    int count = 0;
};

// A 64 x 48 view without tiles under the camera, its tool stepped by hand.
class Camera : public WithApp {
protected:
    void SetUp() override {
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, true));
        view.stopAnimateTimer();
        gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        look(V3f(0, -100, 100), V3f(0, 0, 0), V3f(0, 0, 1));
        ASSERT_TRUE(view.GetToolManager()->PushTool(&tool, false));
        ASSERT_EQ(tool.view(), &view);
    }
    void TearDown() override {
        view.EmptyToolManager();
        view.UnInitialize();
    }
    void look(const V3f& eye, const V3f& target, const V3f& up) {
        gc->Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target, up));
    }
    const orv::ViewPoint<float>& vp() { return *gc->Camera()->GetViewPoint(); }
    double azimuth() {
        return std::atan2(vp().eye[1] - vp().target[1], vp().eye[0] - vp().target[0]);
    }
    double polar() {
        const double dx = vp().eye[0] - vp().target[0], dy = vp().eye[1] - vp().target[1],
                     dz = vp().eye[2] - vp().target[2];
        return std::acos(dz / std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    double distance() {
        const double dx = vp().eye[0] - vp().target[0], dy = vp().eye[1] - vp().target[1],
                     dz = vp().eye[2] - vp().target[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    V3f eye() { return vp().eye; }

    fwscene::TilesScope scope;
    BareView view;
    orv::VeskGraphicsContext* gc = nullptr;
    CountingNavTool tool;
};

// A rate falls to e^-2 (about 14 %) in 0.1 s: the turn of the sixth 0.02 s step against the
// first.
TEST_F(Camera, RatesFallToAboutFourteenPercentInATenthOfASecond) {
    tool.Orbit(-1.0f, 0.0f);
    std::vector<double> turns;
    double last = azimuth();
    for (int i = 0; i < 6; ++i) {
        view.animate(0.02);
        const double now = azimuth();
        turns.push_back(now - last);
        last = now;
    }
    ASSERT_GT(turns[0], 0.0);
    EXPECT_NEAR(turns[5] / turns[0], std::exp(-2.0), 1e-3);
    EXPECT_NEAR(turns[0], 0.02 * std::exp(-0.4), 1e-5);
}

TEST_F(Camera, ThePolarAngleAndTheDistanceStayInTheirBounds) {
    tool.Orbit(0.0f, -1000.0f);
    view.animate(0.1);
    EXPECT_NEAR(tool.Cam_Phi(), 3.1405926f, 1e-6f);
    EXPECT_NEAR(polar(), 3.1405926, 1e-3);
    tool.Orbit(0.0f, 5000.0f);
    view.animate(0.1);
    EXPECT_NEAR(tool.Cam_Phi(), 0.001f, 1e-7f);
    EXPECT_NEAR(polar(), 0.001, 1e-3);

    tool.Zoom(1e12f);
    view.animate(0.1);
    EXPECT_NEAR(distance(), 1.0, 1e-3);
}

// Straight down the forward direction of a pan is the azimuth's: with up along +y, forward is
// +y and the side is x.
TEST_F(Camera, StraightDownPansAlongTheAzimuth) {
    look(V3f(10, 20, 500), V3f(10, 20, 0), V3f(0, 1, 0));
    tool.InitializeViewParams();
    tool.Pan(0.0f, 0.01f);
    view.animate(0.02);
    EXPECT_GT(vp().target[1], 20.0f + 1.0f);
    EXPECT_NEAR(vp().target[0], 10.0f, 1e-3f);
    const float y = vp().target[1];
    tool.Pan(0.01f, 0.0f);
    view.animate(0.02);
    EXPECT_LT(vp().target[0], 10.0f - 1.0f) << "a pan to the right moves the centre left of it";
    EXPECT_GT(vp().target[1], y) << "the forward motion goes on decaying";
}

// Up moves the eye forward in every step while held, lets the motion decay after its release,
// and a lost focus ends it as a release does.
TEST_F(Camera, HeldKeysMoveEveryStepAndStopWithTheFocus) {
    auto forwardSteps = [&](int count) {
        std::vector<double> steps;
        for (int i = 0; i < count; ++i) {
            const float before = eye()[1];
            view.animate(0.02);
            steps.push_back(eye()[1] - before);
        }
        return steps;
    };
    Key(tool, true, Qt::Key_Up);
    const std::vector<double> held = forwardSteps(10);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_GT(held[i], 0.0) << i;
    EXPECT_GT(held.back(), held.front()) << "the speed builds up while held";
    Key(tool, false, Qt::Key_Up);
    const std::vector<double> released = forwardSteps(10);
    for (std::size_t i = 1; i < released.size(); ++i)
        EXPECT_LT(released[i], released[i - 1]) << i;
    EXPECT_LT(released.back(), held.back() * 0.2);

    Key(tool, true, Qt::Key_Up);
    forwardSteps(3);
    tool.OnViewLostFocus();
    const std::vector<double> lost = forwardSteps(10);
    for (std::size_t i = 1; i < lost.size(); ++i)
        EXPECT_LT(lost[i], lost[i - 1]) << i;
    // Keys are not taken while suspended.
    tool.setSuspended(true);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    EXPECT_FALSE(tool.OnKeyDown(&up));
    tool.setSuspended(false);
}

// Turning to a heading and a pitch keeps the point looked at and the distance; the eye sits
// up the view direction from it. The tool takes the new camera as its orbit, so the next
// animation step keeps it.
TEST_F(Camera, ViewAnglesTurnTheCameraAboutThePointLookedAt) {
    // From (0, -100, 100) onto the origin: 141.42 away.
    const float d = 141.421356f;
    struct Case {
        float heading, pitch;
        V3f eye, up;
    } cases[] = {
        {0, 45, V3f(0, -100, 100), V3f(0, 0, 1)},                 // north, as it was
        {90, 30, V3f(-122.474487f, 0, 70.710678f), V3f(0, 0, 1)}, // east, lower
        {225, 60, V3f(50, 50, 122.474487f), V3f(0, 0, 1)},        // south-west, steeper
        {30, 90, V3f(0, 0, d), V3f(0.5f, 0.866025f, 0)},          // straight down, north-east up
        {0, 120, V3f(0, 0, d), V3f(0, 1, 0)},                     // held to straight down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << " " << c.pitch);
        look(V3f(0, -100, 100), V3f(0, 0, 0), V3f(0, 0, 1));
        tool.InitializeViewParams();
        ASSERT_TRUE(tool.SetViewAngles(c.heading, c.pitch));
        // The picture's up: along the heading when looking straight down, else towards +z.
        const V3f up = vp().up;
        const float length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
        if (c.pitch >= 90) {
            EXPECT_NEAR(up[0] / length, c.up[0], 1e-4f);
            EXPECT_NEAR(up[1] / length, c.up[1], 1e-4f);
        } else {
            EXPECT_GT(up[2], 0.0f);
        }
        // An animation step keeps the camera; looking straight down the orbit holds its polar
        // angle at 0.001, which moves the eye 0.14 to the side.
        for (int step = 0; step < 2; ++step) {
            const float slack = step == 1 && c.pitch >= 90 ? 0.15f : 2e-3f;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(vp().target[i], 0.0f, 1e-3f);
                EXPECT_NEAR(eye()[i], c.eye[i], slack) << i;
            }
            EXPECT_NEAR(distance(), d, 1e-3);
            view.animate(0.02);
        }
    }
    look(V3f(0, -100, 100), V3f(0, 0, 0), V3f(0, 0, 1));
    EXPECT_FALSE(tool.SetViewAngles(std::nanf(""), 40));
    EXPECT_FALSE(tool.SetViewAngles(45, INFINITY));
    EXPECT_NEAR(eye()[1], -100.0f, 1e-4f);
}

// Once a motion has died away the steps leave the camera alone and look for no terrain; input
// moves it again from the first step, and so does a camera moved by someone else.
TEST_F(Camera, AtRestAStepNeitherSetsTheCameraNorCastsARay) {
    ViewPointChanges changes(*gc->Camera()->GetViewPoint());
    const auto steps = [&](int count) {
        for (int i = 0; i < count; ++i)
            view.animate(0.02);
    };
    struct Case {
        const char* what;
        std::function<void()> start, stop;
        bool moves; // the step moves the camera from where it stood
    };
    const std::vector<Case> cases = {
        {"an orbit", [&] { tool.Orbit(-1.0f, 0.5f); }, nullptr, true},
        {"a zoom", [&] { tool.Zoom(500.0f); }, nullptr, true},
        {"a pan", [&] { tool.Pan(0.01f, 0.01f); }, nullptr, true},
        {"a turn", [&] { tool.Turn(90.0f); }, nullptr, true},
        {"a key held for a step", [&] { Key(tool, true, Qt::Key_Left); },
         [&] { Key(tool, false, Qt::Key_Left); }, true},
        // The step puts the camera back where the tool holds it, as it always did.
        {"the camera moved by someone else",
         [&] { look(V3f(50, -100, 80), V3f(0, 0, 0), V3f(0, 0, 1)); }, nullptr, false},
    };
    steps(50);
    for (const Case& c : cases) {
        c.start();
        changes.count = tool.rayCasts = 0;
        const orv::ViewPoint<float> before = vp();
        steps(1);
        if (c.stop)
            c.stop();
        EXPECT_EQ(changes.count, 1) << c.what;
        EXPECT_EQ(tool.rayCasts, 1) << c.what;
        if (c.moves)
            EXPECT_TRUE(vp().eye != before.eye || vp().target != before.target) << c.what;
        // Two seconds of steps let every motion die away.
        steps(100);
        changes.count = tool.rayCasts = 0;
        const orv::ViewPoint<float> rested = vp();
        steps(250);
        EXPECT_EQ(changes.count, 0) << "five seconds at rest after " << c.what;
        EXPECT_EQ(tool.rayCasts, 0) << "five seconds at rest after " << c.what;
        EXPECT_EQ(vp().eye, rested.eye) << c.what;
        EXPECT_EQ(vp().target, rested.target) << c.what;
    }
}

// Pitching up for a long time never turns the view over the vertical.
TEST_F(Camera, PitchingNeverPassesTheVertical) {
    for (int i = 0; i < 50; ++i) {
        tool.Pitch(-2000.0f);
        view.animate(0.02);
        EXPECT_GE(tool.Cam_Phi(), 0.001f);
        EXPECT_LE(tool.Cam_Phi(), 3.1405926f);
        const V3f d(vp().target[0] - eye()[0], vp().target[1] - eye()[1], 0);
        EXPECT_GE(d[1], -1e-3f) << i << ": the view still looks along +y";
    }
}

// A wheel turn forward brings the eye closer; a drag with the left button alone orbits.
TEST_F(Camera, TheWheelZoomsAndALeftDragOrbits) {
    const double far = distance();
    QWheelEvent wheel(QPointF(32, 24), QPointF(32, 24), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(tool.OnMouseWheel(&wheel));
    view.animate(0.1);
    EXPECT_LT(distance(), far);
    const double before = azimuth();
    Gesture(tool, QPoint(30, 20), Qt::LeftButton, {QPoint(2, 0)});
    view.animate(0.1);
    EXPECT_LT(azimuth(), before) << "a drag to the right turns the orbit the other way";
}

// Drags measured through the view's own mouse events, against the factors of the navigation:
// a press, moves of d pixels in all and a release add 200 d / diag to the polar rate (left
// button) or -4000 d / diag to the rate of height (middle button), diag being the view's
// diagonal in pixels; the rates fall by e^(-20 dt) before each step of dt, so that steps of
// 0.02 s carry a rate r over dt e^(-20 dt) / (1 - e^(-20 dt)) r in all. The same drag tilts a
// view of half the size twice as far.
TEST_F(Camera, DragsTiltAndRaiseByTheirFactorsOverTheViewsSize) {
    const double dt = 0.02;
    const double carried = dt * std::exp(-20.0 * dt) / (1.0 - std::exp(-20.0 * dt));
    auto drag = [&](Qt::MouseButton button, int pixels) {
        look(V3f(0, -100, 100), V3f(0, 0, 0), V3f(0, 0, 1));
        tool.InitializeViewParams();
        const QPoint at(40, 30);
        QMouseEvent press(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &press);
        for (int moved = 1; moved <= pixels; ++moved) {
            QMouseEvent move(QEvent::MouseMove, at + QPoint(0, moved), Qt::NoButton, button,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at + QPoint(0, pixels), button,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &release);
        for (int i = 0; i < 60; ++i)
            view.animate(dt);
    };
    const double start = std::acos(1.0 / std::sqrt(2.0)); // 45 degrees down
    view.show();
    for (const QSize size : {QSize(256, 192), QSize(128, 96)}) {
        view.resize(size);
        QCoreApplication::processEvents();
        ASSERT_EQ(gc->DeviceWidth(), size.width());
        ASSERT_EQ(gc->DeviceHeight(), size.height());
        const double diag = std::hypot(size.width(), size.height());

        drag(Qt::LeftButton, 8);
        EXPECT_NEAR(polar(), start - 200.0 * 8.0 / diag * carried, 1e-3) << size.width();
        EXPECT_NEAR(eye()[2] / distance(), std::cos(polar()), 1e-4);

        drag(Qt::MiddleButton, 8);
        EXPECT_NEAR(eye()[2], 100.0 - 4000.0 * 8.0 / diag * carried, 1e-2) << size.width();
        EXPECT_NEAR(polar(), start, 1e-4) << "height changes, not the tilt";
    }
}

// ---- the look-at tool ----

// Renders frames 50 ms of the test's clock apart (`tick` moves it) until the camera has rested
// for a second, at most 20 s: a fly is under way from the first frame after the event that
// starts it, and rendering on after it has ended only costs time.
template <class Tick> void RenderUntilRest(Town& town, Tick tick) {
    QCoreApplication::processEvents();
    int still = 0;
    for (int i = 0; i < 400 && still < 20; ++i) {
        const orv::ViewPoint<float> before = *town.gc->Camera()->GetViewPoint();
        tick();
        town.gc->Render();
        const orv::ViewPoint<float>& after = *town.gc->Camera()->GetViewPoint();
        still = after.eye == before.eye && after.target == before.target ? still + 1 : 0;
    }
}

// The look-at tool flies to the clicked point after a click with any button, not after a drag.
TEST(NavToolLookAt, FliesAfterAClickNotAfterADrag) {
    fwtest::RunIsolated([] {
        Town town;
        orv::OrvLookAtTool tool;
        EXPECT_FALSE(tool.SelectionEnabled());
        BridgeView view;
        view.startTool = &tool;
        Town::Shown shown{town, view};
        town.show(view, tool);
        double clock = 1.0;
        static double* now = nullptr;
        now = &clock;
        town.gc->SetClock([] { return *now; });
        auto settle = [&] { RenderUntilRest(town, [&] { clock += 0.05; }); };
        // The loaded tiles are a ground plane at height 0 for the fly's ray.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (r.direction[2] >= 0)
                return false;
            const float t = -r.origin[2] / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 0.0f);
            return true;
        };
        settle();
        const V3f start = town.gc->Camera()->GetViewPoint()->eye;
        Gesture(tool, town.onB, Qt::RightButton, {QPoint(6, 5)});
        settle();
        EXPECT_EQ(town.gc->Camera()->GetViewPoint()->eye, start) << "a drag";
        EXPECT_EQ(town.selected(), Ids());
        Gesture(tool, town.onB, Qt::RightButton, {QPoint(5, 4)});
        settle();
        const V3f end = town.gc->Camera()->GetViewPoint()->eye;
        const double moved = std::hypot(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
        EXPECT_GT(moved, 1.0) << "a click";
        EXPECT_EQ(town.selected(), Ids()) << "the look-at tool does not select";
        town.gc->SetClock(nullptr);
        fwscene::LastTiles()->ray = nullptr;
    });
}

// ---- fitting ----

struct Fit {
    V3f eye, target;
};

// The view after the navigation's animated move, on a clock of the test's own.
class Fitting {
public:
    explicit Fitting(Town& t) : town(t) {
        view.startTool = &tool;
        town.show(view, tool);
        now() = 1.0;
        town.gc->SetClock([] { return now(); });
        // A view slanted along +y, as a user leaves it.
        town.gc->Camera()->SetViewPoint(
            orv::ViewPoint<float>(V3f(0, -300, 300), V3f(0, 0, 0), V3f(0, 0, 1)));
        settle();
    }
    ~Fitting() {
        town.gc->SetClock(nullptr);
        town.document->RemoveView(&view);
    }
    static double& now() {
        static double clock = 0.0;
        return clock;
    }
    void settle() {
        RenderUntilRest(town, [] { now() += 0.05; });
    }
    Fit camera() {
        const orv::ViewPoint<float>& vp = *town.gc->Camera()->GetViewPoint();
        return {vp.eye, vp.target};
    }
    // Where the eye must end for the box: its diagonal fills the narrower view angle, seen from
    // the current direction, aimed at `aim`.
    V3f expectedEye(const orv::BBox<3, float>& box, const V3f& aim) {
        const orv::ViewPoint<float>& vp = *town.gc->Camera()->GetViewPoint();
        const V3f f = vp.direction();
        const float angle =
            std::min(town.gc->Camera()->FieldOfViewX(), town.gc->Camera()->FieldOfViewY());
        const V3f s(box.maximum()[0] - box.minimum()[0], box.maximum()[1] - box.minimum()[1],
                    box.maximum()[2] - box.minimum()[2]);
        const float d =
            std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / (2.0f * std::tan(angle / 2.0f));
        return V3f(aim[0] - d * f[0], aim[1] - d * f[1], aim[2] - d * f[2]);
    }
    void expectEye(const V3f& want, const char* what) {
        const V3f before = town.gc->Camera()->GetViewPoint()->direction();
        settle();
        const Fit got = camera();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got.eye[i], want[i], 0.05f) << what << " " << i;
        const V3f after = town.gc->Camera()->GetViewPoint()->direction();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(after[i], before[i], 1e-4f) << what << " keeps the direction " << i;
    }
    orv::BBox<3, float> world(const orv::Vec<3, double>& a, const orv::Vec<3, double>& b) {
        const orv::CRSHelper converter(&view);
        V3f x, y;
        EXPECT_TRUE(converter.TransformDB2World(a, x));
        EXPECT_TRUE(converter.TransformDB2World(b, y));
        return orv::BBox<3, float>(x, y);
    }
    static V3f centre(const orv::BBox<3, float>& b) {
        return V3f((b.minimum()[0] + b.maximum()[0]) / 2, (b.minimum()[1] + b.maximum()[1]) / 2,
                   (b.minimum()[2] + b.maximum()[2]) / 2);
    }

    Town& town;
    orv::NavToolBase tool;
    BridgeView view;
};

std::int64_t AddBuilding(Town& town, double x, double y, double w, double h, double roof,
                         double offset) {
    orv::Building b(town.db);
    b.setGeometry(orv::FgfWriter::Rectangle(
        orv::BBox<2, double>(orv::Vec2d(x, y), orv::Vec2d(x + w, y + h))));
    b.setRoofHeight(roof);
    b.setElevationOffset(offset);
    std::int64_t id = 0;
    EXPECT_TRUE(b.insert(&id));
    return id;
}

TEST(NavToolFitting, ExtentsAreFittedAlongTheViewingDirection) {
    fwtest::RunIsolated([] {
        Town town;
        Fitting fit(town);

        // An empty box leaves the camera; a flat one is fitted.
        const Fit start = fit.camera();
        orv::BBox<3, float> empty;
        empty.minimum() = V3f(0, 0, 5);
        empty.maximum() = V3f(10, 10, 4);
        fit.view.ZoomToExtent(empty);
        fit.settle();
        EXPECT_EQ(fit.camera().eye, start.eye);

        const orv::BBox<3, float> flat(V3f(-10, -10, 0), V3f(30, 10, 0));
        fit.view.ZoomToExtent(flat);
        fit.expectEye(fit.expectedEye(flat, Fitting::centre(flat)), "flat");

        // Under the terrain the aim rises to the ground below the centre.
        fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& r) {
            if (r.direction[2] >= 0)
                return false;
            const float t = (40.0f - r.origin[2]) / r.direction[2];
            hit = Vesk::vec3<float>(r.origin[0] + t * r.direction[0],
                                    r.origin[1] + t * r.direction[1], 40.0f);
            return true;
        };
        const orv::BBox<3, float> buried(V3f(50, 50, -20), V3f(70, 60, 0));
        fit.view.ZoomToExtent(buried);
        fit.expectEye(fit.expectedEye(buried, V3f(60, 55, 40)), "under the terrain");
        fwscene::LastTiles()->ray = nullptr;
    });
}

TEST(NavToolFitting, TheSelectionIsFittedFromItsRowsAndItsLoadedGeometry) {
    fwtest::RunIsolated([] {
        Town town;
        Fitting fit(town);
        auto select = [&](std::vector<std::int64_t> ids, short cls) {
            town.document->GetSelectionSet()->clear(-1);
            for (std::int64_t id : ids)
                town.document->GetSelectionSet()->combineFeature(Op::Add, cls, id);
        };

        // One building of 20 x 10 with a roof of 15 and an offset of -2: a box of 20 x 10 x 15.
        const std::int64_t house = AddBuilding(town, 200, 100, 20, 10, 15, -2);
        select({house}, town.buildings);
        fwscene::LastTiles()->edits.clear();
        fit.view.ZoomToSelection();
        ASSERT_EQ(fwscene::LastTiles()->edits.size(), 1u);
        EXPECT_EQ(fwscene::LastTiles()->edits[0],
                  std::vector<ObjectInfo>{ObjectInfo(town.buildings, house)});
        const orv::BBox<3, float> box = fit.world({200, 100, 0}, {220, 110, 15});
        fit.expectEye(fit.expectedEye(box, Fitting::centre(box)), "one building");

        // Twelve features: ten are looked up; x and y come from all twelve rows.
        std::vector<std::int64_t> many;
        for (int i = 0; i < 12; ++i)
            many.push_back(AddBuilding(town, 300 + 10 * i, 400, 5, 5, 3 + i, 0));
        select(many, town.buildings);
        fwscene::LastTiles()->edits.clear();
        fit.view.ZoomToSelection();
        ASSERT_EQ(fwscene::LastTiles()->edits.size(), 1u);
        EXPECT_EQ(fwscene::LastTiles()->edits[0].size(), 10u);
        const orv::BBox<3, float> row = fit.world({300, 400, 0}, {415, 405, 14});
        fit.expectEye(fit.expectedEye(row, Fitting::centre(row)), "twelve");

        // A flat selection that is not loaded is given 5.0 of height.
        const std::int64_t slab = AddBuilding(town, -100, -100, 10, 10, 0, 0);
        select({slab}, town.buildings);
        fit.view.ZoomToSelection();
        const orv::BBox<3, float> raised = fit.world({-100, -100, 0}, {-90, -90, 5});
        fit.expectEye(fit.expectedEye(raised, Fitting::centre(raised)), "flat");

        // Markups alone (tag 104) leave the camera where it is.
        const Fit before = fit.camera();
        select({town.M.featureID()}, town.markups);
        fit.view.ZoomToSelection();
        fit.settle();
        EXPECT_EQ(fit.camera().eye, before.eye);
    });
}

// Selected features the view has loaded: their rendered bounds replace the database box when
// fewer than ten were looked up; with ten, only their height range does.
TEST(NavToolFitting, LoadedGeometryReplacesTheDatabaseBox) {
    fwtest::RunIsolated([] {
        Town town;
        Fitting fit(town);
        auto select = [&](const std::vector<std::int64_t>& ids) {
            town.document->GetSelectionSet()->clear(-1);
            for (std::int64_t id : ids)
                town.document->GetSelectionSet()->combineFeature(Op::Add, town.buildings, id);
        };
        // The rendered items of any edit span this box (scene coordinates), far from the rows.
        const V3f low(40, 60, 3), high(52, 66, 31);
        fwscene::LastTiles()->editBox = [&](const std::vector<ObjectInfo>&,
                                            Vesk::Objects::SBox3& box) {
            box = Vesk::Objects::SBox3(Vesk::vec3<float>(low[0], low[1], low[2]),
                                       Vesk::vec3<float>(high[0], high[1], high[2]));
            return true;
        };

        const std::int64_t house = AddBuilding(town, 200, 100, 20, 10, 15, -2);
        select({house});
        fit.view.ZoomToSelection();
        const orv::BBox<3, float> loaded(low, high);
        fit.expectEye(fit.expectedEye(loaded, Fitting::centre(loaded)), "one loaded building");
        EXPECT_EQ(fwscene::LastTiles()->openEdits, 0);

        std::vector<std::int64_t> many;
        for (int i = 0; i < 12; ++i)
            many.push_back(AddBuilding(town, 300 + 10 * i, 400, 5, 5, 3 + i, 0));
        select(many);
        fit.view.ZoomToSelection();
        orv::BBox<3, float> mixed = fit.world({300, 400, 0}, {415, 405, 14});
        mixed.minimum()[2] = low[2];
        mixed.maximum()[2] = high[2];
        fit.expectEye(fit.expectedEye(mixed, Fitting::centre(mixed)), "ten of twelve loaded");
        EXPECT_EQ(fwscene::LastTiles()->openEdits, 0);
        fwscene::LastTiles()->editBox = nullptr;
    });
}

// ---- the coordinate helper ----

// The inverse of the spherical Mercator projection of the WGS 84 radius, in degrees.
orv::Vec3d LongitudeLatitude(const orv::Vec3d& mercator) {
    const double radius = 6378137.0, degrees = 180.0 / 3.14159265358979323846;
    return orv::Vec3d(
        mercator[0] / radius * degrees,
        (2.0 * std::atan(std::exp(mercator[1] / radius)) - 3.14159265358979323846 / 2) * degrees,
        mercator[2]);
}

// A hit on the ground fills the scene point, and by the flags the tile-cache point (the scene
// point plus the tile cache's origin), the user point (longitude and latitude here) and the
// database point; those not asked for stay at +infinity.
TEST(CoordinateHelper, HitTestFillsWhatItsFlagsAskFor) {
    fwtest::RunIsolated([] {
        Town town;
        orv::NavToolBase tool;
        orv_view_support::TestView view;
        view.startTool = &tool;
        Town::Shown shown{town, view};
        town.show(view, tool);
        Ground ground;
        // The tile cache in pseudo-Mercator around 10 E 49 N, the user in longitude/latitude.
        const orv::Vec3d origin(1113194.9, 6274861.4, 40.0);
        {
            orv::Layer layer(town.db);
            layer.clearValues();
            layer.setNamePrefix(L"Ground");
            layer.setExtent(orv::BBox2d(orv::Vec2d(0, 0), orv::Vec2d(100, 100)));
            layer.setOrigin(origin);
            const std::shared_ptr<orv::SRSCoordSys> mercator =
                orv::SRSCoordSys::Create(L"WGS84.PseudoMercator");
            ASSERT_TRUE(mercator);
            layer.setSrsWkt(mercator->GetWkt());
            ASSERT_TRUE(layer.insert());
        }
        town.document->City()->setUserCS(orv::SRSCoordSys::Create(L"LL84"));
        const orv::CRSHelper helper(&view);
        ASSERT_TRUE(helper.TileCRS());

        // The pixel's ray by the test's own reckoning, met with the ground plane.
        const QPoint at = town.onGround;
        V3f nearPoint, farPoint;
        town.gc->ScreenToScenePoint(at.x() + 0.5f, at.y() + 0.5f, 0.0f, nearPoint);
        town.gc->ScreenToScenePoint(at.x() + 0.5f, at.y() + 0.5f, 1.0f, farPoint);
        const float t = nearPoint[2] / (nearPoint[2] - farPoint[2]);
        const V3f onGround(nearPoint[0] + t * (farPoint[0] - nearPoint[0]),
                           nearPoint[1] + t * (farPoint[1] - nearPoint[1]), 0.0f);
        auto infinite = [](const orv::Vec3d& p) {
            return std::isinf(p[0]) && std::isinf(p[1]) && std::isinf(p[2]) && p[0] > 0;
        };

        // Flags 2 alone: the database point needs the tile-cache point, so only the scene point.
        orv::CRSHelper::Point point;
        ASSERT_TRUE(
            helper.HitTest(at.x(), at.y(), point, orv::CRSHelper::EHitSelTransformations(2)));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(point.scene[i], onGround[i], 1.0f) << i;
        EXPECT_TRUE(infinite(point.tileCache));
        EXPECT_TRUE(infinite(point.user));
        EXPECT_TRUE(infinite(point.database));

        // Flags 5: scene, tile-cache and user points; the database point stays at +infinity.
        ASSERT_TRUE(
            helper.HitTest(at.x(), at.y(), point, orv::CRSHelper::EHitSelTransformations(5)));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(point.scene[i], onGround[i], 1.0f) << i;
        const orv::Vec3d tile(point.scene[0] + origin[0], point.scene[1] + origin[1],
                              point.scene[2] + origin[2]);
        EXPECT_EQ(point.tileCache, tile);
        const orv::Vec3d user = LongitudeLatitude(tile);
        EXPECT_NEAR(point.user[0], user[0], 1e-9);
        EXPECT_NEAR(point.user[1], user[1], 1e-9);
        EXPECT_NEAR(point.user[0], 10.0, 0.01);
        EXPECT_NEAR(point.user[1], 49.0, 0.01);
        EXPECT_TRUE(infinite(point.database));

        // Over the sky nothing is hit and every point stays at +infinity.
        ground.sky = true;
        EXPECT_FALSE(
            helper.HitTest(at.x(), at.y(), point, orv::CRSHelper::EHitSelTransformations(7)));
        EXPECT_TRUE(std::isinf(point.scene[0]) && infinite(point.tileCache) &&
                    infinite(point.user) && infinite(point.database));
    });
}

} // namespace nav_tool_base_test
