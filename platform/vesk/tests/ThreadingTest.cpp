// Resources made, mapped and released on threads that never call GL.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "GLFixture.h"
#include "Vesk/StockEffects.h"

namespace threading_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// Each test starts with tracing on, an empty trace, nothing bound and no deletions left from
// earlier tests, so it can compare counts and trace lines exactly.
class ThreadingTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // dev can still be null after the base set-up, so both hooks test it before use.
        if (!dev)
            return;
        dev->SetRenderTargets(0, nullptr, nullptr); // drops what earlier tests left bound
        dev->StartFrame(0);                         // and carries out the deletions that queues
        dev->SetTracing(true);
        // Taking the trace also has to empty it: the lines recorded so far are thrown away here,
        // and later checks see only what the test itself caused.
        dev->TakeTrace();
    }
    void TearDown() override {
        if (dev)
            dev->SetTracing(false);
    }
    // Matches the start of a line, so the operation's name is enough whatever follows it in the
    // trace.
    static bool Contains(const std::vector<std::string>& trace, const std::string& prefix) {
        return std::any_of(trace.begin(), trace.end(), [&](const std::string& l) {
            return l.compare(0, prefix.size(), prefix) == 0;
        });
    }
};

} // namespace

TEST_F(ThreadingTest, BuffersMadeOnAWorkerAreDrawnByTheRenderThread) {
    AutoPtr<SimpleMesh> mesh;
    // The worker writes mesh through a reference, so the test may read it only after join().
    std::thread worker([&] {
        VertexBufferBuilder b(eBitPosition | eBitColor);
        for (const auto& p : TopLeftHalf()) {
            b.AddPosition(p);
            b.Color(kRedARGB);
        }
        AutoPtr<AVertexBuffer> vb = b.Build(nullptr);
        // Recolour through a write mapping, then check through a read mapping.
        auto* words = static_cast<uint32_t*>(vb->Map(eMapWrite));
        // The colour is the fourth 32-bit word of a vertex, after three position words, and
        // Stride() counts words. With a stride of 4 the colours of vertices 0, 1 and 2 are words
        // 3, 7 and 11.
        for (unsigned i = 0; i < vb->VertexCount(); ++i)
            words[i * vb->Stride() + 3] = kGreenARGB;
        vb->Unmap();
        auto* check = static_cast<const uint32_t*>(vb->Map(eMapRead));
        EXPECT_EQ(check[3], kGreenARGB);
        vb->Unmap();
        IndexBufferBuilder ib(3);
        ib.AddTriangle(0, 1, 2);
        mesh = new SimpleMesh(Vesk::Objects::eTriangleList, vb, ib.Build(dev, true));
    });
    worker.join();
    // This has to be checked before the render thread draws, as the draw is what creates the GPU
    // buffer.
    EXPECT_TRUE(dev->TakeTrace().empty()); // nothing reached the back end
    EXPECT_FALSE(mesh->VertexBuffer()->HasGpuObject());

    std::vector<uint32_t> px;
    std::thread render([&] {
        // Declared first and so destroyed last: the target and the draw context go while this
        // thread still holds the lock.
        AVirtualDevice::ScopedLock lock(dev);
        AutoPtr<ATarget> t = dev->CreateRenderTarget(16, 16, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        // A failed ASSERT here leaves only the lambda, not the test. px then stays empty and the
        // size check after join() stops the test before it indexes.
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1));
        ADrawContext ctx(dev);
        ASSERT_TRUE(mesh->Draw(ctx, 0));
        px = ReadPixels(t.Get());
    });
    render.join();
    ASSERT_EQ(px.size(), 256u);
    // Index 17 is pixel (1, 1), inside the triangle; green rather than red shows that the worker's
    // rewrite reached the GPU. Index 255 is pixel (15, 15), in the uncovered half, which keeps the
    // black of the clear.
    EXPECT_EQ(px[1 * 16 + 1], kGreenRGBA);
    EXPECT_EQ(px[15 * 16 + 15], kBlackRGBA);
    EXPECT_TRUE(mesh->VertexBuffer()->HasGpuObject());
    EXPECT_TRUE(Contains(dev->TakeTrace(), "CreateBuffer"));
}

