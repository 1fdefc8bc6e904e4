/*
 * Checks a camera history that records the ends of navigation steps and lets a pointer move along
 * a strip of thumbnails to blend between them. The fixture connects one history to a fake camera
 * source and a fake renderer, so the tests can count live icons and read the draw calls. Entries
 * are mostly recorded through Step(), and the browsing tests then pass pointer positions in a 1000
 * by 500 view. The cameras lie on one circle around the origin, so an angle is enough to name one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "NavSupport.h"
#include "svnavui/Core/animation/RewindShot.h"

namespace rewind_shot_test {

using namespace Orbitra;
using navtest::MakeCamera;

namespace {

class RewindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ops.haveGlobal = true;
        ops.globalRadius = 5.0;
        history.SetCameraOperations(&ops);
        history.SetRenderer(&renderer);
        history.SetViewportSize(1000, 500);
        // A thumbnail of 64 pixels and a gap of 4 give a spacing of 68, on which the x positions
        // in the browsing tests rest: 500 - 68 = 432.
        history.SetThumbnailSize(64.0f);
        history.SetThumbnailGap(4.0f);
    }
    // A camera 10 units from the origin at the given angle around it.
    static CameraParameters At(double degrees) {
        // Angle 0 puts the eye at (0, -10, 0) and 90 puts it at (10, 0, 0).
        const double a = degrees * 3.14159265358979323846 / 180;
        return MakeCamera(Vector3(10 * std::sin(a), -10 * std::cos(a), 0), Vector3(0, 0, 0),
                          Vector3(0, 0, 1));
    }
    // One navigation step from a to b.
    void Step(const CameraParameters& a, const CameraParameters& b) {
        history.BeginCapture(a);
        history.EndCapture(b);
    }
    // Declared before history, so they are destroyed after it and the pointers it holds stay valid
    // for its whole life.
    navtest::FakeCameraOperations ops;
    navtest::FakeRenderer renderer;
    RewindShot history;
};

} // namespace

TEST_F(RewindTest, AStepThatDoesNotMoveRecordsNothing) {
    // On an empty history the first step stores both of its ends, hence two entries.
    Step(At(0), At(10));
    EXPECT_EQ(history.Count(), 2);
    CameraParameters longer = At(10);
    longer.up = longer.up * 3.0; // only the length of up differs
    Step(At(10), longer);
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Position(), 1);
    EXPECT_EQ(renderer.LiveIcons(), 2u); // one thumbnail per entry
}

TEST_F(RewindTest, TheHundredAndFirstEntryDropsTheOldest) {
    // The steps pass through 101 cameras, At(0) to At(100). With room for 100, At(0) goes and
    // At(100) ends at index 99. The icon count shows that the dropped entry gave up its thumbnail
    // too.
    for (int i = 0; i < 100; ++i)
        Step(At(i), At(i + 1));
    EXPECT_EQ(history.Count(), 100);
    EXPECT_EQ(history.Position(), 99);
    CameraParameters newest;
    history.GetCurrentCamera(newest);
    const CameraParameters expected = At(100);
    EXPECT_TRUE(IsSameCamera(&newest, &expected));
    EXPECT_EQ(renderer.LiveIcons(), 100u);
}

TEST_F(RewindTest, AStepEndingOutsideTheViewIsReplacedByTheNext) {
    Step(At(0), At(10));
    CameraParameters away = At(10);
    // The eye is 10 units out, so the new target lies 20 units out on the same ray, and the sphere
    // of radius 5 is behind the camera.
    away.center = away.eye * 2.0; // looking away from the scene
    Step(At(10), away);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_TRUE(history.Entry(2).outsideView);
    // At(20) takes over the slot of the entry marked outsideView, so the count stays at 3 instead
    // of rising to 4.
    Step(away, At(20));
    EXPECT_EQ(history.Count(), 3);
    EXPECT_FALSE(history.Entry(2).outsideView);
}

TEST_F(RewindTest, NavigatingAfterRewindingCutsTheEntriesAhead) {
    Step(At(0), At(10));
    Step(At(10), At(20));
    Step(At(20), At(30));
    // The position goes from 3 back to 1, then to 2 and back to 1. The new step drops At(20) and
    // At(30) and appends At(50), which leaves three entries.
    EXPECT_TRUE(history.StepBack());
    EXPECT_TRUE(history.StepBack());
    EXPECT_EQ(history.Position(), 1);
    EXPECT_TRUE(history.StepForward());
    EXPECT_TRUE(history.StepBack());
    Step(At(10), At(50));
    EXPECT_EQ(history.Count(), 3);
    CameraParameters last;
    history.GetCurrentCamera(last);
    const CameraParameters expected = At(50);
    EXPECT_TRUE(IsSameCamera(&last, &expected));
    history.Clear();
    EXPECT_TRUE(history.IsEmpty());
    EXPECT_FALSE(history.StepBack());
    EXPECT_EQ(renderer.LiveIcons(), 0u);
}

TEST_F(RewindTest, CapturesAreRefusedWhileBrowsing) {
    Step(At(0), At(10));
    history.BeginBrowse(Vector2(500, 100), At(10));
    EXPECT_FALSE(history.BeginCapture(At(10)));
    // At(30) differs from both stored cameras, so a capture let through here would show in the
    // count below.
    EXPECT_FALSE(history.EndCapture(At(30)));
    history.EndBrowse(Vector2(500, 100));
    EXPECT_EQ(history.Count(), 2);
}

TEST_F(RewindTest, SingleEntryBlendsToItself) {
    // On an empty history BeginCapture() stores its camera by itself, which gives a single entry
    // without EndCapture().
    history.BeginCapture(At(0));
    EXPECT_EQ(history.Count(), 1);
    history.BeginBrowse(Vector2(500, 100), At(0));
    history.Browse(Vector2(123, 100));
    CameraParameters blended;
    ASSERT_TRUE(history.GetBlendedCamera(blended));
    const CameraParameters only = At(0);
    EXPECT_NEAR((blended.eye - only.eye).Length(), 0.0, 1e-12);
    EXPECT_EQ(blended.orthoBlend, -1.0);
    EXPECT_EQ(history.Entry(0).weight, 1.0);
}

TEST_F(RewindTest, HalfWayBetweenTwoThumbnailsBlendsHalfWay) {
    Step(At(0), At(60));
    history.BeginBrowse(Vector2(500, 100), At(60));
    // The newest thumbnail sits under the pointer, the older one 68 pixels to the left.
    EXPECT_EQ(history.Entry(0).box.center.x, 432.0);
    history.Browse(Vector2(466, 100));
    // 466 is 34 pixels from both 432 and 500, and 34 / 68 = 0.5.
    EXPECT_NEAR(history.Entry(0).weight, 0.5, 1e-12);
    EXPECT_NEAR(history.Entry(1).weight, 0.5, 1e-12);
    CameraParameters blended;
    history.GetBlendedCamera(blended);
    const Vector3 view = (blended.center - blended.eye).Normalized();
    const CameraParameters half = At(30);
    const Vector3 expected = (half.center - half.eye).Normalized();
    EXPECT_NEAR(view.Dot(expected), 1.0, 1e-12);
    // The eye has to stay on the circle: a plain average of the two eyes would be 10 * cos(30°),
    // about 8.66 units from the origin, and would not match At(30).
    EXPECT_NEAR((blended.eye - half.eye).Length(), 0.0, 1e-9);
}

TEST_F(RewindTest, BracketSnapsOntoNearThumbnails) {
    Step(At(0), At(60));
    history.BeginBrowse(Vector2(500, 100), At(60));
    history.Browse(Vector2(466, 100));
    // Catching and releasing use different distances: 34 pixels is too far to snap, 3 pixels
    // catches, and 13 pixels does not yet let go.
    EXPECT_FALSE(history.IsSnapped());
    history.Browse(Vector2(435, 100)); // 3 pixels from the older thumbnail
    EXPECT_TRUE(history.IsSnapped());
    EXPECT_EQ(history.GetBracketPosition().x, 432.0);
    history.Browse(Vector2(445, 100)); // 13 pixels: still held once snapped
    EXPECT_TRUE(history.IsSnapped());
    EXPECT_EQ(history.Target(), 0);
    // Emptied so that front() below is the first call made by Draw() itself.
    renderer.calls.clear();
    history.Draw(At(60));
    EXPECT_EQ(renderer.calls.front(), "BeginRender 0");
    EXPECT_EQ(renderer.calls.back(), "EndRender");
    history.EndBrowse(Vector2(445, 100));
    EXPECT_EQ(history.Position(), 0);
}

TEST_F(RewindTest, ScrollingStopsWithTheOldestThumbnailAtTheMargin) {
    for (int i = 0; i < 20; ++i)
        Step(At(i * 5), At(i * 5 + 5));
    // There are 21 entries. With the newest at 500 and a spacing of 68, the oldest starts at 500 -
    // 20 * 68 = -860, so the strip has to travel 996 pixels to the right.
    history.BeginBrowse(Vector2(500, 100), At(100));
    // Far past the left limit (136 pixels): the strip scrolls right until the oldest
    // thumbnail is 136 pixels from the left edge.
    for (int x = 490; x >= -2000; x -= 10)
        history.Browse(Vector2(x, 100));
    EXPECT_NEAR(history.Entry(0).box.center.x, 136.0, 1e-9);
    // The bracket stops at the oldest thumbnail even though the pointer has gone on to -2000.
    EXPECT_GE(history.GetBracketPosition().x, history.Entry(0).box.center.x);
    EXPECT_EQ(history.Target(), 0);
}

} // namespace rewind_shot_test
