// A 3D view's navigation overlay at 1280 x 800 on llvmpipe: the view manager drawing the pivot
// ball and then its overlay (the full navigation wheel at the cursor, the cube in its corner, the
// navigation bar beside it) through the graphics-layer overlay renderer, against the same frame
// replayed in plain OpenGL. The renderer's draws of one frame are recorded once (through its
// draw recorder: corners, indices, matrices, colours, textures with their pixels, draw modes,
// blending, viewports); the peer uploads that list's textures and marker meshes once, and per
// frame uploads its corners and indices and draws it with one program, the same states and the
// same pixel count. Each frame of either side clears the targets, draws and reads the colour
// back. The peer has a context of its own on the same EGL display. Frames of the two are timed in
// turn (svbench's interleaved timing), 2,000 of each. The peer's picture is compared with the
// subject's: the share of differing pixels is a counter (0 when the two drew the same).
// Run with EGL_PLATFORM=surfaceless and QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QList>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svbench/Interleaved.h"
#include "svbench/RatioReporter.h"
#include "svbench/RawGL.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/tools/PivotBall.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvResources.h"

using namespace Vesk::Devices;
using Orbitra::PivotBall;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace {

// Both sides' targets, the peer's readback and the picture comparison share this size: one frame
// is 1280 * 800 = 1,024,000 pixels, or 4,096,000 bytes of RGBA.
const int kWidth = 1280, kHeight = 800;
const int kFrames = 2000; // per side and run

// The host's view renderer as far as the overlay needs it: the navigation pictures and strings.
class HostRenderer : public Orbitra::QtVeskRenderer {
public:
    explicit HostRenderer(AVirtualDevice* device) : QtVeskRenderer(device) {}
    QList<QImage> AcquireImages(Orbitra::TextureID id) override {
        return resources.AcquireImages(id);
    }
    std::wstring LoadStringResource(int id) override { return resources.LoadStringResource(id); }
    // No scene lies behind the overlay, so the screenshot is null and the ray query below reports
    // no hit without writing its output vector.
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
    bool SetCursorIcon(Orbitra::CursorID) override { return true; }

private:
    orv::OrvResources resources;
};

// The application's side of the camera, kept as one plain value: applying overwrites it and
// querying copies it out. Update requests do nothing because the benchmark draws its frames in
// explicit loops.
class HostOperations : public Orbitra::CameraOperations {
public:
    Orbitra::CameraParameters camera;
    void ApplyCameraParameters(const Orbitra::CameraParameters& c) override { camera = c; }
    void QueryCameraParameters(Orbitra::CameraParameters& c) const override { c = camera; }
    void RequestApplicationUpdate() override {}
};

// One recorded draw, in the peer's terms.
struct PeerDraw {
    bool marker = false; // from the marker buffer (positions only), else the frame's buffer
    GLenum primitive = GL_TRIANGLES;
    GLsizei indexCount = 0;
    // Counted in bytes because glDrawElementsBaseVertex takes it that way: a draw that starts
    // after 36 indices has offset 36 * 4 = 144.
    uintptr_t indexOffset = 0; // bytes into the index buffer
    // Added by GL to each index, so the recorded indices can stay relative to their own draw's
    // first corner.
    GLint baseVertex = 0;
    // Copied in memory order and sent to GL untransposed. GL reads each run of four floats as a
    // column, so a matrix stored by rows for row vectors works unchanged with the shader's
    // matrix-on-the-left products.
    float world[16], view[16], projection[16];
    float color[4];
    int texture = -1; // index into the peer's textures
    int level = -1;   // the one mip level sampled, or -1
    bool wire = false, cull = true, depthTest = true, depthWrite = true;
    GLenum depthFunc = GL_LEQUAL;
    int blend = 0; // 0 off, 1 premultiplied over, 2 over
    bool mirrored = false;
    // Index into DrawList::passes. Draws are stored in drawing order, so this number does not fall
    // along the list, and a change of it marks a new pass.
    int pass = 0;
};

struct PeerPass {
    int viewport[4]; // left, top, width, height (rows from the top)
    bool clearsDepth = false;
};

struct PeerTexture {
    unsigned width = 0, height = 0;
    std::vector<std::vector<uint8_t>> levels; // RGBA bytes as the layer holds them
};

// What the peer replays: every pass and draw of one frame with its data.
struct DrawList {
    std::vector<PeerPass> passes;
    std::vector<PeerDraw> draws;
    std::vector<float> vertices;   // 5 floats per corner: position, texture coordinates
    std::vector<uint32_t> indices; // the frame's, then the markers'
    // Three floats per corner, without texture coordinates. Markers have vectors of their own
    // because they go into buffers filled once, while the frame's corners and indices are sent
    // again with each frame.
    std::vector<float> markerVertices;
    std::vector<uint32_t> markerIndices;
    std::vector<PeerTexture> textures;
};

// Whether view and projection together turn the picture over (the layer then takes the other
// winding as the front).
bool Mirrored(const ADevMatrix& view, const ADevMatrix& projection) {
    // Only the signs matter: the determinant of the view's upper 3x3 part against the product of
    // the projection's x and y scales. A view determinant of 1 with scales 1.2 and 1.9 gives
    // false; a determinant of -1 with the same scales gives true. Two flips cancel out, so -1 with
    // one negative scale gives false again.
    const auto& v = view.m;
    const float det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                      v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                      v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
    return (det < 0) != (projection.m[0][0] * projection.m[1][1] < 0);
}

// Turns the renderer's callbacks into a DrawList that owns copies of the corners, indices,
// matrices and pixels, so the replay needs nothing from the renderer. OnBeginPass has to come
// before the first OnDraw, since a draw belongs to the latest pass. A texture that cannot be
// copied sets error, and the benchmark then gives up instead of replaying a partial list.
class Recorder : public Orbitra::OverlayDrawRecorder {
public:
    DrawList list;
    std::string error;

    void OnBeginPass(const Vesk::vec4<int>& v, bool clearsDepth) override {
        // The incoming rectangle holds left, top, right and bottom, while glViewport wants a size:
        // (100, 50, 400, 250) is stored as {100, 50, 300, 200}.
        list.passes.push_back({{v.x, v.y, v.z - v.x, v.w - v.y}, clearsDepth});
    }

    void OnDraw(const Orbitra::OverlayDraw& d) override {
        PeerDraw p;
        p.pass = int(list.passes.size()) - 1;
        std::memcpy(p.world, d.world->m, sizeof p.world);
        std::memcpy(p.view, d.view->m, sizeof p.view);
        std::memcpy(p.projection, d.projection->m, sizeof p.projection);
        p.mirrored = Mirrored(*d.view, *d.projection);
        p.color[0] = d.color[0];
        p.color[1] = d.color[1];
        p.color[2] = d.color[2];
        // Opacity travels as the fourth colour component, which the peer's shader multiplies with
        // the texture's alpha.
        p.color[3] = d.opacity;
        if (d.texture) {
            p.texture = TextureOf(d.texture);
            // The draw is dropped here, but TextureOf has set error, so the shortened list is not
            // replayed.
            if (p.texture < 0)
                return;
            const PeerTexture& t = list.textures[size_t(p.texture)];
            // Pins the draw to one mip when it asks for less than the full level. The request
            // counts up with size while GL's mips count down from the largest, hence the
            // subtraction: if the full size is level 8, a request for 6 samples mip 2, and a
            // request for 8 or more samples mip 0. Otherwise p.level stays -1 and GL picks the mip
            // itself.
            if (t.levels.size() > 1 && d.textureLevel < kFullTextureLevel) {
                const unsigned full = SizeToTextureLevel(std::max(t.width, t.height));
                p.level = full > d.textureLevel ? int(full - d.textureLevel) : 0;
            }
        }
        using Mode = Orbitra::Renderer::DrawMode;
        p.wire = d.mode == Mode::DrawWire || d.mode == Mode::DrawWireOnTop;
        // Culling stays on for wire draws too; the two-sided mode is the one that turns it off.
        p.cull = d.mode != Mode::DrawFilledTwoSidedOnTop;
        // Modes not listed keep the defaults of PeerDraw: test with GL_LEQUAL and write depth. The
        // on-top modes use GL_ALWAYS rather than switching the test off, because GL writes no
        // depth while the test is disabled, and these draws still write theirs.
        switch (d.mode) {
        case Mode::DrawFilledOnTop:
        case Mode::DrawWireOnTop:
        case Mode::DrawFilledTwoSidedOnTop:
            p.depthFunc = GL_ALWAYS;
            break;
        case Mode::DrawFilledNoDepthWrite:
            p.depthWrite = false;
            break;
        case Mode::DrawFilledNoDepth:
            p.depthTest = p.depthWrite = false;
            break;
        default:
            break;
        }
        const std::wstring blend = d.blend;
        // Blending is chosen by the technique's name; a name other than these two leaves it off.
        p.blend = blend == L"BlendOver" ? 1 : blend == L"BlendMultOver" ? 2 : 0;
        if (d.mesh) {
            p.marker = true;
            p.primitive = GL_TRIANGLES;
            const auto found = m_markers.find(d.mesh);
            // A marker mesh is copied on its first use and shared by later draws. Its place is the
            // size of the marker vectors before AddMarker extends them: after a first mesh of 24
            // corners and 12 triangles, the next one starts at base vertex 72 / 3 = 24 and byte
            // offset 36 * 4 = 144.
            if (found == m_markers.end()) {
                m_markers[d.mesh] = {uintptr_t(list.markerIndices.size() * 4),
                                     GLint(list.markerVertices.size() / 3)};
                AddMarker(*d.mesh);
            }
            const auto& at = m_markers[d.mesh];
            p.indexOffset = at.first;
            p.baseVertex = at.second;
            p.indexCount = GLsizei(d.mesh->PrimitiveCount() * 3);
        } else {
            p.primitive = d.lines ? GL_LINES : GL_TRIANGLES;
            // Base vertex and offset must be taken before this draw's data is appended, as they
            // mark where it begins. With 40 floats already stored, the draw's first corner is
            // number 40 / 5 = 8.
            p.baseVertex = GLint(list.vertices.size() / 5);
            p.indexOffset = uintptr_t(list.indices.size() * 4);
            p.indexCount = GLsizei(d.indexCount);
            for (unsigned i = 0; i < d.count; ++i) {
                list.vertices.insert(list.vertices.end(), d.positions + 3 * i,
                                     d.positions + 3 * i + 3);
                // Corners without texture coordinates get zeros, which keeps each corner at five
                // floats; base vertices and the 20-byte stride depend on that.
                if (d.texcoords)
                    list.vertices.insert(list.vertices.end(), d.texcoords + 2 * i,
                                         d.texcoords + 2 * i + 2);
                else
                    list.vertices.insert(list.vertices.end(), {0.0f, 0.0f});
            }
            list.indices.insert(list.indices.end(), d.indices, d.indices + d.indexCount);
        }
        list.draws.push_back(p);
    }

private:
    // Returns the index of the texture in list.textures, copying its pixels on first sight, or -1
    // with error set. The lookup goes by the raster and not by the instance, so several instances
    // of one raster share a single copy.
    int TextureOf(TextureInstance* instance) {
        auto* texture = dynamic_cast<ASimpleTexture*>(instance->Raster().Get());
        if (!texture) {
            error = "a draw's texture is not a plain texture";
            return -1;
        }
        const auto found = m_textures.find(texture);
        if (found != m_textures.end())
            return found->second;
        PeerTexture t;
        t.width = texture->Width();
        t.height = texture->Height();
        for (unsigned level = 0; level < texture->Levels(); ++level)
            t.levels.push_back(texture->LevelData(0, level));
        // Level 0 must be tightly packed RGBA8, since the peer uploads it with no row padding: a
        // 256 x 128 texture has to hold exactly 256 * 128 * 4 = 131,072 bytes.
        if (texture->Format() != eFormatRGBA8 || t.levels.empty() ||
            t.levels[0].size() != size_t(t.width) * t.height * 4) {
            error = "a draw's texture has no RGBA8 pixels on the CPU side";
            return -1;
        }
        list.textures.push_back(std::move(t));
        // The index is remembered only after the copy has succeeded, so a refused texture leaves
        // no entry in the map.
        return m_textures[texture] = int(list.textures.size() - 1);
    }

    void AddMarker(const SimpleMesh& mesh) {
        const AVertexBuffer& vb = *mesh.VertexBuffer();
        const std::vector<uint32_t> words = vb.CopyData();
        for (unsigned v = 0; v < vb.VertexCount(); ++v) {
            float p[3];
            // The stride is added to a pointer to 32-bit words, so it counts words and not bytes:
            // with a stride of 6, corner 2 starts at word 12. The first three words of a corner
            // are taken as its position and the rest is ignored.
            std::memcpy(p, words.data() + size_t(v) * vb.Stride(), sizeof p);
            list.markerVertices.insert(list.markerVertices.end(), p, p + 3);
        }
        for (unsigned i = 0; i < mesh.PrimitiveCount(); ++i) {
            uint32_t t[3];
            if (mesh.Triangle(i, t))
                list.markerIndices.insert(list.markerIndices.end(), t, t + 3);
        }
    }

    // Keyed by address without holding a reference, so these maps are good for one recording
    // during which the textures and meshes stay alive.
    std::map<const ASimpleTexture*, int> m_textures;
    std::map<const SimpleMesh*, std::pair<uintptr_t, GLint>> m_markers;
};

// Applies world, view and projection in that order to a column vector. Marker draws have attribute
// 1 disabled, so aUV takes GL's constant attribute value instead of reading past their 12-byte
// corners.
const char* kPeerVS = R"(#version 450 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uWorld, uView, uProjection;
out vec2 vUV;
void main() { gl_Position = uProjection * (uView * (uWorld * vec4(aPos, 1.0))); vUV = aUV; }
)";
// Texture and colour are multiplied with no premultiplying here; how alpha enters the result is
// left to the blend function set for the draw.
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

