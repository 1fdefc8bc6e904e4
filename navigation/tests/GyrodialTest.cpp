// The navigation wheel through its public operations, with a fake camera, the recording renderer
// with painted colour maps and the manual clock: opening and closing, the toggle key, the region
// switches of Shift and Ctrl, walk speed steps, sizes and the button regions.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/Core/wheel/TrackMenu.h"
#include "svnavui/Core/wheel/WheelLayouts.h"

namespace gyrodial_test {

using namespace Orbitra;

// Wheel and region callbacks go as text into one list, so a test can compare their order as well
// as their values. Welcome actions are kept apart as plain codes.
class Events : public GyrodialObserver {
public:
    std::vector<std::string> seen;
    std::vector<int> actions;
    int hoverStarts = 0;
    void OnWelcomeAction(int code) override { actions.push_back(code); }
    void OnWelcomeHoverStarted() override { ++hoverStarts; }
    void OnWheelShown(int index) override { seen.push_back("shown " + std::to_string(index)); }
    void OnWheelClosed() override { seen.push_back("closed"); }
    void OnRegionClicked(int id) override { seen.push_back("clicked " + std::to_string(id)); }
    void OnRegionDragStarted(int id) override { seen.push_back("drag " + std::to_string(id)); }
    void OnRegionDragEnded() override { seen.push_back("drag ended"); }
};

// Members are destroyed in reverse order, so the clock, camera and renderer outlive the wheel that
// points at them, while events goes before it. That is why TearDown has to take the observer off.
class Wheel : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        renderer.PaintWheelMaps();
        wheel.SetCameraOperations(&camera);
        wheel.SetRenderer(&renderer);
        // Has to be set before Create, which decides from the parameters whether the welcome panel
        // exists at all.
        wheel.Parameters().suppressWelcome = true; // as the navigation manager sets it
        ASSERT_TRUE(wheel.AddObserver(&events));
        // A null observer is refused with false and does not disturb the one already added.
        EXPECT_FALSE(wheel.AddObserver(nullptr));
        ASSERT_TRUE(wheel.Create());
        wheel.Resize(600, 400);
    }
    void TearDown() override {
        wheel.Destroy();
        wheel.RemoveObserver(&events);
    }
    // A view point inside region row of the shown wheel's layout.
    void PointAt(int index, int row, int* x, int* y) {
        const WheelLayout::Shape& s = WheelLayout::kLayouts[index].regions[row].shape;
        double u = s.a, v = s.b;
        if (s.kind == WheelLayout::Sector) {
            // A sector holds two radii in a and b and two angles in degrees in c and d, and the
            // point is taken midway in both. Radii 0.4 and 0.8 with angles 0 and 90 give r = 0.6
            // at 45 degrees, so u and v are both about 0.42. For other shapes a and b are used as
            // the point itself.
            const double r = (s.a + s.b) / 2, angle = (s.c + s.d) / 2 * M_PI / 180;
            u = r * std::cos(angle);
            v = r * std::sin(angle);
        }
        // Shape units are fractions of half the map's width, measured from its centre. Both are
        // read from the map as it is now, so a point must be computed again once the wheel has
        // moved or changed size.
        const Vector2 centre = wheel.Menu(index)->GetColorMap()->Position();
        const double half = wheel.Menu(index)->GetColorMap()->Width() / 2;
        *x = int(std::lround(centre.x + u * half));
        *y = int(std::lround(centre.y + v * half));
    }

    navtest::ManualTime time;
    navtest::FakeCameraOperations camera;
    navtest::MapRenderer renderer;
    Gyrodial wheel;
    Events events;
};

