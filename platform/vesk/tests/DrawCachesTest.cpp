// The draw path keeps what it last gave GL (uniform values per program, the
// vertex array of each vertex buffer, render states) and the device's lock
// skips its mutex when taken again by its holder. These tests change things
// between draws through the layer's own calls and check the pixels follow.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GLFixture.h"
#include "Vesk/Camera.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "Vesk/StockEffects.h"

namespace draw_caches_test {

using namespace vesktest;
using namespace Vesk::Devices;
using namespace Vesk::Graphics;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::Intern;
using Vesk::Objects::SharedMatrix;

namespace {

const unsigned kSide = 32;
constexpr uint32_t kBlueRGBA = 0xFFFF0000;
constexpr uint32_t kWhiteRGBA = 0xFFFFFFFF;

// Looks along +z at [-1, 1]^2 laid out as on the screen (x right, y up: a
// screen-space camera, so the quadrants below are the target's own); dx moves
// the eye sideways.
AutoPtr<ARenderCamera> Camera(float dx = 0) {
    return AutoPtr<ARenderCamera>(new ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({dx, 0, -10}, {dx, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 30, true))));
}

// A square of side 2 * half around the origin at depth 1, clockwise towards
// the camera; with argb, its vertices carry that colour.
AutoPtr<SimpleMesh> Square(float half, uint32_t argb = 0) {
    VertexBufferBuilder b(argb ? eBitPosition | eBitColor : eBitPosition);
    const float c[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({half * c[i][0], half * c[i][1], 1});
        if (argb)
            b.Color(argb);
    }
    return AutoPtr<SimpleMesh>(new SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
}

AutoPtr<EffectInstance> Solid(AVirtualDevice* d, vec3<float> color) {
    AutoPtr<IRenderEffect> e = d->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<EffectInstance> inst(e->NewInstance());
    dynamic_cast<SolidEffectInstance*>(inst.Get())->Color(color);
    return inst;
}

AutoPtr<GeometryNode> Node(SimpleMesh* mesh, EffectInstance* effect, float x, float y) {
    AutoPtr<GeometryNode> n(new GeometryNode);
    n->RenderGeometry(mesh);
    n->EffectInst(effect);
    n->WorldMatrix(new SharedMatrix(ADevMatrix::Translation(x, y, 0)));
    return n;
}

class DrawCachesTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        GFXToolkit::Initialize();
        color = dev->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSide, kSide);
        dev->BindBlendState(nullptr);
        dev->BindDepthStencilState(nullptr);
        dev->BindRasterizerState(nullptr);
        world = new ARenderList;
        stage = new Draw3dStage(dev);
        stage->Initialize(true);
        ParameterValues& a = stage->Arguments();
        a.AsObject(a.IndexOf(L"World"), world.Get());
        a.AsObject(a.IndexOf(L"Camera"), Camera().Get());
        a.AsObject(a.IndexOf(L"Target"), color.Get());
        a.AsObject(a.IndexOf(L"DepthStencil"), depth.Get());
        a.AsFloat4(a.IndexOf(L"BackgroundColor"), {0, 0, 0, 1});
    }
    // Pixels at the centres of the four quadrants: top left, top right,
    // bottom left, bottom right.
    std::vector<uint32_t> Quadrants() {
        std::vector<uint32_t> px = ReadPixels(color.Get());
        return {px[8 * kSide + 8], px[8 * kSide + 24], px[24 * kSide + 8], px[24 * kSide + 24]};
    }
    AutoPtr<ATarget> color, depth;
    AutoPtr<ARenderList> world;
    AutoPtr<Draw3dStage> stage;
};

} // namespace

