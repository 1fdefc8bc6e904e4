/*
 * Drives the base Tool and the base Renderer through fakes that record what reaches them. The tool
 * tests share a fixture that attaches the camera operations and the renderer before the test body
 * runs; a test then sets the tool's state, feeds it pointer or key input, and reads the renderer's
 * call lists or the tool's flags after Render. The renderer tests build their own renderer and
 * read its counters, which for textures and string icons move when UpdateResources runs, not at
 * the request itself.
 */
#include <gtest/gtest.h>

#include "NavSupport.h"
#include "svnavui/Core/tools/Tool.h"

namespace tool_base_test {

using namespace Orbitra;

namespace {

// The base with its protected state reachable, as a concrete tool sets it.
class BareTool : public Tool {
public:
    void SetActive(bool active) { m_active = active; }
    void SetCursor(CursorID id) { m_cursor = id; }
    void SetLabels(DynamicIcon2D* cursorLabel, DynamicIcon2D* toolLabel) {
        m_cursorLabel = cursorLabel;
        m_toolLabel = toolLabel;
    }
    void SetRenderOnlyWhileActive(bool only) { m_renderOnlyWhileActive = only; }
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool.SetCameraOperations(&ops);
        tool.SetRenderer(&renderer);
    }
    // Declared ahead of the tool, which is handed their addresses: members are destroyed in
    // reverse order, so both outlive it.
    navtest::FakeCameraOperations ops;
    navtest::FakeRenderer renderer;
    BareTool tool;
};

} // namespace

TEST_F(ToolTest, WithoutLabelsAndCursorRendersNothing) {
    tool.SetActive(true);
    tool.Render();
    EXPECT_TRUE(renderer.calls.empty());
    EXPECT_TRUE(renderer.cursorsShown.empty());
}

TEST_F(ToolTest, InactiveToolRendersNothingUnlessAskedTo) {
    tool.SetCursor(3);
    // The tool has not been activated, so its default setting suppresses the cursor; clearing that
    // setting lets the same inactive tool show it once.
    tool.Render();
    EXPECT_TRUE(renderer.cursorsShown.empty());
    tool.SetRenderOnlyWhileActive(false);
    tool.Render();
    ASSERT_EQ(renderer.cursorsShown.size(), 1u);
    EXPECT_EQ(renderer.cursorsShown[0], 3);
}

TEST_F(ToolTest, LabelsFollowThePointer) {
    DynamicIcon2D cursorLabel(1), toolLabel(2);
    toolLabel.SetSize(80, 24);
    tool.SetLabels(&cursorLabel, &toolLabel);
    tool.SetActive(true);
    tool.MouseMove(-5, 100);
    tool.Render();
    // x = -5 in a 1024-pixel view wraps to 1019; the cursor label sits 64 pixels lower.
    EXPECT_EQ(cursorLabel.Position().x, 1019.0);
    EXPECT_EQ(cursorLabel.Position().y, 36.0);
    // The tool label ignores the pointer: 512 is half of the 1024-pixel width.
    EXPECT_EQ(toolLabel.Position().x, 512.0);
    EXPECT_EQ(toolLabel.Position().y, 24.0);
    // The whole list is compared, so both labels must be drawn inside a single BeginRender and
    // EndRender pair.
    const std::vector<std::string> expected = {"BeginRender 0", "Render Dynamic", "Render Dynamic",
                                               "EndRender"};
    EXPECT_EQ(renderer.calls, expected);
}

TEST_F(ToolTest, DragThreshold) {
    // Threshold 0: any move with the button down drags; a move without it never does.
    tool.MouseMove(10, 10);
    EXPECT_FALSE(tool.IsDragging());
    tool.ButtonDown(10, 10);
    EXPECT_FALSE(tool.IsDragging());
    tool.MouseMove(11, 10);
    EXPECT_TRUE(tool.IsDragging());
    tool.ButtonUp(11, 10);
    EXPECT_FALSE(tool.IsDragging());

    tool.SetDragThreshold(4);
    tool.ButtonDown(0, 0);
    // Travel counts per axis and must exceed the threshold: (4, -4) is about 5.7 pixels away in a
    // straight line yet is no drag, while 5 on one axis is.
    tool.MouseMove(4, -4);
    EXPECT_FALSE(tool.IsDragging());
    tool.MouseMove(0, 5);
    EXPECT_TRUE(tool.IsDragging());
}

