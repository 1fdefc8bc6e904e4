// Overlay frames of 200 textured icons, 300 lines and 100 filled quads drawn through the
// graphics-layer overlay renderer in each of its three render modes, against the same
// geometry, texture and blending drawn with raw OpenGL calls written here (per draw a vertex
// upload, the uniforms and an indexed draw), both on llvmpipe into 1280 x 800 targets. Each
// frame ends with a read-back, so the time includes the driver's work. The peer has a context
// of its own on the same EGL display, so that neither side's cached GL state is disturbed by
// the other. Frames of the two are timed in turn (svbench's interleaved timing).
// Run with EGL_PLATFORM=surfaceless and QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svbench/RawGL.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"

using namespace Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace {

const int kWidth = 1280, kHeight = 800;
const int kIcons = 200, kLines = 300, kQuads = 100;
const Orbitra::TextureID kIconTexture = 173;

QImage IconImage() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgba(x * 8, y * 8, 128, (x + y) % 2 ? 255 : 160));
    return image;
}

// The overlay geometry of one frame, in pixels of the target (y up).
struct Overlay {
    std::vector<Orbitra::Box2> icons;
    std::vector<float> lines; // 2 corners x 3 per line
    std::vector<float> quads; // 4 corners x 3 per quad
    Overlay() {
        for (int i = 0; i < kIcons; ++i)
            icons.emplace_back(Orbitra::Vector2(20 + (i % 20) * 62, 20 + (i / 20) * 78),
                               Orbitra::Vector2(16, 16));
        for (int i = 0; i < kLines; ++i) {
            const float y = 5.5f + float(i) * 2.6f;
            lines.insert(lines.end(), {10.0f, y, 0.0f, 1270.0f, y + 3.0f, 0.0f});
        }
        for (int i = 0; i < kQuads; ++i) {
            const float x = 30.0f + float(i % 10) * 120.0f, y = 40.0f + float(i / 10) * 75.0f;
            quads.insert(quads.end(), {x, y, 0, x, y + 40, 0, x + 60, y + 40, 0, x + 60, y, 0});
        }
    }
};

class BenchRenderer : public Orbitra::QtVeskRenderer {
public:
    explicit BenchRenderer(AVirtualDevice* device) : QtVeskRenderer(device) {}
    QList<QImage> AcquireImages(Orbitra::TextureID id) override {
        return id == kIconTexture ? QList<QImage>{IconImage()} : QList<QImage>{};
    }
    std::wstring LoadStringResource(int) override { return std::wstring(); }
    Orbitra::DynamicIcon2D* CreateSceneScreenshot(int, int,
                                                  const Orbitra::CameraParameters&) override {
        return nullptr;
    }
    bool QueryRaySceneIntersection(const Orbitra::Vector3&, const Orbitra::Vector3&,
                                   Orbitra::Vector3&) override {
        return false;
    }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(Orbitra::MenuID) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }

protected:
    bool SetCursorIcon(Orbitra::CursorID) override { return false; }
};

const char* kPeerVS = R"(#version 450 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uProj;
out vec2 vUV;
void main() { gl_Position = uProj * vec4(aPos, 1.0); vUV = aUV; }
)";
const char* kPeerFS = R"(#version 450 core
uniform vec4 uColor;
uniform bool uTextured;
uniform sampler2D uTexture;
in vec2 vUV;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = uColor;
    if (uTextured) c *= texture(uTexture, vUV);
    oColor = c;
}
)";

// The peer: the same draws with one program, a streaming vertex buffer and the same states
// (premultiplied "over" blending for the icons, depth tested fills, no culling of icons).
struct RawGL {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    GLuint program = 0, fbo = 0, color = 0, depth = 0, vao = 0, vbo = 0, ibo = 0, texture = 0;
    GLint proj = -1, colour = -1, textured = -1;