// The peer: the recorded list with one program, its vertices and textures uploaded once.
struct RawGL {
    EGLDisplay dpy = EGL_NO_DISPLAY;
    EGLContext ctx = EGL_NO_CONTEXT;
    GLuint program = 0, fbo = 0, color = 0, depth = 0, sampler = 0;
    // Slot 0 holds the frame's data, rewritten with each frame, and slot 1 the markers, filled
    // once. PeerDraw::marker selects the slot.
    GLuint vaos[2] = {0, 0}, vbos[2] = {0, 0}, ibos[2] = {0, 0};
    std::vector<GLuint> textures;
    GLint world = -1, view = -1, projection = -1, colour = -1, textured = -1;
    // Borrowed from Load's caller and read by each Frame, so the recorded list must stay alive and
    // unchanged while frames are drawn.
    const DrawList* list = nullptr;

    // Makes everything that does not depend on the recording. On failure the object can still be
    // destroyed: without a context the destructor returns at once, and GL ignores deletes of the
    // name 0.
    bool Init() {
        if (!svbench::MakeRawGLContext(dpy, ctx))
            return false;
        program = svbench::LinkRawGLProgram(kPeerVS, kPeerFS);
        if (!program)
            return false;
        world = glGetUniformLocation(program, "uWorld");
        view = glGetUniformLocation(program, "uView");
        projection = glGetUniformLocation(program, "uProjection");
        colour = glGetUniformLocation(program, "uColor");
        textured = glGetUniformLocation(program, "uTextured");
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, kWidth, kHeight);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH32F_STENCIL8, kWidth, kHeight);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
        glCreateSamplers(1, &sampler);
        // The minifying filter and the level range are missing here because they vary by draw;
        // Frame sets them on this same sampler.
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Puts the origin at the top left and depth in 0 to 1. The recorded projections and
        // top-based viewports then work unconverted, and glReadPixels returns the top row first,
        // so the picture needs no flipping before it is compared.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        return true;
    }

    // Call once after Init, with the peer's context current and before the first Frame.
    void Load(const DrawList& recorded) {
        list = &recorded;
        glCreateBuffers(2, vbos);
        glCreateBuffers(2, ibos);
        glCreateVertexArrays(2, vaos);
        const std::vector<float>* vertices[2] = {&recorded.vertices, &recorded.markerVertices};
        const std::vector<uint32_t>* indices[2] = {&recorded.indices, &recorded.markerIndices};
        for (int i = 0; i < 2; ++i) {
            // The frame's corners are uploaded with every frame, as its widgets make them anew.
            const GLbitfield flags = i == 0 ? GL_DYNAMIC_STORAGE_BIT : 0;
            // GL rejects a storage size of 0, so an empty list, such as a frame without markers,
            // still gets 4 bytes and no initial data. Flags of 0 make the marker buffers
            // impossible to change through glNamedBufferSubData.
            glNamedBufferStorage(vbos[i], GLsizeiptr(std::max<size_t>(4, vertices[i]->size() * 4)),
                                 vertices[i]->empty() ? nullptr : vertices[i]->data(), flags);
            glNamedBufferStorage(ibos[i], GLsizeiptr(std::max<size_t>(4, indices[i]->size() * 4)),
                                 indices[i]->empty() ? nullptr : indices[i]->data(), flags);
            // Five floats of 4 bytes for the frame's corners, three for the markers'. The texture
            // coordinates below start at byte 12, right behind the position.
            const GLsizei stride = i == 0 ? 20 : 12;
            glVertexArrayVertexBuffer(vaos[i], 0, vbos[i], 0, stride);
            glVertexArrayAttribFormat(vaos[i], 0, 3, GL_FLOAT, GL_FALSE, 0);
            glVertexArrayAttribBinding(vaos[i], 0, 0);
            glEnableVertexArrayAttrib(vaos[i], 0);
            if (i == 0) {
                glVertexArrayAttribFormat(vaos[i], 1, 2, GL_FLOAT, GL_FALSE, 12);
                glVertexArrayAttribBinding(vaos[i], 1, 0);
                glEnableVertexArrayAttrib(vaos[i], 1);
            }
            // The index buffer is part of the vertex array's state, so binding the array in Frame
            // switches corners and indices together.
            glVertexArrayElementBuffer(vaos[i], ibos[i]);
        }
        for (const PeerTexture& t : recorded.textures) {
            GLuint name = 0;
            glCreateTextures(GL_TEXTURE_2D, 1, &name);
            glTextureStorage2D(name, GLsizei(t.levels.size()), GL_RGBA8, GLsizei(t.width),
                               GLsizei(t.height));
            // Each mip halves both sides, but not below 1: a 64 x 16 texture has a level 5 of 2 x
            // 1, since 16 >> 5 is 0.
            for (size_t l = 0; l < t.levels.size(); ++l)
                glTextureSubImage2D(name, GLint(l), 0, 0, GLsizei(std::max(1u, t.width >> l)),
                                    GLsizei(std::max(1u, t.height >> l)), GL_RGBA, GL_UNSIGNED_BYTE,
                                    t.levels[l].data());
            // Names are added in the order of the recorded textures, so PeerDraw::texture is a
            // valid index into both vectors.
            textures.push_back(name);
        }
    }

    // Only the state changes between draws, like any careful GL renderer.
    void Frame(std::vector<uint8_t>* pixels) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kWidth, kHeight);
        // Depth clears obey the depth mask, and the previous frame may have ended with writing
        // switched off.
        glDepthMask(GL_TRUE);
        const float clearColor[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clearColor);
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, 1.0f, 0);
        if (!list->vertices.empty()) {
            glNamedBufferSubData(vbos[0], 0, GLsizeiptr(list->vertices.size() * 4),
                                 list->vertices.data());
            glNamedBufferSubData(ibos[0], 0, GLsizeiptr(list->indices.size() * 4),
                                 list->indices.data());
        }
        glUseProgram(program);
        glBindSampler(0, sampler);
        // The trackers start at values no draw can have, so the first draw sets all its state
        // whatever the last frame left behind. Texture and level start at -2 because -1 already
        // means no texture and no fixed level; 0 is not a valid depth function.
        int pass = -1, vao = -1, texture = -2, level = -2, blend = -1, wire = -1, cull = -1;
        int test = -1, write = -1, mirrored = -1;
        GLenum func = 0;
        for (const PeerDraw& d : list->draws) {
            if (d.pass != pass) {
                pass = d.pass;
                const PeerPass& p = list->passes[size_t(pass)];
                // The clear needs the mask on, and write is updated with it so that the next
                // comparison matches GL's real state. The clear covers the whole depth target, not
                // just the pass's viewport.
                if (p.clearsDepth) {
                    glDepthMask(GL_TRUE);
                    write = 1;
                    glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, 1.0f, 0);
                }
                glViewport(p.viewport[0], p.viewport[1], p.viewport[2], p.viewport[3]);
                // View and projection are set once per pass from its first draw, so the draws of
                // one pass are taken to share both matrices.
                glUniformMatrix4fv(view, 1, GL_FALSE, d.view);
                glUniformMatrix4fv(projection, 1, GL_FALSE, d.projection);
            }
            const int v = d.marker ? 1 : 0;
            if (v != vao)
                glBindVertexArray(vaos[vao = v]);
            if (int(d.wire) != wire)
                glPolygonMode(GL_FRONT_AND_BACK, (wire = d.wire) ? GL_LINE : GL_FILL);
            if (int(d.cull) != cull)
                ((cull = d.cull) ? glEnable : glDisable)(GL_CULL_FACE);
            // Clockwise corners are the front for an ordinary view; a mirrored one reverses their
            // order on screen, and with it the side that culling removes.
            if (int(d.mirrored) != mirrored)
                glFrontFace((mirrored = d.mirrored) ? GL_CCW : GL_CW);
            if (int(d.depthTest) != test)
                ((test = d.depthTest) ? glEnable : glDisable)(GL_DEPTH_TEST);
            if (int(d.depthWrite) != write)
                glDepthMask((write = d.depthWrite) ? GL_TRUE : GL_FALSE);
            if (d.depthFunc != func)
                glDepthFunc(func = d.depthFunc);
            if (d.blend != blend) {
                blend = d.blend;
                if (blend == 0) {
                    glDisable(GL_BLEND);
                } else {
                    glEnable(GL_BLEND);
                    // Premultiplied colours already contain their alpha, so they enter with factor
                    // one: (0.5, 0, 0, 0.5) with GL_ONE adds the same red as (1, 0, 0, 0.5) with
                    // GL_SRC_ALPHA.
                    glBlendFunc(blend == 1 ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                }
            }
            if (d.texture != texture) {
                // The flag changes only on a step between textured and untextured. Going from
                // texture 0 to 3 skips it, going from 3 to -1 clears it, and the starting -2 makes
                // the first draw set it either way.
                if (texture < 0 || d.texture < 0)
                    glUniform1i(textured, d.texture >= 0);
                texture = d.texture;
                if (texture >= 0)
                    glBindTextureUnit(0, textures[size_t(texture)]);
            }
            if (texture >= 0) {
                const bool mips = list->textures[size_t(texture)].levels.size() > 1;
                // One sampler serves all textures, so its filter and level range follow the draw.
                // The value -3 stands for a texture with a single level, which needs a plain
                // linear filter and must differ from -1, a mipmapped texture with free choice of
                // level. A level of 2 sets both limits to 2, so just that mip is sampled;
                // otherwise the range from -1000 to 1000 leaves the choice open.
                const int want = mips ? d.level : -3;
                if (want != level) {
                    level = want;
                    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                                        mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
                    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                                        d.level >= 0 ? float(d.level) : -1000.0f);
                    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD,
                                        d.level >= 0 ? float(d.level) : 1000.0f);
                }
            }
            glUniformMatrix4fv(world, 1, GL_FALSE, d.world);
            glUniform4fv(colour, 1, d.color);
            glDrawElementsBaseVertex(d.primitive, d.indexCount, GL_UNSIGNED_INT,
                                     reinterpret_cast<const void*>(d.indexOffset), d.baseVertex);
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        pixels->resize(size_t(kWidth) * kHeight * 4);
        // Reading into client memory waits for the drawing to finish, so a timed frame includes
        // its rasterising and not just the issuing of commands.
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
    }

    ~RawGL() {
        if (ctx == EGL_NO_CONTEXT)
            return;
        // Deleting needs the peer's own context current, and the context must be released before
        // it is destroyed. The recorded list is not touched here: in the benchmark it is declared
        // later than this object and is therefore already gone.
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx);
        glDeleteVertexArrays(2, vaos);
        glDeleteBuffers(2, vbos);
        glDeleteBuffers(2, ibos);
        if (!textures.empty())
            glDeleteTextures(GLsizei(textures.size()), textures.data());
        glDeleteSamplers(1, &sampler);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &color);
        glDeleteTextures(1, &depth);
        glDeleteProgram(program);
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, ctx);
    }
};