TEST_F(Wheel, ToggleKeyOpensTheLastWheelShown) {
    wheel.SetDefaultWheelType(Gyrodial::kClosed); // no stored value: keeps 2
    EXPECT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    EXPECT_TRUE(wheel.KeyDown(2));
    EXPECT_TRUE(wheel.KeyUp(2));
    EXPECT_EQ(wheel.CurrentWheelIndex(), 2);
    EXPECT_TRUE(wheel.IsTooltipTimerRunning());
    wheel.ShowWheel(5);
    // The release alone does the toggling, as no KeyDown comes before it here.
    EXPECT_TRUE(wheel.KeyUp(2));
    EXPECT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    EXPECT_FALSE(wheel.IsTooltipTimerRunning());
    EXPECT_TRUE(wheel.KeyUp(2));
    EXPECT_EQ(wheel.CurrentWheelIndex(), 5);
    EXPECT_EQ(wheel.DefaultWheelType(), 5); // what shutdown stores
    // Going straight from wheel 2 to wheel 5 reports no "closed" in between; that text comes from
    // the toggle that really closes the wheel. The last toggle reopens 5, not the earlier default
    // 2.
    const std::vector<std::string> expected = {"shown 2", "shown 5", "closed", "shown 5"};
    EXPECT_EQ(events.seen, expected);
    // Set while a wheel is shown, or outside 0..6: ignored.
    wheel.SetDefaultWheelType(1);
    EXPECT_EQ(wheel.DefaultWheelType(), 5);
}

TEST_F(Wheel, ToggleWhilePressedIsTakenAndChangesNothing) {
    wheel.ShowWheel(2);
    int x = 0, y = 0;
    PointAt(2, 8, &x, &y); // Pan
    wheel.MouseMove(x, y);
    EXPECT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->id, WheelLayout::IdPan);
    EXPECT_TRUE(wheel.ButtonDown(x, y));
    // The key is reported as handled although the wheel stays open, because a button is held on a
    // region. The press then has to end normally, and since the pointer has not moved it ends as a
    // click rather than a drag.
    EXPECT_TRUE(wheel.KeyUp(2));
    EXPECT_EQ(wheel.CurrentWheelIndex(), 2);
    EXPECT_TRUE(wheel.ButtonUp(x, y));
    EXPECT_EQ(events.seen.back(), "clicked 6");
}

TEST_F(Wheel, ClosingShowsTheReactivationMessageForThreeSeconds) {
    // Both passes close the wheel in the same way, so the HUD setting alone accounts for the
    // message being drawn or not.
    for (bool hud : {true, false}) {
        wheel.Parameters().showHUDMessages = hud;
        wheel.ShowWheel(0);
        wheel.ShowWheel(Gyrodial::kClosed);
        EXPECT_EQ(renderer.CurrentCursor(), kArrowCursor);
        // Drops what opening and closing recorded, so that the count and the position below come
        // from this one Render.
        renderer.calls.clear();
        renderer.iconPositions.clear();
        wheel.Render();
        const bool drawn =
            std::count(renderer.calls.begin(), renderer.calls.end(), "Render Dynamic") == 1;
        EXPECT_EQ(drawn, hud);
        if (hud) {
            // Centred horizontally, its centre one icon height (20) above the bottom edge.
            ASSERT_EQ(renderer.iconPositions.size(), 1u);
            // Half of the 600 wide view set in SetUp.
            EXPECT_EQ(renderer.iconPositions[0].x, 300);
            EXPECT_EQ(renderer.iconPositions[0].y, 20);
        }
        time.Advance(3.0);
        EXPECT_FALSE(wheel.IsCloseMessageShowing());
        renderer.calls.clear();
        wheel.Render();
        EXPECT_TRUE(renderer.calls.empty());
    }
}