TEST_F(DrawCachesTest, ValuesChangedBetweenDrawsAndRunsReachTheProgram) {
    // One program, two instances drawn in turn: each draw must get its own
    // colour and matrix although the program kept the previous draw's.
    AutoPtr<SimpleMesh> square = Square(0.4f);
    AutoPtr<EffectInstance> red = Solid(dev, {1, 0, 0}), green = Solid(dev, {0, 1, 0});
    AutoPtr<GeometryNode> nodes[4] = {
        Node(square.Get(), red.Get(), -0.5f, 0.5f), Node(square.Get(), green.Get(), 0.5f, 0.5f),
        Node(square.Get(), red.Get(), -0.5f, -0.5f), Node(square.Get(), green.Get(), 0.5f, -0.5f)};
    for (auto& n : nodes)
        world->Insert(n.Get());
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kRedRGBA, kGreenRGBA, kRedRGBA, kGreenRGBA}));

    // A colour set on an instance between runs.
    dynamic_cast<SolidEffectInstance*>(red.Get())->Color({0, 0, 1});
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kBlueRGBA, kGreenRGBA, kBlueRGBA, kGreenRGBA}));

    // A node moved and one taken out: the bottom right square goes to the
    // bottom left, drawn last, over the blue one.
    world->Remove(nodes[1].Get());
    nodes[3]->WorldMatrix(new SharedMatrix(ADevMatrix::Translation(-0.5f, -0.5f, -0.5f)));
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kBlueRGBA, kBlackRGBA, kGreenRGBA, kBlackRGBA}));
}

TEST_F(DrawCachesTest, ACameraChangedBetweenRunsReachesTheProgram) {
    AutoPtr<SimpleMesh> square = Square(0.4f);
    AutoPtr<GeometryNode> node = Node(square.Get(), Solid(dev, {1, 0, 0}).Get(), -0.5f, 0.5f);
    world->Insert(node.Get());
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kRedRGBA, kBlackRGBA, kBlackRGBA, kBlackRGBA}));
    // The eye one unit to the left: the square appears on the right.
    ParameterValues& a = stage->Arguments();
    a.AsObject(a.IndexOf(L"Camera"), Camera(-1).Get());
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kBlackRGBA, kRedRGBA, kBlackRGBA, kBlackRGBA}));
}

TEST_F(DrawCachesTest, MeshesSharingAVertexBufferDrawTheirOwnIndices) {
    // The corners of the whole view; one mesh draws the top left triangle,
    // the other the bottom right one, from the same vertex buffer.
    VertexBufferBuilder vb(eBitPosition);
    for (auto p : {vec3<float>(-1, 1, 1), vec3<float>(1, 1, 1), vec3<float>(-1, -1, 1),
                   vec3<float>(1, -1, 1)})
        vb.AddPosition(p);
    AutoPtr<AVertexBuffer> corners = vb.Build();
    IndexBufferBuilder topLeft, bottomRight;
    topLeft.AddTriangle(0, 1, 2);
    bottomRight.AddTriangle(2, 1, 3);
    AutoPtr<SimpleMesh> first(
        new SimpleMesh(Vesk::Objects::eTriangleList, corners, topLeft.Build(nullptr, true)));
    AutoPtr<SimpleMesh> second(
        new SimpleMesh(Vesk::Objects::eTriangleList, corners, bottomRight.Build(nullptr, true)));
    AutoPtr<GeometryNode> node = Node(first.Get(), Solid(dev, {1, 0, 0}).Get(), 0, 0);
    world->Insert(node.Get());
    // The quadrants' centres lie just off the diagonal: only the top left
    // one is above it.
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kRedRGBA, kBlackRGBA, kBlackRGBA, kBlackRGBA}));
    node->RenderGeometry(second.Get());
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants(), (std::vector<uint32_t>{kBlackRGBA, kRedRGBA, kRedRGBA, kRedRGBA}));
    // Both in one run, in turn.
    AutoPtr<GeometryNode> other = Node(first.Get(), Solid(dev, {0, 1, 0}).Get(), 0, 0);
    world->Insert(other.Get());
    ASSERT_TRUE(stage->Run(0.0));
    EXPECT_EQ(Quadrants()[0], kGreenRGBA);
    EXPECT_EQ(Quadrants()[3], kRedRGBA);
}

