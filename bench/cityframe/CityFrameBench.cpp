// Frame time of a 3D view at 1280 x 720 over the sample city (seed 1) tiled at its 400 m tile
// size, and over a town of the same streets with thirty buildings a parcel (about 10 000
// buildings), once the view has settled at a viewpoint (see Viewpoint): the view's whole frame
// (tile front step, every pass, read-back), with the sun's shadows and, for the sample's
// overview, without them. The town's frame is also timed against the sample's, each in a view
// of its own. Each settled front is printed by tile set and level, and with
// SV_CITYFRAME_PICTURES=<folder> each settled picture is written there as
// <model>-<viewpoint>.png. The peer draws the same front of tiles once in plain OpenGL: the
// triangles of every tile the settled view draws, its instanced models placed, gathered into
// one vertex and one index buffer and drawn with one program (position and normal, one
// directional light) into a target of the same size, then read back. The two alternate, so a
// burst of load elsewhere falls on both.

#include <benchmark/benchmark.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CityView.h"
#include "SampleCity.h"
#include "Vesk/Camera.h"
#include "Vesk/GraphicScheme.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svdata/City.h"
#include "svdata/Layer.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileWorkloadTracker.h"

namespace {

namespace vd = Vesk::Devices;
using Vesk::Objects::ADevMatrix;

constexpr int kWidth = 1280, kHeight = 720;

// The tile cache renderer the view makes, kept so that the bench can read its front.
std::weak_ptr<orv::TileCacheRenderer> g_tileRenderer;

std::shared_ptr<orv::IContextTileRenderer>
KeepingFactory(const Vesk::Objects::AutoPtr<vd::AVirtualDevice>& device,
               const std::shared_ptr<orv::EffectManager>& effectManager, bool usingDx9,
               const std::wstring& resourcePath) {
    auto made =
        orv::TileCacheRenderer::CreateForContext(device, effectManager, usingDx9, resourcePath);
    g_tileRenderer = std::dynamic_pointer_cast<orv::TileCacheRenderer>(made);
    return made;
}

// Interleaved position and normal, three floats each.
struct FlatMesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    size_t Triangles() const { return indices.size() / 3; }
};