TEST_F(Wheel, ShiftAndCtrlSwitchRegionsAcrossWheelChanges) {
    // Reads a region of any wheel, shown or not, because a modifier key has to switch the regions
    // of the wheels that are not on screen as well.
    auto enabled = [&](int menu, int row) { return wheel.Menu(menu)->GetRegion(row)->enabled; };
    // With this off, Shift replaces Orbit by Roll in addition to replacing Walk by Up/Down.
    wheel.Parameters().preserveSceneUp = false;
    wheel.ShowWheel(2);
    wheel.KeyDown(0);
    EXPECT_FALSE(enabled(2, 10));
    EXPECT_TRUE(enabled(2, 11)); // Walk -> Up/Down
    EXPECT_FALSE(enabled(2, 3));
    EXPECT_TRUE(enabled(2, 5)); // Orbit -> Roll
    // The wheel changes while Shift is still held, so the new wheel has to take over the key state
    // without a KeyDown of its own.
    wheel.ShowWheel(6);
    EXPECT_TRUE(wheel.CurrentMenu()->IsShiftDown());
    EXPECT_TRUE(enabled(6, 4));
    EXPECT_TRUE(enabled(6, 9));
    // Released with preserveSceneUp on: Orbit comes back although Shift's press kept it.
    wheel.Parameters().preserveSceneUp = true;
    // The release must restore both pairs whatever the parameter says by now. If it looked at
    // preserveSceneUp and skipped Orbit, Roll would stay enabled with no key held.
    wheel.KeyUp(0);
    EXPECT_FALSE(wheel.CurrentMenu()->IsShiftDown());
    for (int m : {2, 4, 6}) {
        // The same region sits in different rows: Orbit is row 3 and Roll row 5 on wheel 2, but
        // rows 2 and 4 on wheels 4 and 6.
        const int orbit = m == 2 ? 3 : 2;
        EXPECT_TRUE(enabled(m, orbit)) << m;
        EXPECT_FALSE(enabled(m, m == 2 ? 5 : 4)) << m;
    }
    EXPECT_TRUE(enabled(2, 10));
    EXPECT_FALSE(enabled(2, 11));
    // Shift with preserveSceneUp on switches only Walk.
    wheel.KeyDown(0);
    EXPECT_TRUE(enabled(6, 2));
    EXPECT_TRUE(enabled(6, 9));
    wheel.KeyUp(0);
    // Ctrl: Orbit -> pivot picking, and back.
    wheel.KeyDown(1);
    EXPECT_TRUE(enabled(2, 4));
    EXPECT_TRUE(enabled(4, 3));
    EXPECT_FALSE(enabled(6, 2));
    wheel.ShowWheel(4);
    EXPECT_TRUE(wheel.CurrentMenu()->IsCtrlDown());
    // Released while wheel 4 is shown, yet Orbit must come back on wheel 6 too.
    wheel.KeyUp(1);
    EXPECT_TRUE(enabled(6, 2));
    EXPECT_FALSE(enabled(4, 3));
}

TEST_F(Wheel, WalkSpeedStepsAndDoesNotCompound) {
    // Results lie on tenths between 0.1 and 50. The larger steps up agree with a factor of 1.3
    // rounded to a tenth: 1.3 gives 1.69, so 1.7, and 1.7 gives 2.21, so 2.2. At the bottom 0.1
    // must still reach 0.2, where 0.13 would round back to 0.1 and leave the speed stuck.
    const struct {
        bool up;
        double from, to;
    } steps[] = {{true, 1.0, 1.3},  {true, 1.3, 1.7},  {true, 1.7, 2.2},  {true, 50.0, 50.0},
                 {false, 1.0, 0.8}, {false, 0.8, 0.6}, {false, 0.5, 0.4}, {false, 0.2, 0.1},
                 {false, 0.1, 0.1}, {true, 0.1, 0.2},  {true, 0.5, 0.6}};
    for (const auto& s : steps) {
        wheel.Parameters().speedFactor = s.from;
        s.up ? wheel.IncreaseWalkSpeed() : wheel.DecreaseWalkSpeed();
        // Tenths have no exact binary form, hence the tolerance.
        EXPECT_NEAR(wheel.Parameters().speedFactor, s.to, 1e-9)
            << s.from << (s.up ? " up" : " down");
    }
    // The walk speed is always the speed found at creation times the factor.
    Gyrodial other;
    navtest::FakeCameraOperations ops;
    // Set before Create, which takes this 10 as the base speed; the factor 2.0 then gives 20.
    ops.GetApplicationParameters().SetWalkSpeed(10.0);
    other.SetCameraOperations(&ops);
    other.SetRenderer(&renderer);
    other.Parameters().speedFactor = 2.0;
    other.Create();
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), 20.0);
    // Applying again must start from the base 10. Multiplying the current speed instead would give
    // 40 and then 80.
    other.ApplyParameters();
    other.ApplyParameters();
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), 20.0);
    other.Parameters().speedFactor = 1.0;
    // The step from 1.0 to 1.3 reaches the camera at once, without a call to ApplyParameters: 10 *
    // 1.3 = 13.
    other.IncreaseWalkSpeed();
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), 13.0);
    // A second creation must not take the already scaled 13 for its base, which would give 16.9.
    other.Destroy();
    other.Create();
    EXPECT_DOUBLE_EQ(ops.GetApplicationParameters().GetWalkSpeed(), 13.0);
    other.Destroy();
}