TEST_F(DrawCachesTest, ABufferMadeAfterAnotherWentAwayDrawsWithItsOwnFormat) {
    // GL hands out a freed buffer name again; a vertex array kept for the
    // old buffer must not serve the new one, whose colours would be lost.
    {
        AutoPtr<SimpleMesh> plain = Square(0.9f);
        AutoPtr<GeometryNode> node = Node(plain.Get(), Solid(dev, {1, 0, 0}).Get(), 0, 0);
        world->Insert(node.Get());
        ASSERT_TRUE(stage->Run(0.0));
        EXPECT_EQ(Quadrants()[0], kRedRGBA);
        world->Clear();
    }
    AutoPtr<IRenderEffect> vertexColor = dev->Caches().Effects().AcquireStock(L"Stock_VertexColor");
    AutoPtr<EffectInstance> inst(vertexColor->NewInstance());
    for (int round = 0; round < 3; ++round) {
        AutoPtr<SimpleMesh> colored = Square(0.9f, round % 2 ? kRedARGB : kGreenARGB);
        AutoPtr<GeometryNode> node = Node(colored.Get(), inst.Get(), 0, 0);
        world->Insert(node.Get());
        ASSERT_TRUE(stage->Run(0.0));
        EXPECT_EQ(Quadrants()[0], round % 2 ? kRedRGBA : kGreenRGBA) << "round " << round;
        EXPECT_NE(Quadrants()[0], kWhiteRGBA);
        world->Clear();
    }
}

TEST_F(DrawCachesTest, RenderStatesBoundBetweenDrawsAreApplied) {
    // Counter-clockwise on screen: a back face.
    AutoPtr<SimpleMesh> back =
        ColoredTriangles({{-1, 1, 0.5f}, {-1, -1, 0.5f}, {1, 1, 0.5f}}, kRedARGB);
    ATarget* targets[] = {color.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    const struct {
        const wchar_t* state;
        bool seen;
    } cases[] = {{L"FillNoCull", true},
                 {L"FillCullBack", false},
                 {L"FillCullBack", false},
                 {L"FillNoCull", true},
                 {L"FillCullFront", true}};
    for (const auto& c : cases) {
        dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
        dev->BindRasterizerState(
            dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(c.state)).Get()));
        ADrawContext ctx(dev);
        ASSERT_TRUE(back->Draw(ctx, 0));
        EXPECT_EQ(ReadPixels(color.Get())[4 * kSide + 4] == kRedRGBA, c.seen)
            << Vesk::Objects::ToUtf8(c.state);
    }
    dev->BindRasterizerState(nullptr);
}

TEST_F(DrawCachesTest, TheLockPassesToAnotherThreadOnlyWhenFullyReleased) {
    AutoPtr<SimpleMesh> square = Square(0.9f);
    world->Insert(Node(square.Get(), Solid(dev, {0, 1, 0}).Get(), 0, 0).Get());
    std::atomic<bool> holding{false};
    dev->Lock();
    dev->Lock(); // nested, as a stage's draws take it inside a frame
    std::thread other([&] {
        AVirtualDevice::ScopedLock lock(dev);
        holding = true;
        EXPECT_TRUE(stage->Run(0.0));
    });
    dev->Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(holding) << "the lock is still held once";
    // The holder draws while the other thread waits.
    EXPECT_TRUE(stage->Run(0.0));
    dev->Unlock();
    other.join();
    EXPECT_TRUE(holding);
    EXPECT_EQ(Quadrants()[0], kGreenRGBA);
}

