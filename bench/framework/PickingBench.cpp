// Picking in a 1920 x 1080 document view (a ground quad and 100 buildings): a mouse-over update
// through the selector against a raw 1 x 1 read of a target of the same size and format, and a
// rectangle pick of the whole view against a raw read of the whole view's two id targets plus
// the insertion of every pixel's identity pair into a set, skipping a pixel equal to the one
// before it as the selector does. The peer's targets hold the view's own ID picture. The
// rectangle is picked over a still camera (the selector walks the buffer of its first pick) and
// after the camera moved by a hair (it draws and reads the whole view each time).
//
// The hover update moves between two buildings, so after the first two updates both pixels are
// known. A pointer reaching a pixel not drawn yet is measured on its own (BM_HoverNewPixel),
// against the least any render costs: clearing and drawing one triangle into a 1 x 1 target and
// reading it back in plain GL.

#include <benchmark/benchmark.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "ViewScene.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/images/IImage.h"
#include "svcore/runtime/Log.h"
#include "svcoreapi/Theming/HighlightingManager.h"
#include "svframework/ISelector.h"
#include "svframework/OrvView.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/HighlightingAgent.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/SelectionShaders.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

class BenchView : public orv::OrvView {
public:
    BenchView() : highlighting(std::make_shared<orv::api::HighlightingManager>()) {}
    std::shared_ptr<orv::api::HighlightingManager> getHighlightingManager() const override {
        return highlighting;
    }
    std::shared_ptr<orv::api::HighlightingManager> highlighting;

protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

// Two targets of the view's size and format in a GL context of its own, read with plain GL: the
// view's id picture, and in place of the group ids the same picture again (reading it costs the
// same). Besides them a 1 x 1 target to draw into.
class RawTarget {
public:
    ~RawTarget() {
        if (m_context == EGL_NO_CONTEXT)
            return;
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(1, &m_colour);
        glDeleteFramebuffers(1, &m_secondFbo);
        glDeleteRenderbuffers(1, &m_secondColour);
        glDeleteFramebuffers(1, &m_drawFbo);
        glDeleteRenderbuffers(1, &m_drawColour);
        glDeleteProgram(m_program);
        glDeleteVertexArrays(1, &m_vao);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_display, m_context);
    }
    bool Init(const std::vector<uint32_t>& picture, std::string& error) {
        if (!InitContext(error))
            return false;
        Current current(*this);
        return MakeTarget(m_fbo, m_colour, picture, error) &&
               MakeTarget(m_secondFbo, m_secondColour, picture, error) && MakeDrawTarget(error);
    }

private:
    bool InitContext(std::string& error) {
        m_display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor) ||
            !eglBindAPI(EGL_OPENGL_API)) {
            error = "no EGL display with desktop OpenGL";
            return false;
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     5,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT) {
            error = "no OpenGL 4.5 core context";
            return false;
        }
        return true;
    }
    bool MakeTarget(GLuint& fbo, GLuint& colour, const std::vector<uint32_t>& picture,
                    std::string& error) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the peer's target is incomplete";
            return false;
        }
        // The view's ID picture goes into the target through a texture blit.
        GLuint texture = 0, source = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.data());
        glGenFramebuffers(1, &source);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture,
                               0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glDeleteFramebuffers(1, &source);
        glDeleteTextures(1, &texture);
        glFinish();
        return true;
    }
    // A 1 x 1 target and the smallest program that draws into it.
    bool MakeDrawTarget(std::string& error) {
        glGenFramebuffers(1, &m_drawFbo);
        glGenRenderbuffers(1, &m_drawColour);
        glBindRenderbuffer(GL_RENDERBUFFER, m_drawColour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  m_drawColour);
        const char* vertex = "#version 450\n"
                             "void main() {\n"
                             "  vec2 p[3] = vec2[](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));\n"
                             "  gl_Position = vec4(p[gl_VertexID], 0, 1);\n"
                             "}\n";
        const char* fragment = "#version 450\n"
                               "layout(location = 0) uniform vec4 id;\n"
                               "out vec4 colour;\n"
                               "void main() { colour = id; }\n";
        m_program = glCreateProgram();
        for (const auto& stage : {std::make_pair(GL_VERTEX_SHADER, vertex),
                                  std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
            const GLuint shader = glCreateShader(stage.first);
            glShaderSource(shader, 1, &stage.second, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        glGenVertexArrays(1, &m_vao);
        if (!linked || glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the peer's 1 x 1 drawing is not possible";
            return false;
        }
        return true;
    }

public:
    uint32_t ReadPixel(int x, int y) {
        Current current(*this);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        uint32_t pixel = 0;
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }
    // Both targets of the view, as the selector reads its id and group id targets.
    void ReadAll(std::vector<uint32_t>& local, std::vector<uint32_t>& group) {
        Current current(*this);
        local.resize(std::size_t(kWidth) * kHeight);
        group.resize(local.size());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_fbo);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, local.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_secondFbo);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, group.data());
    }
    // Clears the 1 x 1 target, draws one triangle of the given colour over it and reads it.
    uint32_t DrawAndReadPixel(float red) {
        Current current(*this);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glViewport(0, 0, 1, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(m_program);
        glUniform4f(0, red, 0, 0, 1);
        glBindVertexArray(m_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        uint32_t pixel = 0;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
        return pixel;
    }

private:
    struct Current {
        explicit Current(RawTarget& t) : target(t) {
            eglMakeCurrent(t.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, t.m_context);
        }
        ~Current() {
            eglMakeCurrent(target.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        RawTarget& target;
    };
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_fbo = 0, m_colour = 0, m_secondFbo = 0, m_secondColour = 0;
    GLuint m_drawFbo = 0, m_drawColour = 0, m_program = 0, m_vao = 0;
};

struct Fixture {
    std::unique_ptr<fwscene::TilesScope> scope;
    std::unique_ptr<BenchView> view;
    std::vector<Vesk::Objects::AutoPtr<orv::TileGeometryNode>> nodes;
    std::unique_ptr<orv::ISelector> selector;
    RawTarget peer;
    orv::Vec<2, int> hover[2];
    std::string error;

    bool Init() {
        scope = std::make_unique<fwscene::TilesScope>();
        view = std::make_unique<BenchView>();
        view->resize(kWidth, kHeight);
        view->Initialize(SV_BENCH_BIN_DIR, 1.0, true);
        orv::VeskGraphicsContext* gc = view->GetGC();
        if (!gc || !fwscene::LastTiles()) {
            error = "the view has no graphics or no tile renderer";
            return false;
        }
        // A ground quad and ten by ten buildings of different heights, all within the near and
        // far planes of a view without tile caches.
        std::vector<fwscene::Solid> buildings;
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 10; ++column) {
                const float x = -40.0f + 8.0f * float(column), y = -40.0f + 8.0f * float(row);
                buildings.push_back({orv::ObjectInfo(208, 1 + row * 10 + column), x, y, 0.0f,
                                     x + 5.0f, y + 5.0f, 3.0f + float((row * 7 + column * 3) % 9)});
            }
        nodes.push_back(
            fwscene::AddSolids(*gc, {{orv::ObjectInfo(101, 1), -45, -45, 0, 45, 45, 0}}, 1));
        nodes.push_back(fwscene::AddSolids(*gc, buildings, 2));
        gc->Camera()->SetViewPoint(orv::ViewPoint<float>(orv::Vec<3, float>(0, -50, 55),
                                                         orv::Vec<3, float>(0, 0, 0),
                                                         orv::Vec<3, float>(0, 0, 1)));
        gc->Render();
        selector = orv::ISelector::Create(view.get(), orv::Color4B(255, 255, 0, 255));
        selector->SetSelectableClassIDs({101, 208});
        // Two buildings near the middle: every update moves to another object.
        for (int i = 0; i < 2; ++i) {
            orv::Vec<3, float> s;
            const float x = -40.0f + 8.0f * float(4 + i) + 2.5f, y = -40.0f + 8.0f * 5.0f + 2.5f;
            gc->SceneToScreen(orv::Vec<3, float>(x, y, 3.0f + float((5 * 7 + (4 + i) * 3) % 9)), s);
            hover[i] = orv::Vec<2, int>(int(s[0]), int(s[1]));
        }

        // The view's own ID picture for the peer's target.
        const std::shared_ptr<orv::ObjectInfoManager> ids =
            fwscene::LastTiles()->objectInfoManager();
        orv::IDBufferSelection selection(gc->Device(), *ids->getSelectionShaders(), true);
        selection.registerGroupIDAgent(
            new orv::HighlightingAgent(ids, orv::HighlightingAgent::IDBuffer));
        auto* camera = static_cast<Vesk::Devices::ARenderCamera*>(
            static_cast<orv::VeskCamera*>(gc->Camera())->InternalCamera());
        const std::shared_ptr<orv::IImage> picture =
            selection.createIDTexture(kWidth, kHeight, *camera, gc->ObjectManager()->World());
        if (!picture) {
            error = "no ID picture";
            return false;
        }
        std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[std::size_t(y) * kWidth], picture->lineData(unsigned(y), 0),
                        std::size_t(kWidth) * 4);
        std::set<uint32_t> distinct(pixels.begin(), pixels.end());
        std::printf("ID picture: %zu distinct identities\n", distinct.size());
        return peer.Init(pixels, error);
    }
};

Fixture* g_fixture = nullptr;

Fixture* Get(benchmark::State& state) {
    if (!g_fixture) {
        g_fixture = new Fixture;
        if (!g_fixture->Init())
            std::fprintf(stderr, "picking fixture: %s\n", g_fixture->error.c_str());
    }
    if (!g_fixture->error.empty()) {
        state.SkipWithError(g_fixture->error.c_str());
        return nullptr;
    }
    return g_fixture;
}

void BM_HoverUpdate(benchmark::State& state) {
    Fixture* f = Get(state);
    if (!f)
        return;
    int i = 0, j = 0;
    svbench::Side subject{[&] {
        benchmark::DoNotOptimize(f->selector->UpdateMouseOver(f->hover[i]));
        i ^= 1;
    }};
    svbench::Side peer{[&] {
        benchmark::DoNotOptimize(f->peer.ReadPixel(f->hover[j][0], kHeight - 1 - f->hover[j][1]));
        j ^= 1;
    }};
    svbench::InterleavedOptions options;
    options.repetitions = 21;
    svbench::ReportInterleaved(state, "Raw1x1ReadPeer", subject, peer, options);
}

// Every update at a pixel not drawn before (a walk along the rows of the view's middle, far
// more pixels than the selector remembers); the camera stays.
void BM_HoverNewPixel(benchmark::State& state) {
    Fixture* f = Get(state);
    if (!f)
        return;
    // Kept from one repetition to the next: a repetition starting over at the same pixels
    // would find them remembered from the one before and time a lookup, not a draw.
    static int x = 0, y = kHeight / 4;
    int i = 0;
    svbench::Side subject{[&] {
        benchmark::DoNotOptimize(f->selector->UpdateMouseOver(orv::Vec<2, int>(x, y)));
        if (++x == kWidth) {
            x = 0;
            y = y + 1 < 3 * kHeight / 4 ? y + 1 : kHeight / 4;
        }
    }};
    svbench::Side peer{[&] {
        benchmark::DoNotOptimize(f->peer.DrawAndReadPixel(float(i)));
        i ^= 1;
    }};
    svbench::ReportInterleaved(state, "Raw1x1DrawAndReadPeer", subject, peer);
}

// The peer of both rectangle picks: a raw read of both targets and every pixel's identity pair
// into a set.
struct FullReadAndInsert {
    Fixture* f;
    std::vector<uint32_t> local, group;
    std::set<std::pair<uint32_t, uint32_t>> found;

    void operator()() {
        found.clear();
        f->peer.ReadAll(local, group);
        std::pair<uint32_t, uint32_t> previous(0, 0);
        bool havePrevious = false;
        for (std::size_t i = 0; i < local.size(); ++i) {
            const std::pair<uint32_t, uint32_t> p(group[i], local[i]);
            if (havePrevious && p == previous)
                continue;
            found.insert(p);
            previous = p;
            havePrevious = true;
        }
        benchmark::DoNotOptimize(found.size());
    }
};

// The whole view, picked again and again over a still camera: the selector walks the buffer it
// drew for the first pick.
void BM_RectanglePick(benchmark::State& state) {
    Fixture* f = Get(state);
    if (!f)
        return;
    std::set<orv::ObjectInfo> picked;
    FullReadAndInsert read{f, {}, {}, {}};
    svbench::Side subject{[&] {
        picked.clear();
        f->selector->SelectInRect(orv::Vec<2, float>(0, 0),
                                  orv::Vec<2, float>(kWidth - 1, kHeight - 1), picked);
        benchmark::DoNotOptimize(picked.size());
    }};
    svbench::Side peer{[&] { read(); }};
    svbench::InterleavedOptions options;
    options.repetitions = 21;
    svbench::ReportInterleaved(state, "FullReadAndInsertPeer", subject, peer, options);
    state.counters["objects"] = double(picked.size());
    state.counters["peer_objects"] = double(read.found.size());
}

// The whole view after the camera moved by a hair, as between two selections: the selector
// draws its ID buffer and reads it back for every pick.
void BM_RectanglePickAfterMove(benchmark::State& state) {
    Fixture* f = Get(state);
    if (!f)
        return;
    std::set<orv::ObjectInfo> picked;
    orv::VeskGraphicsContext* gc = f->view->GetGC();
    int i = 0;
    FullReadAndInsert read{f, {}, {}, {}};
    svbench::Side subject{[&] {
                              picked.clear();
                              f->selector->SelectInRect(orv::Vec<2, float>(0, 0),
                                                        orv::Vec<2, float>(kWidth - 1, kHeight - 1),
                                                        picked);
                              benchmark::DoNotOptimize(picked.size());
                          },
                          [&] {
                              gc->Camera()->SetViewPoint(orv::ViewPoint<float>(
                                  orv::Vec<3, float>(0, -50, 55.0f + 0.001f * float(i)),
                                  orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(0, 0, 1)));
                              i ^= 1;
                          }};
    svbench::Side peer{[&] { read(); }};
    svbench::ReportInterleaved(state, "FullReadAndInsertPeer", subject, peer);
    state.counters["objects"] = double(picked.size());
    state.counters["peer_objects"] = double(read.found.size());
    gc->Camera()->SetViewPoint(orv::ViewPoint<float>(
        orv::Vec<3, float>(0, -50, 55), orv::Vec<3, float>(0, 0, 0), orv::Vec<3, float>(0, 0, 1)));
}

} // namespace

BENCHMARK(BM_HoverUpdate)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HoverNewPixel)->Apply(svbench::Interleaved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RectanglePick)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RectanglePickAfterMove)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    QApplication app(argc, argv);
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    delete g_fixture;
    return rc;
}