    bool Init() {
        if (!svbench::MakeRawGLContext(dpy, ctx))
            return false;
        program = svbench::LinkRawGLProgram(kPeerVS, kPeerFS);
        if (!program)
            return false;
        proj = glGetUniformLocation(program, "uProj");
        colour = glGetUniformLocation(program, "uColor");
        textured = glGetUniformLocation(program, "uTextured");
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, kWidth, kHeight);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, kWidth, kHeight);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
        const QImage image = IconImage().rgbSwapped();
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, 32, 32);
        glTextureSubImage2D(texture, 0, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, image.constBits());
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glCreateBuffers(1, &vbo);
        glNamedBufferData(vbo, 4 * 5 * 4, nullptr, GL_STREAM_DRAW);
        glCreateBuffers(1, &ibo);
        const uint32_t indices[6] = {0, 1, 3, 3, 1, 2};
        glNamedBufferData(ibo, sizeof(indices), indices, GL_STATIC_DRAW);
        glCreateVertexArrays(1, &vao);
        glVertexArrayVertexBuffer(vao, 0, vbo, 0, 20);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 12);
        glVertexArrayAttribBinding(vao, 0, 0);
        glVertexArrayAttribBinding(vao, 1, 0);
        glEnableVertexArrayAttrib(vao, 0);
        glEnableVertexArrayAttrib(vao, 1);
        glVertexArrayElementBuffer(vao, ibo);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        return true;
    }

    void Draw(const float* positions, const float* uv, unsigned count, GLenum primitive,
              unsigned indexCount) {
        float vertices[4 * 5] = {};
        for (unsigned i = 0; i < count; ++i) {
            std::copy(positions + 3 * i, positions + 3 * i + 3, vertices + 5 * i);
            if (uv)
                std::copy(uv + 2 * i, uv + 2 * i + 2, vertices + 5 * i + 3);
        }
        glNamedBufferSubData(vbo, 0, GLsizeiptr(count * 5 * 4), vertices);
        glDrawElements(primitive, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
    }

    void Frame(const Overlay& overlay, std::vector<uint8_t>* pixels) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        const float clearColor[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clearColor);
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, 1.0f, 0);
        glUseProgram(program);
        glBindVertexArray(vao);
        // Pixels (y up) to clip space, rows counted from the top as the layer counts them.
        const float m[16] = {2.0f / kWidth, 0, 0, 0, 0, 2.0f / kHeight, 0, 0, 0, 0, 0.5f, 0, -1, -1,
                             0.5f,          1};
        glUniformMatrix4fv(proj, 1, GL_FALSE, m);
        // Icons: textured, premultiplied over, no depth test, no culling.
        glDisable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glBindTextureUnit(0, texture);
        glUniform1i(textured, 1);
        const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
        for (const Orbitra::Box2& box : overlay.icons) {
            float corners[12];
            box.GetCorners(0.0f, corners);
            glUniform4f(colour, 1, 1, 1, 1);
            Draw(corners, uv, 4, GL_TRIANGLES, 6);
        }
        // Lines and quads: one colour, depth tested, front faces only.
        glDisable(GL_BLEND);
        glUniform1i(textured, 0);
        glDepthFunc(GL_LEQUAL);
        for (int i = 0; i < kLines; ++i) {
            glUniform4f(colour, 1, 0.5f, 0, 1);
            Draw(&overlay.lines[size_t(i) * 6], nullptr, 2, GL_LINES, 2);
        }
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        for (int i = 0; i < kQuads; ++i) {
            glUniform4f(colour, 0.2f, 0.4f, 0.9f, 1);
            Draw(&overlay.quads[size_t(i) * 12], nullptr, 4, GL_TRIANGLES, 6);
        }
        pixels->resize(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    }

    ~RawGL() {
        if (ctx == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteTextures(1, &depth);
        glDeleteTextures(1, &texture);
        glDeleteProgram(program);
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, ctx);
    }
};

