// Scene node classes: tile geometry nodes, the guarded ray test and the draw callbacks.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VisualGL.h"
#include "svtest/LogCapture.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace vesk_nodes_test {

using orv::CallbackInstancedMesh;
using orv::CallbackMesh;
using orv::MeshWithRayTestWorkaround;
using orv::TileCoords;
using orv::TileGeometryNode;
using orv::TileID;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;

namespace {

// n small triangles side by side along x in the plane z = 0, facing +z.
AutoPtr<vd::AVertexBuffer> Strip(unsigned n) {
    // No index buffer is used, so n triangles need n * 3 vertices. Triangle i has its corners at
    // (i, 0), (i + 1, 0) and (i, 1), which run counter-clockwise seen from +z.
    vd::VertexBufferBuilder b(vd::eBitPosition, n * 3);
    for (unsigned i = 0; i < n; ++i) {
        const float x = float(i);
        b.AddPosition({x, 0, 0});
        b.AddPosition({x + 1, 0, 0});
        b.AddPosition({x, 1, 0});
    }
    return b.Build();
}

class Recorder : public orv::IDrawCallback {
public:
    // The letter's case records whether a device was passed, so a callback given a null device
    // shows up as 'b'.
    void onBeginDraw(vd::AVirtualDevice* device) override { events.push_back(device ? 'B' : 'b'); }
    void onEndDraw() override { events.push_back('E'); }
    std::vector<char> events;
};

using VeskNodesGL = svvisualtest::GLTest;

} // namespace

TEST(VeskNodes, RayTestRefusedAbove10000Triangles) {
    svtest::LogCapture log;
    // The AutoPtr returned by Strip dies at the end of this statement, so the mesh has to hold its
    // own reference to the buffer.
    AutoPtr<MeshWithRayTestWorkaround> limit(new MeshWithRayTestWorkaround(
        Vesk::Objects::eTriangleList, Strip(10000).Get(), nullptr, nullptr));
    AutoPtr<MeshWithRayTestWorkaround> over(new MeshWithRayTestWorkaround(
        Vesk::Objects::eTriangleList, Strip(10001).Get(), nullptr, nullptr));
    // 30000 unindexed vertices make 10000 triangles, exactly on the limit, which is still allowed;
    // one more is refused.
    ASSERT_EQ(limit->PrimitiveCount(), 10000u);
    float t = 0;
    // A ray down onto the first triangle hits it from above, and from below (back face).
    EXPECT_TRUE(limit->SelectTest({0.25f, 0.25f, 5}, {0, 0, -1}, &t));
    // The start is 5 above the plane and the direction has unit length, so t equals the distance.
    // The point (0.25, 0.25) lies inside the first triangle because its coordinates add up to less
    // than 1.
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(limit->SelectTest({0.25f, 0.25f, -5}, {0, 0, 1}, &t));
    // The ray and the first triangle are the same as in the hit above, so this miss comes from the
    // triangle count alone. The repeat checks that a second refusal logs nothing more.
    EXPECT_FALSE(over->SelectTest({0.25f, 0.25f, 5}, {0, 0, -1}, &t));
    EXPECT_FALSE(over->SelectTest({0.25f, 0.25f, 5}, {0, 0, -1}, &t));
    // A different mesh object shows that the single warning is shared between meshes and not kept
    // per mesh.
    AutoPtr<MeshWithRayTestWorkaround> another(new MeshWithRayTestWorkaround(
        Vesk::Objects::eTriangleList, Strip(10002).Get(), nullptr, nullptr));
    EXPECT_FALSE(another->SelectTest({0.25f, 0.25f, 5}, {0, 0, -1}, &t));
    // Once per process (this test program runs it only here).
    EXPECT_EQ(log.warnings(),
              std::vector<std::string>{"Ray intersection has been disabled for meshes with more "
                                       "than 10k triangles as a workaround for a crash in Vesk "
                                       "build D092"});
}

