// Range meshes: visible runs after hiding, showing and extracting objects, the draws they
// issue, and instances drawn in runs on llvmpipe.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VisualGL.h"
#include "svvisual/VeskHelpers/RangeMesh.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace range_mesh_test {

using orv::LocalIDList;
using orv::LocalIDSet;
using orv::MeshRange;
using orv::MeshRanges;
using orv::RangeInstancedMesh;
using orv::RangeSimpleMesh;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Six triangles (18 unindexed vertices) whose objects are 1, 1, 2, 2, 1, 3.
AutoPtr<RangeSimpleMesh> SixTriangles() {
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitColor);
    for (int i = 0; i < 18; ++i) {
        // The three vertices of a triangle lie on one row, y = i / 3, so the triangles have no
        // area. That is enough for tests that look at runs and traced draws and never at pixels.
        b.AddPosition({float(i % 3), float(i / 3), 0});
        b.Color(0xFFFFFFFF);
    }
    vd::IndexBufferBuilder ib;
    for (uint32_t i = 0; i < 18; ++i)
        ib.Add(i);
    // One id per triangle, not per vertex: entry k belongs to vertices 3k to 3k + 2.
    auto ids = std::make_shared<const LocalIDList>(LocalIDList{1, 1, 2, 2, 1, 3});
    const Vesk::Objects::SBox3 box({0, 0, 0}, {2, 5, 0});
    return AutoPtr<RangeSimpleMesh>(new RangeSimpleMesh(ids, Vesk::Objects::eTriangleList,
                                                        b.Build().Get(), ib.Build().Get(), &box));
}

// Returns a copy, so later visibility changes do not alter it. The mesh must have runs: after
// visibleRanges(nullptr) there is nothing to dereference.
MeshRanges Runs(const RangeSimpleMesh& m) {
    return *m.visibleRanges();
}

// Draw lines of the null device's trace.
std::vector<std::string> Draws(vd::AVirtualDevice* dev) {
    std::vector<std::string> out;
    // Taking the trace also empties it, so each call reports just the draws issued since the
    // previous one.
    for (const std::string& line : dev->TakeTrace())
        if (line.compare(0, 5, "Draw ") == 0)
            out.push_back(line);
    return out;
}

// A set that lives to the end of the test program step that uses it.
const LocalIDSet* Set(std::initializer_list<uint32_t> ids) {
    // Callers pass raw pointers, so the sets are kept in a static list. Holding them through
    // unique_ptr keeps their addresses stable when the vector grows.
    static std::vector<std::unique_ptr<LocalIDSet>> kept;
    kept.emplace_back(new LocalIDSet(ids));
    return kept.back().get();
}

struct CountingCallback : orv::IDrawCallback {
    void onBeginDraw(vd::AVirtualDevice* d) override {
        ++begins;
        device = d;
    }
    void onEndDraw() override { ++ends; }
    int begins = 0, ends = 0;
    vd::AVirtualDevice* device = nullptr;
};

class RangeMeshGL : public visualtest::GLTest {};

} // namespace

TEST(RangeMeshTest, HideAndShowObjects) {
    AutoPtr<RangeSimpleMesh> m = SixTriangles();
    // Runs are half-open ranges of triangle numbers: {0, 6} means triangles 0 to 5.
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 6}}));
    const LocalIDSet one{1};
    // The first argument shows ids and the second hides them. Object 1 owns triangles 0, 1 and 4,
    // so hiding it splits the single run in two.
    m->changeVisibility(nullptr, &one);
    EXPECT_EQ(Runs(*m), (MeshRanges{{2, 4}, {5, 6}}));
    m->changeVisibility(&one, nullptr);
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 6}}));
    const LocalIDSet two{2};
    m->changeVisibility(&two, &two);
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 2}, {4, 6}})) << "hiding wins over showing";
    const LocalIDSet none;
    m->changeVisibility(&none, &none);
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 2}, {4, 6}}));
    m->clearVisibility(false);
    EXPECT_TRUE(Runs(*m).empty());
    const LocalIDSet three{3};
    // Showing works from a fully hidden mesh too: object 3 owns only triangle 5, which gives the
    // run {5, 6}.
    m->changeVisibility(&three, nullptr);
    EXPECT_EQ(Runs(*m), (MeshRanges{{5, 6}}));
}