// The model's triangles, placed by `placement` (row vectors, translation in its last row)
// when given.
void AppendModel(const orv::ModelData& model, const ADevMatrix* placement, FlatMesh& out) {
    if (!model.vertexBuffer)
        return;
    const vd::AVertexBuffer& vb = *model.vertexBuffer;
    const vd::AVertexFormat& format = vb.Format();
    const int position = format.FindField(vd::eUsagePosition, vd::eFloat3);
    const int normal = format.FindField(vd::eUsageNormal, vd::eFloat3);
    if (position < 0)
        return;
    const std::vector<uint32_t> words = vb.CopyData();
    const unsigned stride = vb.Stride();
    const unsigned count = vb.VertexCount();
    const unsigned posAt = format.Field(unsigned(position)).offset;
    const unsigned normalAt = normal >= 0 ? format.Field(unsigned(normal)).offset : 0;
    const uint32_t base = uint32_t(out.vertices.size() / 6);
    for (unsigned v = 0; v < count && size_t(v + 1) * stride <= words.size(); ++v) {
        const float* p = reinterpret_cast<const float*>(&words[size_t(v) * stride + posAt]);
        float n[3] = {0, 0, 1};
        if (normal >= 0) {
            const float* src =
                reinterpret_cast<const float*>(&words[size_t(v) * stride + normalAt]);
            n[0] = src[0];
            n[1] = src[1];
            n[2] = src[2];
        }
        float q[3] = {p[0], p[1], p[2]};
        if (placement) {
            const ADevMatrix& m = *placement;
            for (int c = 0; c < 3; ++c)
                q[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
            const float k[3] = {n[0], n[1], n[2]};
            for (int c = 0; c < 3; ++c)
                n[c] = k[0] * m[0][c] + k[1] * m[1][c] + k[2] * m[2][c];
        }
        out.vertices.insert(out.vertices.end(), {q[0], q[1], q[2], n[0], n[1], n[2]});
    }
    if (model.indexBuffer) {
        const vd::AIndexBuffer& ib = *model.indexBuffer;
        const unsigned n = ib.IndexCount() - ib.IndexCount() % 3;
        for (unsigned i = 0; i < n; ++i)
            out.indices.push_back(base + ib.Index(i));
    } else {
        for (unsigned i = 0; i + 2 < count; i += 3)
            out.indices.insert(out.indices.end(), {base + i, base + i + 1, base + i + 2});
    }
}

// Every triangle of the tiles the renderer draws now.
FlatMesh CollectFront(const orv::TileCacheRenderer& renderer, size_t* tiles) {
    FlatMesh mesh;
    const orv::SceneManager& scene = *renderer.sceneManagerForTests();
    std::vector<orv::TileID> front;
    scene.getRenderedTiles(front);
    *tiles = 0;
    for (const orv::TileID& id : front) {
        const orv::TileData* tile = scene.getTileSourcePtr(id);
        if (!tile)
            continue;
        ++*tiles;
        for (const orv::ModelData& model : tile->models)
            AppendModel(model, nullptr, mesh);
        for (const orv::InstancedModel& placed : tile->instancedModels) {
            if (!placed.model)
                continue;
            for (const orv::Instance& instance : placed.instances)
                for (const orv::ModelData& model : placed.model->models)
                    AppendModel(model, &instance.matrix, mesh);
        }
    }
    return mesh;
}

// The triangles of the same front as the renderer counts them (instances times their model).
size_t FrontTriangles(const orv::TileCacheRenderer& renderer) {
    const orv::SceneManager& scene = *renderer.sceneManagerForTests();
    std::vector<orv::TileID> front;
    scene.getRenderedTiles(front);
    size_t triangles = 0;
    for (const orv::TileID& id : front) {
        const orv::TileData* tile = scene.getTileSourcePtr(id);
        if (!tile)
            continue;
        for (const orv::ModelData& model : tile->models)
            triangles += orv::TileWorkloadTracker::TriangleCount(model);
        for (const orv::InstancedModel& placed : tile->instancedModels)
            if (placed.model)
                triangles += placed.instances.size() *
                             orv::TileWorkloadTracker::TriangleCount(*placed.model);
    }
    return triangles;
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 viewProjection;
out vec3 worldNormal;
void main() {
    worldNormal = normal;
    gl_Position = viewProjection * vec4(position, 1.0);
})";

const char* const kFragmentShader = R"(#version 450 core
in vec3 worldNormal;
uniform vec3 toLight;
out vec4 colour;
void main() {
    float lit = max(dot(normalize(worldNormal), toLight), 0.0);
    colour = vec4(vec3(0.8) * (0.25 + 0.75 * lit), 1.0);
})";

// Its own surfaceless context, so that nothing of the view's GL state helps or hinders it.
class RawGLFront {
public:
    ~RawGLFront() {
        if (m_context == EGL_NO_CONTEXT)
            return;
        Current current(*this);
        glDeleteBuffers(2, m_buffers);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgram(m_program);
        glDeleteRenderbuffers(2, m_targets);
        glDeleteFramebuffers(1, &m_fbo);
        current.Release();
        eglDestroyContext(m_display, m_context);
    }

