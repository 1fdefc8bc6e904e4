// Id-buffer selection on the GL device: one-pixel picks against the full-frame buffer,
// caching, clamping and the id image of a view.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "VisualGL.h"
#include "svcore/runtime/DynamicBuffer.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/Base/TileIDData.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace id_buffer_selection_test {

using orv::BBox;
using orv::HighlightingAgent;
using orv::IDBufferSelection;
using orv::ObjectInfo;
using orv::ObjectInfoManager;
using orv::SelectionShaders;
using orv::TileCoords;
using orv::TileID;
using orv::Vec;
using svvisualtest::AutoPtr;
namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using IDColor = IDBufferSelection::IDColor;
using V3 = Vesk::vec3<float>;

namespace {

constexpr unsigned kW = 40, kH = 30;

// Quads in the plane z = height over x0..x1, y0..y1 (world units), each with its local id;
// triangles wound both ways are no matter, culling is off in the id pass.
struct Quad {
    float x0, y0, x1, y1, z;
    uint32_t id;
};

AutoPtr<vd::SimpleMesh> QuadMesh(const std::vector<Quad>& quads, uint32_t tableSize) {
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat(vd::eBitPosition));
    ObjectInfoManager::AddVertexIDField(*format);
    vd::VertexBufferBuilder b(format);
    orv::DynamicBuffer<unsigned int> ids;
    for (const Quad& q : quads)
        for (const V3& p : {V3(q.x0, q.y0, q.z), V3(q.x1, q.y0, q.z), V3(q.x0, q.y1, q.z),
                            V3(q.x1, q.y0, q.z), V3(q.x1, q.y1, q.z), V3(q.x0, q.y1, q.z)}) {
            b.AddPosition(p);
            ids.push_back(q.id);
        }
    AutoPtr<vd::AVertexBuffer> vb = b.Build();
    ObjectInfoManager::SetIDColors(vb.Get(), ids, tableSize, false);
    return AutoPtr<vd::SimpleMesh>(
        new orv::CallbackMesh(Vesk::Objects::eTriangleList, vb.Get(), nullptr, nullptr));
}

AutoPtr<vd::ARenderCamera> Camera(bool perspective, float eyeZ = 20.0f) {
    const Vesk::Objects::ADevMatrix view =
        Vesk::Objects::ADevMatrix::LookAtMatrix(V3(1, -2, eyeZ), V3(0, 0, 0), V3(0, 1, 0));
    const Vesk::Objects::ADevMatrix projection =
        perspective ? Vesk::Objects::ADevMatrix::ComputeFOVProjection(0.8f, float(kW) / kH, 1, 100)
                    : Vesk::Objects::ADevMatrix::ComputeOrthoProjection(16, 12, 1, 100);
    return AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view), new Vesk::Objects::SharedMatrix(projection)));
}

class IDBufferSelectionGL : public svvisualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (!dev)
            return;
        shaders = std::make_shared<SelectionShaders>(*dev);
        manager = std::make_shared<ObjectInfoManager>(dev, shaders);
        // One tile of six objects (a 4 x 4 table): overlapping quads at three heights.
        auto data = std::make_shared<orv::TileData>();
        auto idData = std::make_shared<orv::TileIDData>();
        for (int i = 1; i <= 6; ++i)
            idData->localIDs.push_back(ObjectInfo(3, i));
        data->idData = idData;
        manager->registerTile(tile, data, nullptr);
        AutoPtr<orv::TileGeometryNode> node(new orv::TileGeometryNode(tile, 0));
        node->RenderGeometry(QuadMesh({{-6, -4, 6, 4, 0, 0},
                                       {-3, -3, 0, 1, 1, 1},
                                       {-1, -1, 2, 2, 2, 2},
                                       {3, -3.5f, 5, -1, 1.5f, 3},
                                       {-5.5f, 2, -4, 3.5f, 0.5f, 4},
                                       {1, 2.5f, 4, 3.5f, 3, 5}},
                                      4)
                                 .Get());
        world = new vg::ARenderList;
        world->Insert(node.Get());
        view = dev->CreateRenderTarget(kW, kH, 1, vd::eFormatRGBA8);
    }
    std::unique_ptr<IDBufferSelection> Selection() {
        auto s = std::make_unique<IDBufferSelection>(dev, *shaders, true);
        s->registerGroupIDAgent(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
        return s;
    }
    std::set<IDColor> Pick(IDBufferSelection& s, const vd::IRenderCamera& camera, int x0, int y0,
                           int x1, int y1) {
        std::set<IDColor> ids;
        s.getIDBufferRegion(Vec<2, int>(x0, y0), Vec<2, int>(x1, y1), camera, view.Get(), nullptr,
                            world.Get(), ids);
        return ids;
    }
    const TileID tile{TileCoords(2, 1, 3), 9};
    std::shared_ptr<SelectionShaders> shaders;
    std::shared_ptr<ObjectInfoManager> manager;
    AutoPtr<vg::ARenderList> world;
    AutoPtr<vd::ATarget> view;
};

} // namespace