TEST_F(ToolTest, ModifierKeys) {
    // The base class notes keys 0 and 1 as shift and control but still returns false, as it does
    // for key 7, which is no modifier.
    EXPECT_FALSE(tool.KeyDown(0));
    EXPECT_TRUE(tool.IsShiftDown());
    EXPECT_FALSE(tool.KeyDown(1));
    EXPECT_TRUE(tool.IsControlDown());
    EXPECT_FALSE(tool.KeyDown(7));
    EXPECT_FALSE(tool.KeyUp(0));
    EXPECT_FALSE(tool.IsShiftDown());
    EXPECT_TRUE(tool.IsControlDown());
    // Wrapping is wanted only during a gesture.
    EXPECT_FALSE(tool.WantsCursorWrap());
    // Both conditions are needed: an active tool, and the wrap setting, which is on by default.
    tool.SetActive(true);
    EXPECT_TRUE(tool.WantsCursorWrap());
    tool.SetWrapCursor(false);
    EXPECT_FALSE(tool.WantsCursorWrap());
}

TEST(RendererBase, TextureReferences) {
    navtest::FakeRenderer r;
    // Neither the empty id nor removing a texture that was not added may leave work for
    // UpdateResources.
    r.AddTextureReference(kNoTexture);
    r.RemoveTextureReference(kNoTexture);
    r.RemoveTextureReference(12);
    r.UpdateResources();
    EXPECT_EQ(r.loads, 0);
    // Two adds and one remove leave one reference, hence one load and no release.
    r.AddTextureReference(5);
    r.AddTextureReference(5);
    r.RemoveTextureReference(5);
    r.UpdateResources();
    EXPECT_EQ(r.loads, 1);
    EXPECT_EQ(r.releases, 0);
    r.RemoveTextureReference(5);
    r.UpdateResources();
    // The second update must not release the texture again.
    r.UpdateResources();
    EXPECT_EQ(r.releases, 1);
}

TEST(RendererBase, StringIconCache) {
    navtest::FakeRenderer r;
    DynamicIcon2D* first = r.AcquireStringIcon(51);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r.AcquireStringIcon(51), first);
    // Two acquires need two releases; the first just drops the count.
    EXPECT_EQ(r.ReleaseStringIcon(51), nullptr);
    r.ReleaseStringIcon(51);
    r.UpdateResources();
    EXPECT_EQ(r.destroyed, 1);
    DynamicIcon2D* second = r.AcquireStringIcon(51);
    EXPECT_NE(second, nullptr);
    // A new icon may reuse the old address, so the rebuild is proved by the creation count, not by
    // comparing pointers.
    EXPECT_EQ(r.created, 2);
    EXPECT_EQ(r.AcquireStringIcon(45), nullptr);
    EXPECT_EQ(r.AcquireStringIcon(kNoString), nullptr);
    EXPECT_EQ(r.created, 2);
}

TEST(RendererBase, PickingQuads) {
    navtest::FakeRenderer r;
    const Box2 view(Vector2(50, 50), Vector2(50, 50));
    const CameraParameters camera;
    ASSERT_TRUE(r.BeginPick(Vector2(10, 10), view, camera, 0));
    // Both quads cover 0 to 20 on each axis, so (10, 10) hits them. The one at z = -0.5 wins
    // although id 3 is tested after it: depth decides, not order.
    const float farQuad[12] = {0, 0, 0, 20, 0, 0, 20, 20, 0, 0, 20, 0};
    const float nearQuad[12] = {0, 0, -0.5f, 20, 0, -0.5f, 20, 20, -0.5f, 0, 20, -0.5f};
    r.PickQuads(4, farQuad, 1);
    r.PickQuads(4, nearQuad, 2);
    r.PickQuads(4, farQuad, 3);
    EXPECT_EQ(r.GetPickedId(), 2);
    // A refused pick also clears the earlier result, so the id 2 found above cannot be read again.
    EXPECT_FALSE(r.BeginPick(Vector2(10, 10), view, camera, 2));
    EXPECT_EQ(r.GetPickedId(), -1);
}

TEST(RendererBase, CursorHold) {
    navtest::FakeRenderer r;
    r.LockCursor(true);
    // While locked, the request returns false but is kept, and unlocking shows it.
    EXPECT_FALSE(r.SetCursor(3));
    EXPECT_TRUE(r.cursorsShown.empty());
    r.LockCursor(false);
    ASSERT_EQ(r.cursorsShown.size(), 1u);
    EXPECT_EQ(r.cursorsShown[0], 3);
    // The kept request is used up, so a lock and unlock without a new one shows nothing.
    r.LockCursor(true);
    r.LockCursor(false);
    EXPECT_EQ(r.cursorsShown.size(), 1u);
    EXPECT_EQ(r.CurrentCursor(), kNoCursor);
    EXPECT_FALSE(r.SetCursor(25));
    EXPECT_FALSE(r.SetCursor(27));
}

} // namespace tool_base_test