TEST_F(Wheel, TooltipTimerShowsTheTooltipAfterTwoSeconds) {
    wheel.ShowWheel(2);
    int x = 0, y = 0;
    PointAt(2, 8, &x, &y); // Pan, tooltip 6
    wheel.MouseMove(x, y);
    wheel.Render();
    DynamicIcon2D* tip = wheel.CurrentMenu()->GetCurrentRegion()->tooltipIcon;
    ASSERT_NE(tip, nullptr);
    time.Advance(1.5);
    EXPECT_FALSE(tip->visible);
    // Counted just before the tooltip appears, so the rise below shows that its appearance asks
    // the camera for an update.
    const int updates = camera.updates;
    time.Advance(0.5); // the half-second timer's fourth firing
    EXPECT_TRUE(tip->visible);
    EXPECT_GT(camera.updates, updates);
    // 6.5 seconds on the clock, 4.5 after the tooltip appeared, it has gone again by itself.
    time.Advance(4.5);
    EXPECT_FALSE(tip->visible);
}

// The limit lies between 127 and 128: a smaller mini wheel uses cursor 0, and from 128 on the
// arrow stays. The wheel's own value and the renderer's must agree.
TEST_F(Wheel, MiniWheelSizeDecidesTheCursor) {
    const struct {
        int size;
        CursorID cursor;
    } cases[] = {{127, 0}, {128, kArrowCursor}, {64, 0}};
    for (const auto& c : cases) {
        wheel.SetMiniWheelSize(c.size);
        wheel.ShowWheel(4);
        EXPECT_EQ(wheel.CurrentCursor(), c.cursor) << c.size;
        EXPECT_EQ(renderer.CurrentCursor(), c.cursor) << c.size;
        EXPECT_EQ(wheel.CurrentMenu()->Width(), c.size);
        // Closed again so that the next size is tried on a newly opened wheel.
        wheel.ShowWheel(Gyrodial::kClosed);
    }
    // Wheel 1 is a large one and ignores the mini size, last set to 64.
    wheel.ShowWheel(1);
    EXPECT_EQ(wheel.CurrentMenu()->Width(), wheel.Parameters().largeWheelSize);
}

// The hidden wheel's map moves with each pointer move, so ShowWheel opens it where the pointer
// already is.
TEST_F(Wheel, AClosedWheelFollowsThePointer) {
    wheel.MouseMove(100, 300);
    wheel.MouseMove(450, 120);
    const Vector2 at = wheel.Menu(2)->GetColorMap()->Position();
    EXPECT_EQ(at.x, 450);
    EXPECT_EQ(at.y, 120);
    wheel.ShowWheel(2);
    EXPECT_EQ(wheel.CurrentMenu()->GetColorMap()->Position().x, 450);
}

TEST_F(Wheel, CloseAndMenuRegionsAct) {
    wheel.ShowWheel(0);
    int x = 0, y = 0;
    PointAt(0, 0, &x, &y); // Close
    wheel.MouseMove(x, y);
    ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->id, WheelLayout::IdClose);
    wheel.ButtonDown(x, y);
    // The press locks the menu but does not act yet; closing waits for the release, which also
    // unlocks it.
    EXPECT_TRUE(wheel.Menu(0)->locked);
    wheel.ButtonUp(x, y);
    EXPECT_EQ(wheel.CurrentWheelIndex(), Gyrodial::kClosed);
    EXPECT_FALSE(wheel.Menu(0)->locked);
    // The click is reported before the wheel closes, so an observer hears of it while the action
    // is still to come.
    const std::vector<std::string> expected = {"shown 0", "clicked 1", "closed"};
    EXPECT_EQ(events.seen, expected);
    // The Menu region opens the wheel's context menu on release (menu id 2 on the full wheel).
    wheel.ShowWheel(2);
    PointAt(2, 1, &x, &y);
    wheel.MouseMove(x, y);
    ASSERT_EQ(wheel.CurrentMenu()->GetCurrentRegion()->id, WheelLayout::IdMenu);
    wheel.ButtonDown(x, y);
    EXPECT_TRUE(renderer.menusOpened.empty());
    wheel.ButtonUp(x, y);
    EXPECT_EQ(renderer.menusOpened, std::vector<MenuID>{2});
    EXPECT_EQ(wheel.CurrentWheelIndex(), 2);
}