TEST_F(IDBufferSelectionGL, OnePixelPicksEqualTheFullFrame) {
    for (bool perspective : {true, false}) {
        SCOPED_TRACE(perspective ? "perspective" : "orthographic");
        AutoPtr<vd::ARenderCamera> camera = Camera(perspective);
        auto full = Selection();
        const std::set<IDColor> all = Pick(*full, *camera, 0, 0, kW - 1, kH - 1);
        ASSERT_NE(full->getIDBuffer(), nullptr);
        EXPECT_EQ(full->getIDBuffer()->Width(), kW);
        const std::vector<uint32_t> frame = svvisualtest::ReadWords(full->getIDBuffer());
        // Every object and the background are somewhere in the frame.
        EXPECT_EQ(all.size(), 7u);
        EXPECT_EQ(all.begin()->groupIDColor, 0u);
        EXPECT_EQ(all.begin()->localIDColor, 0u);
        auto one = Selection();
        std::vector<std::array<int, 2>> positions = {
            {0, 0},   {39, 0}, {0, 29}, {39, 29}, {20, 15}, {19, 14}, {21, 16}, {10, 10},
            {30, 20}, {5, 25}, {33, 8}, {12, 22}, {26, 4},  {8, 6},   {16, 18}, {24, 11}};
        // And for every object, the first pixel it covers and the pixel before it (an edge).
        std::set<uint32_t> firsts;
        for (std::size_t i = 0; i < frame.size(); ++i)
            if (firsts.insert(frame[i]).second && i > 0) {
                positions.push_back({int(i % kW), int(i / kW)});
                positions.push_back({int((i - 1) % kW), int((i - 1) / kW)});
            }
        std::set<uint32_t> seen;
        for (const auto& p : positions) {
            const std::set<IDColor> got = Pick(*one, *camera, p[0], p[1], p[0], p[1]);
            ASSERT_EQ(got.size(), 1u) << p[0] << "," << p[1];
            const uint32_t expected = frame[std::size_t(p[1]) * kW + p[0]];
            EXPECT_EQ(got.begin()->localIDColor, expected) << p[0] << "," << p[1];
            EXPECT_EQ(got.begin()->groupIDColor, expected ? manager->tileIndex(tile) : 0u)
                << p[0] << "," << p[1];
            seen.insert(expected);
        }
        EXPECT_EQ(seen.size(), 7u); // every object and the background
        EXPECT_EQ(one->getIDBuffer()->Width(), 1u);
        EXPECT_EQ(one->getIDBuffer()->Height(), 1u);
    }
}

