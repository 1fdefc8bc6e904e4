// A scene graph of 100 000 nodes drawn through a stage's pipeline of standard
// agents on the GL device, against the same meshes drawn with raw OpenGL
// calls written here (its own context, program, vertex arrays), both on
// llvmpipe into 256 x 256 targets. Each frame ends with a read-back, so the
// time includes the driver's work. Frames of the two are timed in turn
// (svbench's interleaved timing, after a warm-up frame each); the ratio is
// the median of the ratios of neighbouring frames. The layer draws with an
// effect file doing what the peer's program does.
// Run with EGL_PLATFORM=surfaceless.

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "Vesk/StockEffects.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svbench/RawGL.h"

using namespace Vesk::Devices;
using namespace Vesk::Graphics;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace {

const int kNodes = 100000;
const int kMeshes = 100;
const unsigned kSide = 256;

// Cube corners and triangles, clockwise seen from outside.
struct Cube {
    std::vector<float> positions;  // 8 x 3
    std::vector<uint16_t> indices; // 36
};

Cube MakeCube(float size) {
    Cube c;
    for (int i = 0; i < 8; ++i) {
        c.positions.push_back(i & 1 ? size : -size);
        c.positions.push_back(i & 2 ? size : -size);
        c.positions.push_back(i & 4 ? size : -size);
    }
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            c.indices.push_back(uint16_t(f[k]));
    return c;
}

// Placement of node i: a grid over the view, each cube a few pixels.
ADevMatrix Placement(int i) {
    const int side = 317;
    float x = -0.98f + 1.96f * float(i % side) / side, y = -0.98f + 1.96f * float(i / side) / side;
    return ADevMatrix::Translation(x, y, 1.0f + float(i % 7) * 0.1f);
}

ADevMatrix View() {
    return ADevMatrix::LookAtMatrix({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
}

ADevMatrix Projection() {
    return ADevMatrix::ComputeOrthoProjection(2, 2, 0.5f, 20);
}

const char* kFlatEffect = R"(technique Main
pass P0 vertex=VS fragment=PS
glsl
uniform vec3 Color;
#ifdef SV_VERTEX_SHADER
void VS() { gl_Position = sv_Projection * (sv_View * (sv_World * vec4(sv_Position, 1.0))); }
#endif
#ifdef SV_FRAGMENT_SHADER
void PS() { sv_Target0 = vec4(Color, 1.0); }
#endif
)";

// The peer: one program like the stock solid effect's (world, view,
// projection, a colour), one vertex array per mesh, per node a matrix upload
// and an indexed draw, with the same states (clockwise front faces culled at
// the back, depth less, Direct3D clip conventions).
const char* kPeerVS = R"(#version 450 core
layout(location = 0) in vec3 aPos;
uniform mat4 uWorld, uView, uProj;
void main() { gl_Position = uProj * (uView * (uWorld * vec4(aPos, 1.0))); }
)";
const char* kPeerFS = R"(#version 450 core
uniform vec3 uColor;
layout(location = 0) out vec4 oColor;
void main() { oColor = vec4(uColor, 1.0); }
)";

struct RawGL {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    GLuint program = 0, fbo = 0, color = 0, depth = 0;
    GLint world = -1;
    std::vector<GLuint> vaos, buffers;

    bool Init() {
        if (!svbench::MakeRawGLContext(dpy, ctx))
            return false;
        program = svbench::LinkRawGLProgram(kPeerVS, kPeerFS);
        if (!program)
            return false;
        world = glGetUniformLocation(program, "uWorld");
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, kSide, kSide);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, kSide, kSide);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
        for (int m = 0; m < kMeshes; ++m) {
            Cube c = MakeCube(0.002f + 0.00002f * float(m));
            GLuint b[2], vao = 0;
            glCreateBuffers(2, b);
            glNamedBufferData(b[0], GLsizeiptr(c.positions.size() * 4), c.positions.data(),
                              GL_STATIC_DRAW);
            glNamedBufferData(b[1], GLsizeiptr(c.indices.size() * 2), c.indices.data(),
                              GL_STATIC_DRAW);
            glCreateVertexArrays(1, &vao);
            glVertexArrayVertexBuffer(vao, 0, b[0], 0, 12);
            glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
            glVertexArrayAttribBinding(vao, 0, 0);
            glEnableVertexArrayAttrib(vao, 0);
            glVertexArrayElementBuffer(vao, b[1]);
            vaos.push_back(vao);
            buffers.insert(buffers.end(), b, b + 2);
        }
        glUseProgram(program);
        ADevMatrix view = View(), proj = Projection();
        glUniformMatrix4fv(glGetUniformLocation(program, "uView"), 1, GL_FALSE, view.Data());
        glUniformMatrix4fv(glGetUniformLocation(program, "uProj"), 1, GL_FALSE, proj.Data());
        glUniform3f(glGetUniformLocation(program, "uColor"), 0.8f, 0.6f, 0.2f);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glFrontFace(GL_CW);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        return true;
    }

    void Frame(std::vector<ADevMatrix>& placements, std::vector<uint8_t>* pixels) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kSide, kSide);
        const float clearColor[4] = {0, 0, 0, 0};
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clearColor);
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, 1.0f, 0);
        for (int i = 0; i < kNodes; ++i) {
            glUniformMatrix4fv(world, 1, GL_FALSE, placements[size_t(i)].Data());
            glBindVertexArray(vaos[size_t(i % kMeshes)]);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        pixels->resize(size_t(kSide) * kSide * 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    }

    ~RawGL() {
        if (ctx == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
        glDeleteVertexArrays(GLsizei(vaos.size()), vaos.data());
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteTextures(1, &depth);
        glDeleteProgram(program);
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, ctx);
    }
};