TEST(WheelWithout, CameraOperationsOrRendererSkipsThoseSteps) {
    navtest::App();
    Gyrodial bare;
    // The pivot ball needs a renderer, so creation reports failure, but nothing is dereferenced.
    EXPECT_FALSE(bare.Create());
    bare.ShowWheel(2);
    bare.ShowWheel(Gyrodial::kClosed);
    bare.ApplyParameters();
    // The factor changes even with no camera to pass the speed to.
    bare.IncreaseWalkSpeed();
    EXPECT_NEAR(bare.Parameters().speedFactor, 1.3, 1e-9);
    bare.Destroy();
}

// The welcome panel at its place: a point of welcome key k on the audience's map.
Vector2 WelcomePoint(bool familiar, int key, int left = 0, int bottom = 0) {
    const WheelLayout::WelcomePart* parts =
        familiar ? WheelLayout::kFamiliarWelcome : WheelLayout::kNewWelcome;
    const int count = familiar ? WheelLayout::CountOf(WheelLayout::kFamiliarWelcome)
                               : WheelLayout::CountOf(WheelLayout::kNewWelcome);
    for (int i = 0; i < count; ++i)
        if (parts[i].key == key) {
            // Key 1 is the panel's body: a point clear of the parts painted over it.
            const double u = key == 1 ? -0.8 : parts[i].shape.a;
            const double v = key == 1 ? 0.0 : parts[i].shape.b;
            // The panel is 512 wide, so 256 is both its centre and its half size. Key 1 with u =
            // -0.8 and v = 0 gives x = 256 - 204.8 = 51.2 and y = 256.
            return Vector2(left + 256 + u * 256, bottom + 256 + v * 256);
        }
    // An unknown key gives a point outside the view.
    return Vector2(-1, -1);
}

class Welcome : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        renderer.PaintWheelMaps();
    }
    // The audience is set before Create, and the 800 by 800 view leaves room beside the 512 panel,
    // so (700, 700) is off it. The observer is never removed, which works because the returned
    // wheel is local to a test and dies before the fixture's events.
    std::unique_ptr<Gyrodial> Make(bool familiar) {
        std::unique_ptr<Gyrodial> w(new Gyrodial);
        w->SetCameraOperations(&camera);
        w->SetRenderer(&renderer);
        w->Parameters().familiarWith3D = familiar;
        w->AddObserver(&events);
        EXPECT_TRUE(w->Create());
        w->Resize(800, 800);
        return w;
    }
    // Cuts to whole pixels just as the button calls do, so a press lands on the pixel last moved
    // to.
    void Move(Gyrodial& w, const Vector2& p) { w.MouseMove(int(p.x), int(p.y)); }

    navtest::ManualTime time;
    navtest::FakeCameraOperations camera;
    navtest::MapRenderer renderer;
    Events events;
};

TEST_F(Welcome, ShownOnlyWhenNotSuppressedOrAlreadySeen) {
    // The panel exists when it is not suppressed and was either not seen yet or is to be shown
    // each time. The last row shows that suppression wins over alwaysShowWelcome.
    const struct {
        bool suppress, haveShown, always, present;
    } cases[] = {{false, false, false, true},
                 {true, false, false, false},
                 {false, true, false, false},
                 {false, true, true, true},
                 {true, true, true, false}};
    for (const auto& c : cases) {
        Gyrodial w;
        w.SetCameraOperations(&camera);
        w.SetRenderer(&renderer);
        w.Parameters().suppressWelcome = c.suppress;
        w.Parameters().haveShownWelcome = c.haveShown;
        w.Parameters().alwaysShowWelcome = c.always;
        w.Create();
        EXPECT_EQ(w.WelcomeMenu() != nullptr, c.present) << c.suppress << c.haveShown << c.always;
        EXPECT_FALSE(w.IsWelcomeActive());
        // Has to work in the rows without a panel too.
        w.MouseMove(100, 100);
        w.Destroy();
    }
}

