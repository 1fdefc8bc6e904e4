/*
 * Drives the bar through its public calls and checks item states, the layout and what reached the
 * application observer. Items are addressed by number: 5 is the cube item, 6 the wheel item first
 * shown, 3 the grip, 44 and 45 the separators. Hiding has two sides that the tests keep apart: the
 * user's choice, which IsItemHidden reports, and the item's own hidden flag, which the cube can
 * also set. Most tests start from Build(3); the linking test makes a new bar for each corner, and
 * the last one uses a bar that never gets a toolbar.
 */
#include <gtest/gtest.h>

#include <vector>

#include "NavSupport.h"
#include "NavigationBarSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace navigation_bar_test {

using namespace Orbitra;

namespace {

class NavigationBarTest : public navtest::NavigationBarFixture {};

} // namespace

TEST_F(NavigationBarTest, ItemsComeInTheirOrder) {
    Build(3);
    std::vector<int> ids;
    for (const ToolbarItem& item : Bar().Items())
        ids.push_back(item.id);
    // The application's four items stand between the separators 44 and 45, each flyout under the
    // id of its first choice.
    EXPECT_EQ(ids, (std::vector<int>{5, 1, 2, 3, 6, 44, 19, 21, 15, 14, 45, 13, 4}));
    EXPECT_EQ(application.built, 1);
    EXPECT_EQ(Item(6).subItems.size(), 7u);
    EXPECT_EQ(Item(6).icon.texture, 163);
    // This is the form in which the fake string catalogue answers, so the text shows that string
    // 96 was asked for.
    EXPECT_EQ(Item(6).tooltip, L"text 96");
    EXPECT_FALSE(bar.IsItemHidden(3)); // the grip shows at an edge
}

TEST_F(NavigationBarTest, SeparatorsFollowTheItemsAroundThem) {
    Build(3);
    for (int id : {19, 21, 15, 14})
        bar.SetItemHidden(id, true);
    EXPECT_TRUE(bar.IsItemHidden(44));
    EXPECT_TRUE(bar.IsItemHidden(45));
    // One application item is enough to bring both separators back, as each again has a shown item
    // on either side.
    bar.SetItemHidden(19, false);
    EXPECT_FALSE(bar.IsItemHidden(44));
    EXPECT_FALSE(bar.IsItemHidden(45));

    // The cube item and the wheels gone: separator 44 goes, even with application items.
    bar.SetItemHidden(5, true);
    bar.SetItemHidden(6, true);
    EXPECT_TRUE(bar.IsItemHidden(44));
    EXPECT_FALSE(bar.IsItemHidden(45));
    // Item 13 is on the far side of separator 45, so hiding it takes the separator away although
    // item 19 still shows.
    bar.SetItemHidden(13, true);
    EXPECT_TRUE(bar.IsItemHidden(45));
    bar.SetItemHidden(6, false);
    EXPECT_FALSE(bar.IsItemHidden(44));
}

TEST_F(NavigationBarTest, TheCubeItemStaysHiddenWhileTheCubeShows) {
    Build(3);
    bar.SetCubeShown(true);
    EXPECT_TRUE(Item(5).hidden);
    // The call is refused while the cube shows, yet IsItemHidden stays false because the user has
    // not hidden the item.
    EXPECT_FALSE(bar.SetItemHidden(5, false));
    EXPECT_TRUE(Item(5).hidden);
    EXPECT_FALSE(bar.IsItemHidden(5));
    bar.SetCubeShown(false);
    EXPECT_FALSE(Item(5).hidden);

    bar.SetItemHidden(5, true); // the user's choice
    bar.SetCubeShown(true);
    bar.SetCubeShown(false);
    // Hiding the cube again must not undo the user's choice made before it was shown.
    EXPECT_TRUE(Item(5).hidden);
    EXPECT_TRUE(bar.IsItemHidden(5));
    EXPECT_FALSE(bar.IsItemShown(5));
}

TEST_F(NavigationBarTest, WheelTypesCheckTheirAlternative) {
    Build(3);
    // Wheel types and item ids are separate numbers: type 6 selects item 7 and type 0 selects item
    // 10.
    bar.SetWheelType(6); // mini full navigation wheel
    EXPECT_TRUE(bar.HasItem(7));
    EXPECT_TRUE(bar.IsItemChecked(7));
    EXPECT_EQ(Item(7).icon.texture, 164);
    bar.SetWheelType(8); // none: unchecked, the alternative stays
    EXPECT_TRUE(bar.HasItem(7));
    EXPECT_FALSE(bar.IsItemChecked(7));
    // An alternative takes the place of the one shown before, so item 6 is gone from the bar once
    // 7 is in.
    EXPECT_FALSE(bar.HasItem(6));
    bar.SetWheelType(0);
    EXPECT_TRUE(bar.IsItemChecked(10));
    EXPECT_EQ(bar.WheelType(), 0);
}

