// The wheel menus: hover by colour key, hysteresis, hand-over of a press, the tooltip delay on
// the manual clock; the seven wheel layouts against their tables and the pictures painted from
// them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/Core/wheel/TrackMenu.h"
#include "svnavui/Core/wheel/WheelLayouts.h"
#include "svnavui/Core/wheel/WheelPictures.h"

namespace track_menu_test {

using namespace Orbitra;

using navtest::MapRenderer;

// Records what its region is told.
class Recorder : public RegionListener {
public:
    // Both pointers are borrowed: the log must outlive the recorder, and the menu goes straight to
    // RegionListener. The name is copied, so a string literal or a temporary will do.
    Recorder(TrackMenu* m, std::vector<std::string>* log, const char* name)
        : RegionListener(m), m_log(log), m_name(name) {}
    // RegionListener's own handling runs first and the line is logged after it, so a region with a
    // Recorder still behaves like one with a plain RegionListener.
    void MouseMove(int x, int y) override {
        RegionListener::MouseMove(x, y);
        Say("move", x, y);
    }
    void ButtonDown(int x, int y) override {
        RegionListener::ButtonDown(x, y);
        Say("down", x, y);
    }
    void ButtonUp(int x, int y) override {
        RegionListener::ButtonUp(x, y);
        Say("up", x, y);
    }

private:
    void Say(const char* what, int x, int y) {
        // One line per event, for example "red move 15,5". The tests compare these strings
        // literally, so a change of format here breaks their expected logs.
        m_log->push_back(m_name + " " + what + " " + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Columns of a 40 x 10 map, one pixel per view pixel once the map sits at (20, 5): 0-9 red,
// 10-19 green, 20-29 near black (within 0.14 of the default key), 30-34 black, 35-39 clear.
QImage StripeMap() {
    // The format needs an alpha channel: columns 35-39 are told from the black columns 30-34 by
    // alpha alone.
    QImage image(40, 10, QImage::Format_ARGB32);
    for (int x = 0; x < 40; ++x) {
        // 13/255 is 0.051 in each channel. That is almost exactly the key 0.05 which one test
        // gives to a region, and about 0.088 away from black, so the column can match both that
        // region and a black default.
        QColor c = x < 10   ? QColor(255, 0, 0)
                   : x < 20 ? QColor(0, 255, 0)
                   : x < 30 ? QColor(13, 13, 13)
                   : x < 35 ? QColor(0, 0, 0)
                            : QColor(0, 0, 0, 0);
        for (int y = 0; y < 10; ++y)
            image.setPixelColor(x, y, c);
    }
    return image;
}

// Left half blue, right half yellow (border between pixels 19 and 20).
QImage HalvesMap() {
    // Opaque throughout, so a failed colour lookup on this map means the point lies outside it,
    // not on a clear pixel.
    QImage image(40, 10, QImage::Format_ARGB32);
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y)
            image.setPixelColor(x, y, x < 20 ? QColor(0, 0, 255) : QColor(255, 255, 0));
    return image;
}

// Colour components run from 0 to 1. Fields not set here, such as sticky, highlightIcon and
// tooltipStringId, keep MenuRegion's defaults, so a test that needs them sets them on the returned
// copy before handing it to the menu. The tests allocate the listeners with new and don't delete
// them.
MenuRegion Region(double r, double g, double b, RegionListener* listener, int id,
                  bool enabled = true) {
    MenuRegion region;
    region.color[0] = r;
    region.color[1] = g;
    region.color[2] = b;
    region.listener = listener;
    region.enabled = enabled;
    region.id = id;
    return region;
}

// Fixture with one menu in a 200 x 200 view. The clock, camera and renderer are declared before
// the menu, so they are constructed earlier and destroyed later than the menu that uses them.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        menu.SetCameraOperations(&camera);
        menu.SetRenderer(&renderer);
        // A failed assertion in SetUp makes gtest skip the test body, so the tests can take a
        // created menu for granted.
        ASSERT_TRUE(menu.Create());
        menu.Resize(200, 200);
        // With a fixed position the map stays put while the pointer leaves it. The dragging test
        // switches this off again.
        menu.SetFixedPosition(true);
    }
    // Runs before the members are destroyed. The log is declared after the menu and so is gone
    // first; clearing the regions here keeps recorders from being left with a dead log.
    void TearDown() override { menu.Destroy(); }
    // Serves the image to the menu as colour map 1. sizeFixed is cleared before loading so that
    // the menu takes the image's size, 40 x 10. MoveTo places the centre, and with the centre at
    // 20 the left edge is at view x 0, which makes view x equal to the map column.
    void UseMap(const QImage& map) {
        renderer.maps[1] = map;
        menu.sizeFixed = false;
        ASSERT_TRUE(menu.LoadColorMap(1));
        menu.MoveTo(20, 5);
    }
    // Dereferences the current region, so a default region must be set or a region hovered
    // beforehand.
    int Hovered() { return menu.GetCurrentRegion()->id; }