// Draws made while the lock is held are handed to GL in runs; whatever else
// reaches GL in between must see them done, in their order.
TEST_F(DrawCachesTest, DrawsUnderOneLockKeepTheirOrderWithWhatComesBetween) {
    ATarget* targets[] = {color.Get()};
    // A red triangle, clockwise, top left; its buffer is rewritten with a
    // green one at the bottom right between the two draws.
    AutoPtr<SimpleMesh> mesh = ColoredTriangles(TopLeftHalf(), kRedARGB);
    AutoPtr<SimpleMesh> green =
        ColoredTriangles({{1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}}, kGreenARGB);
    // Counter-clockwise on screen (a back face), over the whole target.
    AutoPtr<SimpleMesh> backFace =
        ColoredTriangles({{-1, 3, 0.4f}, {-1, -1, 0.4f}, {3, -1, 0.4f}}, kGreenARGB);
    auto state = [](const wchar_t* name) {
        return dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(name)).Get());
    };
    AutoPtr<SimpleMesh> hidden =
        ColoredTriangles({{-1, 3, 0.3f}, {-1, -1, 0.3f}, {3, -1, 0.3f}}, kRedARGB);
    AVirtualDevice::ScopedLock lock(dev);
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    ADrawContext ctx(dev);
    // Every buffer made first: making one hands the waiting draws on too.
    for (SimpleMesh* m : {mesh.Get(), backFace.Get(), hidden.Get()})
        ASSERT_TRUE(m->Draw(ctx, 0));
    ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1)));
    dev->BindRasterizerState(state(L"FillNoCull"));
    ASSERT_TRUE(mesh->Draw(ctx, 0));
    {
        AVertexBuffer* vb = mesh->VertexBuffer().Get();
        const std::vector<uint32_t> words = green->VertexBuffer()->CopyData();
        ASSERT_EQ(words.size(), std::size_t(vb->VertexCount()) * vb->Stride());
        void* data = vb->Map(eMapWrite);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, words.data(), words.size() * 4);
        vb->Unmap();
    }
    ASSERT_TRUE(mesh->Draw(ctx, 0));
    // Culling comes on after the first back face, before the second one.
    ASSERT_TRUE(backFace->Draw(ctx, 0));
    dev->BindRasterizerState(state(L"FillCullBack"));
    ASSERT_TRUE(hidden->Draw(ctx, 0));
    // Read while still holding the lock.
    std::vector<uint32_t> px = ReadPixels(color.Get());
    ASSERT_EQ(px.size(), std::size_t(kSide) * kSide);
    // Top left under the old red triangle, then the green back face over
    // it; the culled red one left nothing.
    EXPECT_EQ(px[2 * kSide + 2], kGreenRGBA);
    EXPECT_EQ(px[29 * kSide + 29], kGreenRGBA);

    // The same without the back face: each half keeps its own draw's colour.
    ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1)));
    {
        AVertexBuffer* vb = mesh->VertexBuffer().Get();
        const std::vector<uint32_t> words =
            ColoredTriangles(TopLeftHalf(), kRedARGB)->VertexBuffer()->CopyData();
        void* data = vb->Map(eMapWrite);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, words.data(), words.size() * 4);
        vb->Unmap();
    }
    ASSERT_TRUE(mesh->Draw(ctx, 0));
    {
        AVertexBuffer* vb = mesh->VertexBuffer().Get();
        const std::vector<uint32_t> words = green->VertexBuffer()->CopyData();
        void* data = vb->Map(eMapWrite);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, words.data(), words.size() * 4);
        vb->Unmap();
    }
    ASSERT_TRUE(mesh->Draw(ctx, 0));
    px = ReadPixels(color.Get());
    EXPECT_EQ(px[2 * kSide + 2], kRedRGBA) << "the first draw took the rewritten buffer";
    EXPECT_EQ(px[29 * kSide + 29], kGreenRGBA);
    dev->BindRasterizerState(nullptr);
}