TEST_F(IDBufferSelectionGL, RendersOnlyWhenCameraRectangleOrValidityChange) {
    AutoPtr<vd::ARenderCamera> camera = Camera(true);
    auto s = Selection();
    Pick(*s, *camera, 10, 10, 13, 12);
    EXPECT_EQ(s->renderCount(), 1u);
    vd::ATarget* buffer = s->getIDBuffer();
    Pick(*s, *camera, 10, 10, 13, 12);
    EXPECT_EQ(s->renderCount(), 1u);
    s->invalidateIDBuffer();
    Pick(*s, *camera, 10, 10, 13, 12);
    EXPECT_EQ(s->renderCount(), 2u);
    // Moved by one pixel: rendered again into the same targets.
    Pick(*s, *camera, 11, 10, 14, 12);
    EXPECT_EQ(s->renderCount(), 3u);
    EXPECT_EQ(s->getIDBuffer(), buffer);
    // One projection element changed.
    Vesk::Objects::ADevMatrix p = camera->ProjectionMatrix()->Matrix();
    p[2][2] += 1e-4f;
    camera->ProjectionMatrix(new Vesk::Objects::SharedMatrix(p));
    Pick(*s, *camera, 11, 10, 14, 12);
    EXPECT_EQ(s->renderCount(), 4u);
    // Another size replaces the targets.
    Pick(*s, *camera, 11, 10, 15, 12);
    EXPECT_EQ(s->renderCount(), 5u);
    EXPECT_NE(s->getIDBuffer(), buffer);
    EXPECT_EQ(s->getIDBuffer()->Width(), 5u);
}

// A tile node of a kind the world key does not know.
class OddTileNode : public orv::TileGeometryNode {
public:
    using orv::TileGeometryNode::TileGeometryNode;
};