    navtest::ManualTime time;
    navtest::FakeCameraOperations camera;
    MapRenderer renderer;
    TrackMenu menu;
    std::vector<std::string> log;
};

// Covers how a pixel colour becomes a region: the default region competes with the others, a later
// region beats an earlier one of the same colour, and a disabled one is passed over.
TEST_F(Menus, ColourKeysPickRegions) {
    UseMap(StripeMap());
    EXPECT_EQ(menu.Width(), 40);
    ASSERT_TRUE(menu.SetDefaultRegion(Region(0, 0, 0, new NullRegionListener(&menu), -1)));
    menu.AddRegion(Region(1, 0, 0, new NullRegionListener(&menu), 1));
    menu.AddRegion(Region(0, 1, 0, new NullRegionListener(&menu), 2));
    menu.AddRegion(Region(0, 1, 0, new NullRegionListener(&menu), 3)); // later, enabled: wins
    // Added last with the same green, so it would win over region 3 if being disabled did not rule
    // it out.
    menu.AddRegion(Region(0, 1, 0, new NullRegionListener(&menu), 4, false));
    menu.AddRegion(Region(0.05, 0.05, 0.05, new NullRegionListener(&menu), 5));
    // The order of the cases matters, because a clear pixel keeps the hover of the case before it:
    // 37 gives 1 after the red column 5, and 38 gives 3 after the green column 15. At 25 both the
    // default and region 5 are near enough, and the default wins.
    const struct {
        int x, expect;
    } cases[] = {{5, 1}, {15, 3}, {25, -1}, {32, -1}, {5, 1}, {37, 1}, {15, 3}, {38, 3}};
    for (const auto& c : cases) {
        menu.MouseMove(c.x, 5);
        EXPECT_EQ(Hovered(), c.expect) << "x " << c.x;
    }
    // Off the map entirely: the hovered region stays too.
    menu.MouseMove(150, 150);
    EXPECT_EQ(Hovered(), 3);
    // In panel mode a clear pixel falls back to the default region.
    menu.showsOverlayImage = true;
    menu.MouseMove(37, 5);
    EXPECT_EQ(Hovered(), -1);
}

// Every case starts at pixel 19, the last blue one. With a sticky first region, 22 is three pixels
// away and keeps region 1, while 23 is four away and goes to region 2. Without it, the very next
// pixel, 20, already switches.
TEST_F(Menus, StickyFirstRegionKeepsTheHoverWithinThreePixels) {
    const struct {
        bool sticky;
        int to, expect;
    } cases[] = {{true, 22, 1}, {true, 23, 2}, {false, 22, 2}, {false, 20, 2}, {true, 19, 1}};
    for (const auto& c : cases) {
        // A new menu for each case, so that no hover or starting point carries over. Only the
        // renderer is taken from the fixture.
        TrackMenu m;
        m.SetRenderer(&renderer);
        m.Resize(200, 200);
        m.SetFixedPosition(true);
        renderer.maps[1] = HalvesMap();
        m.sizeFixed = false;
        ASSERT_TRUE(m.LoadColorMap(1));
        m.MoveTo(20, 5);
        // Magenta occurs nowhere in the map and the region is disabled, so it can't be hovered
        // itself. What counts is its sticky flag and that it is added first.
        MenuRegion ring = Region(1, 0, 1, new NullRegionListener(&m), 0, false);
        ring.sticky = c.sticky;
        m.AddRegion(ring);
        m.AddRegion(Region(0, 0, 1, new NullRegionListener(&m), 1));
        m.AddRegion(Region(1, 1, 0, new NullRegionListener(&m), 2));
        m.MouseMove(19, 5);
        ASSERT_EQ(m.GetCurrentRegion()->id, 1);
        m.MouseMove(c.to, 5);
        EXPECT_EQ(m.GetCurrentRegion()->id, c.expect) << "sticky " << c.sticky << " to " << c.to;
        // TearDown looks after the fixture's menu only, so this local one is destroyed by hand.
        m.Destroy();
    }
}

// When a press crosses into another region, the old region first gets the move and a release, then
// the new one gets a press and the move, all at the new point. Neither listener is left with half
// a press.
TEST_F(Menus, APressDraggedOntoAnotherRegionIsHandedOver) {
    UseMap(StripeMap());
    menu.SetDefaultRegion(Region(0, 0, 0, new NullRegionListener(&menu), -1));
    menu.AddRegion(Region(1, 0, 0, new Recorder(&menu, &log, "red"), 1));
    menu.AddRegion(Region(0, 1, 0, new Recorder(&menu, &log, "green"), 2));
    menu.SetShown(true);
    menu.MouseMove(5, 5);
    menu.ButtonDown(5, 5);
    EXPECT_TRUE(menu.IsPressed());
    // Drops the first move and the press on red, so that the expected list holds just the
    // hand-over.
    log.clear();
    menu.MouseMove(15, 5);
    const std::vector<std::string> expected = {"red move 15,5", "red up 15,5", "green down 15,5",
                                               "green move 15,5"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Hovered(), 2);
    // Off the wheel while pressed, the pressed region stays.
    log.clear();
    // Column 38 is clear, so no region matches there. Green holds the press since the hand-over
    // and still receives the move.
    menu.MouseMove(38, 5);
    EXPECT_EQ(Hovered(), 2);
    EXPECT_EQ(log, std::vector<std::string>{"green move 38,5"});
    // Showing a pressed menu changes nothing.
    menu.SetShown(false);
    // The button has not been released since the press at 5,5. Hiding works in that state, but
    // showing is refused, so the menu stays hidden.
    menu.SetShown(true);
    EXPECT_FALSE(menu.IsShown());
}

TEST_F(Menus, TooltipShowsFromTwoToSixSecondsAndTheNextOneAtOnce) {
    UseMap(StripeMap());
    menu.SetDefaultRegion(Region(0, 0, 0, new NullRegionListener(&menu), -1));
    MenuRegion red = Region(1, 0, 0, new NullRegionListener(&menu), 1);
    red.tooltipStringId = 5;
    MenuRegion green = Region(0, 1, 0, new NullRegionListener(&menu), 2);
    green.tooltipStringId = 6;
    menu.AddRegion(red);
    menu.AddRegion(green);
    menu.SetShown(true);
    menu.MouseMove(5, 5);
    menu.Render();
    DynamicIcon2D* tip = menu.GetCurrentRegion()->tooltipIcon;
    ASSERT_NE(tip, nullptr);
    // The advances add up to 1.99, 2.01, 5.99 and 6.01 seconds of hovering, which puts one sample
    // on either side of both limits. The clock stands still between the hover and the first step.
    const struct {
        double advance;
        bool visible;
    } steps[] = {{1.99, false}, {0.02, true}, {3.98, true}, {0.02, false}};
    for (const auto& s : steps) {
        time.Advance(s.advance);
        menu.UpdateTooltipVisibility();
        EXPECT_EQ(tip->visible, s.visible) << "after " << s.advance;
    }
    // Hover red afresh for three seconds: its tooltip is up, so green's shows at once.
    menu.MouseMove(15, 5);
    // Red's tooltip has run out by now. Leaving for green and coming back begins a new hover, and
    // three seconds then fall inside the two to six second window.
    menu.MouseMove(5, 5);
    menu.Render();
    time.Advance(3.0);
    menu.UpdateTooltipVisibility();
    ASSERT_TRUE(tip->visible);
    menu.MouseMove(15, 5);
    DynamicIcon2D* next = menu.GetCurrentRegion()->tooltipIcon;
    ASSERT_NE(next, nullptr);
    // The two icons must differ, or the visibility checked below could be the one red's tooltip
    // already had.
    ASSERT_NE(next, tip);
    // Cleared so that a "Render Dynamic" entry can only come from the next Render, which has to
    // show the tooltip with no time passed and no separate call to update it.
    renderer.calls.clear();
    menu.Render();
    EXPECT_TRUE(next->visible);
    EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "Render Dynamic"),
              renderer.calls.end());
    // Back to red while green's tooltip is up: red's shows at once as well.
    time.Advance(1.0);
    menu.MouseMove(5, 5);
    menu.Render();
    EXPECT_TRUE(tip->visible);
}

