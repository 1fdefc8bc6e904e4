/*
 * Exercises the orientation cube without a window: a recording renderer keeps the draw calls,
 * recording camera operations keep the shots and drags it starts, and an observer keeps its
 * notifications. The fixture places the cube in a corner of a fixed view and works out on its own
 * where a point of the cube appears, so tests can aim the cursor at a part. Mouse calls take y
 * upwards from the bottom, while the cursor position and the camera operations take it downwards
 * from the top. Changes to size, corner, compass or label are followed by Resize, which lays the
 * cube out again. Tabs and buttons appear only once the cursor is known to be near, so tests that
 * aim at them first move close.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NavSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/animation/RewindShot.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/facetron/FacetronObserver.h"

namespace facetron_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

// This is 2 - sqrt(3), the tangent of half of a 30 degree field of view; dividing by it brings the
// edge of the view to 1.
constexpr double kTan15 = 0.26794919243112270;

// Keeps the notifications in order of arrival, so a test can check both what was reported and that
// nothing else was.
class RecordingObserver : public FacetronObserver {
public:
    void OnRegionClicked(int code) override { clicked.push_back(code); }
    void OnDragStarted(int code) override { dragStarted.push_back(code); }
    void OnDragEnded() override { ++dragEnded; }
    void OnScreenLocationChanged(int location) override { locations.push_back(location); }

    std::vector<int> clicked;
    std::vector<int> dragStarted;
    int dragEnded = 0;
    std::vector<int> locations;
};

// A 1000 x 800 view with the cube in the bottom-left corner (120 pixels), a scene whose
// cube frame is the world frame (front +x, up +y), looking along -x.
class FacetronTest : public ::testing::Test {
protected:
    // The corner is chosen before the first Resize, and the operations, renderer and history are
    // connected before Initialize, which loads textures through the renderer. The application
    // camera and the current camera start out equal.
    void SetUp() override {
        ops.appCamera = MakeCamera(Vector3(10, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
        ops.GetCurrentCamera() = ops.appCamera;
        cube.Parameters().screenLocation = 3;
        cube.SetCameraOperations(&ops);
        cube.SetRenderer(&renderer);
        cube.SetRewindHistory(&history);
        history.SetCameraOperations(&ops);
        cube.AddObserver(&observer);
        ASSERT_TRUE(cube.Initialize());
        cube.Resize(kWidth, kHeight);
    }
    void TearDown() override { cube.Shutdown(); }

    // The cube's square in the bottom-left corner, worked out from the layout rule.
    Box2 ExpectedViewport() const {
        // For size 120 without the compass the centre is -6 + 60 = 54 and the half size 60, so the
        // square reaches 6 pixels past the corner of the view. With the compass the side is 180,
        // which gives 81 and 90.
        const double a =
            cube.Parameters().drawCompass ? std::trunc(cube.Size() * 1.5) : double(cube.Size());
        const double c = std::trunc(-0.05 * a) + a / 2.0;
        return Box2(Vector2(c, c), Vector2(a / 2.0, a / 2.0));
    }
    // Where a point of cube space shows in the view (pixels, y up), by a plain perspective
    // projection from the cube's eye 0.9 (1.35 with the compass) units back along the view.
    Vector2 ToPixel(const Vector3& p) const {
        // With the starting camera, (0, 0.14, 0) lies 0.9 in front of the eye and 0.14 above the
        // axis. That gives 0.14 / 0.9 / 0.268 * 60, about 35 pixels above the centre at 54, so it
        // shows near (54, 89).
        const CameraParameters& scene = ops.appCamera;
        const Vector3 d = (scene.center - scene.eye).Normalized();
        const double distance = cube.Parameters().drawCompass ? 1.35 : 0.9;
        const Vector3 eye = d * -distance;
        const Vector3 right = d.Cross(scene.up).Normalized();
        const Vector3 up = right.Cross(d).Normalized();
        const Vector3 q = p - eye;
        const double depth = q.Dot(d);
        const Box2 v = ExpectedViewport();
        return Vector2(v.center.x + q.Dot(right) / depth / kTan15 * v.halfSize.x,
                       v.center.y + q.Dot(up) / depth / kTan15 * v.halfSize.y);
    }
    // The view manager hands the cube the move, then the cursor for its proximity test with
    // the origin at the top left.
    void MoveTo(int x, int y) {
        // The hit test of the move still uses the nearness found before it, and the cursor call
        // then updates that. This is why tests that need tabs or buttons move to the same place
        // twice. The flip turns the bottom row 0 into 799.
        cube.MouseMove(x, y);
        cube.SetCursorPosition(x, kHeight - y - 1);
    }
    void LookFrom(const Vector3& eye, const Vector3& up) {
        // Sets both cameras, as SetUp does, so the cube and the operations agree on the view. The
        // camera always looks at the origin.
        ops.appCamera = MakeCamera(eye, Vector3(0, 0, 0), up);
        ops.GetCurrentCamera() = ops.appCamera;
    }
    void RunShotToEnd() {
        double t = 0.0;
        // The clock moves on by 0.05 s per step, so a shot of half a second takes about a dozen
        // steps. The limit of 200 keeps a shot that never ends from hanging the test.
        for (int i = 0; i < 200 && ops.IsShotActive(); ++i) {
            ops.Update(t);
            t += 0.05;
        }
    }

    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 800;
    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::RecordingRenderer renderer;
    RewindShot history;
    RecordingObserver observer;
    Facetron cube;
};

// Before C++17 a static constexpr member needs a definition outside the class once something binds
// a reference to it, as the test macros do with their arguments.
constexpr int FacetronTest::kWidth;
constexpr int FacetronTest::kHeight;

} // namespace

TEST(FacetronLayout, AutomaticAndFixedSizes) {
    navtest::App();
    struct Case {
        int mode, width, height, expected;
    };
    // Mode 0 adapts to the view: 100 pixels of width give 35 whether the height is 100 or 1000,
    // 400 give 68 and 1000 give 120. The other modes are fixed, so mode 3 stays at 120 even in a
    // view of 100 x 100.
    const Case cases[] = {
        {0, 100, 100, 35},    {0, 100, 1000, 35}, {0, 1000, 800, 120},
        {0, 1000, 1000, 120}, {0, 400, 1000, 68}, {1, 1000, 800, 35},
        {2, 1000, 800, 70},   {3, 100, 100, 120}, {4, 1000, 800, 170},
    };
    for (const Case& c : cases) {
        Facetron cube;
        cube.Parameters().size = c.mode;
        // The layout needs neither a renderer nor Initialize.
        cube.Resize(c.width, c.height);
        EXPECT_EQ(cube.Size(), c.expected) << c.mode << " " << c.width << "x" << c.height;
    }
}

TEST_F(FacetronTest, ShutdownGivesBackItsTextures) {
    EXPECT_EQ(renderer.loads, 16);
    EXPECT_TRUE(cube.Shutdown());
    EXPECT_EQ(renderer.releases, 16);
    // Starts the cube up again so that the Shutdown in TearDown finds it in its usual state.
    ASSERT_TRUE(cube.Initialize());
}

TEST_F(FacetronTest, ObserversHearOfANewScreenCorner) {
    // SetUp has already laid the cube out once, so whatever that reported is dropped first. Of the
    // two calls to Resize only the first sees a changed corner, hence one notification.
    observer.locations.clear();
    cube.Parameters().screenLocation = 1;
    cube.Resize(kWidth, kHeight);
    cube.Resize(kWidth, kHeight);
    ASSERT_EQ(observer.locations.size(), 1u);
    EXPECT_EQ(observer.locations[0], 1);
}

TEST_F(FacetronTest, LookingAlongMinusFrontMakesFrontCurrentWithAPlainOutline) {
    cube.SetCursorPosition(900, 100); // far from the cube
    cube.Render();
    EXPECT_EQ(cube.CurrentRegion(), 1);
    EXPECT_EQ(Facetron::Name(cube.CurrentRegion()), std::string("Front"));
    // Exactly 1.0 marks a view straight along a face direction. The outline style depends on it:
    // no picture at 1.0, the edge picture for anything less, as the second half of the test shows.
    EXPECT_DOUBLE_EQ(cube.CurrentAlignment(), 1.0);
    int outlines = 0;
    for (const navtest::RecordedCall& call : renderer.Geometry())
        if (call.material.drawMode == Renderer::DrawWireOnTop) {
            ++outlines;
            EXPECT_EQ(call.material.texture, kNoTexture);
        }
    EXPECT_EQ(outlines, 1 + 25); // the cube box and every part but the current one

    // A slightly tilted view keeps "Front" current, but its outline carries the edge picture.
    LookFrom(Vector3(10, 1, 0), Vector3(0, 1, 0));
    // Without this the plain outlines of the first frame would be checked against the tilted view
    // as well.
    renderer.log.clear();
    cube.Render();
    EXPECT_EQ(cube.CurrentRegion(), 1);
    EXPECT_LT(cube.CurrentAlignment(), 1.0);
    for (const navtest::RecordedCall& call : renderer.Geometry()) {
        if (call.material.drawMode == Renderer::DrawWireOnTop) {
            EXPECT_EQ(call.material.texture, 2);
        }
    }
}

TEST_F(FacetronTest, DrawCallsComeInOrder) {
    cube.SetCursorPosition(900, 100);
    cube.Render();
    ASSERT_FALSE(renderer.log.empty());
    EXPECT_EQ(renderer.log.front().what, "Begin");
    EXPECT_EQ(renderer.log.front().mode, Renderer::RenderModePerspective);
    const Box2 expected = ExpectedViewport();
    EXPECT_DOUBLE_EQ(renderer.log.front().box.center.x, expected.center.x);
    EXPECT_DOUBLE_EQ(renderer.log.front().box.halfSize.x, expected.halfSize.x);

    const FacetronParameters& p = cube.Parameters();
    const std::vector<navtest::RecordedCall> draws = renderer.Geometry();
    // The groups in drawing order: other parts, current part, shadow, cube box, other outlines,
    // face texts. One index runs through all of them below, so a group that gains or loses a call
    // shifts every check after it.
    ASSERT_EQ(draws.size(), 25u + 1 + 1 + 1 + 25 + 26);
    size_t i = 0;
    for (; i < 25; ++i) { // the parts other than the current one
        EXPECT_EQ(draws[i].material.texture, 0);
        EXPECT_EQ(draws[i].material.drawMode, Renderer::DrawFilled);
        EXPECT_FLOAT_EQ(draws[i].material.color[0], p.faceColour[0]);
        EXPECT_FLOAT_EQ(draws[i].material.color[3], 0.5f); // away: the minimum opacity
    }
    // The current part: half way between the face and the current colour (b clamped to 0.5).
    EXPECT_FLOAT_EQ(draws[i].material.color[0], (0.89f + 0.74f) / 2.0f);
    EXPECT_EQ(draws[i].count, 4u); // a face shows one side
    ++i;
    EXPECT_EQ(draws[i].material.texture, 3); // shadow
    EXPECT_EQ(draws[i].material.drawMode, Renderer::DrawFilledNoDepthWrite);
    EXPECT_FLOAT_EQ(draws[i].material.color[0], 0.0f);
    EXPECT_FLOAT_EQ(draws[i].material.color[3], 0.25f);
    ++i;
    EXPECT_EQ(draws[i].material.drawMode, Renderer::DrawWireOnTop); // the whole cube
    EXPECT_FLOAT_EQ(draws[i].material.lineWidth, 1.2f);
    // Six faces of four corners each, drawn in a single call.
    EXPECT_EQ(draws[i].count, 24u);
    ++i;
    for (size_t end = i + 25; i < end; ++i) {
        EXPECT_EQ(draws[i].material.drawMode, Renderer::DrawWireOnTop);
        EXPECT_FLOAT_EQ(draws[i].material.lineWidth, 1.0f);
        EXPECT_FLOAT_EQ(draws[i].material.color[0], p.outlineColour[0]);
    }
    for (size_t end = i + 26; i < end; ++i) { // the separate face texts
        EXPECT_EQ(draws[i].material.texture, 1);
        EXPECT_EQ(draws[i].material.drawMode, Renderer::DrawFilledOnTop);
        // The text has its own opacity of 0.75, multiplied by the cube's 0.5 while the cursor is
        // away: 0.375.
        EXPECT_FLOAT_EQ(draws[i].material.color[3], 0.75f * 0.5f);
    }
    // Then the screen pass of the buttons, empty while the cursor is away.
    const size_t n = renderer.log.size();
    // The last two records are the start and the end of the pass, so nothing was drawn between
    // them.
    EXPECT_EQ(renderer.log[n - 2].what, "Begin");
    EXPECT_EQ(renderer.log[n - 2].mode, Renderer::RenderModeScreen);
    EXPECT_EQ(renderer.log[n - 1].what, "End");
}

TEST_F(FacetronTest, TheHoveredPartIsDrawnAfterTheOthersInTheHoverColours) {
    LookFrom(Vector3(10, 1, 0), Vector3(0, 1, 0));            // not straight at a face: no tabs
    // The point lies on the front plane, x = 0.095, a little below its upper border, and so on the
    // strip that belongs to the edge.
    const Vector2 top = ToPixel(Vector3(0.095, 0.0775, 0.0)); // on the "Front Top" edge
    MoveTo(int(top.x), int(top.y));
    ASSERT_EQ(cube.HoveredElement(), 9);
    renderer.log.clear();
    cube.Render();
    const FacetronParameters& p = cube.Parameters();
    // There are 26 parts. Without the hovered and the current one 24 are left, so the hovered part
    // has index 24 and the current one index 25.
    const std::vector<navtest::RecordedCall> draws = renderer.Geometry();
    // 24 plain parts, then the hovered one, then the current one.
    EXPECT_FLOAT_EQ(draws[24].material.color[2], p.hoverColour[2]);
    EXPECT_EQ(draws[24].count, 8u); // an edge shows two sides
    // Near the cube the blend factor is 1, so nothing of the face colour remains, whereas the far
    // view above mixes the two halves evenly.
    EXPECT_FLOAT_EQ(draws[25].material.color[0],
                    p.faceColour[0] * 0.0f + p.currentColour[0] * 1.0f); // b = 1 near the cube
    bool hoverOutline = false;
    for (const navtest::RecordedCall& call : draws)
        if (call.material.drawMode == Renderer::DrawWireOnTop &&
            call.material.color[2] == p.hoverOutlineColour[2]) {
            hoverOutline = true;
            EXPECT_EQ(call.material.texture, kNoTexture);
        }
    EXPECT_TRUE(hoverOutline);
}

TEST_F(FacetronTest, LookingStraightAtAFaceTheFacesSeenEdgeOnGetTabs) {
    // The same point that gives edge 9 in a tilted view; here a tab lies over it, and the tab must
    // win.
    const Vector2 edge = ToPixel(Vector3(0.095, 0.0775, 0.0));
    const Vector2 tab = ToPixel(Vector3(0.0, 0.14, 0.0)); // above the cube, on the top's tab
    MoveTo(int(tab.x), int(tab.y));
    MoveTo(int(tab.x), int(tab.y)); // near now: the tabs are out
    EXPECT_EQ(cube.HoveredElement(), 3);
    // The event code for a tab is the face number plus 26, so a tab can be told from the face it
    // stands for.
    EXPECT_EQ(cube.EventCode(), 26 + 3);
    MoveTo(int(edge.x), int(edge.y));
    EXPECT_EQ(cube.HoveredElement(), 3); // the top face behind its edge wins through the tab
    renderer.log.clear();
    cube.Render();
    int tabs = 0;
    for (const navtest::RecordedCall& call : renderer.Geometry()) {
        const std::vector<float>& q = call.positions;
        // Positions are stored as x, y, z in a row, so entries 0 to 2 are the first corner and 9
        // to 11 the fourth. Four tabs are expected: one for each face seen edge-on, but none for
        // the front or the back.
        if (call.count == 4 && q[0] == q[9] && q[1] == q[10] && q[2] == q[11])
            ++tabs; // a triangle: the fourth corner repeats the first
    }
    EXPECT_EQ(tabs, 4);
}

TEST_F(FacetronTest, ProximityFadesAlongAHalfSine) {
    ASSERT_EQ(cube.Size(), 120);
    // The cursor 10 pixels above the bottom edge, dx pixels from the left edge.
    struct Case {
        int dx;
        double opacity;
    };
    // With size 120 the fade runs from 1.05 * 120 = 126 to 1.8 * 120 = 216 pixels. The fade value
    // scales the span between the minimum 0.5 and 1, so 0.75 gives 0.5 + 0.5 * 0.75 = 0.875. The
    // last case goes back to 126 to show that the opacity depends on the distance alone and not on
    // earlier positions.
    const Case cases[] = {
        {60, 1.0},    {126, 1.0}, // within 1.05 sizes
        {156, 0.875},             // a third of the way: 1 - (sin(-pi/6) + 1) / 2 = 0.75
        {186, 0.625},             // two thirds: 0.25
        {216, 0.5},   {400, 0.5}, // from 1.8 sizes on: the minimum
        {126, 1.0},
    };
    for (const Case& c : cases) {
        cube.SetCursorPosition(c.dx, kHeight - 10);
        EXPECT_NEAR(cube.Opacity(), c.opacity, 1e-9) << c.dx;
    }
}

TEST_F(FacetronTest, NearOnlyOnceBothDistancesExceedZero) {
    struct Case {
        int x, y; // top-left origin
        bool nearExpected;
    };
    // Here dx is x and dy is the height minus y. Near means 0 < dx < 120 and 0 < dy < 144, with
    // both ends excluded; the height limit is 1.2 sizes.
    const Case cases[] = {
        {0, kHeight - 1, false},                                // bottom-left pixel: dx 0
        {1, kHeight - 1, true},                                 // dx 1, dy 1
        {1, kHeight, false},                                    // dy 0
        {119, kHeight - 50, true},  {120, kHeight - 50, false}, // dx reaches the size
        {50, kHeight - 143, true},                              // dy 143 < 1.2 x 120
        {50, kHeight - 144, false},
    };
    for (const Case& c : cases) {
        cube.SetCursorPosition(c.x, c.y);
        EXPECT_EQ(cube.IsNear(), c.nearExpected) << c.x << "," << c.y;
    }
    cube.SetCursorPosition(0, kHeight - 1);
    EXPECT_DOUBLE_EQ(cube.Opacity(), 1.0); // full opacity in the corner, though not near
}

TEST_F(FacetronTest, ContinuousUpdateHoldsTheMinimumExceptWhileDragging) {
    // With this switch on, a cursor right over the cube neither raises the opacity nor counts as
    // near. Only a drag lifts it to full.
    ops.GetApplicationParameters().continuousUpdate = true;
    const Box2 v = ExpectedViewport();
    const int x = int(v.center.x), y = int(v.center.y);
    MoveTo(x, y);
    EXPECT_DOUBLE_EQ(cube.Opacity(), 0.5);
    EXPECT_FALSE(cube.IsNear());
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    // Five pixels along one axis are enough to start a drag; four are not, as the click on "Front
    // Top" shows.
    MoveTo(x + 5, y);
    ASSERT_TRUE(cube.IsDragging());
    EXPECT_DOUBLE_EQ(cube.Opacity(), 1.0);
    cube.LeftButtonUp(x + 5, y);
    // The opacity is worked out when the cursor position comes in, so it has to be sent once more
    // after the button is released.
    cube.SetCursorPosition(x + 5, kHeight - y - 1);
    EXPECT_DOUBLE_EQ(cube.Opacity(), 0.5);
}

TEST_F(FacetronTest, ACompassLetterInFrontIsHitBeforeThePartBehindIt) {
    FacetronParameters& p = cube.Parameters();
    p.drawCompass = true;
    p.compassAngle = 270.0f; // turned a whole round: letter 26 lies along +x
    // Looking up from below, through the centre of that letter at the cube's centre.
    const Vector3 letter(0.1 + 0.095 + 0.05, -(0.0175 + 0.095), 0.0);
    // The letter's centre is at (0.245, -0.1125, 0). A camera on the line from the origin through
    // it sees the letter in the middle of the view, in front of the cube.
    LookFrom(letter.Normalized() * 10.0, Vector3(0, 1, 0));
    cube.Resize(kWidth, kHeight);
    const Box2 v = ExpectedViewport();
    MoveTo(int(v.center.x), int(v.center.y));
    EXPECT_EQ(cube.HoveredElement(), 26);
    EXPECT_TRUE(cube.IsOverCompass());

    // Without the compass the same ray finds the front face.
    p.drawCompass = false;
    cube.Resize(kWidth, kHeight);
    const Box2 w = ExpectedViewport();
    MoveTo(int(w.center.x), int(w.center.y));
    // The ray enters the front plane x = 0.095 at y = -0.1125 * 0.095 / 0.245, about -0.044, well
    // inside the face.
    EXPECT_EQ(cube.HoveredElement(), 1);
}

TEST_F(FacetronTest, AClickOnACompassLetterTurnsToItsDirection) {
    FacetronParameters& p = cube.Parameters();
    p.drawCompass = true;
    p.compassAngle = 270.0f;
    const Vector3 letter(0.1 + 0.095 + 0.05, -(0.0175 + 0.095), 0.0);
    LookFrom(letter.Normalized() * 10.0, Vector3(0, 1, 0));
    cube.Resize(kWidth, kHeight);
    const Box2 v = ExpectedViewport();
    const int x = int(v.center.x), y = int(v.center.y);
    MoveTo(x, y);
    ASSERT_EQ(cube.HoveredElement(), 26);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    cube.LeftButtonUp(x, y);
    // The letter was hit as element 26, but the view is turned through an explicit frame: look
    // direction, up and front are given as vectors, so the flags that add up faces are not used.
    ASSERT_EQ(ops.viewAligns.size(), 1u);
    const ViewAlignShotParameters& shot = ops.viewAligns[0];
    EXPECT_TRUE(shot.useExplicitFrame);
    EXPECT_TRUE(shot.keepUp);
    EXPECT_TRUE(shot.explicitDirection == Vector3(1, 0, 0));
    EXPECT_TRUE(shot.explicitUp == Vector3(0, 1, 0));
    EXPECT_TRUE(shot.explicitFront == Vector3(1, 0, 0));
    EXPECT_DOUBLE_EQ(shot.spinAngle, 360.0);
    EXPECT_FALSE(shot.addFront);
    ASSERT_EQ(observer.clicked.size(), 1u);
    // Observers get a region code of its own for the letter, 37, and not the element number 26
    // used for hovering.
    EXPECT_EQ(observer.clicked[0], 37);
}

TEST_F(FacetronTest, TheCompassDrawsItsRingTwiceAndEachLetterTwice) {
    cube.Parameters().drawCompass = true;
    // The compass enlarges the cube's square, so the layout has to be redone before drawing.
    cube.Resize(kWidth, kHeight);
    cube.SetCursorPosition(900, 100);
    renderer.log.clear();
    cube.Render();
    int rings = 0, letters = 0, shadowAt = -1, firstRing = -1;
    const std::vector<navtest::RecordedCall> draws = renderer.Geometry();
    for (size_t i = 0; i < draws.size(); ++i) {
        if (draws[i].material.texture == 3)
            shadowAt = int(i);
        if (draws[i].material.texture == 4) {
            ++rings;
            if (firstRing < 0)
                firstRing = int(i);
        }
        if (draws[i].material.texture == 6)
            ++letters;
    }
    EXPECT_EQ(rings, 2);
    // Four letters, two calls each.
    EXPECT_EQ(letters, 8);
    EXPECT_EQ(firstRing, shadowAt + 1); // the compass right after the shadow
}

TEST_F(FacetronTest, TheFootprintGrowsWithCompassAndLabel) {
    struct Case {
        bool compass, label;
        int width, height;
    };
    const Case cases[] = {
        {false, false, 120, 120},
        {true, false, 168, 171},      // 1.4 and 1.425 sizes
        {false, true, 120, 103 + 32}, // 0.86 sizes, then the label's line
        {true, true, 168, 168 + 32},  // 1.4 sizes, then the label's line
    };
    for (const Case& c : cases) {
        cube.Parameters().drawCompass = c.compass;
        cube.Parameters().drawUCSMenu = c.label;
        cube.Resize(kWidth, kHeight);
        int w = 0, h = 0;
        // Sizes come out as whole pixels: 0.86 * 120 is 103.2 and counts as 103 before the 32 of
        // the label's line are added. The width depends only on the compass.
        cube.GetFootprint(w, h);
        EXPECT_EQ(w, c.width) << c.compass << c.label;
        EXPECT_EQ(h, c.height) << c.compass << c.label;
    }
}

TEST_F(FacetronTest, TheCoordinateSystemLabelOpensItsMenu) {
    LookFrom(Vector3(10, 1, 0), Vector3(0, 1, 0)); // no face tabs over the label
    cube.Parameters().drawUCSMenu = true;
    cube.Resize(kWidth, kHeight);
    // Both versions of the label are made when the layout is done, so switching the highlight
    // needs no new icon. They are released by the next Resize after the label is switched off, as
    // the end of the test checks.
    EXPECT_EQ(renderer.LiveIcons(), 2u); // the normal and the highlighted label
    EXPECT_EQ(cube.CoordinateSystemName(), L"text 68");
    MoveTo(60, 60);
    Box2 label;
    MoveTo(60, 60);
    ASSERT_TRUE(cube.ButtonBox(5, label));
    const int x = int(label.center.x), y = int(label.center.y);
    MoveTo(x, y);
    ASSERT_EQ(cube.HoveredButton(), 5);
    // A button under the cursor takes the hover for itself, so no part of the cube may be reported
    // at the same time.
    ASSERT_EQ(cube.HoveredElement(), -1);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    cube.LeftButtonUp(x, y);
    ASSERT_EQ(renderer.ucsMenus.size(), 1u);
    // The menu opens where the cursor is.
    EXPECT_EQ(renderer.ucsMenus[0].first, x);
    cube.Parameters().drawUCSMenu = false;
    cube.Resize(kWidth, kHeight);
    EXPECT_EQ(renderer.LiveIcons(), 0u);
}

TEST_F(FacetronTest, AClickOnFrontTopStartsOneViewAlignment) {
    LookFrom(Vector3(10, 1, 0), Vector3(0, 1, 0)); // not straight at a face: no tabs
    const Vector2 top = ToPixel(Vector3(0.095, 0.0775, 0.0));
    const int x = int(top.x), y = int(top.y);
    MoveTo(x, y);
    ASSERT_EQ(cube.HoveredElement(), 9);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    // The drag threshold is counted per axis: in a straight line this move is about 5.7 pixels
    // long, yet neither x nor y changes by more than 4, so the release is still a click.
    cube.MouseMove(x + 4, y - 4); // within the drag threshold
    EXPECT_FALSE(cube.IsDragging());
    EXPECT_TRUE(cube.LeftButtonUp(x + 4, y - 4));

    ASSERT_EQ(ops.viewAligns.size(), 1u);
    const ViewAlignShotParameters& shot = ops.viewAligns[0];
    // An edge is described by its faces: front plus up, with all the other directions off, gives
    // the diagonal view of "Front Top".
    EXPECT_TRUE(shot.addFront);
    EXPECT_TRUE(shot.addUp);
    EXPECT_FALSE(shot.subtractFront || shot.subtractUp || shot.addRight || shot.subtractRight);
    EXPECT_DOUBLE_EQ(shot.duration, 0.5);
    EXPECT_DOUBLE_EQ(shot.spinAngle, 0.0);
    EXPECT_DOUBLE_EQ(shot.rollAngle, 0.0);
    EXPECT_TRUE(shot.fitScene);
    EXPECT_TRUE(shot.keepUp);
    EXPECT_FALSE(shot.useExplicitFrame);
    // A click must not start an orbit on the way.
    EXPECT_TRUE(ops.begins.empty());
    ASSERT_EQ(observer.clicked.size(), 1u);
    EXPECT_EQ(observer.clicked[0], 9);
    EXPECT_EQ(history.Count(), 1); // the capture holds the start camera

    // While the shot runs the cube takes no press; its end closes the capture.
    EXPECT_FALSE(cube.LeftButtonDown(x, y));
    RunShotToEnd();
    EXPECT_FALSE(ops.IsShotActive());
    // One record for the camera at the start and one for the camera where the shot ended.
    EXPECT_EQ(history.Count(), 2);
}

TEST_F(FacetronTest, ADragOnAPartOrbitsInTheCubeFrameAndRestoresTheParameters) {
    ApplicationParameters& a = ops.GetApplicationParameters();
    // These starting values differ from what a drag sets, so the checks after the release can tell
    // restored parameters from ones left as they were during the drag.
    a.orbitFactor = 3.0;
    a.keepSceneUpright = false;
    a.uprightConstraint = true;
    const Box2 v = ExpectedViewport();
    const int x = int(v.center.x), y = int(v.center.y);
    MoveTo(x, y);
    ASSERT_EQ(cube.HoveredElement(), 1);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    EXPECT_TRUE(cube.MouseMove(x + 5, y));
    ASSERT_TRUE(cube.IsDragging());
    ASSERT_EQ(ops.begins.size(), 1u);
    EXPECT_EQ(ops.begins[0].index, 1);
    // The orbit starts at the point where the threshold was crossed and not at the press, so the
    // view doesn't jump by those five pixels. The row is converted to an origin at the top.
    EXPECT_EQ(ops.begins[0].x, x + 5);
    EXPECT_EQ(ops.begins[0].y, kHeight - y - 1);
    EXPECT_DOUBLE_EQ(a.orbitFactor, 10.0);
    EXPECT_TRUE(a.keepSceneUpright); // preserveSceneUp
    EXPECT_TRUE(a.orbitUseCustomFrame);
    // The orbit frame is taken from the scene's own up and front, so the view turns about the axes
    // the cube shows.
    EXPECT_TRUE(a.orbitFrameUp == a.worldUp);
    EXPECT_TRUE(a.orbitFrameFront == a.worldFront);
    EXPECT_TRUE(a.orbitSnapToViews); // dragSnap
    ASSERT_EQ(observer.dragStarted.size(), 1u);
    EXPECT_EQ(observer.dragStarted[0], 1);
    EXPECT_TRUE(ops.IsOperationActive(1));

    EXPECT_TRUE(cube.LeftButtonUp(x + 5, y));
    // The release has to put back each parameter the drag replaced, because other tools use the
    // same set: the factor goes from 3 to 10 and back to 3.
    EXPECT_DOUBLE_EQ(a.orbitFactor, 3.0);
    EXPECT_FALSE(a.keepSceneUpright);
    EXPECT_TRUE(a.uprightConstraint);
    EXPECT_FALSE(a.orbitUseCustomFrame);
    EXPECT_FALSE(a.orbitSnapToViews);
    EXPECT_FALSE(ops.IsOperationActive(1));
    EXPECT_EQ(observer.dragEnded, 1);
    // A drag ends without a click, so it must not start a view alignment on top of the orbit.
    EXPECT_TRUE(observer.clicked.empty());
    EXPECT_TRUE(ops.viewAligns.empty());
}

TEST_F(FacetronTest, ARingDragKeepsThePressRowAndARingClickDoesNothing) {
    FacetronParameters& p = cube.Parameters();
    p.drawCompass = true;
    p.compassAngle = 270.0f;
    LookFrom(Vector3(6, 8, 0), Vector3(0, 1, 0)); // from above the front
    cube.Resize(kWidth, kHeight);
    // Ring target 33 at (1, 0, -1): its centre on the ring, just outside the letters.
    const double r = (0.1 + 0.095 + 0.0325) * 1.03 / std::sqrt(2.0);
    // The radius is 0.2275 * 1.03, about 0.234; dividing by sqrt(2) shares it equally between x
    // and -z, about 0.166 each. The height -0.1125 is the one used for the letters.
    const Vector2 at = ToPixel(Vector3(r, -(0.0175 + 0.095), -r));
    const int x = int(std::lround(at.x)), y = int(std::lround(at.y));
    MoveTo(x, y);
    // Ring targets are numbered from 30 up. The exact one is left open here, as only the kind of
    // target decides what a drag does.
    ASSERT_GE(cube.HoveredElement(), 30);

    // A click on the ring starts nothing.
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    cube.LeftButtonUp(x, y);
    EXPECT_TRUE(ops.viewAligns.empty());
    EXPECT_TRUE(ops.begins.empty());
    ASSERT_EQ(observer.clicked.size(), 1u);
    // The click is still reported, even though no shot follows.
    EXPECT_EQ(observer.clicked[0], 41);

    MoveTo(x, y);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    cube.MouseMove(x + 5, y + 3);
    ASSERT_TRUE(cube.IsDragging());
    ASSERT_EQ(ops.begins.size(), 1u);
    EXPECT_EQ(ops.begins[0].x, x + 5);
    // The mouse is already 3 pixels higher, but the orbit is given the row of the press. Together
    // with the upright setting this keeps a ring drag a turn about the vertical.
    EXPECT_EQ(ops.begins[0].y, kHeight - y - 1); // the press row
    const ApplicationParameters& a = ops.GetApplicationParameters();
    EXPECT_TRUE(a.keepSceneUpright);
    EXPECT_FALSE(a.uprightConstraint);
    // Drops the positions sent while the drag was starting, so that the last one recorded belongs
    // to the next move.
    ops.positions.clear();
    cube.MouseMove(x + 9, y + 9);
    ASSERT_FALSE(ops.positions.empty());
    EXPECT_EQ(ops.positions.back().y, kHeight - y - 1);
    EXPECT_NE(ops.positions.back().x, x); // both motions turn the view
    cube.LeftButtonUp(x + 9, y + 9);
}

TEST_F(FacetronTest, TheLockButtonUnlocksToTheSelectionBoundsAndMovesHome) {
    ApplicationParameters& a = ops.GetApplicationParameters();
    a.lockSceneBounds = true;
    // These are the bounds the camera operations offer for the whole scene. The selection box has
    // no size, so unlocking must take these: radius 42, centre (1, 2, 3) and half size 4.
    ops.haveGlobal = true;
    ops.globalRadius = 42.0;
    ops.globalCenter = Vector3(1, 2, 3);
    ops.globalBox = OrientedBox(Vector3(1, 2, 3), Vector3(4, 4, 4));
    a.selectionBox = OrientedBox(Vector3(), Vector3()); // nothing selected
    // Near the cube the buttons show.
    MoveTo(60, 60);
    MoveTo(60, 60);
    Box2 lock, homeLocked;
    // While the bounds are locked two buttons share the row: the lock at 0.77 and the home button
    // at 0.91 of the cube's size, which is 92.4 and 109.2 pixels.
    ASSERT_TRUE(cube.ButtonBox(3, lock));
    ASSERT_TRUE(cube.ButtonBox(2, homeLocked));
    EXPECT_NEAR(lock.center.x, 0.77 * 120, 1e-4);
    EXPECT_NEAR(homeLocked.center.x, 0.91 * 120, 1e-4);

    const int x = int(lock.center.x), y = int(lock.center.y);
    MoveTo(x, y);
    ASSERT_EQ(cube.HoveredButton(), 3);
    ASSERT_TRUE(cube.LeftButtonDown(x, y));
    cube.LeftButtonUp(x, y);
    EXPECT_FALSE(a.lockSceneBounds);
    EXPECT_DOUBLE_EQ(a.sceneRadius, 42.0);
    EXPECT_TRUE(a.sceneCenter == Vector3(1, 2, 3));
    EXPECT_DOUBLE_EQ(a.sceneBox.HalfSizes().x, 4.0);
    Box2 gone, home;
    // With the bounds unlocked there is nothing left to unlock, so that button goes away and the
    // home button moves into its place. Code that keeps a button's box has to ask for it again
    // after such a click.
    EXPECT_FALSE(cube.ButtonBox(3, gone));
    ASSERT_TRUE(cube.ButtonBox(2, home));
    EXPECT_NEAR(home.center.x, 0.77 * 120, 1e-4);
    ASSERT_EQ(observer.clicked.size(), 1u);
    EXPECT_EQ(observer.clicked[0], 35);
}

TEST_F(FacetronTest, TheHomeButtonFliesHome) {
    ops.GetApplicationParameters().homeCamera =
        MakeCamera(Vector3(5, 5, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    MoveTo(60, 60);
    Box2 home;
    // The second move is the one that finds the buttons shown; the first only tells the cube that
    // the cursor is near.
    MoveTo(60, 60);
    ASSERT_TRUE(cube.ButtonBox(2, home));
    MoveTo(int(home.center.x), int(home.center.y));
    ASSERT_EQ(cube.HoveredButton(), 2);
    EXPECT_EQ(cube.GetTooltipText(), L"text 69");
    ASSERT_TRUE(cube.LeftButtonDown(int(home.center.x), int(home.center.y)));
    cube.LeftButtonUp(int(home.center.x), int(home.center.y));
    // Going home is a transition to a stored camera and not a view alignment, so it's recorded in
    // another list and must reach the target completely, with fraction 1.
    ASSERT_EQ(ops.transitions.size(), 1u);
    EXPECT_TRUE(ops.transitions[0].camera.eye == Vector3(5, 5, 5));
    EXPECT_DOUBLE_EQ(ops.transitions[0].completeFraction, 1.0);
    EXPECT_DOUBLE_EQ(ops.transitions[0].duration, 0.5);
}

TEST_F(FacetronTest, ARightClickOpensTheMenuOnlyOverTheCube) {
    cube.SetCursorPosition(900, 100);
    // The right button calls carry no position; they go by the last one the cube was given. Away
    // from the cube both return false, so the caller knows the click wasn't used.
    EXPECT_FALSE(cube.RightButtonDown());
    EXPECT_FALSE(cube.RightButtonUp());
    EXPECT_TRUE(renderer.menus.empty());

    const Box2 v = ExpectedViewport();
    MoveTo(int(v.center.x), int(v.center.y));
    EXPECT_TRUE(cube.RightButtonDown());
    EXPECT_TRUE(cube.RightButtonUp());
    ASSERT_EQ(renderer.menus.size(), 1u);
    // The cube asks the renderer for menu number 4.
    EXPECT_EQ(renderer.menus[0], 4);
}

TEST_F(FacetronTest, TooltipsFollowTheElementUnderTheCursor) {
    cube.SetCursorPosition(900, 100);
    EXPECT_EQ(cube.GetTooltipText(), L"");
    const Box2 v = ExpectedViewport();
    MoveTo(int(v.center.x), int(v.center.y));
    EXPECT_EQ(cube.GetTooltipText(), L"text 71");
    // The cursor stays over the front face, so the empty text comes from the inactive flag alone.
    cube.Parameters().inactive = true;
    EXPECT_EQ(cube.GetTooltipText(), L"");
}

} // namespace facetron_test