TEST_F(NavigationBarTest, UnlinkingFromTheCubeKeepsTheBarInPlace) {
    struct Case {
        int corner, location;
    };
    for (const Case c : {Case{5, 3}, Case{4, 1}, Case{6, 3}, Case{7, 1}}) {
        SCOPED_TRACE(c.corner);
        NavigationBar fresh;
        fresh.SetCameraOperations(&ops);
        fresh.SetRenderer(&renderer);
        fresh.SetLocation(0, Vector2());
        ASSERT_TRUE(fresh.Initialize());
        fresh.Resize(kWidth, kHeight);
        Toolbar& t = *fresh.GetToolbar();
        t.SetDockState(c.corner);
        t.CornerOffset() = Vector2(0, 40);
        t.Refresh();
        // A copy, because the box is compared again after the bar has been laid out anew.
        const Box2 before = t.BarBox();
        EXPECT_TRUE(fresh.IsItemHidden(3));

        fresh.SetLinkedToCube(false);
        EXPECT_EQ(fresh.Location(), c.location);
        const double hh = before.halfSize.y;
        // The offset runs from the middle of the view to the middle of the bar. With a half height
        // of 100, the bar's middle is 140 from its corner's edge, which gives 400 - 140 = 260 for
        // corners 4 and 5 and -260 for 6 and 7.
        const double oy = c.corner <= 5 ? kHeight / 2.0 - (hh + 40) : (hh + 40) - kHeight / 2.0;
        EXPECT_DOUBLE_EQ(fresh.LocationOffset().x, 0.0);
        EXPECT_DOUBLE_EQ(fresh.LocationOffset().y, oy);
        EXPECT_FALSE(fresh.IsItemHidden(3));
        t.Refresh();
        EXPECT_DOUBLE_EQ(t.BarBox().center.x, before.center.x);
        EXPECT_DOUBLE_EQ(t.BarBox().center.y, before.center.y);

        fresh.SetLinkedToCube(true);
        EXPECT_EQ(fresh.LocationOffset().y, 0.0);
        EXPECT_TRUE(fresh.IsItemHidden(3));
        fresh.Shutdown();
    }
}

TEST_F(NavigationBarTest, ChoosingTheShownAlternativeStartsNothing) {
    Build(3);
    const Vector2 arrow = Item(6).arrowBox.center;
    const int x = int(arrow.x), y = int(arrow.y);
    // The flyout menu runs while the button is down and takes the release itself, so the
    // press alone decides what starts.
    bar.MouseMove(x, y);
    ASSERT_TRUE(bar.LeftButtonDown(x, y));
    EXPECT_EQ(application.flyoutMenus, 1);
    EXPECT_TRUE(application.clicked.empty());
    EXPECT_TRUE(bar.HasItem(6));

    // The press can be repeated at the same point because item 6 still holds the place. This time
    // the alternative differs from the one shown, so it is swapped in and also reported as
    // clicked.
    application.chosenAlternative = 9;
    ASSERT_TRUE(bar.LeftButtonDown(x, y));
    EXPECT_EQ(application.flyoutMenus, 2);
    EXPECT_TRUE(bar.HasItem(9));
    EXPECT_EQ(application.clicked, std::vector<int>{9});
}

TEST_F(NavigationBarTest, NoContextMenuOnTheBarsOwnItems) {
    Build(3);
    for (int id : {1, 2, 3, 44, 45}) {
        const Vector2 c = CentreOf(id);
        bar.MouseMove(int(c.x), int(c.y));
        bar.RightButtonDown(int(c.x), int(c.y));
        bar.RightButtonUp(int(c.x), int(c.y));
    }
    EXPECT_TRUE(application.contextMenus.empty());
    // The counter-check: the same clicks on item 13 do reach the application, so the empty list
    // above is not due to clicks that hit nothing.
    const Vector2 c = CentreOf(13);
    bar.MouseMove(int(c.x), int(c.y));
    EXPECT_TRUE(bar.RightButtonDown(int(c.x), int(c.y)));
    EXPECT_TRUE(bar.RightButtonUp(int(c.x), int(c.y)));
    EXPECT_EQ(application.contextMenus, std::vector<int>{13});
}

TEST_F(NavigationBarTest, WithoutAToolbarEverythingAnswersFalse) {
    navtest::App();
    NavigationBar lone;
    EXPECT_FALSE(lone.Initialize()); // no camera operations or renderer
    EXPECT_FALSE(lone.HasItem(5));
    EXPECT_FALSE(lone.SetItemHidden(5, true));
    EXPECT_TRUE(lone.IsItemHidden(5)); // the user's choice is kept
    EXPECT_FALSE(lone.MouseMove(1, 1));
    EXPECT_TRUE(lone.IsVisible());
    // Without a toolbar there is no corner to turn into an edge, and the location comes out as 3.
    lone.SetLinkedToCube(false);
    EXPECT_EQ(lone.Location(), 3);
    EXPECT_FALSE(lone.Shutdown());
}

} // namespace navigation_bar_test