TEST(VeskNodes, TileGeometryNodesRememberTileAndShape) {
    // The negative second value checks that the sign survives storing and copying.
    const TileID tile(TileCoords(5, 3, 4), -7);
    AutoPtr<TileGeometryNode> node(new TileGeometryNode(tile, 9));
    EXPECT_EQ(node->tile(), tile);
    EXPECT_EQ(node->shapeNumber(), 9u);
    EXPECT_FALSE(node->isInstancedShape());
    node->RenderGeometry(
        new CallbackMesh(Vesk::Objects::eTriangleList, Strip(1).Get(), nullptr, nullptr));
    // Having geometry is not enough: the answer depends on its kind, and a plain mesh is not
    // instanced.
    EXPECT_FALSE(node->isInstancedShape());
    // The copy takes over tile and shape number. Giving it other geometry below must leave the
    // original node unchanged.
    AutoPtr<TileGeometryNode> copy(new TileGeometryNode(*node));
    EXPECT_EQ(copy->tile(), tile);
    EXPECT_EQ(copy->shapeNumber(), 9u);
    // One position in the row buffer stands for one instance.
    vd::VertexBufferBuilder rows(vd::eBitPosition);
    rows.AddPosition({0, 0, 0});
    copy->RenderGeometry(new CallbackInstancedMesh(Vesk::Objects::eTriangleList, Strip(1).Get(),
                                                   nullptr, rows.Build().Get(), nullptr));
    EXPECT_TRUE(copy->isInstancedShape());
    EXPECT_FALSE(node->isInstancedShape());
    // Realising hands the node's clipping planes to its item, nothing else.
    AutoPtr<Vesk::Objects::XPlaneSet<float>> planes(new Vesk::Objects::XPlaneSet<float>);
    node->ClippingPlanes(planes.Get());
    // No device is needed here, which is why this test can run without the GL fixture.
    vd::ADrawContext ctx(nullptr);
    node->RealizeNode(ctx, nullptr, nullptr);
    // Compares pointers: the item refers to the very same plane set, not to an equal copy.
    EXPECT_EQ(node->RenderItem()->ClippingPlanes(), planes.Get());
}

TEST_F(VeskNodesGL, CallbackMeshesTellTheirCallbackAroundEachDraw) {
    AutoPtr<CallbackMesh> mesh(
        new CallbackMesh(Vesk::Objects::eTriangleList, Strip(1).Get(), nullptr, nullptr));
    auto recorder = std::make_shared<Recorder>();
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    vd::ATarget* targets[] = {target.Get()};
    // Drawing needs a bound target; a fatal check avoids draws that would fail for another reason.
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    vd::ADrawContext ctx(dev);
    EXPECT_TRUE(ctx.DrawGeometry(*mesh, nullptr)); // no callback: drawn as a plain mesh
    mesh->registerCallback(recorder);
    EXPECT_TRUE(ctx.DrawGeometry(*mesh, nullptr));
    // The range overload calls nobody.
    mesh->Draw(ctx, 0, 0, 1);
    AutoPtr<CallbackMesh> copy(new CallbackMesh(*mesh));
    // The copied mesh shares the callback object, so both meshes would report to the same
    // recorder.
    EXPECT_EQ(copy->callback(), recorder);
    // Null takes the callback off again, and drawing goes on as for a plain mesh.
    mesh->registerCallback(nullptr);
    EXPECT_TRUE(ctx.DrawGeometry(*mesh, nullptr));
    // Of the three DrawGeometry calls and the range Draw, the one made while the recorder was
    // registered leaves a pair. The capital B shows that it received a real device.
    EXPECT_EQ(recorder->events, (std::vector<char>{'B', 'E'}));
    ctx.FinishEffects();
    // Unbinds the local target before its AutoPtr goes out of scope.
    dev->SetRenderTargets(0, nullptr, nullptr);
}

} // namespace vesk_nodes_test