TEST_F(DrawCachesTest, ARunOfMoreDrawsThanAreHeldAtOnceGivesEachItsOwnValues) {
    // One node per pixel, red and green by column, behind 200 blue ones
    // drawn first: more draws than wait together before GL gets them, so
    // runs end in the middle of the grid.
    AutoPtr<SimpleMesh> pixel = Square(0.5f / 16);
    AutoPtr<EffectInstance> red = Solid(dev, {1, 0, 0}), green = Solid(dev, {0, 1, 0}),
                            blue = Solid(dev, {0, 0, 1});
    std::vector<AutoPtr<GeometryNode>> nodes;
    auto centre = [](unsigned i) { return -1 + (float(i) + 0.5f) / 16; };
    for (unsigned i = 0; i < 200; ++i) {
        nodes.push_back(Node(pixel.Get(), blue.Get(), centre(i % kSide), -centre(i / kSide)));
        nodes.back()->WorldMatrix(
            new SharedMatrix(ADevMatrix::Translation(centre(i % kSide), -centre(i / kSide), 1)));
    }
    for (unsigned i = 0; i < kSide * kSide; ++i)
        nodes.push_back(Node(pixel.Get(), i % 2 ? green.Get() : red.Get(), centre(i % kSide),
                             -centre(i / kSide)));
    for (auto& n : nodes)
        world->Insert(n.Get());
    {
        AVirtualDevice::ScopedLock lock(dev);
        ASSERT_TRUE(stage->Run(0.0));
        std::vector<uint32_t> px = ReadPixels(color.Get());
        ASSERT_EQ(px.size(), std::size_t(kSide) * kSide);
        unsigned wrong = 0;
        for (unsigned i = 0; i < kSide * kSide; ++i)
            wrong += px[i] != (i % 2 ? kGreenRGBA : kRedRGBA);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(DrawCachesTest, DrawsWaitingWhileAnotherDeviceIsTakenOnTheThreadAreKept) {
    AutoPtr<AVirtualDevice> other =
        Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", eFormatRGBA8);
    ASSERT_TRUE(other);
    AutoPtr<ATarget> otherColor = other->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
    AutoPtr<SimpleMesh> mesh = ColoredTriangles(TopLeftHalf(), kRedARGB);
    ATarget* targets[] = {color.Get()};
    ATarget* otherTargets[] = {otherColor.Get()};
    {
        AVirtualDevice::ScopedLock lock(dev);
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
        ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1)));
        ADrawContext ctx(dev);
        ASSERT_TRUE(mesh->Draw(ctx, 0));
        // The other device takes the thread's GL context and lets it go.
        AVirtualDevice::ScopedLock otherLock(other.Get());
        ASSERT_TRUE(other->SetRenderTargets(1, otherTargets, nullptr));
        ASSERT_TRUE(other->Clear(eClearColor, vec4<float>(0, 1, 0, 1)));
    }
    EXPECT_EQ(ReadPixels(color.Get())[2 * kSide + 2], kRedRGBA);
    EXPECT_EQ(ReadPixels(otherColor.Get())[2 * kSide + 2], kGreenRGBA);
}

TEST_F(DrawCachesTest, WaitingDrawsOfAWorldAndAScreenCameraKeepTheirOwnFrontFaces) {
    // Both triangles face their camera; culling back faces must keep both.
    // Seen from the south with z up, the red one lies east of the line of
    // sight (right half); the green one is on the left half in screen space.
    AutoPtr<SimpleMesh> world =
        ColoredTriangles({{1, 0, -0.5f}, {2, 0, -0.5f}, {1.5f, 0, 0.5f}}, kRedARGB);
    AutoPtr<SimpleMesh> screen =
        ColoredTriangles({{-1, 1, 0.5f}, {-0.2f, 1, 0.5f}, {-1, -1, 0.5f}}, kGreenARGB);
    ADrawContext worldCtx(dev);
    worldCtx.View = ADevMatrix::LookAtMatrix({0, -5, 0}, {0, 0, 0}, {0, 0, 1});
    worldCtx.Projection = ADevMatrix::ComputeFOVProjection(1.2f, 1.0f, 0.05f, 50.0f);
    ADrawContext screenCtx(dev);
    ATarget* targets[] = {color.Get()};
    AVirtualDevice::ScopedLock lock(dev);
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    // Every buffer made first: making one hands the waiting draws on too.
    ASSERT_TRUE(world->Draw(worldCtx, 0));
    ASSERT_TRUE(screen->Draw(screenCtx, 0));
    ASSERT_TRUE(dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1)));
    dev->BindRasterizerState(
        dynamic_cast<ARasterizerState*>(AcquireRenderState(Intern(L"FillCullBack")).Get()));
    ASSERT_TRUE(world->Draw(worldCtx, 0));
    ASSERT_TRUE(screen->Draw(screenCtx, 0));
    const std::vector<uint32_t> px = ReadPixels(color.Get());
    dev->BindRasterizerState(nullptr);
    int red = 0, redLeft = 0, green = 0;
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x) {
            red += px[y * kSide + x] == kRedRGBA;
            redLeft += px[y * kSide + x] == kRedRGBA && x < kSide / 2;
            green += px[y * kSide + x] == kGreenRGBA;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(redLeft, 0);
    EXPECT_GT(green, 0);
}

} // namespace draw_caches_test