// Follows textures and tooltip icons through adding regions, showing, hiding and unloading.
// Setting up regions loads nothing; showing the menu is what requests the resources.
TEST_F(Menus, ResourcesFollowShowingAndDestroyFreesEverything) {
    UseMap(StripeMap());
    MenuRegion def = Region(0, 0, 0, new NullRegionListener(&menu), -1);
    def.highlightIcon = new ResourceIcon2D(18);
    menu.SetDefaultRegion(def);
    MenuRegion red = Region(1, 0, 0, new NullRegionListener(&menu), 1);
    red.highlightIcon = new ResourceIcon2D(19);
    red.tooltipStringId = 22;
    menu.AddRegion(red);
    EXPECT_EQ(renderer.loads, 0);
    menu.SetShown(true);
    EXPECT_TRUE(menu.AreResourcesLoaded());
    // The load and release counters are read after UpdateResources, which stands in for the
    // renderer's own resource pass.
    renderer.UpdateResources();
    EXPECT_EQ(renderer.loads, 2); // textures 18 and 19
    // Index 0 is the red region: the default region is kept apart from the indexed ones, so index
    // 1 is already past the end and gives null.
    EXPECT_NE(menu.GetRegion(0)->tooltipIcon, nullptr);
    EXPECT_EQ(menu.GetRegion(1), nullptr);
    // A shown menu stays loaded.
    menu.SetResourcesLoaded(false);
    EXPECT_TRUE(menu.AreResourcesLoaded());
    // Unloading was refused while the menu was shown, so it has to be hidden before the same call
    // takes effect.
    menu.SetShown(false);
    menu.SetResourcesLoaded(false);
    renderer.UpdateResources();
    EXPECT_EQ(renderer.releases, 2);
    EXPECT_EQ(menu.GetRegion(0)->tooltipIcon, nullptr);
    EXPECT_EQ(renderer.LiveIcons(), 0u);
    // TearDown calls Destroy once more after this, so a second call on an emptied menu must be
    // harmless.
    EXPECT_TRUE(menu.Destroy());
    EXPECT_EQ(menu.RegionCount(), 0);
}