// A pointer hovering over a still view comes back to pixels it picked before: those are read
// from memory, not drawn again. Each pick must still equal a fresh selection's frame after the
// camera, the view or the world changed, also when the owner did not declare the buffer stale.
TEST_F(IDBufferSelectionGL, PixelsPickedAgainOverAStillViewAreNotDrawnAgain) {
    AutoPtr<vd::ARenderCamera> camera = Camera(true);
    AutoPtr<orv::TileGeometryNode> extra(new orv::TileGeometryNode(tile, 1));
    extra->RenderGeometry(QuadMesh({{-2, -2, 1, 0, 4, 6}}, 8).Get());
    AutoPtr<orv::TileGeometryNode> later(new orv::TileGeometryNode(tile, 2));
    later->RenderGeometry(QuadMesh({{2, 0, 5, 2, 4, 6}}, 8).Get());
    world->Insert(extra.Get());
    auto s = Selection();
    const uint32_t group = manager->tileIndex(tile);

    // Places over every quad and its edges, picked in two rounds against a fresh selection's
    // frame: the first round draws each place, the second draws nothing. Returns the frame.
    auto checkPlaces = [&](vd::ATarget* viewTarget) {
        auto fresh = Selection();
        std::set<IDColor> unused;
        const unsigned w = viewTarget->Width(), h = viewTarget->Height();
        fresh->getIDBufferRegion(Vec<2, int>(0, 0), Vec<2, int>(int(w) - 1, int(h) - 1), *camera,
                                 viewTarget, nullptr, world.Get(), unused);
        const std::vector<uint32_t> frame = svvisualtest::ReadWords(fresh->getIDBuffer());
        std::set<std::array<unsigned, 2>> places = {{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}};
        for (unsigned y = 0; y < h; y += 3)
            for (unsigned x = 1; x < w; ++x)
                if (frame[y * w + x] != frame[y * w + x - 1]) {
                    places.insert({x, y});
                    places.insert({x - 1, y});
                }
        for (int round = 0; round < 2; ++round) {
            const unsigned renders = s->renderCount();
            int wrong = 0;
            for (const auto& p : places) {
                std::set<IDColor> got;
                s->getIDBufferRegion(Vec<2, int>(int(p[0]), int(p[1])),
                                     Vec<2, int>(int(p[0]), int(p[1])), *camera, viewTarget,
                                     nullptr, world.Get(), got);
                const uint32_t local = frame[p[1] * w + p[0]];
                if (got.size() != 1 || !(*got.begin() == IDColor(local ? group : 0u, local)))
                    ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "round " << round;
            EXPECT_EQ(s->renderCount() - renders, round == 0 ? places.size() : 0u)
                << "round " << round;
        }
        EXPECT_EQ(s->rememberedPixelCount(), places.size());
        return frame;
    };

    std::vector<uint32_t> before = checkPlaces(view.Get());
    // A rectangle is drawn as asked, and the places stay remembered.
    Pick(*s, *camera, 3, 4, 20, 15);
    const unsigned renders = s->renderCount();
    Pick(*s, *camera, 0, 0, 0, 0);
    EXPECT_EQ(s->renderCount(), renders);

    AutoPtr<vd::ATarget> wider = dev->CreateRenderTarget(kW + 8, kH, 1, vd::eFormatRGBA8);
    vd::ATarget* viewTarget = view.Get();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool pictureChanges;
    } steps[] = {
        {"the owner declared the buffer stale", [&] { s->invalidateIDBuffer(); }, false},
        {"the camera moved",
         [&] {
             camera->ViewMatrix(
                 new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::LookAtMatrix(
                     V3(2, -1, 20), V3(0.5f, 0, 0), V3(0, 1, 0))));
         },
         true},
        {"a quad moved",
         [&] {
             extra->WorldMatrix(new Vesk::Objects::SharedMatrix(
                 Vesk::Objects::ADevMatrix::Translation(-2.5f, 1.0f, 0)));
         },
         true},
        {"a quad came", [&] { world->Insert(later.Get()); }, true},
        {"a quad went", [&] { world->Remove(extra.Get()); }, true},
        {"a mesh was replaced",
         [&] {
             later->RenderGeometry(QuadMesh({{-6, -4, -2, 0, 5, 6}}, 8).Get());
         },
         true},
        {"the view grew", [&] { viewTarget = wider.Get(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const std::vector<uint32_t> after = checkPlaces(viewTarget);
        EXPECT_EQ(after != before, step.pictureChanges);
        before = after;
    }

    // A world holding a node the key does not know is drawn for every place, as asked; only the
    // same place twice in a row is not.
    AutoPtr<OddTileNode> odd(new OddTileNode(tile, 3));
    odd->RenderGeometry(QuadMesh({{4, -4, 6, -2, 5, 6}}, 8).Get());
    world->Insert(odd.Get());
    const unsigned oddStart = s->renderCount();
    for (int x : {10, 11, 12, 11, 10})
        Pick(*s, *camera, x, 10, x, 10);
    EXPECT_EQ(s->renderCount(), oddStart + 5);
    Pick(*s, *camera, 10, 10, 10, 10);
    EXPECT_EQ(s->renderCount(), oddStart + 5);
}

// The id image of a view is handed over: a pick with the same camera and rectangle afterwards
// draws again instead of finding nothing.
TEST_F(IDBufferSelectionGL, APickAfterTheIdImageWasHandedOverDrawsAgain) {
    AutoPtr<vd::ARenderCamera> camera = Camera(false);
    auto s = Selection();
    const std::set<IDColor> all = Pick(*s, *camera, 0, 0, kW - 1, kH - 1);
    EXPECT_EQ(all.size(), 7u);
    ASSERT_TRUE(s->createIDTexture(int(kW), int(kH), *camera, world.Get()));
    EXPECT_EQ(Pick(*s, *camera, 0, 0, kW - 1, kH - 1), all);
    EXPECT_EQ(s->renderCount(), 3u);
}

TEST_F(IDBufferSelectionGL, ReversedOutsideAndOversizedRectangles) {
    AutoPtr<vd::ARenderCamera> camera = Camera(true);
    auto s = Selection();
    EXPECT_TRUE(Pick(*s, *camera, 12, 10, 11, 10).empty());
    EXPECT_TRUE(Pick(*s, *camera, 10, 12, 10, 11).empty());
    // Wholly left of, above, right of and below the view: nothing, not the nearest edge.
    EXPECT_TRUE(Pick(*s, *camera, -9, 10, -1, 12).empty());
    EXPECT_TRUE(Pick(*s, *camera, 5, -5, 9, -1).empty());
    EXPECT_TRUE(Pick(*s, *camera, int(kW), 3, int(kW) + 4, 5).empty());
    EXPECT_TRUE(Pick(*s, *camera, 3, int(kH), 5, int(kH) + 2).empty());
    EXPECT_EQ(s->renderCount(), 0u);
    // Larger than the view: clamped to it.
    const std::set<IDColor> all = Pick(*s, *camera, -50, -50, 500, 500);
    EXPECT_EQ(s->getIDBuffer()->Width(), kW);
    EXPECT_EQ(s->getIDBuffer()->Height(), kH);
    EXPECT_EQ(all.size(), 7u);
    // A background pixel.
    const std::set<IDColor> corner = Pick(*s, *camera, 0, 0, 0, 0);
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_EQ(*corner.begin(), IDColor(0, 0));
    // Decoding what the region found gives the tile's objects.
    std::set<ObjectInfo> objects;
    for (const IDColor& c : all) {
        TileID t;
        ObjectInfo o;
        if (manager->decodeIDColors(c, t, o))
            objects.insert(o);
    }
    EXPECT_EQ(objects.size(), 6u);
    EXPECT_EQ(*objects.begin(), ObjectInfo(3, 1));
}

TEST_F(IDBufferSelectionGL, IDTexturesOfAViewAreFreshEachTime) {
    // Without group ids and without agent: the default agent of the two id effects serves a
    // plain world.
    IDBufferSelection s(dev, *shaders, false);
    AutoPtr<vg::ARenderList> plain(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(QuadMesh({{-2, -2, 2, 2, 0, 4}}, 4).Get());
    plain->Insert(node.Get());
    AutoPtr<vd::ARenderCamera> camera = Camera(false);
    std::shared_ptr<orv::IImage> a = s.createIDTexture(16, 12, *camera, plain.Get());
    std::shared_ptr<orv::IImage> b = s.createIDTexture(16, 12, *camera, plain.Get());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(s.renderCount(), 2u);
    EXPECT_EQ(a->width(), 16u);
    EXPECT_EQ(a->format(), orv::IImage::RGBA);
    uint32_t centre = 0, corner = 1;
    std::memcpy(&centre, a->lineData(6, 0) + 8 * 4, 4);
    std::memcpy(&corner, a->lineData(0, 0), 4);
    EXPECT_EQ(centre, ObjectInfoManager::LocalID2ColorCode(4, 4));
    EXPECT_EQ(corner, 0u);
}

TEST_F(IDBufferSelectionGL, NarrowedProjectionOfOnePixel) {
    // The centre pixel of a 2 x 2 view: the quarter at the top left is scaled twice and moved.
    Vesk::mat4<float> ortho;
    ortho[3][3] = 1;
    const Vesk::mat4<float> m = IDBufferSelection::NarrowProjection(
        ortho, 2, 2, BBox<2, int>(Vec<2, int>(0, 0), Vec<2, int>(0, 0)));
    EXPECT_FLOAT_EQ(m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(m[3][1], -1.0f);
    Vesk::mat4<float> persp;
    persp[3][3] = 0;
    const Vesk::mat4<float> q = IDBufferSelection::NarrowProjection(
        persp, 4, 4, BBox<2, int>(Vec<2, int>(2, 2), Vec<2, int>(3, 3)));
    EXPECT_FLOAT_EQ(q[2][0], -1.0f);
    EXPECT_FLOAT_EQ(q[2][1], 1.0f);
    EXPECT_FLOAT_EQ(q[3][0], 0.0f);
}

TEST_F(IDBufferSelectionGL, RegisteringAgents) {
    auto s = std::make_unique<IDBufferSelection>(dev, *shaders, true);
    AutoPtr<HighlightingAgent> first(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
    s->registerGroupIDAgent(first.Get());
    s->registerGroupIDAgent(first.Get()); // the same: kept
    EXPECT_EQ(first->RefCount(), 2);
    s->registerGroupIDAgent(new HighlightingAgent(manager, HighlightingAgent::IDBuffer));
    EXPECT_EQ(first->RefCount(), 1);
    s->registerGroupIDAgent(nullptr);
    s.reset();
    testing::internal::CaptureStderr();
    IDBufferSelection empty(dev, *shaders, true);
    empty.saveIDBuffer(L"/nonexistent/a.dds", L"/nonexistent/b.dds");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("warning: false no ID buffer created. Call one of the getXX() methods "
                       "first.\n\tFile: "),
              std::string::npos);
}

} // namespace id_buffer_selection_test
