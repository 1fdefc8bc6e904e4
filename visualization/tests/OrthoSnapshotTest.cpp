// Orthographic snapshots from above: colour, heights and ids of a small scene.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "Vesk/Device.h"
#include "Vesk/StockEffects.h"
#include "VisualGL.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svtest/LogCapture.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/VisualizationUtils/OrthoSnapshot.h"

namespace ortho_snapshot_test {

using orv::IImage;
using orv::ObjectInfoManager;
using orv::OrthoSnapshot;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using V3 = Vesk::vec3<float>;
using Vesk::Objects::SBox3;

namespace {

// A horizontal square over x0..x1, y0..y1 at height z in a solid colour, with one local id.
AutoPtr<vg::GeometryNode> Square(vd::AVirtualDevice* dev, float x0, float y0, float x1, float y1,
                                 float z, const V3& colour, uint32_t id) {
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
    ObjectInfoManager::AddVertexIDField(*format);
    vd::VertexBufferBuilder b(format);
    orv::DynamicBuffer<unsigned int> ids;
    for (const V3& p : {V3(x0, y0, z), V3(x1, y0, z), V3(x0, y1, z), V3(x1, y0, z), V3(x1, y1, z),
                        V3(x0, y1, z)}) {
        b.AddPosition(p);
        ids.push_back(id);
    }
    AutoPtr<vd::AVertexBuffer> vb = b.Build();
    ObjectInfoManager::SetIDColors(vb.Get(), ids, 4, false);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(new vd::SimpleMesh(Vesk::Objects::eTriangleList, vb, nullptr));
    AutoPtr<vd::IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<vd::EffectInstance> instance(solid->NewInstance());
    static_cast<vd::SolidEffectInstance*>(instance.Get())->Color(colour);
    node->EffectInst(instance.Get());
    return node;
}

uint32_t Word(const IImage& image, unsigned x, unsigned y) {
    uint32_t v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

float Float(const IImage& image, unsigned x, unsigned y) {
    float v = 0;
    std::memcpy(&v, image.lineData(y, 0) + x * 4, 4);
    return v;
}

class OrthoSnapshotGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        scene = new vg::GroupNode;
        // The ground square over the whole box, a raised square over the quarter where x and
        // y lie from 0 to 4.
        scene->AddChild(Square(dev, -4, -4, 4, 4, 1, V3(1, 0, 0), 2).Get());
        scene->AddChild(Square(dev, 0, 0, 4, 4, 3, V3(0, 0, 1), 5).Get());
    }
    AutoPtr<vg::GroupNode> scene;
};

} // namespace