TEST_F(Menus, ShownMenuIsDraggedAlongAndHiddenMenuKeepsItsOffset) {
    UseMap(HalvesMap());
    menu.SetFixedPosition(false);
    MenuRegion blue = Region(0, 0, 1, new NullRegionListener(&menu), 1);
    blue.highlightIcon = new ResourceIcon2D(19);
    menu.AddRegion(blue);
    menu.SetShown(true);
    // Pointer 10 pixels right of the map's right edge (x 0..39): the map moves so that the
    // pointer sits on its edge pixel.
    menu.MouseMove(50, 5);
    // Only receives the colour. The checks rest on the return value, which says whether the point
    // hits the map; 50 in and 51 out pin the right edge to pixel 50.
    Vector3 c;
    EXPECT_TRUE(menu.GetColorMap()->GetColorAt(Vector2(50, 5), c));
    EXPECT_FALSE(menu.GetColorMap()->GetColorAt(Vector2(51, 5), c));
    // Hidden, the map keeps the offset of the press and wraps with the pointer.
    const Vector2 centre = menu.GetColorMap()->Position();
    menu.ButtonDown(50, 5);
    menu.SetShown(false);
    menu.MouseMove(-10, 5);
    // In the 200 pixel wide view, -10 wraps to 190. The map now spans 11 to 50 with its centre
    // near 31, 19 left of the press at 50, so the expected centre is about 190 - 19 = 171.
    EXPECT_DOUBLE_EQ(menu.GetColorMap()->Position().x, 190 + (int(centre.x) - 50));
}