TEST(RangeMeshTest, ExtractSubsets) {
    AutoPtr<RangeSimpleMesh> m = SixTriangles();
    // Extraction moves triangles: those of object 2 become visible in the subset and hidden in the
    // source. Both keep the numbering of the whole mesh, which the shared id list and buffers
    // require.
    AutoPtr<RangeSimpleMesh> sub = m->extractSubset({2});
    ASSERT_TRUE(sub);
    EXPECT_EQ(Runs(*sub), (MeshRanges{{2, 4}}));
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 2}, {4, 6}}));
    EXPECT_EQ(sub->shapeIDs(), m->shapeIDs()) << "ids shared";
    EXPECT_EQ(sub->VertexBuffer(), m->VertexBuffer()) << "buffers shared, not copied";
    EXPECT_EQ(sub->IndexBuffer(), m->IndexBuffer());
    EXPECT_EQ(sub->ModelBox(), m->ModelBox());
    // An id that no triangle carries yields a null mesh, and the source keeps its runs.
    EXPECT_FALSE(m->extractSubset({7}));
    EXPECT_EQ(Runs(*m), (MeshRanges{{0, 2}, {4, 6}})) << "unchanged";
    // Extraction takes hidden primitives too.
    m->changeVisibility(nullptr, Set({3}));
    AutoPtr<RangeSimpleMesh> hidden = m->extractSubset({3, 1});
    ASSERT_TRUE(hidden);
    // Triangle 5 was hidden just before, yet it appears in the new subset beside 0, 1 and 4.
    // Object 2 left with the first subset, so the source has nothing visible any more.
    EXPECT_EQ(Runs(*hidden), (MeshRanges{{0, 2}, {4, 6}}));
    EXPECT_TRUE(Runs(*m).empty());
    // A subset can show objects it was not extracted with, since it shares the full id list.
    // Triangles 0, 1 and 4 join 2 and 3 into one run.
    sub->changeVisibility(Set({1}), nullptr);
    EXPECT_EQ(Runs(*sub), (MeshRanges{{0, 5}})) << "a subset's runs are its own";
}

TEST(RangeMeshTest, DrawTrace) {
    visualtest::RegisterShaders();
    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    AutoPtr<vd::ATarget> target = null->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    orv::VeskUtil::SetTargets(null.Get(), target.Get(), nullptr);
    AutoPtr<RangeSimpleMesh> m = SixTriangles();
    auto cb = std::make_shared<CountingCallback>();
    m->registerCallback(cb);
    vd::ADrawContext ctx(null.Get());
    null->SetTracing(true);
    // Drops whatever has been traced so far, so that the first comparison sees only the mesh's own
    // draws.
    null->TakeTrace();
    m->changeVisibility(nullptr, Set({1}));
    m->Draw(ctx, 0);
    // Each run becomes one draw whose start and count are scaled by three indices per triangle:
    // {2, 4} starts at 6 with 6 indices, {5, 6} at 15 with 3.
    EXPECT_EQ(Draws(null.Get()),
              (std::vector<std::string>{"Draw 4 6 6 0 indexed", "Draw 4 15 3 0 indexed"}));
    // The callback brackets the whole Draw call, not each run: two draws were issued but it began
    // and ended once.
    EXPECT_EQ(cb->begins, 1);
    EXPECT_EQ(cb->ends, 1);
    EXPECT_EQ(cb->device, null.Get());
    m->clearVisibility(false);
    m->Draw(ctx, 0);
    EXPECT_TRUE(Draws(null.Get()).empty());
    m->clearVisibility(true);
    m->Draw(ctx, 0);
    EXPECT_EQ(Draws(null.Get()), (std::vector<std::string>{"Draw 4 0 18 0 indexed"}));
    m->visibleRanges(nullptr);
    m->Draw(ctx, 0);
    EXPECT_EQ(Draws(null.Get()).size(), 1u) << "without runs the whole mesh";
    // Four Draw calls give four begins, including the call that had no visible run and issued no
    // draw.
    EXPECT_EQ(cb->begins, 4);
}