TEST_F(OrthoSnapshotGL, ColourHeightsAndIdsOfAScene) {
    auto shaders = std::make_shared<orv::SelectionShaders>(*dev);
    orv::IDBufferSelection selection(dev, *shaders, false);
    SBox3 box; // empty: the scene's box is used and handed back
    const OrthoSnapshot::Snapshot s =
        OrthoSnapshot::Create(scene, box, 16, 16, 8, 8, 4, 4, dev, -7.5f, &selection);
    EXPECT_FLOAT_EQ(box.Min().x, -4.0f);
    EXPECT_FLOAT_EQ(box.Max().z, 3.0f);
    ASSERT_TRUE(s.color);
    ASSERT_TRUE(s.depth);
    ASSERT_TRUE(s.ids);
    EXPECT_EQ(s.color->width(), 16u);
    EXPECT_EQ(s.color->format(), IImage::RGBA);
    EXPECT_EQ(s.depth->format(), IImage::FLOAT32);
    EXPECT_EQ(s.depth->width(), 8u);
    EXPECT_EQ(s.ids->width(), 4u);
    // Seen from above, x to the right and y up the image: the raised square (x and y above 0)
    // is the upper right quarter of every image.
    EXPECT_EQ(Word(*s.color, 12, 3), 0xFFFF0000u); // blue, RGBA bytes
    EXPECT_EQ(Word(*s.color, 3, 3), 0xFF0000FFu);  // red
    EXPECT_EQ(Word(*s.color, 12, 12), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(Float(*s.depth, 6, 1), 3.0f);
    EXPECT_FLOAT_EQ(Float(*s.depth, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(Float(*s.depth, 6, 6), 1.0f);
    EXPECT_EQ(Word(*s.ids, 3, 0), ObjectInfoManager::LocalID2ColorCode(5, 4));
    EXPECT_EQ(Word(*s.ids, 0, 0), ObjectInfoManager::LocalID2ColorCode(2, 4));
    EXPECT_EQ(Word(*s.ids, 3, 3), ObjectInfoManager::LocalID2ColorCode(2, 4));

    // A box larger than the scene: uncovered pixels keep the clear values.
    SBox3 wide(V3(-8, -8, 0), V3(8, 8, 3));
    const OrthoSnapshot::Snapshot w =
        OrthoSnapshot::Create(scene, wide, 16, 16, 16, 16, 0, 0, dev, -7.5f, nullptr);
    ASSERT_TRUE(w.color);
    EXPECT_EQ(Word(*w.color, 0, 0), 0u);
    EXPECT_FLOAT_EQ(Float(*w.depth, 0, 0), -7.5f);
    EXPECT_FLOAT_EQ(Float(*w.depth, 8, 7), 3.0f);
    EXPECT_FLOAT_EQ(Float(*w.depth, 7, 8), 1.0f);
    EXPECT_FALSE(w.ids);
}

TEST_F(OrthoSnapshotGL, OnlyTheRequestedImages) {
    svtest::LogCapture log;
    SBox3 box(V3(-4, -4, 0), V3(4, 4, 3));
    OrthoSnapshot::Snapshot none =
        OrthoSnapshot::Create(scene, box, 0, 16, 16, 0, 0, 0, dev, 0, nullptr);
    EXPECT_FALSE(none.color);
    EXPECT_FALSE(none.depth);
    EXPECT_FALSE(none.ids);
    // An id image without selection: a warning, and the other images all the same.
    OrthoSnapshot::Snapshot noIds =
        OrthoSnapshot::Create(scene, box, 4, 4, 0, 0, 4, 4, dev, 0, nullptr);
    EXPECT_TRUE(noIds.color);
    EXPECT_FALSE(noIds.ids);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"ID Texture creation failed: idSelection "
                                                       "is null."});
    auto shaders = std::make_shared<orv::SelectionShaders>(*dev);
    orv::IDBufferSelection selection(dev, *shaders, false);
    OrthoSnapshot::Snapshot onlyIds =
        OrthoSnapshot::Create(scene, box, 0, 0, 0, 0, 2, 2, dev, 0, &selection);
    EXPECT_FALSE(onlyIds.color);
    EXPECT_FALSE(onlyIds.depth);
    EXPECT_TRUE(onlyIds.ids);
    EXPECT_EQ(selection.renderCount(), 1u);
}

TEST(OrthoSnapshot, DepthAsGrey) {
    std::shared_ptr<IImage> depth = orv::ImageUtil::CreateImage(3, 1, IImage::FLOAT32, 1);
    const float values[3] = {0.0f, 1.0f, 0.5f};
    std::memcpy(depth->lineData(0, 0), values, sizeof(values));
    std::shared_ptr<IImage> grey = OrthoSnapshot::Depth2RGB(depth);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->format(), IImage::RGBA);
    EXPECT_EQ(Word(*grey, 0, 0), 0xFF000000u);
    EXPECT_EQ(Word(*grey, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Word(*grey, 2, 0), 0xFF7F7F7Fu);
}

// A snapshot from a worker waits for the draw lock that a frame on another thread holds, and the
// holder itself may take snapshots (the lock is recursive).
TEST_F(OrthoSnapshotGL, SnapshotsWaitForTheDrawLock) {
    SBox3 box(V3(-4, -4, 0), V3(4, 4, 3));
    std::atomic<int> state{0}; // 1 started, 2 done
    std::thread worker;
    {
        orv::DrawLock frame;
        OrthoSnapshot::Snapshot own =
            OrthoSnapshot::Create(scene, box, 4, 4, 0, 0, 0, 0, dev, 0, nullptr);
        EXPECT_TRUE(own.color);
        worker = std::thread([&] {
            state = 1;
            OrthoSnapshot::Snapshot s =
                OrthoSnapshot::Create(scene, box, 4, 4, 0, 0, 0, 0, dev, 0, nullptr);
            EXPECT_TRUE(s.color);
            state = 2;
        });
        while (state.load() == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(state.load(), 1) << "the snapshot ran while the draw lock was held";
    }
    worker.join();
    EXPECT_EQ(state.load(), 2);
}

} // namespace ortho_snapshot_test