// The layout tables in one line per region: colour, behaviour, highlight, label, tooltip (the
// setting-dependent form as off/on@setting), cursor text, cursor, flags (enabled, wraps, sticky),
// id. Written out from the wheel tables.
std::vector<std::string> ExpectedRows() {
    // Row 2:7 reads: wheel 2, region 7, yellow, Zoom, highlight 41, label 107, tooltip 11 or 12
    // with zoomWindowWithShift set, cursor text 56, cursor 2, enabled and wrapping but not sticky,
    // id 10. Rows with the same colour, such as 2:6 and 2:7, are alternatives for one place on the
    // wheel, of which one is enabled.
    return {
        "0:0 0.0,1.0,1.0 Close 19 107 22 107 26 ew- 1",
        "0:1 0.0,0.5,0.0 Menu 20 107 23 107 26 ew- 4",
        "0:2 1.0,1.0,0.0 Rewind 21 107 26 107 0 ew- 7",
        "0:3 0.0,0.0,1.0 Center 22 107 21 48 26 e-- 0",
        "0:4 1.0,0.0,0.0 Orbit 23 107 24 51 1 ew- 5",
        "0:5 0.0,1.0,0.0 Zoom 24 107 27 56 2 ew- 10",
        "1:0 0.0,1.0,1.0 Close 28 107 14 107 26 ew- 1",
        "1:1 0.0,0.5,0.0 Menu 29 107 17 107 26 ew- 4",
        "1:2 0.0,0.0,1.0 Rewind 30 107 18 107 0 ew- 7",
        "1:3 0.0,1.0,0.0 Forward 31 107 15 107 0 ew- 2",
        "1:4 1.0,0.0,0.0 Look 32 107 16 50 4 ew- 3",
        "1:5 1.0,1.0,0.0 Height 33 107 19 107 0 ew- 9",
        "2:0 0.0,1.0,1.0 Close 37 107 1 107 26 ew- 1",
        "2:1 0.5,0.0,0.5 Menu 38 107 4 107 26 ew- 4",
        "2:2 1.0,0.0,0.0 Rewind 39 107 7 107 0 ew- 7",
        "2:3 0.0,0.0,1.0 Orbit 40 107 5 51 1 ew- 5",
        "2:4 0.0,0.0,1.0 PivotPick 40 107 5 51 26 --- 5",
        "2:5 0.0,0.0,1.0 Roll 40 107 5 107 0 -w- 5",
        "2:6 1.0,1.0,0.0 Zoom 41 107 11 56 2 -w- 10",
        "2:7 1.0,1.0,0.0 Zoom 41 107 11/12@zoomWindowWithShift 56 2 ew- 10",
        "2:8 0.0,1.0,0.0 Pan 42 107 6 52 3 ew- 6",
        "2:9 0.0,0.0,0.5 LookMove 43 107 3/13@lookAtWithShift 50 4 ew- 3",
        "2:10 0.5,0.0,0.0 Walk 44 107 9 107 6 ew- 8",
        "2:11 0.5,0.0,0.0 Height 44 107 9 107 0 -w- 8",
        "2:12 0.0,0.5,0.0 Height 45 107 8 107 0 ew- 9",
        "2:13 0.5,0.5,0.5 Center 46 107 0 48 26 e-- 0",
        "3:0 0.0,1.0,1.0 Close 75 107 1 107 26 ew- 1",
        "3:1 0.0,0.5,0.0 Menu 76 107 4 107 26 ew- 4",
        "3:2 0.0,0.0,1.0 Rewind 73 107 7 107 0 ew- 7",
        "3:3 1.0,0.0,0.0 Zoom 74 107 107 56 2 ew- 10",
        "3:4 0.0,1.0,0.0 Pan 72 107 107 52 3 ew- 6",
        "4:0 1.0,0.0,1.0 Null 48 107 107 107 26 -ws -1",
        "4:1 1.0,0.0,0.0 Rewind 49 65 26 107 0 ew- 7",
        "4:2 0.0,0.0,1.0 Orbit 50 63 24 51 1 ew- 5",
        "4:3 0.0,0.0,1.0 PivotPick 50 63 24 51 26 --- 5",
        "4:4 0.0,0.0,1.0 Roll 50 63 24 107 0 -w- 5",
        "4:5 1.0,1.0,0.0 Zoom 51 67 27 56 2 -w- 10",
        "4:6 1.0,1.0,0.0 Zoom 51 67 27/12@zoomWindowWithShift 56 2 ew- 10",
        "4:7 0.0,1.0,0.0 Pan 52 64 25 52 3 ew- 6",
        "5:0 0.5,0.0,0.5 Null 48 107 107 107 26 -ws -1",
        "5:1 0.5,0.0,0.0 Walk 55 66 20 107 6 ew- 8",
        "5:2 0.5,0.0,0.0 Height 55 66 20 107 0 -w- 8",
        "5:3 0.0,0.0,0.5 LookMove 57 62 16/13@lookAtWithShift 50 4 ew- 3",
        "5:4 0.0,0.5,0.0 Height 56 61 19 107 0 ew- 9",
        "5:5 1.0,0.0,0.0 Rewind 58 65 18 107 0 ew- 7",
        "6:0 0.5,0.0,0.5 Null 48 107 107 107 26 -ws -1",
        "6:1 1.0,0.0,0.0 Rewind 61 65 7 107 0 ew- 7",
        "6:2 0.0,0.0,1.0 Orbit 62 63 5 51 1 ew- 5",
        "6:3 0.0,0.0,1.0 PivotPick 62 63 5 51 26 --- 5",
        "6:4 0.0,0.0,1.0 Roll 62 63 5 107 0 -w- 5",
        "6:5 1.0,1.0,0.0 Zoom 63 67 11 56 2 -w- 5",
        "6:6 1.0,1.0,0.0 Zoom 63 67 11/12@zoomWindowWithShift 56 2 ew- 10",
        "6:7 0.0,1.0,0.0 Pan 64 64 6 52 3 ew- 6",
        "6:8 0.5,0.0,0.0 Walk 66 66 9 107 6 ew- 8",
        "6:9 0.5,0.0,0.0 Height 66 66 9 107 0 -w- 8",
        "6:10 0.0,0.0,0.5 LookMove 67 62 3/13@lookAtWithShift 50 4 ew- 3",
        "6:11 0.0,0.5,0.0 Height 68 61 8 107 0 ew- 9",
        "6:12 0.5,0.5,0.0 Center 65 59 0 48 26 e-- 0",
    };
}

