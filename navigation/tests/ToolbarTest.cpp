/*
 * Checks the toolbar's layout, docking, fading, input and drawing, partly on the full navigation
 * bar and partly on a small toolbar built by hand. Time is manual: a test changes the bar, lets
 * Render or Refresh lay it out, advances the clock and reads the box or opacity in mid-animation.
 * What was drawn is read from the renderer's log, which is cleared just before the frame of
 * interest. Coordinates have y growing upwards, so the top edge lies at the view's height.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "NavSupport.h"
#include "NavigationBarSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace toolbar_test {

using namespace Orbitra;

namespace {

// Mind the two names: in this fixture bar is the navigation bar, which takes input and resizing,
// while layout is read through Bar(). In SmallBar, bar is the Toolbar itself.
class ToolbarTest : public navtest::NavigationBarFixture {};

// Fields not set here keep their defaults. The tests use type 5 for the grip, 3 for a close item
// and 0 for a button.
ToolbarItem Plain(int id, int type, int width, int height) {
    ToolbarItem item;
    item.id = id;
    item.type = type;
    item.width = width;
    item.height = height;
    return item;
}

// A bare toolbar of a grip and two buttons on a 1000 x 800 view.
class SmallBar : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        time.Advance(1.0);
        bar.SetCameraOperations(&ops);
        bar.SetRenderer(&renderer);
        bar.Items().push_back(Plain(3, 5, 24, 12));
        bar.Items().push_back(Plain(20, 0, 28, 28));
        bar.Items().push_back(Plain(21, 0, 28, 28));
        bar.SetDockState(0);
        bar.SetVisible(true);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // bar that did not initialize.
        ASSERT_TRUE(bar.Initialize());
        bar.SetAnimationsEnabled(true);
        bar.SetViewSize(1000, 800);
    }
    // Drags the grip by (dx, dy) and drops it there.
    void DragGrip(int dx, int dy) {
        // Relies on the grip being the first item. Cutting the centre to whole pixels does no
        // harm, since press and drop shift alike and the bar still moves by exactly (dx, dy). A
        // failed ASSERT here leaves just this helper; the calling test goes on.
        const Vector2 grip = bar.Items()[0].itemBox.center;
        const int x = int(grip.x), y = int(grip.y);
        ASSERT_TRUE(bar.LeftButtonDown(x, y));
        ASSERT_TRUE(bar.IsDragging());
        bar.MouseMove(x + dx, y + dy);
        bar.LeftButtonUp(x + dx, y + dy);
    }

    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::RecordingRenderer renderer;
    Toolbar bar;
};

} // namespace

TEST_F(ToolbarTest, TheStandardBarMeasuresByItsOrientation) {
    Build(3); // right edge: vertical
    Box2 box = Bar().BarBox();
    EXPECT_DOUBLE_EQ(2 * box.halfSize.x, 36.0);
    EXPECT_DOUBLE_EQ(2 * box.halfSize.y, 272.0);
    EXPECT_DOUBLE_EQ(box.center.x, kWidth - 18.0); // against the right edge
    EXPECT_TRUE(Bar().IsItemOverflowed(4));        // nothing overflows: no more item

    bar.SetLocation(2, Vector2()); // top edge: horizontal
    Bar().Refresh();
    box = Bar().BarBox();
    // Turning the bar keeps its thickness of 36 but not its length: 274 along the top against 272
    // along the side.
    EXPECT_DOUBLE_EQ(2 * box.halfSize.x, 274.0);
    EXPECT_DOUBLE_EQ(2 * box.halfSize.y, 36.0);
    EXPECT_DOUBLE_EQ(box.center.y, kHeight - 18.0);
}

TEST_F(ToolbarTest, ANarrowViewOverflowsFromTheEndAndSpaceBringsItemsBack) {
    Build(3);
    navtest::OverflowCounter counter(&Bar());
    Bar().AddObserver(&counter);
    // Removal stops at the first length that fits: without 13, 45 and 14 the bar is 274 - 28 - 4 -
    // 28 = 214, still over 200, so 15 has to go as well.
    bar.Resize(kWidth, 200);
    // 272 + 12 (more) - 10 (customize) = 274, then from the end: 13 (28), 45 (4), 14 (28),
    // the orbit flyout (38) brings it to 176.
    for (int id : {2, 13, 45, 14, 15})
        EXPECT_TRUE(Bar().IsItemOverflowed(id)) << id;
    for (int id : {5, 6, 44, 19, 21, 1, 3})
        EXPECT_FALSE(Bar().IsItemOverflowed(id)) << id;
    EXPECT_FALSE(Bar().IsItemOverflowed(4)); // the more item shows
    EXPECT_DOUBLE_EQ(2 * Bar().BarBox().halfSize.y, 176.0);
    // Shown is the item's setting, not its place in the layout, so an overflowed item still counts
    // as shown.
    EXPECT_TRUE(bar.IsItemShown(13));
    ASSERT_FALSE(application.moreShown.empty());
    EXPECT_TRUE(application.moreShown.back());

    // Cleared so that the counts cover the enlargement alone. The five returning items and the
    // more item change once each; the size of 6 proves that no other item was reported.
    counter.notices.clear();
    bar.Resize(kWidth, kHeight);
    for (int id : {2, 13, 45, 14, 15, 4})
        EXPECT_EQ(counter.notices[id], 1) << id;
    EXPECT_EQ(counter.notices.size(), 6u);
    EXPECT_TRUE(Bar().IsItemOverflowed(4));
    EXPECT_FALSE(application.moreShown.back());
    // The counter is local and the fixture's bar outlives it, so it must be taken off before it
    // goes out of scope.
    Bar().RemoveObserver(&counter);
}

TEST(ToolbarLayout, ASecondCloseItemStaysHidden) {
    navtest::App();
    navtest::RecordingOperations ops;
    navtest::RecordingRenderer renderer;
    Toolbar bar;
    bar.SetCameraOperations(&ops);
    bar.SetRenderer(&renderer);
    bar.Items().push_back(Plain(1, 3, 10, 10));
    bar.Items().push_back(Plain(20, 0, 28, 28));
    bar.Items().push_back(Plain(9, 3, 10, 10));
    bar.SetVisible(true);
    ASSERT_TRUE(bar.Initialize());
    bar.SetViewSize(1000, 800);
    EXPECT_FALSE(bar.Items()[0].hidden);
    EXPECT_TRUE(bar.Items()[2].hidden);
    EXPECT_TRUE(bar.IsItemHidden(9));
    // One close row: 10 + 28 + 8 + 5 high.
    EXPECT_DOUBLE_EQ(2 * bar.BarBox().halfSize.y, 51.0);
}

TEST_F(SmallBar, ADropAsFarFromTopAsFromLeftDocksLeftAndSlides) {
    // Vertical: 12 + 56 + 8 + 5 = 81 high, 36 wide, centred on the left edge at (18, 400).
    ASSERT_DOUBLE_EQ(bar.BarBox().center.x, 18.0);
    ASSERT_DOUBLE_EQ(bar.BarBox().center.y, 400.0);
    DragGrip(82, 300); // the centre at (100, 700): 100 from the left and from the top
    EXPECT_EQ(bar.DockState(), 0);
    EXPECT_FALSE(bar.IsDragging());
    EXPECT_DOUBLE_EQ(bar.BarBox().center.x, 100.0); // still where it was dropped
    time.Advance(0.1);
    // The slide runs from 100 to 18 in 0.2 s, so half way is 100 - 82 / 2 = 59. The next step
    // brings the total to 0.25 s, past the end, and the bar must stop at 18 rather than overshoot.
    EXPECT_NEAR(bar.BarBox().center.x, 59.0, 1e-9); // half way in 0.1 s
    time.Advance(0.15);
    EXPECT_DOUBLE_EQ(bar.BarBox().center.x, 18.0);
    EXPECT_DOUBLE_EQ(bar.BarBox().center.y, 700.0); // the place along the edge stays
    EXPECT_EQ(renderer.CurrentCursor(), kArrowCursor);
}

TEST_F(SmallBar, ADropAsFarFromTopAsFromLeftStaysAtTheTop) {
    bar.SetDockState(1);
    bar.Refresh();
    // Horizontal: 81 long, 36 high, at (500, 782).
    ASSERT_DOUBLE_EQ(bar.BarBox().center.x, 500.0);
    ASSERT_DOUBLE_EQ(bar.BarBox().center.y, 782.0);
    // This drops at (500 - 400, 782 - 82) = (100, 700), the same point as in the test above. The
    // edge the bar is already docked to settles the tie.
    DragGrip(-400, -82);
    EXPECT_EQ(bar.DockState(), 1);
    time.Advance(0.3);
    EXPECT_DOUBLE_EQ(bar.BarBox().center.y, 782.0);
    EXPECT_DOUBLE_EQ(bar.BarBox().center.x, 100.0);
}

TEST_F(ToolbarTest, BelowATopRightCubeTheRightEdgeLosesTheCubesHeight) {
    Build(3);
    // The box takes a centre and half sizes, so this is a 120 x 120 square flush with the top
    // right corner.
    Bar().SetObstacle(Box2(Vector2(kWidth - 60, kHeight - 60), Vector2(60, 60)));
    Bar().SetObstacleCorner(0);
    EXPECT_EQ(Bar().AvailableVerticalLength(36), kHeight - 120);
    // A bar pushed up into the cube is moved back below it.
    Bar().EdgeOffset() = Vector2(0, 300);
    Bar().Refresh();
    ASSERT_DOUBLE_EQ(Bar().BarBox().center.y, 700.0);
    bar.Resize(kWidth, kHeight);
    const Box2 box = Bar().BarBox();
    EXPECT_DOUBLE_EQ(box.center.y + box.halfSize.y, kHeight - 120.0);
}

TEST_F(ToolbarTest, HidingAnItemShrinksTheBarInAFifthOfASecond) {
    Build(3);
    ASSERT_DOUBLE_EQ(Bar().BarBox().halfSize.y, 136.0);
    ASSERT_TRUE(bar.SetItemHidden(19, true));
    bar.Render(); // lays out: the size starts to slide towards 272 - 28
    EXPECT_DOUBLE_EQ(Bar().BarBox().halfSize.y, 136.0);
    time.Advance(0.1);
    // The half height goes from 136 to 244 / 2 = 122, so half way is 129.
    EXPECT_NEAR(Bar().BarBox().halfSize.y, 129.0, 1e-9);
    time.Advance(0.15);
    EXPECT_DOUBLE_EQ(Bar().BarBox().halfSize.y, 122.0);
    // Further frames must not start another slide once the size has settled.
    bar.Render();
    bar.Render();
    EXPECT_DOUBLE_EQ(Bar().BarBox().halfSize.y, 122.0);
}

TEST_F(ToolbarTest, ShutdownGivesBackEveryTexture) {
    Build(3);
    // Guards the comparison below, which would also hold if nothing had been loaded.
    EXPECT_GT(renderer.loads, 20);
    EXPECT_TRUE(bar.Shutdown());
    // Shutdown just drops the references; the releases are counted when the resources are next
    // updated.
    renderer.UpdateResources();
    EXPECT_EQ(renderer.releases, renderer.loads);
    EXPECT_FALSE(bar.Shutdown());
}

TEST_F(ToolbarTest, PressMoveOffMoveBackReleaseIsOneClick) {
    Build(3);
    const Vector2 c = CentreOf(13);
    const int x = int(c.x), y = int(c.y);
    bar.MouseMove(x, y);
    ASSERT_TRUE(bar.LeftButtonDown(x, y));
    // The pressed item reads 5 with the cursor on it and 3 with the cursor off it. It stays the
    // pressed item throughout, which is why coming back and releasing still clicks.
    EXPECT_EQ(Item(13).state, 5);
    bar.MouseMove(x - 200, y);
    EXPECT_EQ(Item(13).state, 3);
    bar.MouseMove(x, y);
    EXPECT_EQ(Item(13).state, 5);
    EXPECT_TRUE(bar.LeftButtonUp(x, y));
    EXPECT_EQ(application.clicked, std::vector<int>{13});

    ASSERT_TRUE(bar.LeftButtonDown(x, y));
    bar.MouseMove(x - 200, y);
    // The bar took the press, so it also takes the release, even 200 pixels away; the click count
    // stays at 1.
    EXPECT_TRUE(bar.LeftButtonUp(x - 200, y));
    EXPECT_EQ(application.clicked.size(), 1u);

    // The bar's background takes a press; the view beside it does not.
    const Box2 box = Bar().BarBox();
    // One pixel below the bar's top edge, in the frame and so clear of the items.
    const int frameY = int(box.center.y + box.halfSize.y - 1);
    EXPECT_TRUE(bar.LeftButtonDown(int(box.center.x), frameY));
    bar.LeftButtonUp(int(box.center.x), frameY);
    EXPECT_FALSE(bar.LeftButtonDown(100, 100));
    bar.LeftButtonUp(100, 100);
}

TEST_F(ToolbarTest, ASuspendedBarDimsAndIgnoresInput) {
    Build(3);
    const Vector2 c = CentreOf(13);
    bar.MouseMove(int(c.x), int(c.y));
    EXPECT_DOUBLE_EQ(Bar().CurrentOpacity(), 1.0);
    Bar().SetSuspended(true);
    // The cursor is still over the bar, which gave 1.0 a moment ago; suspension overrides that.
    EXPECT_NEAR(Bar().CurrentOpacity(), 0.3, 1e-6);
    EXPECT_FALSE(bar.LeftButtonDown(int(c.x), int(c.y)));
    EXPECT_FALSE(bar.LeftButtonUp(int(c.x), int(c.y)));
    EXPECT_FALSE(bar.MouseMove(int(c.x), int(c.y)));
    EXPECT_FALSE(bar.RightButtonDown(int(c.x), int(c.y)));
    EXPECT_TRUE(application.clicked.empty());
}

TEST_F(ToolbarTest, TheBarFadesWithTheCursorDistance) {
    Build(3);
    const Box2 box = Bar().BarBox();
    // With d = 36, the bar is opaque up to 36 pixels from its edge and reaches 0.3 at 5 * 36 =
    // 180. The middle case lies 3 * 36 = 108 pixels away, half way between, giving 0.3 + 0.35 =
    // 0.65.
    const double d = 2.0 * 18.0; // twice the smaller half size
    const int y = int(box.center.y);
    struct Case {
        double x;
        double opacity;
    };
    const double nearLeft = box.center.x - box.halfSize.x - d;
    const Case cases[] = {
        {box.center.x, 1.0},
        {nearLeft + 1, 1.0},
        {nearLeft - 2 * d, 0.3 + 0.7 * 0.5}, // half way down the ramp
        {nearLeft - 4 * d, 0.3},
        {nearLeft - 5 * d, 0.3},
    };
    for (const Case& c : cases) {
        bar.MouseMove(int(c.x), y);
        EXPECT_NEAR(Bar().CurrentOpacity(), c.opacity, 1e-6) << c.x;
    }
}

TEST_F(ToolbarTest, HidingFadesOutOverHalfASecondWhileStillDrawn) {
    Build(3);
    const Vector2 c = CentreOf(13);
    // With the cursor on the bar the distance does not dim it, so the opacities below come from
    // the fade alone.
    bar.MouseMove(int(c.x), int(c.y));
    bar.SetVisible(false);
    EXPECT_FALSE(bar.IsVisible());
    bar.Render();
    time.Advance(0.25);
    EXPECT_NEAR(Bar().CurrentOpacity(), 0.5, 1e-9);
    renderer.log.clear();
    bar.Render();
    ASSERT_FALSE(renderer.log.empty()); // still drawn while it fades

    // At opacity 0.5 the background is drawn at 0.65 x 0.5, the dark frame at 0.5 x 0.5.
    bool background = false, frame = false;
    for (const navtest::RecordedCall& call : renderer.Geometry()) {
        if (call.material.drawMode == Renderer::DrawFilledNoDepth) {
            background = true;
            EXPECT_FLOAT_EQ(call.material.color[3], 0.325f);
        }
        // The alpha bound singles out the frame from fainter black lines; the exact value is
        // checked inside.
        if (call.count == 2 && call.material.color[0] == 0.0f && call.material.color[3] > 0.24f) {
            frame = true;
            EXPECT_FLOAT_EQ(call.material.color[3], 0.25f);
        }
    }
    EXPECT_TRUE(background);
    EXPECT_TRUE(frame);

    // 0.25 + 0.3 s passes the half second. The frame that ends the fade may still draw, so the log
    // is cleared and the one after it must be empty.
    time.Advance(0.3);
    bar.Render(); // the fade ends here
    renderer.log.clear();
    bar.Render();
    EXPECT_TRUE(renderer.log.empty());
}

TEST_F(ToolbarTest, ShowingFadesInFromZero) {
    Build(3);
    bar.SetVisible(false);
    time.Advance(1.0);
    // These frames let the hiding run to its end, so that showing starts from zero.
    bar.Render();
    bar.Render();
    bar.SetVisible(true);
    EXPECT_NEAR(Bar().CurrentOpacity(), 0.0, 1e-9);
    time.Advance(0.6);
    bar.Render();
    // The cursor has not been brought near the bar, so it settles at the far opacity of 0.3 rather
    // than 1; the bound sits just below that.
    EXPECT_GT(Bar().CurrentOpacity(), 0.29);
}

TEST_F(ToolbarTest, ADisabledItemDrawsItsIconAtHalfOpacityWithoutFillOrBorder) {
    Build(3);
    ASSERT_TRUE(bar.SetItemEnabled(13, false));
    const Vector2 c = CentreOf(13);
    bar.MouseMove(int(c.x), int(c.y)); // hovering it changes nothing
    renderer.log.clear();
    bar.Render();
    EXPECT_EQ(Item(13).state, 0);
    bool icon = false;
    for (const navtest::RecordedCall& call : renderer.log) {
        // 178 is the texture of item 13's icon.
        if (call.what == "Icon" && call.texture == 178) {
            icon = true;
            EXPECT_DOUBLE_EQ(call.opacity, 0.5);
        }
        if (call.what == "Geometry") {
            // Fill and border are recognised by their blue component alone. A new colour sharing
            // that component would trip these checks although the item is drawn correctly.
            const float border = float(Toolbar::kItemBorder.b);
            const float hover = float(Toolbar::kHoverFill.b);
            EXPECT_NE(call.material.color[2], border);
            EXPECT_NE(call.material.color[2], hover);
        }
    }
    EXPECT_TRUE(icon);

    // Enabled again, the hovered item gets its fill and border.
    ASSERT_TRUE(bar.SetItemEnabled(13, true));
    // The cursor has not left the item, but the move is sent again so that the item, now enabled,
    // can become the hovered one.
    bar.MouseMove(int(c.x), int(c.y));
    renderer.log.clear();
    bar.Render();
    int outlined = 0;
    // An item's border is a four-point outline; exactly one means that no neighbour is outlined as
    // well.
    for (const navtest::RecordedCall& call : renderer.Geometry())
        if (call.count == 4 && call.material.drawMode == Renderer::DrawWireOnTop &&
            call.material.color[2] == float(Toolbar::kItemBorder.b))
            ++outlined;
    EXPECT_EQ(outlined, 1);
}

TEST_F(ToolbarTest, OnlyABarWithGripAndCloseHasAHeader) {
    struct Case {
        int location;
        bool header;
    };
    navtest::App();
    for (const Case c : {Case{3, true}, Case{0, false}}) {
        SCOPED_TRACE(c.location);
        // A new bar for each case, because the location is set before Initialize.
        NavigationBar fresh;
        fresh.SetCameraOperations(&ops);
        fresh.SetRenderer(&renderer);
        fresh.AddObserver(&application);
        fresh.SetLocation(c.location, Vector2());
        ASSERT_TRUE(fresh.Initialize());
        fresh.Resize(kWidth, kHeight);
        if (c.location == 0) { // beside the cube, as the view manager places it
            fresh.GetToolbar()->SetDockState(5);
            fresh.GetToolbar()->Refresh();
        }
        renderer.log.clear();
        fresh.Render();
        const Box2 box = fresh.GetToolbar()->BarBox();
        // Compared for exact equality below, so this sum must match the toolbar's own, rounding
        // included. With a centre at 400 and a half height of 136 it gives 400 + 136 - 2 - 10 -
        // 0.5 = 523.5.
        const float headerLine = float(std::floor(box.center.y) + box.halfSize.y - 2 - 10 - 0.5);
        std::vector<TextureID> corners;
        bool headerFill = false, headerSeparator = false;
        for (const navtest::RecordedCall& call : renderer.log) {
            // Eight corner textures share this range and a bar draws four of them; 183 appears
            // just when there is a header.
            if (call.what == "Icon" && call.texture >= 179 && call.texture <= 186)
                corners.push_back(call.texture);
            if (call.what == "Geometry" && call.material.color[0] == float(Toolbar::kHeaderFill.r))
                headerFill = true;
            // Points are stored as x, y, z, so indices 1 and 4 are the two heights; both on the
            // line means a level separator.
            if (call.what == "Geometry" && call.count == 2 && call.positions[1] == headerLine &&
                call.positions[4] == headerLine)
                headerSeparator = true;
        }
        ASSERT_EQ(corners.size(), 4u);
        const bool headerCorner = std::find(corners.begin(), corners.end(), 183) != corners.end();
        EXPECT_EQ(headerCorner, c.header);
        EXPECT_EQ(headerFill, c.header);
        EXPECT_EQ(headerSeparator, c.header);
        fresh.Shutdown();
    }
}

} // namespace toolbar_test