    bool Init(const FlatMesh& mesh, const ADevMatrix& viewProjection, std::string& error) {
        m_display = EGL_NO_DISPLAY;
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                                 nullptr);
        if (m_display == EGL_NO_DISPLAY)
            m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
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
        Current current(*this);
        // The view's conventions: depth 0..1, row 0 at the top, row-vector matrices.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glGenFramebuffers(1, &m_fbo);
        glGenRenderbuffers(2, m_targets);
        glBindRenderbuffer(GL_RENDERBUFFER, m_targets[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, m_targets[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kWidth, kHeight);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  m_targets[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_targets[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "the peer's target is incomplete";
            return false;
        }
        m_program = glCreateProgram();
        for (const auto& [kind, text] : {std::make_pair(GL_VERTEX_SHADER, kVertexShader),
                                         std::make_pair(GL_FRAGMENT_SHADER, kFragmentShader)}) {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            glAttachShader(m_program, shader);
            glDeleteShader(shader);
        }
        glLinkProgram(m_program);
        GLint linked = 0;
        glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        if (!linked) {
            error = "the peer's program does not link";
            return false;
        }
        glUseProgram(m_program);
        // The data are row-major with row vectors: as a column-major GLSL matrix that is the
        // transpose, which `matrix * column vector` undoes.
        glUniformMatrix4fv(glGetUniformLocation(m_program, "viewProjection"), 1, GL_FALSE,
                           viewProjection.Data());
        const float light[3] = {0.36f, -0.48f, 0.8f};
        glUniform3fv(glGetUniformLocation(m_program, "toLight"), 1, light);
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(2, m_buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)),
                     mesh.vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        m_indexCount = GLsizei(mesh.indices.size());
        m_pixels.resize(size_t(kWidth) * kHeight);
        if (glGetError() != GL_NO_ERROR) {
            error = "GL error setting up the peer";
            return false;
        }
        return true;
    }

    void Frame() {
        Current current(*this);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glClearColor(0.62f, 0.75f, 0.90f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(m_program);
        glBindVertexArray(m_vao);
        glDrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
        // Finished when its pixels can be read, as the view's frame is.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    }

    // Pixels that are not the clear colour: the front is in view.
    double Covered() const {
        const uint32_t clear = m_pixels.empty() ? 0 : m_pixels.front();
        size_t n = 0;
        for (uint32_t p : m_pixels)
            n += p != clear;
        return m_pixels.empty() ? 0.0 : double(n) / double(m_pixels.size());
    }

private:
    // Makes the peer's context current and gives the thread back what it had.
    class Current {
    public:
        explicit Current(const RawGLFront& front)
            : m_own(front.m_display), m_display(eglGetCurrentDisplay()),
              m_draw(eglGetCurrentSurface(EGL_DRAW)), m_read(eglGetCurrentSurface(EGL_READ)),
              m_context(eglGetCurrentContext()) {
            eglMakeCurrent(front.m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, front.m_context);
        }
        ~Current() { Release(); }
        void Release() {
            if (m_released)
                return;
            m_released = true;
            if (m_display != EGL_NO_DISPLAY)
                eglMakeCurrent(m_display, m_draw, m_read, m_context);
            else
                eglMakeCurrent(m_own, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }

    private:
        EGLDisplay m_own, m_display;
        EGLSurface m_draw, m_read;
        EGLContext m_context;
        bool m_released = false;
    };

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_fbo = 0, m_targets[2] = {0, 0}, m_program = 0, m_vao = 0, m_buffers[2] = {0, 0};
    GLsizei m_indexCount = 0;
    std::vector<uint32_t> m_pixels;
};

// The viewpoints: "overview", the view's own overview from the south-west, low enough to see
// the buildings stand and the far side of the town at the top of the picture; "top", the whole
// town straight from above, as the view fits itself to a selection of everything; "oblique", a
// three-quarter view from the south-west, 40 degrees down to the town's centre, the town
// filling the picture.
enum class Viewpoint { Overview, Top, Oblique };

const char* Name(Viewpoint v) {
    switch (v) {
    case Viewpoint::Overview:
        return "overview";
    case Viewpoint::Top:
        return "top";
    case Viewpoint::Oblique:
        return "oblique";
    }
    return "";
}

// The sample (seed 1), or the town of thirty buildings a parcel made from the same seed.
enum class Model { Sample, Town };

const char* Name(Model m) {
    return m == Model::Sample ? "sample" : "town";
}

// One model tiled and shown in a view of its own, settled at one viewpoint at a time.
struct ModelView {
    Model model = Model::Sample;
    std::string folder;
    std::unique_ptr<stratavo::CityView> view;
    std::shared_ptr<orv::TileCacheRenderer> renderer;
    std::map<int64_t, std::string> tileSetNames;
    std::string error;
    double tilingSeconds = 0;
    int buildings = 0;
    // At the viewpoint shown now.
    bool shown = false;
    Viewpoint viewpoint = Viewpoint::Overview;
    std::unique_ptr<RawGLFront> peer;
    double settleSeconds = 0;
    size_t frontTiles = 0, peerTriangles = 0, rendererTriangles = 0;
    double peerCovered = 0;

    bool Init(Model which) {
        model = which;
        char dir[] = "/tmp/svcityframeXXXXXX";
        if (!mkdtemp(dir)) {
            error = "no temporary folder";
            return false;
        }
        folder = dir;
        const std::wstring path = orv::A2W_SLOW(folder + "/" + Name(model) + ".svdb");
        orv::sample::SampleCityStats stats;
        orv::sample::SampleCitySize size;
        if (model == Model::Town)
            size.buildingsPerParcel = 30;
        std::wstring message;
        if (!orv::sample::MakeSampleCity(path, 1, stats, message, orv::sample::kSampleMaxTileSize,
                                         size)) {
            error = "sample city: " + orv::W2A_SLOW(message);
            return false;
        }
        buildings = stats.buildings;
        orv::VeskGraphicsContext::SetTileRendererFactory(&KeepingFactory);
        view = std::make_unique<stratavo::CityView>(kWidth, kHeight, SV_BENCH_BIN_DIR);
        renderer = g_tileRenderer.lock();
        const auto start = std::chrono::steady_clock::now();
        if (!view->Generate(path, message)) {
            error = "tiling: " + orv::W2A_SLOW(message);
            return false;
        }
        tilingSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        orv::Layer layer(view->Model());
        if (layer.querySequential())
            while (layer.readNext())
                tileSetNames[layer.getID()] = orv::W2A_SLOW(layer.getNamePrefix());
        if (!renderer) {
            error = "the view has no tile cache renderer";
            return false;
        }
        return true;
    }

    void LookFrom(Viewpoint v) {
        if (v == Viewpoint::Overview) {
            view->LookAtOverview();
            return;
        }
        orv::City city(view->Model());
        if (!city.querySequential() || !city.readNext())
            return;
        const orv::BBox<2, double> e = city.getExtent(true);
        orv::Vec<3, double> target((e.minimum()[0] + e.maximum()[0]) / 2,
                                   (e.minimum()[1] + e.maximum()[1]) / 2, 0);
        // The ground under the centre, found on the ground tiles a look from above loads.
        const double diagonal = std::hypot(e.size()[0], e.size()[1]);
        view->LookAt(orv::Vec<3, double>(target[0], target[1] - 1, diagonal), target);
        view->RenderUntilSettled(60);
        view->Context().FindElevation(target);
        if (v == Viewpoint::Top) {
            // The distance at which the view's 45-degree field takes in the whole extent.
            const double distance = diagonal / (2 * std::tan(22.5 * M_PI / 180));
            view->LookAt(
                orv::Vec<3, double>(target[0], target[1] - 0.01 * distance, target[2] + distance),
                target);
            return;
        }
        const double down = 40 * M_PI / 180, distance = 0.8 * diagonal;
        const double across = distance * std::cos(down) / std::sqrt(2.0);
        view->LookAt(orv::Vec<3, double>(target[0] - across, target[1] - across,
                                         target[2] + distance * std::sin(down)),
                     target);
    }

    // Settles the view at the viewpoint, then takes its front for the peer.
    bool Show(Viewpoint v) {
        if (shown && viewpoint == v)
            return peer != nullptr;
        shown = true;
        viewpoint = v;
        peer.reset();
        const auto start = std::chrono::steady_clock::now();
        LookFrom(v);
        if (!view->RenderUntilSettled(180)) {
            error = "the view did not settle";
            return false;
        }
        settleSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // One frame of the window at its size, so that the camera's projection is that frame's.
        if (!view->Context().screenShot(nullptr)) {
            error = "no frame from the view";
            return false;
        }
        auto* camera = dynamic_cast<orv::VeskCamera*>(view->Context().Camera());
        if (!camera) {
            error = "the view has no camera";
            return false;
        }
        const FlatMesh front = CollectFront(*renderer, &frontTiles);
        peerTriangles = front.Triangles();
        rendererTriangles = FrontTriangles(*renderer);
        PrintFront();
        if (const char* pictures = std::getenv("SV_CITYFRAME_PICTURES")) {
            std::wstring message;
            const std::string file =
                std::string(pictures) + "/" + Name(model) + "-" + Name(v) + ".png";
            if (!view->SavePicture(orv::A2W_SLOW(file), message))
                std::fprintf(stderr, "cityframe_bench: %s\n", orv::W2A_SLOW(message).c_str());
        }
        const vd::IRenderCamera& rc = *camera->InternalCamera();
        const ADevMatrix viewProjection(rc.ViewMatrix()->Matrix() *
                                        rc.ProjectionMatrix()->Matrix());
        peer = std::make_unique<RawGLFront>();
        if (!peer->Init(front, viewProjection, error)) {
            peer.reset();
            return false;
        }
        peer->Frame();
        peerCovered = peer->Covered();
        return true;
    }

    // The settled front by tile set and level: tiles and the triangles they draw.
    void PrintFront() const {
        const orv::SceneManager& scene = *renderer->sceneManagerForTests();
        std::vector<orv::TileID> front;
        scene.getRenderedTiles(front);
        std::map<std::pair<std::string, int>, std::pair<size_t, size_t>> rows;
        for (const orv::TileID& id : front) {
            const orv::TileData* tile = scene.getTileSourcePtr(id);
            if (!tile)
                continue;
            size_t triangles = 0;
            for (const orv::ModelData& m : tile->models)
                triangles += orv::TileWorkloadTracker::TriangleCount(m);
            for (const orv::InstancedModel& placed : tile->instancedModels)
                if (placed.model)
                    triangles += placed.instances.size() *
                                 orv::TileWorkloadTracker::TriangleCount(*placed.model);
            const auto name = tileSetNames.find(id.tileSetID);
            auto& row =
                rows[{name != tileSetNames.end() ? name->second : std::to_string(id.tileSetID),
                      id.coords.level}];
            ++row.first;
            row.second += triangles;
        }
        std::printf("%s (%d buildings, tiled in %.1f s) from the %s viewpoint, settled in "
                    "%.1f s: %zu tiles, %zu triangles\n",
                    Name(model), buildings, tilingSeconds, Name(viewpoint), settleSeconds,
                    frontTiles, rendererTriangles);
        for (const auto& [key, row] : rows)
            std::printf("  %-16s level %d: %3zu tiles %8zu triangles\n", key.first.c_str(),
                        key.second, row.first, row.second);
        std::fflush(stdout);
    }

    void Frame() { view->Context().screenShot(nullptr); }

    ~ModelView() {
        peer.reset();
        view.reset();
        renderer.reset();
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

ModelView* g_views[2] = {nullptr, nullptr};

ModelView& TheView(Model model) {
    ModelView*& v = g_views[model == Model::Sample ? 0 : 1];
    if (!v) {
        v = new ModelView;
        if (!v->Init(model))
            std::fprintf(stderr, "cityframe_bench: %s: %s\n", Name(model), v->error.c_str());
    }
    return *v;
}

// Frames with the sun's shadows laid over them (as the view draws them), or with the scene's
// shadow reception off, for the duration of one benchmark.
class Shadows {
public:
    Shadows(ModelView& v, bool on)
        : lighting(v.view ? v.view->Context().GetSceneLighting() : nullptr) {
        if (!lighting)
            return;
        received = lighting->ReceiveShadow();
        lighting->ReceiveShadow(on);
    }
    ~Shadows() {
        if (lighting)
            lighting->ReceiveShadow(received);
    }
    Shadows(const Shadows&) = delete;
    Shadows& operator=(const Shadows&) = delete;
    bool ok() const { return lighting != nullptr; }

private:
    vd::GraphicScheme* lighting;
    bool received = true;
};

// Frames of a few tens of milliseconds on a renderer that spreads them over the lane's cores:
// many longer repetitions, so that the median is not one burst of load.
svbench::InterleavedOptions FrameOptions() {
    svbench::InterleavedOptions options;
    options.repetitions = 21;
    options.minRepetitionSeconds = 0.2;
    return options;
}

// The view's settled frame against the same front drawn in plain OpenGL.
void SettledFrame(benchmark::State& state, Model model, Viewpoint viewpoint, bool shadows) {
    ModelView& v = TheView(model);
    if (!v.error.empty() || !v.Show(viewpoint)) {
        state.SkipWithError(("no settled view: " + v.error).c_str());
        return;
    }
    const Shadows scope(v, shadows);
    if (!scope.ok()) {
        state.SkipWithError("the view has no lights");
        return;
    }
    svbench::Side subject{[&] { v.Frame(); }};
    svbench::Side peer{[&] { v.peer->Frame(); }};
    svbench::ReportInterleaved(state, "RawGLPeer", subject, peer, FrameOptions());
    state.counters["settle_s"] = v.settleSeconds;
    state.counters["tiles"] = double(v.frontTiles);
    state.counters["peer_tris"] = double(v.peerTriangles);
    state.counters["front_tris"] = double(v.rendererTriangles);
    state.counters["peer_covered"] = v.peerCovered;
}

// The town's settled frame against the sample's, each in its own view at the same viewpoint.
void TownAgainstSample(benchmark::State& state, Viewpoint viewpoint) {
    ModelView& town = TheView(Model::Town);
    ModelView& sample = TheView(Model::Sample);
    for (ModelView* v : {&town, &sample})
        if (!v->error.empty() || !v->Show(viewpoint)) {
            state.SkipWithError(("no settled view: " + v->error).c_str());
            return;
        }
    const Shadows townShadows(town, true), sampleShadows(sample, true);
    svbench::Side subject{[&] { town.Frame(); }};
    svbench::Side peer{[&] { sample.Frame(); }};
    svbench::ReportInterleaved(state, "SamplePeer", subject, peer, FrameOptions());
    state.counters["front_tris"] = double(town.rendererTriangles);
    state.counters["peer_front_tris"] = double(sample.rendererTriangles);
}

void BM_SettledFrame(benchmark::State& state) {
    SettledFrame(state, Model::Sample, Viewpoint::Overview, true);
}

void BM_SettledFrameWithoutShadows(benchmark::State& state) {
    SettledFrame(state, Model::Sample, Viewpoint::Overview, false);
}

void BM_SettledFrameTop(benchmark::State& state) {
    SettledFrame(state, Model::Sample, Viewpoint::Top, true);
}

void BM_SettledFrameOblique(benchmark::State& state) {
    SettledFrame(state, Model::Sample, Viewpoint::Oblique, true);
}

void BM_TownSettledFrame(benchmark::State& state) {
    SettledFrame(state, Model::Town, Viewpoint::Overview, true);
}

void BM_TownSettledFrameTop(benchmark::State& state) {
    SettledFrame(state, Model::Town, Viewpoint::Top, true);
}

void BM_TownSettledFrameOblique(benchmark::State& state) {
    SettledFrame(state, Model::Town, Viewpoint::Oblique, true);
}

void BM_TownAgainstSample(benchmark::State& state) {
    TownAgainstSample(state, Viewpoint::Overview);
}

void BM_TownAgainstSampleTop(benchmark::State& state) {
    TownAgainstSample(state, Viewpoint::Top);
}

void BM_TownAgainstSampleOblique(benchmark::State& state) {
    TownAgainstSample(state, Viewpoint::Oblique);
}

BENCHMARK(BM_SettledFrame)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledFrameWithoutShadows)
    ->Apply(svbench::Interleaved)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledFrameTop)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledFrameOblique)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownSettledFrame)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownSettledFrameTop)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownSettledFrameOblique)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownAgainstSample)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownAgainstSampleTop)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TownAgainstSampleOblique)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The libraries' log lines would bury the table.
    orv::Log::initialize(nullptr);
    orv::Log::setSilent(true);
    const int rc = svbench::RunWithRatios(argc, argv);
    for (ModelView*& v : g_views) {
        if (v && v->peer && v->peerTriangles != v->rendererTriangles)
            std::printf("Triangles of the %s's front: %zu drawn by the view, %zu by the peer\n",
                        Name(v->model), v->rendererTriangles, v->peerTriangles);
        delete v;
        v = nullptr;
    }
    return rc;
}
