// A frame of many small meshes on the GL device (llvmpipe here), and the same
// frame on the recording null device in the same run: "ratio" = GL / null,
// the share of the time the driver takes over the layer's own bookkeeping.
// Run with EGL_PLATFORM=surfaceless.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Vesk/Device.h"

using namespace Vesk::Devices;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::AutoPtr;

namespace {

std::vector<AutoPtr<SimpleMesh>> Meshes(int n) {
    std::vector<AutoPtr<SimpleMesh>> out;
    for (int i = 0; i < n; ++i) {
        VertexBufferBuilder b(eBitPosition | eBitColor);
        float x = -1.0f + 2.0f * float(i % 32) / 32.0f,
              y = 1.0f - 2.0f * float(i / 32 % 32) / 32.0f;
        for (const vec3<float>& p : {vec3<float>(x, y, 0.5f), vec3<float>(x + 0.06f, y, 0.5f),
                                     vec3<float>(x, y - 0.06f, 0.5f)}) {
            b.AddPosition(p);
            b.Color(0xFF808080u);
        }
        out.emplace_back(new SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    }
    return out;
}

double Frame(AVirtualDevice* d, ATarget* t, std::vector<AutoPtr<SimpleMesh>>& meshes) {
    auto start = std::chrono::steady_clock::now();
    AVirtualDevice::ScopedLock lock(d);
    d->StartFrame(0);
    d->PrepareDrawing();
    d->BeginDrawing();
    ATarget* targets[] = {t};
    d->SetRenderTargets(1, targets, nullptr);
    d->Clear(eClearColor, vec4<float>(0, 0, 0, 1));
    ADrawContext ctx(d);
    for (auto& m : meshes)
        m->Draw(ctx, 0);
    d->EndDrawing();
    std::vector<uint8_t> px;
    unsigned pitch = 0;
    d->ReadTarget(t, &px, &pitch); // waits for the frame
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FrameOf1000MeshesGLVsNull(benchmark::State& state) {
    Sys::Initialize();
    AutoPtr<AVirtualDevice> gl =
        Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", eFormatRGBA8);
    AutoPtr<AVirtualDevice> null = Sys::CreateNullDevice();
    if (!gl) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    null->SetTracing(false);
    AutoPtr<ATarget> glTarget = gl->CreateRenderTarget(256, 256, 1, eFormatRGBA8);
    AutoPtr<ATarget> nullTarget = null->CreateRenderTarget(256, 256, 1, eFormatRGBA8);
    std::vector<AutoPtr<SimpleMesh>> meshes = Meshes(1000);
    double glTime = 0, nullTime = 0;
    for (auto _ : state) {
        glTime += Frame(gl.Get(), glTarget.Get(), meshes);
        state.PauseTiming();
        nullTime += Frame(null.Get(), nullTarget.Get(), meshes);
        state.ResumeTiming();
    }
    state.counters["ratio"] = nullTime > 0 ? glTime / nullTime : 0;
    state.counters["draws/s"] =
        benchmark::Counter(double(state.iterations()) * 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOf1000MeshesGLVsNull)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