const char* BehaviourName(WheelLayout::Behaviour b) {
    // Indexed directly by the enum value, without a range check. The names must stay in the order
    // of WheelLayout::Behaviour, and a new behaviour needs its name at the matching place.
    static const char* const kNames[] = {"Null",      "Close", "Menu",    "Rewind",   "Center",
                                         "Orbit",     "Zoom",  "Forward", "Look",     "Height",
                                         "PivotPick", "Roll",  "Pan",     "LookMove", "Walk"};
    return kNames[b];
}

// Turns a table entry into the form used by ExpectedRows. Colours are printed with one decimal, so
// smaller differences don't show in the comparison.
std::string Row(int wheel, int n, const WheelLayout::Region& r) {
    char buffer[256];
    std::string tip = std::to_string(r.tooltip);
    // A fixed tooltip stays a plain number such as 22, and a switched one becomes
    // 11/12@zoomWindowWithShift. A switch value other than Fixed and ZoomWindowWithShift is
    // printed as lookAtWithShift, so a third setting would need its own branch.
    if (r.tooltipSwitch != WheelLayout::Fixed)
        tip += "/" + std::to_string(r.tooltipWhenSet) + "@" +
               (r.tooltipSwitch == WheelLayout::ZoomWindowWithShift ? "zoomWindowWithShift"
                                                                    : "lookAtWithShift");
    std::snprintf(buffer, sizeof buffer, "%d:%d %.1f,%.1f,%.1f %s %d %d %s %d %d %c%c%c %d", wheel,
                  n, r.red, r.green, r.blue, BehaviourName(r.behaviour), r.highlight, r.label,
                  tip.c_str(), r.cursorText, r.cursor, r.enabled ? 'e' : '-',
                  r.wrapsPointer ? 'w' : '-', r.sticky ? 's' : '-', r.id);
    return buffer;
}