TEST_F(Welcome, FirstUnfoldingHoverIsRemembered) {
    auto w = Make(true);
    ASSERT_NE(w->WelcomeMenu(), nullptr);
    // The first index is the audience, 0 for familiar and 1 for new; the second is 0 for folded
    // and 1 for unfolded.
    EXPECT_EQ(w->WelcomeImage(), w->WelcomePicture(0, 0));
    Move(*w, Vector2(700, 700)); // off the panel
    EXPECT_FALSE(w->Parameters().haveShownWelcome);
    Move(*w, WelcomePoint(true, 0));
    EXPECT_TRUE(w->IsWelcomeActive());
    EXPECT_TRUE(w->Parameters().haveShownWelcome);
    EXPECT_EQ(events.hoverStarts, 1);
    EXPECT_EQ(w->WelcomeImage(), w->WelcomePicture(0, 1));
    // Off the picture the default region folds the panel.
    Move(*w, Vector2(700, 700));
    EXPECT_FALSE(w->IsWelcomeActive());
    EXPECT_EQ(w->WelcomeImage(), w->WelcomePicture(0, 0));
    // A click on the folded panel is not taken.
    EXPECT_FALSE(w->ButtonDown(700, 700));
    w->ButtonUp(700, 700);
    w->Destroy();
}

TEST_F(Welcome, AudienceSwitchesOpenNoWheel) {
    auto w = Make(true);
    Move(*w, WelcomePoint(true, 1));
    ASSERT_TRUE(w->IsWelcomeActive());
    // Keys belong to the audience's own table: the switch is key 4 on the familiar panel and key 3
    // on the new one.
    const Vector2 toNew = WelcomePoint(true, 4);
    Move(*w, toNew);
    EXPECT_TRUE(w->ButtonDown(int(toNew.x), int(toNew.y)));
    w->ButtonUp(int(toNew.x), int(toNew.y));
    EXPECT_FALSE(w->IsFamiliarAudience());
    EXPECT_EQ(w->WelcomeImage(), w->WelcomePicture(1, 1));
    EXPECT_EQ(w->CurrentWheelIndex(), Gyrodial::kClosed);
    const Vector2 toFamiliar = WelcomePoint(false, 3);
    Move(*w, toFamiliar);
    EXPECT_TRUE(w->ButtonDown(int(toFamiliar.x), int(toFamiliar.y)));
    w->ButtonUp(int(toFamiliar.x), int(toFamiliar.y));
    EXPECT_TRUE(w->IsFamiliarAudience());
    // Code 3 switches to the new audience and code 2 back to the familiar one.
    EXPECT_EQ(events.actions, (std::vector<int>{3, 2}));
    EXPECT_EQ(w->CurrentWheelIndex(), Gyrodial::kClosed);
    w->Destroy();
}

TEST_F(Welcome, ClicksOpenTheWheelOfThePartClicked) {
    const struct {
        bool familiar;
        int key, code, wheel;
    } cases[] = {{true, 1, 0, 2}, {true, 8, 4, 2},  {true, 7, 5, 6},   {true, 6, 6, 5},
                 {true, 5, 7, 4}, {false, 1, 1, 0}, {false, 10, 8, 1}, {false, 9, 9, 0}};
    for (const auto& c : cases) {
        // The fixture's events are shared by all the cases, so codes from the case before would
        // spoil the comparison with a single code.
        events.actions.clear();
        auto w = Make(c.familiar);
        Move(*w, WelcomePoint(c.familiar, 1)); // unfold
        const Vector2 p = WelcomePoint(c.familiar, c.key);
        Move(*w, p);
        EXPECT_TRUE(w->ButtonDown(int(p.x), int(p.y))) << c.key;
        EXPECT_TRUE(w->ButtonUp(int(p.x), int(p.y))) << c.key;
        // The wheel alone would not tell the parts apart, since codes 0 and 4 both open wheel 2.
        EXPECT_EQ(events.actions, std::vector<int>{c.code}) << c.familiar << " key " << c.key;
        EXPECT_EQ(w->CurrentWheelIndex(), c.wheel) << c.familiar << " key " << c.key;
        EXPECT_FALSE(w->WelcomeMenu()->IsShown());
        w->Destroy();
    }
}

TEST_F(Welcome, ReservedMarginsPlaceThePanel) {
    auto w = Make(true);
    w->SetReservedMargins(0, 300);
    EXPECT_EQ(w->WelcomeMenu()->GetColorMap()->Position().x, 256);
    // 256 + 300 = 556. The margin is applied in full even though the panel's top, at 812, then
    // passes the 800 high view.
    EXPECT_EQ(w->WelcomeMenu()->GetColorMap()->Position().y, 556);
    // The picture has to move with the colour map, or hits would no longer match what is drawn.
    EXPECT_EQ(w->WelcomeImage()->Position().y, 556);
    w->Destroy();
}

} // namespace gyrodial_test