TEST_F(ThreadingTest, ReleasesFromAWorkerAreFreedByTheRenderThread) {
    // Counts are compared with this starting value, since the device may own other objects
    // already.
    const int64_t before = dev->LiveGpuObjects();
    AutoPtr<SimpleMesh> mesh = ColoredTriangles(TopLeftHalf(), kRedARGB);
    {
        AutoPtr<ATarget> t = dev->CreateRenderTarget(8, 8, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        ADrawContext ctx(dev);
        ASSERT_TRUE(mesh->Draw(ctx, 0));
        // Unbinds the target before t leaves scope, so that the binding does not keep it alive
        // past the block.
        dev->SetRenderTargets(0, nullptr, nullptr);
    }
    dev->StartFrame(0);
    EXPECT_EQ(dev->LiveGpuObjects(),
              before + 1); // the vertex buffer; the target went with its last reference
    // Drops the lines of the set-up draw, because the last check compares the whole trace.
    dev->TakeTrace();

    // The mesh is moved, not copied, so the last reference is dropped on the worker; a reference
    // kept here would hold back the release. Reset() changes the captured pointer, hence mutable.
    std::thread worker([m = std::move(mesh)]() mutable { m.Reset(); });
    worker.join();
    EXPECT_EQ(dev->PendingReleases(), 1u);
    EXPECT_EQ(dev->LiveGpuObjects(), before + 1); // not yet: the worker made no GL call

    dev->StartFrame(0);
    EXPECT_EQ(dev->PendingReleases(), 0u);
    EXPECT_EQ(dev->LiveGpuObjects(), before);
    std::vector<std::string> trace = dev->TakeTrace();
    // Exact comparison: queued deletions run before the frame begins, and nothing else reaches the
    // back end.
    EXPECT_EQ(trace, (std::vector<std::string>{"Delete 0", "BeginFrame"}));
}

TEST_F(ThreadingTest, ManyWorkersFillBuffersWhileTheRenderThreadDraws) {
    // The render thread holds the GL lock for the whole session; workers never need it.
    AVirtualDevice::ScopedLock session(dev);
    const int kWorkers = 4, kMeshes = 20;
    // Sized before the threads start, and each worker touches only its own inner list, so the
    // lists need no lock. w is captured by value because the loop goes on changing it.
    std::vector<std::vector<AutoPtr<SimpleMesh>>> made(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kMeshes; ++i)
                made[w].push_back(ColoredTriangles(TopLeftHalf(), kRedARGB));
        });
    AutoPtr<ATarget> t = dev->CreateRenderTarget(8, 8, 1, eFormatRGBA8);
    ATarget* targets[] = {t.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    ADrawContext ctx(dev);
    // The lists are read only after every worker has ended.
    for (auto& th : workers)
        th.join();
    for (auto& list : made)
        for (auto& m : list)
            EXPECT_TRUE(m->Draw(ctx, 0));
    // Taken after the draws, when the vertex buffers have their GPU objects; 4 workers with 20
    // meshes each make the 80 that must go again.
    const int64_t live = dev->LiveGpuObjects();
    std::vector<std::thread> releasers;
    for (int w = 0; w < kWorkers; ++w)
        releasers.emplace_back([&, w] { made[w].clear(); });
    for (auto& th : releasers)
        th.join();
    EXPECT_EQ(dev->PendingReleases(), size_t(kWorkers * kMeshes));
    dev->StartFrame(0);
    EXPECT_EQ(dev->LiveGpuObjects(), live - kWorkers * kMeshes);
}

TEST_F(ThreadingTest, EffectsRequestedFromManyThreadsCompileOnce) {
    // Workers ask for the same variants while the render thread draws with
    // the stock material; each variant compiles once, by the lock holder.
    AutoPtr<IRenderEffect> material = dev->Caches().Effects().AcquireStock(L"Stock_BasicMaterial");
    ASSERT_TRUE(material);
    // Read after the material is acquired, so a compile for that is not counted.
    const unsigned before = dev->Caches().Effects().CompileCount();
    const ShaderMacro variants[3][1] = {
        {{"DIFFUSE_VERTEX_COLORS", ""}}, {{"TWO_SIDED_LIGHTING", ""}}, {{"EXTRA_LIGHTS", ""}}};
    // Twelve requests over three variants give four threads for each variant. Every thread writes
    // its own slot, and the vector never grows while they run.
    std::vector<AutoPtr<IRenderEffect>> got(12);
    std::vector<std::thread> workers;
    for (int w = 0; w < 12; ++w)
        workers.emplace_back([&, w] {
            got[size_t(w)] =
                AcquireEffect(dev, L"Stock_BasicMaterial.fx", nullptr, variants[w % 3], 1);
        });
    {
        // The block gives the lock back before the joins. A worker waiting for it to compile could
        // otherwise never finish, and join() would wait for ever.
        AVirtualDevice::ScopedLock lock(dev);
        AutoPtr<ATarget> t = dev->CreateRenderTarget(8, 8, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        ADrawContext ctx(dev);
        AutoPtr<EffectInstance> inst(material->NewInstance());
        AutoPtr<SimpleMesh> mesh = ColoredTriangles(TopLeftHalf(), kRedARGB);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(ctx.DrawGeometry(*mesh, inst.Get()));
    }
    for (auto& th : workers)
        th.join();
    for (int w = 0; w < 12; ++w) {
        ASSERT_TRUE(got[size_t(w)]);
        // Equal pointers show a shared effect: slot 7, for example, must equal slot 1, as 7 % 3 is
        // 1.
        EXPECT_EQ(got[size_t(w)], got[size_t(w % 3)]);
    }
    // Three worker variants, and at most the one variant the draws needed.
    EXPECT_LE(dev->Caches().Effects().CompileCount(), before + 4);
    EXPECT_GE(dev->Caches().Effects().CompileCount(), before + 3);
}

} // namespace threading_test