// The share of pixels whose channels differ by more than 2 between the two pictures.
double DifferingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures of different sizes, or empty ones, count as wholly different, so a failed readback
    // cannot pass for a match.
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (size_t c = 0; c < 4; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 2) {
                ++differing;
                break;
            }
    return double(differing) / double(a.size() / 4);
}

void BM_ViewOverlay(benchmark::State& state) {
    // QGuiApplication keeps referring to argc and argv, so they are static like the application
    // itself. It is created on the first call and kept, since a process may have just one while
    // the benchmark function can run several times.
    static int argc = 1;
    static char name[] = "svnavui_overlay_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    Sys::Initialize();
    AutoPtr<AVirtualDevice> dev =
        Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", eFormatRGBA8);
    RawGL gl;
    if (!dev || !gl.Init()) {
        state.SkipWithError("no OpenGL 4.5 device");
        return;
    }
    // Both sides take turns on this thread, so the peer's context is current only while the peer
    // is working.
    eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    AutoPtr<ATarget> color = dev->CreateRenderTarget(kWidth, kHeight, 1, eFormatRGBA8);
    AutoPtr<ATarget> depth = dev->CreateDepthTarget(kWidth, kHeight);
    {
        // The targets are set once, before any frame; the subject's frames clear and draw without
        // setting them again.
        AVirtualDevice::ScopedLock lock(dev.Get());
        ATarget* targets[] = {color.Get()};
        dev->SetRenderTargets(1, targets, depth.Get());
    }

    HostOperations ops;
    ops.camera.eye = Orbitra::Vector3(40, 30, 60);
    ops.camera.center = Orbitra::Vector3(0, 0, 0);
    ops.camera.pivot = Orbitra::Vector3(0, 0, 0);
    ops.camera.up = Orbitra::Vector3(0, 1, 0);
    ops.camera.leftAngle = ops.camera.rightAngle = 32;
    ops.camera.topAngle = ops.camera.bottomAngle = 20;
    ops.GetCurrentCamera() = ops.camera;
    HostRenderer renderer(dev.Get());
    renderer.Create();
    // The host's scene camera, the same view as the navigation camera (the layer's z points the
    // other way).
    AutoPtr<ARenderCamera> scene(new ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({40, 30, -60}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeFOVProjection(0.7f, 1.6f, 0.1f, 1000.0f))));
    renderer.SetSceneCamera(scene.Get());
    // The manager receives these by address. Being declared before it, they are destroyed after
    // it.
    Orbitra::Gyrodial wheel;
    Orbitra::Facetron cube;
    Orbitra::NavigationBar bar;
    bar.SetLocation(0, Orbitra::Vector2());
    Orbitra::ViewManager manager;
    manager.SetCameraOperations(&ops);
    manager.SetRenderer(&renderer);
    manager.SetNavigationBar(&bar);
    manager.SetGyrodial(&wheel);
    manager.SetFacetron(&cube);
    {
        AVirtualDevice::ScopedLock lock(dev.Get());
        if (!manager.Initialize()) {
            state.SkipWithError("the view manager did not start");
            return;
        }
    }
    manager.Resize(kWidth, kHeight);
    // The wheel at the cursor, left of the pivot ball in the middle of the view.
    manager.MouseMove(kWidth / 4, kHeight / 2);
    wheel.ShowWheel(2);
    // The same position is sent again because the first move came before the wheel was shown.
    manager.MouseMove(kWidth / 4, kHeight / 2);
    if (PivotBall* ball = manager.GetPivotBall()) {
        ball->UpdateSize(ops.camera);
        ball->SetVisible(true);
    }

    std::vector<uint8_t> pixels, peerPixels;
    // One whole frame of the subject, with the device locked from clear to readback. The pitch is
    // not used afterwards: the comparison takes the rows as tightly packed, 1280 * 4 = 5,120 bytes
    // each.
    auto subject = [&] {
        AVirtualDevice::ScopedLock lock(dev.Get());
        dev->Clear(eClearColor | eClearDepth | eClearStencil, Vesk::vec4<float>(0, 0, 0, 1), 1.0f,
                   0);
        manager.Render3D();
        manager.RenderOverlay();
        unsigned pitch = 0;
        dev->ReadTarget(color.Get(), &pixels, &pitch);
    };
    // A second of frames makes what the first frame makes (labels, textures) and lets the
    // widgets' fades settle, so that every later frame draws what the recorded one draws.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < settle)
        subject();
    Recorder recorder;
    // The recorder is attached for a single frame, so the timed frames do not pay for copying.
    renderer.SetDrawRecorder(&recorder);
    subject();
    renderer.SetDrawRecorder(nullptr);
    if (!recorder.error.empty() || recorder.list.draws.empty()) {
        state.SkipWithError(recorder.error.empty() ? "the overlay drew nothing"
                                                   : recorder.error.c_str());
        return;
    }
    eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.ctx);
    gl.Load(recorder.list);
    gl.Frame(&peerPixels);
    eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Drawn again without the recorder, so the picture compared is that of an ordinary frame like
    // the timed ones.
    subject();
    const double differing = DifferingShare(pixels, peerPixels);
    if (std::getenv("SV_OVERLAY_BENCH_PICTURES")) {
        // QImage wraps the vector's memory without copying, which works because rows of 5,120
        // bytes meet its 4-byte row alignment. The files go to the current directory.
        QImage(pixels.data(), kWidth, kHeight, QImage::Format_RGBA8888).save("overlay_subject.png");
        QImage(peerPixels.data(), kWidth, kHeight, QImage::Format_RGBA8888)
            .save("overlay_peer.png");
    }

    // The two context switches are part of each peer frame and so are included in its measured
    // time.
    auto peer = [&] {
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.ctx);
        gl.Frame(&peerPixels);
        eglMakeCurrent(gl.dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    };
    svbench::InterleavedOptions options;
    // llvmpipe rasterises on worker threads, whose work the calling thread's CPU time would miss;
    // wall time covers it.
    options.clock = svbench::InterleavedOptions::Clock::Wall;
    // 2,000 frames per side: ten repetitions of 200 after an untimed one.
    const int kFramesPerRepetition = kFrames / 10;
    options.repetitions = 10;
    options.minRepetitionSeconds = 0;
    long frames = 0;
    svbench::Side subjectSide{[&] {
        for (int i = 0; i < kFramesPerRepetition; ++i)
            subject();
        // Counts the frames of each call, the untimed repetition included; the settling and
        // recording frames before it are left out.
        frames += kFramesPerRepetition;
    }};
    svbench::Side peerSide{[&] {
        for (int i = 0; i < kFramesPerRepetition; ++i)
            peer();
    }};
    for (auto _ : state) {
        const svbench::InterleavedTimes times =
            svbench::TimeInterleaved(subjectSide, peerSide, options);
        // The measured times are for a repetition of 200 frames, so 0.4 s is reported as 2 ms a
        // frame.
        state.SetIterationTime(times.subject / kFramesPerRepetition);
        state.counters["peer_s"] = times.peer / kFramesPerRepetition;
        state.counters[std::string(svbench::RatioCounterPrefix()) + "RawGLPeer"] = times.ratio;
        state.counters["spread"] = times.spread;
    }
    state.counters["draws"] = double(recorder.list.draws.size());
    state.counters["passes"] = double(recorder.list.passes.size());
    state.counters["textures"] = double(recorder.list.textures.size());
    state.counters["differing_px"] = differing;
    state.counters["frames"] = double(frames);
    // The manager goes first, as it still points to the renderer.
    manager.Shutdown();
    renderer.Destroy();
}
// The unit applies to the reported time; the peer_s counter stays in seconds.
BENCHMARK(BM_ViewOverlay)->Apply(svbench::Interleaved)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return svbench::RunWithRatios(argc, argv);
}