TEST_F(RangeMeshGL, InstancesDrawnInRuns) {
    // Seven instances of a small square in a row; runs (0, 2) and (5, 6) show three of them.
    vd::VertexBufferBuilder b(vd::eBitPosition | vd::eBitColor);
    // The corners are 0.2 wide while the instances are 0.25 apart, so neighbours never overlap and
    // a hidden one leaves a black gap. The index order below splits the square into two triangles
    // along edge 1-2.
    const float c[4][2] = {{-0.1f, 0.9f}, {0.1f, 0.9f}, {-0.1f, -0.9f}, {0.1f, -0.9f}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0.5f});
        b.Color(0xFFFFFFFF);
    }
    AutoPtr<vd::AVertexFormat> format(new vd::AVertexFormat());
    for (uint32_t i = 0; i < 4; ++i)
        format->AddField(vd::eFloat4, 0x205 + 0x100 * i, i + 2, 0, 1, 4 * i);
    std::vector<float> rows;
    for (int i = 0; i < 7; ++i) {
        // The stream holds each placement transposed (one column per field).
        const ADevMatrix t = ADevMatrix::Translation(-0.75f + 0.25f * i, 0, 0).Transposed();
        rows.insert(rows.end(), t.Data(), t.Data() + 16);
    }
    AutoPtr<vd::AVertexBuffer> instances(new vd::AVertexBuffer(format, 7, 7, rows.data()));
    auto ids = std::make_shared<const LocalIDList>(LocalIDList{10, 11, 12, 13, 14, 15, 16});
    AutoPtr<RangeInstancedMesh> mesh(new RangeInstancedMesh(
        ids, Vesk::Objects::eTriangleList, b.Build().Get(), nullptr, instances.Get(), nullptr));
    EXPECT_EQ(*mesh->visibleRanges(), (MeshRanges{{0, 7}}));
    // Ids start at 10, so this hides instances 2, 3, 4 and 6.
    mesh->changeVisibility(nullptr, Set({12, 13, 14, 16}));
    EXPECT_EQ(*mesh->visibleRanges(), (MeshRanges{{0, 2}, {5, 6}}));

    const unsigned w = 64, h = 8;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(w, h, 1, vd::eFormatRGBA8);
    orv::VeskUtil::SetTargets(dev, color.Get(), nullptr);
    dev->Clear(vd::eClearColor, vec4<float>(0, 0, 0, 1));
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);
    dev->BindBlendState(nullptr);
    vd::ADrawContext ctx(dev);
    // Drawing in runs must leave the instance count and the buffer's start offset as they were; a
    // leftover value would shift or shorten the next draw.
    const unsigned before = mesh->InstanceCount();
    ASSERT_TRUE(mesh->Draw(ctx, 0));
    EXPECT_EQ(mesh->InstanceCount(), before);
    EXPECT_EQ(instances->StartOffset(), 0u);
    const std::vector<uint32_t> px = visualtest::ReadPixels(color.Get());
    for (int i = 0; i < 7; ++i) {
        // Centre of instance i: x = -0.75 + 0.25 i in clip space.
        const unsigned x = unsigned((-0.75f + 0.25f * i + 1) * 0.5f * w);
        const bool shown = i == 0 || i == 1 || i == 5;
        EXPECT_EQ(visualtest::Channel(px[(h / 2) * w + x], 0), shown ? 255 : 0) << "instance " << i;
    }

    AutoPtr<vd::AVirtualDevice> null = vd::Sys::CreateNullDevice();
    AutoPtr<vd::ATarget> target = null->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    orv::VeskUtil::SetTargets(null.Get(), target.Get(), nullptr);
    vd::ADrawContext nullCtx(null.Get());
    null->SetTracing(true);
    null->TakeTrace();
    mesh->Draw(nullCtx, 0);
    // Both runs draw the same 6 vertices, with 2 instances and then 1. The lines do not tell which
    // instance a run starts at; the pixel check above covers that.
    EXPECT_EQ(Draws(null.Get()), (std::vector<std::string>{"Draw 4 0 6 2", "Draw 4 0 6 1"}));
    AutoPtr<RangeInstancedMesh> sub = mesh->extractSubset({16, 11});
    ASSERT_TRUE(sub);
    // Instance 6 was hidden but is extracted all the same, while the source loses instance 1 from
    // its first run.
    EXPECT_EQ(*sub->visibleRanges(), (MeshRanges{{1, 2}, {6, 7}}));
    EXPECT_EQ(*mesh->visibleRanges(), (MeshRanges{{0, 1}, {5, 6}}));
    // Extraction only hides instances in the source, so showing everything brings back 1 and 6
    // there as well.
    mesh->clearVisibility(true);
    EXPECT_EQ(*mesh->visibleRanges(), (MeshRanges{{0, 7}}));
}

} // namespace range_mesh_test