TEST(WheelLayouts, TablesEqualTheWheelTables) {
    std::vector<std::string> rows;
    for (int w = 0; w < 7; ++w)
        for (int i = 0; i < WheelLayout::kLayouts[w].count; ++i)
            rows.push_back(Row(w, i, WheelLayout::kLayouts[w].regions[i]));
    // Comparing the whole list also catches a missing, extra or reordered region.
    EXPECT_EQ(rows, ExpectedRows());
    // One entry per wheel, in the order of kLayouts. The last number is the region count, which
    // must agree with the rows above. Wheels 4 to 6 have -1 for words.
    const struct {
        int colorMap, words, disabled, menu, count;
    } summary[] = {{17, 16, 18, 1, 6}, {26, 25, 27, 0, 6}, {35, 34, 36, 2, 14}, {70, 69, 71, 3, 5},
                   {47, -1, 48, 2, 8}, {53, -1, 54, 2, 6}, {59, -1, 60, 2, 13}};
    for (int w = 0; w < 7; ++w) {
        const WheelLayout::Layout& l = WheelLayout::kLayouts[w];
        EXPECT_EQ(l.colorMap, summary[w].colorMap) << w;
        EXPECT_EQ(l.words, summary[w].words) << w;
        EXPECT_EQ(l.disabled, summary[w].disabled) << w;
        EXPECT_EQ(l.menuId, summary[w].menu) << w;
        EXPECT_EQ(l.count, summary[w].count) << w;
    }
    // The 2D wheel's Zoom and Pan have no tooltip.
    EXPECT_EQ(WheelLayout::k2D[3].tooltip, kNoString);
    EXPECT_EQ(WheelLayout::k2D[4].tooltip, kNoString);
}

// Every region's place on the painted colour map hovers that region (or its enabled
// alternative), through a menu built from the table; the mini wheels' rings select nothing new.
TEST_F(Menus, PaintedColourMapsAgreeWithTheLayouts) {
    for (int w = 0; w < 7; ++w) {
        const WheelLayout::Layout& l = WheelLayout::kLayouts[w];
        // Shapes are given in units of half the map's side, so the same formula serves both sizes.
        // Either map fits into the 400 x 400 view when centred at 200.
        const int side = w <= 2 ? 256 : 128;
        TrackMenu m;
        m.SetRenderer(&renderer);
        m.Resize(400, 400);
        m.SetFixedPosition(true);
        renderer.maps[l.colorMap] = WheelPictures::ColorMap(w, QSize(side, side));
        m.sizeFixed = false;
        ASSERT_TRUE(m.LoadColorMap(l.colorMap));
        m.MoveTo(200, 200);
        // -2 differs from the region indices used as ids below, so a fall back to the default
        // region shows up as a failure.
        m.SetDefaultRegion(Region(0, 0, 0, new NullRegionListener(&m), -2));
        for (int i = 0; i < l.count; ++i) {
            const WheelLayout::Region& r = l.regions[i];
            // The id is the index in the table, not r.id, because several entries share an id: on
            // wheel 2 Orbit, PivotPick and Roll all have 5.
            MenuRegion region =
                Region(r.red, r.green, r.blue, new NullRegionListener(&m), i, r.enabled);
            region.sticky = r.sticky;
            m.AddRegion(region);
        }
        for (int i = 0; i < l.count; ++i) {
            const WheelLayout::Region& r = l.regions[i];
            if (!r.enabled)
                continue;
            // A point inside the shape, in view pixels.
            const WheelLayout::Shape& s = r.shape;
            double x, y;
            // A disc has its centre in a and b. For the other shapes a and b are radii and c and d
            // angles in degrees, and the middle of both is taken. With radii 0.4 and 0.8 and
            // angles 0 and 90 on a 256 map, radius 0.6 at 45 degrees gives x 0.424, which is view
            // pixel 254.
            if (s.kind == WheelLayout::Disc) {
                x = s.a;
                y = s.b;
            } else {
                const double radius = (s.a + s.b) / 2, angle = (s.c + s.d) / 2 * M_PI / 180;
                x = radius * std::cos(angle);
                y = radius * std::sin(angle);
            }
            m.MouseMove(int(200 + x * side / 2), int(200 + y * side / 2));
            EXPECT_EQ(m.GetCurrentRegion()->id, i) << "wheel " << w << " region " << i;
        }
        // The ring is disabled, so the loop above skipped it. At 0.85 of the radius, 54 pixels
        // from the centre of a 128 map, the pointer is on the ring and the last hovered region
        // must remain.
        if (l.regions[0].sticky) {
            const int hovered = m.GetCurrentRegion()->id;
            m.MouseMove(200, 200 + int(0.85 * side / 2));
            EXPECT_EQ(m.GetCurrentRegion()->id, hovered) << "ring of wheel " << w;
        }
        // Outside the rim the map is clear.
        Vector3 c;
        EXPECT_FALSE(m.GetColorMap()->GetColorAt(Vector2(200 + 0.99 * side / 2, 200), c));
        m.Destroy();
    }
}

} // namespace track_menu_test