void BM_SceneGraph100kNodes(benchmark::State& state) {
    Sys::Initialize();
    GFXToolkit::Initialize();
    AutoPtr<AVirtualDevice> dev =
        Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", eFormatRGBA8);
    RawGL gl;
    if (!dev || !gl.Init()) {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    AutoPtr<ATarget> color = dev->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
    AutoPtr<ATarget> depth = dev->CreateDepthTarget(kSide, kSide);
    std::vector<AutoPtr<SimpleMesh>> meshes;
    for (int m = 0; m < kMeshes; ++m) {
        Cube c = MakeCube(0.002f + 0.00002f * float(m));
        VertexBufferBuilder vb(eBitPosition);
        for (int v = 0; v < 8; ++v)
            vb.AddPosition({c.positions[3 * v], c.positions[3 * v + 1], c.positions[3 * v + 2]});
        IndexBufferBuilder ib;
        for (uint16_t i : c.indices)
            ib.Add(i);
        meshes.emplace_back(
            new SimpleMesh(Vesk::Objects::eTriangleList, vb.Build(), ib.Build(nullptr, true)));
        meshes.back()->ModelBox(meshes.back()->ComputeBox());
    }
    // An effect file doing what the peer's program does.
    const std::string path = "/tmp/vesk-bench-" + std::to_string(getpid()) + ".fx";
    {
        std::ofstream out(path);
        out << kFlatEffect;
    }
    AutoPtr<IRenderEffect> flat =
        AcquireEffect(dev.Get(), std::wstring(path.begin(), path.end()), nullptr, nullptr, 0);
    std::remove(path.c_str());
    if (!flat) {
        state.SkipWithError("the effect does not compile");
        return;
    }
    AutoPtr<EffectInstance> effect(flat->NewInstance());
    effect->SetFloat3(L"Color", {0.8f, 0.6f, 0.2f});
    AutoPtr<ARenderList> world(new ARenderList);
    std::vector<ADevMatrix> placements;
    for (int i = 0; i < kNodes; ++i) {
        AutoPtr<GeometryNode> n(new GeometryNode);
        n->RenderGeometry(meshes[size_t(i % kMeshes)].Get());
        n->EffectInst(effect.Get());
        placements.push_back(Placement(i));
        n->WorldMatrix(new SharedMatrix(placements.back()));
        world->Insert(n.Get());
    }
    AutoPtr<ARenderCamera> camera(
        new ARenderCamera(new SharedMatrix(View()), new SharedMatrix(Projection())));
    AutoPtr<Draw3dStage> stage(new Draw3dStage(dev.Get()));
    stage->Initialize(true);
    ParameterValues& a = stage->Arguments();
    a.AsObject(a.IndexOf(L"World"), world.Get());
    a.AsObject(a.IndexOf(L"Camera"), camera.Get());
    a.AsObject(a.IndexOf(L"Target"), color.Get());
    a.AsObject(a.IndexOf(L"DepthStencil"), depth.Get());
    std::vector<uint8_t> pixels, peerPixels;
    auto subject = [&] {
        AVirtualDevice::ScopedLock lock(dev.Get());
        stage->Run(0.0);
        unsigned pitch = 0;
        dev->ReadTarget(color.Get(), &pixels, &pitch);
    };
    auto peer = [&] {
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.ctx);
        gl.Frame(placements, &peerPixels);
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    };
    // Both sides in turn through the shared helper (the order alternating),
    // timed by the wall clock: llvmpipe's threads do part of each frame.
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::Wall;
    svbench::ReportInterleaved(state, "RawGLPeer", svbench::Side{subject}, svbench::Side{peer},
                               options);
    state.counters["nodes"] = kNodes;
    // Both drew the same picture.
    state.counters["same_pixels"] = pixels == peerPixels ? 1 : 0;
}
BENCHMARK(BM_SceneGraph100kNodes)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