void BM_OverlayFrame(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "svnavui_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    const auto mode = Orbitra::Renderer::RenderMode(state.range(0));
    Sys::Initialize();
    AutoPtr<AVirtualDevice> dev =
        Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", eFormatRGBA8);
    RawGL gl;
    if (!dev || !gl.Init()) {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    AutoPtr<ATarget> color = dev->CreateRenderTarget(kWidth, kHeight, 1, eFormatRGBA8);
    AutoPtr<ATarget> depth = dev->CreateDepthTarget(kWidth, kHeight);
    BenchRenderer renderer(dev.Get());
    renderer.Create();
    renderer.LoadTexture(kIconTexture);
    // The scene camera of mode 2 and the camera record of mode 1 look at the overlay's plane.
    AutoPtr<ARenderCamera> scene(new ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({640, 400, -900}, {640, 400, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeFOVProjection(1.0f, 1.6f, 1.0f, 2000.0f))));
    renderer.SetSceneCamera(scene.Get());
    Orbitra::CameraParameters camera;
    camera.eye = Orbitra::Vector3(640, 400, 900);
    camera.center = Orbitra::Vector3(640, 400, 0);
    camera.up = Orbitra::Vector3(0, 1, 0);
    camera.leftAngle = camera.rightAngle = 40;
    camera.topAngle = camera.bottomAngle = 25;
    const Overlay overlay;
    std::vector<Orbitra::ResourceIcon2D> icons;
    for (const Orbitra::Box2& box : overlay.icons) {
        icons.emplace_back(kIconTexture);
        icons.back().SetBox(box);
    }
    const Orbitra::Box2 whole(Orbitra::Vector2(kWidth / 2, kHeight / 2),
                              Orbitra::Vector2(kWidth / 2, kHeight / 2));
    std::vector<uint8_t> pixels, peerPixels;
    long frames = 0;
    auto subject = [&] {
        ++frames;
        AVirtualDevice::ScopedLock lock(dev.Get());
        ATarget* targets[] = {color.Get()};
        dev->SetRenderTargets(1, targets, depth.Get());
        dev->Clear(eClearColor | eClearDepth, Vesk::vec4<float>(0, 0, 0, 1), 1.0f);
        if (renderer.BeginRender(whole, camera, mode)) {
            for (Orbitra::ResourceIcon2D& icon : icons)
                renderer.Render(&icon);
            Orbitra::Renderer::MaterialParams material;
            material.color[1] = 0.5f;
            material.color[2] = 0.0f;
            for (int i = 0; i < kLines; ++i)
                renderer.RenderGeometry(2, &overlay.lines[size_t(i) * 6], nullptr, &material);
            material.color[0] = 0.2f;
            material.color[1] = 0.4f;
            material.color[2] = 0.9f;
            for (int i = 0; i < kQuads; ++i)
                renderer.RenderGeometry(4, &overlay.quads[size_t(i) * 12], nullptr, &material);
            renderer.EndRender();
        }
        unsigned pitch = 0;
        dev->ReadTarget(color.Get(), &pixels, &pitch);
    };
    auto peer = [&] {
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.ctx);
        gl.Frame(overlay, &peerPixels);
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    };
    svbench::InterleavedOptions options;
    options.clock = svbench::InterleavedOptions::Clock::Wall;
    // Long repetitions: a frame takes milliseconds, and some hundreds of them per side smooth
    // out llvmpipe's own threads.
    options.minRepetitionSeconds = 0.5;
    svbench::ReportInterleaved(state, "RawGLPeer", svbench::Side{subject}, svbench::Side{peer},
                               options);
    state.counters["draws"] = kIcons + kLines + kQuads;
    state.counters["frames"] = double(frames);
    renderer.Destroy();
}
BENCHMARK(BM_OverlayFrame)
    ->Arg(Orbitra::Renderer::RenderModeScreen)
    ->Arg(Orbitra::Renderer::RenderModePerspective)
    ->Arg(Orbitra::Renderer::RenderModeScene)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
