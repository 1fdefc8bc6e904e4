// OpenGL 4.5 core back end on an EGL context without surfaces: everything,
// the window target included, draws into framebuffer objects.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false;
};

GLFormat ToGL(uint32_t f) {
    switch (f) {
    case eFormatRGBA8:
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false};
    case eFormatBGRA8:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false};
    case eFormatR32F:
        return {GL_R32F, GL_RED, GL_FLOAT, false};
    case eFormatDXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case eFormatDXT5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true};
    case eFormatShadowMap:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false};
    case eFormatD24S8:
        return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, false};
    default:
        return {};
    }
}

GLenum CompareFunc(uint32_t f) {
    switch (f) {
    case eCmpNever:
        return GL_NEVER;
    case eCmpLess:
        return GL_LESS;
    case eCmpEqual:
        return GL_EQUAL;
    case eCmpLessEqual:
        return GL_LEQUAL;
    case eCmpGreater:
        return GL_GREATER;
    case eCmpNotEqual:
        return GL_NOTEQUAL;
    case eCmpGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

GLenum AddressMode(uint32_t a) {
    switch (a) {
    case eAddressMirror:
        return GL_MIRRORED_REPEAT;
    case eAddressClamp:
        return GL_CLAMP_TO_EDGE;
    case eAddressBorder:
        return GL_CLAMP_TO_BORDER;
    case eAddressMirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLenum PrimitiveMode(Objects::EPrimitiveType p) {
    switch (p) {
    case Objects::ePointList:
        return GL_POINTS;
    case Objects::eLineList:
        return GL_LINES;
    case Objects::eLineStrip:
        return GL_LINE_STRIP;
    case Objects::eTriangleStrip:
        return GL_TRIANGLE_STRIP;
    default:
        return GL_TRIANGLES;
    }
}

std::wstring Widen(const char* s) {
    std::wstring w;
    for (; s && *s; ++s)
        w += wchar_t(static_cast<unsigned char>(*s));
    return w;
}

// The name of EGL's last error, which the failure texts end with.
std::wstring EglErrorName() {
    switch (eglGetError()) {
    case EGL_SUCCESS:
        return L"EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return L"EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return L"EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return L"EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return L"EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return L"EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return L"EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE:
        return L"EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY:
        return L"EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return L"EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP:
        return L"EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW:
        return L"EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER:
        return L"EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return L"EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST:
        return L"EGL_CONTEXT_LOST";
    default:
        return L"EGL error";
    }
}

// "EGL_BAD_MATCH: no OpenGL 4.5 core context": the error first, then what failed.
std::wstring EglFailure(const wchar_t* what) {
    return EglErrorName() + L": " + what;
}

struct GLTarget {
    TargetDesc d;
    GLuint tex = 0;
    GLuint resolve = 0; // single-sample copy of a multisampled target
};

class GLBackend : public Backend {
public:
    ~GLBackend() override {
        if (t_waiting && t_waiting != this)
            t_waiting->Flush();
        if (m_ctx != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx);
            Flush();
            for (auto& t : m_targets)
                DeleteTargetGL(t.second);
            for (auto& v : m_vaos)
                glDeleteVertexArrays(1, &v.second);
            GLuint fbos[3] = {m_drawFbo, m_readFbo, m_blitFbo};
            glDeleteFramebuffers(3, fbos);
            for (auto& u : m_units)
                if (u.sampler)
                    glDeleteSamplers(1, &u.sampler);
            eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_dpy, m_ctx);
        }
        // The display stays initialised: other devices of the process may share it.
        if (t_waiting == this)
            t_waiting = nullptr;
    }

    bool IsNull() const override { return false; }

    bool Init(std::wstring* error, DeviceCaps* caps) override {
        m_dpy = EGL_NO_DISPLAY;
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            m_dpy = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                             nullptr);
        if (m_dpy == EGL_NO_DISPLAY)
            m_dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (m_dpy == EGL_NO_DISPLAY || !eglInitialize(m_dpy, &major, &minor)) {
            *error = EglFailure(L"EGL display could not be initialised");
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            *error = EglFailure(L"EGL has no desktop OpenGL");
            return false;
        }
        const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  4,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_NONE};
        m_ctx = eglCreateContext(m_dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
        if (m_ctx == EGL_NO_CONTEXT) {
            *error = EglFailure(L"no OpenGL 4.5 core context");
            return false;
        }
        if (!eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx)) {
            *error = EglFailure(L"the OpenGL context cannot be made current without a surface");
            return false;
        }
        // Direct3D conventions: depth 0..1 and row 0 at the top.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        glFrontFace(GL_CW);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glCreateFramebuffers(1, &m_drawFbo);
        glCreateFramebuffers(1, &m_readFbo);
        glCreateFramebuffers(1, &m_blitFbo);
        // Inputs a mesh does not have read these: white, no normal, no object.
        glVertexAttrib4f(kLocColor, 1, 1, 1, 1);
        glVertexAttrib4f(kLocNormal, 0, 0, 0, 1);
        glVertexAttribI4ui(kLocObjectID, 0, 0, 0, 0);
        glVertexAttribI4ui(kLocInstanceObjectID, 0, 0, 0, 0);

        caps->Renderer = Widen(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        GLint drawBuffers = 1;
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
        caps->MaxRenderTargets = unsigned(std::min(drawBuffers, 8));
        GLint textureSize = 0, renderbufferSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
        if (textureSize > 0 && renderbufferSize > 0)
            caps->MaxTargetSize = unsigned(std::min(textureSize, renderbufferSize));
        caps->S3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        caps->MultiSampleModes = {{1, 0}};
        GLint n = 0;
        glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 1, &n);
        if (n > 0) {
            std::vector<GLint> counts(n);
            glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA8, GL_SAMPLES, n,
                                  counts.data());
            std::sort(counts.begin(), counts.end());
            for (GLint c : counts)
                if (c > 1)
                    caps->MultiSampleModes.push_back({unsigned(c), 0});
        }
        GLfloat anisotropy = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        caps->MaxAnisotropy = DeviceCaps::IsSoftwareRenderer(caps->Renderer)
                                  ? 1
                                  : std::max(1, std::min(16, int(anisotropy)));
        caps->DedicatedVideoMemory = -1;
        if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
            GLint kb = 0;
            glGetIntegerv(0x9047 /* GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX */, &kb);
            if (kb > 0)
                caps->DedicatedVideoMemory = int64_t(kb) * 1024;
        }
        eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return true;
    }

    void MakeCurrent(bool on) override {
        // Another device's draws still waiting on this thread go to its own
        // context, which is current until this call.
        if (on && t_waiting && t_waiting != this)
            t_waiting->Flush();
        Flush();
        eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, on ? m_ctx : EGL_NO_CONTEXT);
    }

    int64_t LiveObjects() const override { return m_live; }

    uint32_t CreateBuffer(const void* data, std::size_t bytes) override {
        Flush();
        if (tracing)
            Record("CreateBuffer " + std::to_string(bytes));
        GLuint b = 0;
        glCreateBuffers(1, &b);
        glNamedBufferData(b, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
        ++m_live;
        return b;
    }

    void UpdateBuffer(uint32_t name, const void* data, std::size_t bytes) override {
        Flush();
        if (tracing)
            Record("UpdateBuffer " + std::to_string(bytes));
        glNamedBufferData(name, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
    }

    uint32_t CreateTexture(const TextureDesc& d, const uint8_t* data) override {
        Flush();
        if (tracing)
            Record("CreateTexture " + Describe(d));
        GLFormat f = ToGL(d.format);
        if (!f.internal)
            return 0;
        GLuint t = 0;
        glCreateTextures(d.faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &t);
        glTextureStorage2D(t, GLsizei(d.levels), f.internal, GLsizei(d.width), GLsizei(d.height));
        glTextureParameteri(t, GL_TEXTURE_MAX_LEVEL, GLint(d.levels) - 1);
        ++m_live;
        Upload(t, d, data);
        return t;
    }

    void UpdateTexture(uint32_t name, const TextureDesc& d, const uint8_t* data) override {
        Flush();
        if (tracing)
            Record("UpdateTexture " + Describe(d));
        Upload(name, d, data);
    }

    uint32_t CreateTarget(const TargetDesc& d) override {
        Flush();
        if (tracing)
            Record("CreateTarget " + Describe(d));
        GLFormat f = ToGL(d.format);
        if (!f.internal || f.compressed)
            return 0;
        GLTarget t;
        t.d = d;
        if (d.samples > 1) {
            glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &t.tex);
            glTextureStorage2DMultisample(t.tex, GLsizei(d.samples), f.internal, GLsizei(d.width),
                                          GLsizei(d.height), GL_TRUE);
            glCreateTextures(GL_TEXTURE_2D, 1, &t.resolve);
            glTextureStorage2D(t.resolve, 1, f.internal, GLsizei(d.width), GLsizei(d.height));
        } else {
            glCreateTextures(GL_TEXTURE_2D, 1, &t.tex);
            glTextureStorage2D(t.tex, 1, f.internal, GLsizei(d.width), GLsizei(d.height));
        }
        uint32_t id = ++m_nextTarget;
        m_targets[id] = t;
        ++m_live;
        return id;
    }

    uint32_t CreateQuery() override {
        Flush();
        if (tracing)
            Record("CreateQuery");
        GLuint q = 0;
        glCreateQueries(GL_SAMPLES_PASSED, 1, &q);
        ++m_live;
        return q;
    }

    void Delete(int kind, uint32_t name) override {
        Flush();
        if (tracing)
            Record("Delete " + std::to_string(kind));
        if (!name)
            return;
        GLuint n = name;
        switch (kind) {
        case kBuffer:
            ForgetBuffer(n);
            glDeleteBuffers(1, &n);
            break;
        case kTexture:
            glDeleteTextures(1, &n);
            ForgetTexture(n);
            break;
        case kProgram:
            glDeleteProgram(n);
            if (m_currentProgram == n)
                m_currentProgram = 0;
            break;
        case kQuery:
            glDeleteQueries(1, &n);
            break;
        case kTarget: {
            auto it = m_targets.find(name);
            if (it == m_targets.end())
                return;
            ForgetTexture(it->second.tex);
            ForgetTexture(it->second.resolve);
            DeleteTargetGL(it->second);
            m_targets.erase(it);
            break;
        }
        default:
            return;
        }
        --m_live;
    }

    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override {
        Flush();
        if (tracing)
            Record("EndFrame");
        glFlush();
    }

    bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) override {
        Flush();
        std::string line = "BindTargets";
        for (uint32_t c : colors)
            line += c ? " c" : " -";
        line += depth ? " d" : " -";
        if (tracing)
            Record(line);
        GLsizei w = 0, h = 0;
        std::vector<GLenum> buffers;
        for (unsigned i = 0; i < 8; ++i) {
            const GLTarget* t = i < colors.size() ? Find(colors[i]) : nullptr;
            glNamedFramebufferTexture(m_drawFbo, GL_COLOR_ATTACHMENT0 + i, t ? t->tex : 0, 0);
            if (i < colors.size())
                buffers.push_back(t ? GL_COLOR_ATTACHMENT0 + i : GL_NONE);
            if (t) {
                w = GLsizei(t->d.width);
                h = GLsizei(t->d.height);
            }
        }
        const GLTarget* dt = Find(depth);
        glNamedFramebufferTexture(m_drawFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(m_drawFbo, GL_DEPTH_ATTACHMENT, 0, 0);
        if (dt) {
            GLenum at =
                dt->d.format == eFormatD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
            glNamedFramebufferTexture(m_drawFbo, at, dt->tex, 0);
            w = GLsizei(dt->d.width);
            h = GLsizei(dt->d.height);
        }
        if (buffers.empty())
            buffers.push_back(GL_NONE);
        glNamedFramebufferDrawBuffers(m_drawFbo, GLsizei(buffers.size()), buffers.data());
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        if (w == 0)
            return false;
        glViewport(0, 0, w, h);
        return glCheckNamedFramebufferStatus(m_drawFbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override {
        Flush();
        if (tracing)
            Record("Clear " + std::to_string(flags));
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glDisable(GL_SCISSOR_TEST);
        if (flags & eClearColor) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            for (int i = 0; i < 8; ++i) {
                GLint type = GL_NONE;
                glGetNamedFramebufferAttachmentParameteriv(m_drawFbo, GL_COLOR_ATTACHMENT0 + i,
                                                           GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                                           &type);
                if (type != GL_NONE)
                    glClearNamedFramebufferfv(m_drawFbo, GL_COLOR, i, color);
            }
            ApplyColorMask();
        }
        if (flags & (eClearDepth | eClearStencil)) {
            glDepthMask(GL_TRUE);
            glStencilMask(0xFF);
            GLint dsType = GL_NONE;
            glGetNamedFramebufferAttachmentParameteriv(
                m_drawFbo, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &dsType);
            if ((flags & eClearDepth) && (flags & eClearStencil) && dsType != GL_NONE) {
                glClearNamedFramebufferfi(m_drawFbo, GL_DEPTH_STENCIL, 0, depth, GLint(stencil));
            } else {
                if (flags & eClearDepth)
                    glClearNamedFramebufferfv(m_drawFbo, GL_DEPTH, 0, &depth);
                if ((flags & eClearStencil) && dsType != GL_NONE) {
                    GLint s = GLint(stencil);
                    glClearNamedFramebufferiv(m_drawFbo, GL_STENCIL, 0, &s);
                }
            }
            glDepthMask(m_depth.write ? GL_TRUE : GL_FALSE);
        }
    }

    bool ReadTarget(uint32_t name, std::vector<uint8_t>* out, unsigned* pitch) override {
        Flush();
        const GLTarget* t = Find(name);
        const std::size_t row = t ? std::size_t(t->d.width) * 4 : 0;
        *pitch = unsigned(row);
        // Every byte is read over, so the vector is only sized: a caller that reads the same
        // target each frame keeps its block and nothing is cleared first.
        out->resize(t ? row * t->d.height : 0);
        return ReadTargetInto(name, out->data(), out->size(), *pitch);
    }

    bool ReadTargetInto(uint32_t name, uint8_t* out, std::size_t bytes, unsigned pitch) override {
        Flush();
        if (tracing)
            Record("ReadTarget");
        GLTarget* t = Find(name);
        if (!t)
            return false;
        const TargetDesc& d = t->d;
        const unsigned bpp = 4;
        const std::size_t row = std::size_t(d.width) * bpp;
        if (!out || pitch % bpp || pitch < row ||
            (d.height && std::size_t(pitch) * (d.height - 1) + row > bytes))
            return false;
        GLuint src = Resolved(*t);
        glNamedFramebufferTexture(m_readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
        glNamedFramebufferTexture(m_readFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(m_readFbo, GL_DEPTH_ATTACHMENT, 0, 0);
        GLenum fmt, type;
        if (d.depth) {
            glNamedFramebufferTexture(m_readFbo, AttachmentOf(d), src, 0);
            glNamedFramebufferReadBuffer(m_readFbo, GL_NONE);
            fmt = GL_DEPTH_COMPONENT;
            type = GL_FLOAT;
        } else {
            glNamedFramebufferTexture(m_readFbo, GL_COLOR_ATTACHMENT0, src, 0);
            glNamedFramebufferReadBuffer(m_readFbo, GL_COLOR_ATTACHMENT0);
            GLFormat f = ToGL(d.format);
            fmt = f.format;
            type = f.type;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / bpp));
        glReadnPixels(0, 0, GLsizei(d.width), GLsizei(d.height), fmt, type,
                      GLsizei(std::min<std::size_t>(bytes, INT32_MAX)), out);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        return glGetError() == GL_NO_ERROR;
    }

    bool CopyTarget(uint32_t dst, uint32_t src) override {
        Flush();
        if (tracing)
            Record("CopyTarget");
        GLTarget* s = Find(src);
        GLTarget* d = Find(dst);
        if (!s || !d || s->d.depth != d->d.depth)
            return false;
        if (d->d.samples > 1 && s->d.samples != d->d.samples)
            return false;
        Blit(s->tex, s->d, d->tex, d->d);
        return glGetError() == GL_NO_ERROR;
    }

    void SetViewport(int x, int y, int width, int height) override {
        Flush();
        Backend::SetViewport(x, y, width, height);
        glViewport(x, y, width, height);
    }

    void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) override {
        Flush();
        if (tracing)
            Record("SetStates " + std::to_string(r.fill) + " " + std::to_string(r.cull) + " " +
                   std::to_string(blend) + " " + std::to_string(d.test) + std::to_string(d.write) +
                   std::to_string(d.func));
        glPolygonMode(GL_FRONT_AND_BACK, r.fill == eFillWire ? GL_LINE : GL_FILL);
        if (r.cull == eCullNone) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.cull == eCullFront ? GL_FRONT : GL_BACK);
        }
        if (r.depthBias != 0) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0.0f, float(r.depthBias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        m_colorMask = ~(blend >> 8) & 0xFu;
        ApplyColorMask();
        switch (blend & 0xFFu) {
        case eBlendOver:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case eBlendPremultipliedOver:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case eBlendAdd:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case eBlendMultiply:
            glEnable(GL_BLEND);
            glBlendFunc(GL_DST_COLOR, GL_ZERO);
            break;
        default:
            glDisable(GL_BLEND);
            break;
        }
        if (d.test) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(d.func));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(d.write ? GL_TRUE : GL_FALSE);
        m_depth = d;
    }

    // Out of the draw's own code, which runs once per node next to the
    // driver's and is kept small for the instruction cache.
    __attribute__((noinline, cold)) void RecordDraw(const DrawCall& c) {
        bool textured = false;
        if (c.textures)
            for (const auto& t : *c.textures)
                textured = textured || t.name != 0;
        Record("Draw " + std::to_string(int(c.prim)) + " " + std::to_string(c.first) + " " +
               std::to_string(c.count) + " " + std::to_string(c.instanceCount) +
               (c.indexBuffer ? " indexed" : "") + (textured ? " textured" : ""));
    }

    // Draws are queued and issued together, in order, when anything else
    // reaches the back end (every other entry point issues the queue first)
    // or the queue is full. The layer's per-node work and the driver's long
    // draw path then take turns in runs instead of alternating at every node,
    // so each keeps its code in the instruction cache. Tracing draws at once,
    // so that a draw's GL errors are seen by the draw.
    bool Draw(const DrawCall& c) override {
        if (tracing) {
            Flush();
            RecordDraw(c);
            if (!c.vertices.format || !c.program)
                return false;
            Queue(c);
            IssueQueue();
            return glGetError() == GL_NO_ERROR;
        }
        if (!c.vertices.format || !c.program)
            return false;
        Queue(c);
        if (m_queue.size() >= kQueueLength)
            Flush();
        return true;
    }

    bool CompileProgram(const ProgramSource& src, ProgramInfo* info, std::string* log) override {
        Flush();
        if (tracing)
            Record("CompileProgram");
        auto compile = [&](GLenum type, const std::string& text) -> GLuint {
            GLuint sh = glCreateShader(type);
            const char* p = text.c_str();
            glShaderSource(sh, 1, &p, nullptr);
            glCompileShader(sh);
            GLint ok = 0;
            glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                *log = InfoLog(sh, false);
                glDeleteShader(sh);
                return 0;
            }
            return sh;
        };
        GLuint vs = compile(GL_VERTEX_SHADER, src.vertex);
        if (!vs)
            return false;
        GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment);
        if (!fs) {
            glDeleteShader(vs);
            return false;
        }
        GLuint prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glLinkProgram(prog);
        glDetachShader(prog, vs);
        glDetachShader(prog, fs);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            *log = InfoLog(prog, true);
            glDeleteProgram(prog);
            return false;
        }
        ++m_live;
        info->program = prog;
        Reflect(prog, info);
        return true;
    }

    void BeginQuery(uint32_t name) override {
        Flush();
        if (tracing)
            Record("BeginQuery");
        glBeginQuery(GL_SAMPLES_PASSED, name);
    }
    void EndQuery(uint32_t) override {
        Flush();
        if (tracing)
            Record("EndQuery");
        glEndQuery(GL_SAMPLES_PASSED);
    }
    bool QueryResult(uint32_t name, uint64_t* samples, bool wait) override {
        Flush();
        if (tracing)
            Record("QueryResult");
        if (!wait) {
            GLuint avail = 0;
            glGetQueryObjectuiv(name, GL_QUERY_RESULT_AVAILABLE, &avail);
            if (!avail)
                return false;
        }
        GLuint64 v = 0;
        glGetQueryObjectui64v(name, GL_QUERY_RESULT, &v);
        *samples = v;
        return true;
    }

private:
    static std::string Describe(const TextureDesc& d) {
        return std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
               std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
               std::to_string(d.faces);
    }
    static std::string Describe(const TargetDesc& d) {
        return std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
               std::to_string(d.format) + " s" + std::to_string(d.samples) +
               (d.depth ? " depth" : " color");
    }

    static GLenum AttachmentOf(const TargetDesc& d) {
        return d.format == eFormatD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }

    GLTarget* Find(uint32_t id) {
        auto it = m_targets.find(id);
        return it == m_targets.end() ? nullptr : &it->second;
    }

    void DeleteTargetGL(GLTarget& t) {
        if (t.tex)
            glDeleteTextures(1, &t.tex);
        if (t.resolve)
            glDeleteTextures(1, &t.resolve);
        t.tex = t.resolve = 0;
    }

    void Blit(GLuint srcTex, const TargetDesc& s, GLuint dstTex, const TargetDesc& d) {
        GLenum at = s.depth ? AttachmentOf(s) : GL_COLOR_ATTACHMENT0;
        GLenum dat = d.depth ? AttachmentOf(d) : GL_COLOR_ATTACHMENT0;
        for (GLuint f : {m_readFbo, m_blitFbo}) {
            glNamedFramebufferTexture(f, GL_COLOR_ATTACHMENT0, 0, 0);
            glNamedFramebufferTexture(f, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
            glNamedFramebufferTexture(f, GL_DEPTH_ATTACHMENT, 0, 0);
        }
        glNamedFramebufferTexture(m_readFbo, at, srcTex, 0);
        glNamedFramebufferTexture(m_blitFbo, dat, dstTex, 0);
        glNamedFramebufferReadBuffer(m_readFbo, s.depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(m_blitFbo, d.depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
        GLbitfield mask = GL_COLOR_BUFFER_BIT;
        if (s.depth)
            mask = (s.format == eFormatD24S8 && d.format == eFormatD24S8)
                       ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                       : GL_DEPTH_BUFFER_BIT;
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBlitNamedFramebuffer(m_readFbo, m_blitFbo, 0, 0, GLint(s.width), GLint(s.height), 0, 0,
                               GLint(d.width), GLint(d.height), mask, GL_NEAREST);
        ApplyColorMask();
    }

    // The single-sample texture holding the target's pixels, resolved now.
    GLuint Resolved(GLTarget& t) {
        if (t.d.samples <= 1)
            return t.tex;
        TargetDesc single = t.d;
        single.samples = 1;
        Blit(t.tex, t.d, t.resolve, single);
        return t.resolve;
    }

    // Vertex inputs by usage: see AttributeLocation.
    static int LocationOf(const VertexField& f, bool instanced) {
        if (f.usage == eUsageObjectID)
            return instanced ? kLocInstanceObjectID : kLocObjectID;
        if (instanced)
            return f.Semantic() == eUsageTexCoord && f.Set() >= 2 && f.Set() <= 5
                       ? int(kLocInstanceRow0 + f.Set() - 2)
                       : -1;
        switch (f.Semantic()) {
        case eUsagePosition:
            return f.Set() == 0 ? kLocPosition : -1;
        case eUsageNormal:
            return f.Set() == 0 ? kLocNormal : -1;
        case eUsageColor:
            return f.Set() == 0 ? kLocColor : -1;
        case eUsageTexCoord:
            return f.Set() < unsigned(kTexCoordSets) ? int(kLocTexCoord0 + f.Set()) : -1;
        case eUsageTangent:
            return kLocTangent;
        case eUsageBitangent:
            return kLocBitangent;
        default:
            return -1;
        }
    }

    // A vertex array per combination of buffers, formats and offsets, made at
    // its first draw and dropped with its buffers.
    struct VaoKey {
        GLuint vb, ib, ivb;
        const AVertexFormat *vf, *ivf;
        unsigned vstart, istart, vfields, ifields;
        bool operator==(const VaoKey& o) const {
            return vb == o.vb && ib == o.ib && ivb == o.ivb && vf == o.vf && ivf == o.ivf &&
                   vstart == o.vstart && istart == o.istart && vfields == o.vfields &&
                   ifields == o.ifields;
        }
    };
    struct VaoKeyHash {
        std::size_t operator()(const VaoKey& k) const {
            std::size_t h = std::hash<const void*>()(k.vf);
            for (std::size_t v :
                 {std::size_t(k.vb), std::size_t(k.ib), std::size_t(k.ivb), std::size_t(k.vstart),
                  std::size_t(k.istart), std::hash<const void*>()(k.ivf)})
                h = h * 1000003u ^ v;
            return h;
        }
    };

    GLuint VertexArrayFor(const DrawCall& c) {
        const bool inst = c.instanceCount && c.instances.format;
        VaoKey key{c.vertices.buffer,
                   c.indexBuffer,
                   inst ? c.instances.buffer : 0,
                   c.vertices.format,
                   inst ? c.instances.format : nullptr,
                   c.vertices.startWords,
                   inst ? c.instances.startWords : 0,
                   c.vertices.format->FieldCount(),
                   inst ? c.instances.format->FieldCount() : 0};
        // Most vertex buffers draw with one vertex array: the last one found
        // for the buffer sits in a flat row and is tried first.
        if (key.vb < m_lastVaoOfVb.size()) {
            const auto& last = m_lastVaoOfVb[key.vb];
            if (last.second && last.first == key)
                return last.second;
        }
        return FindOrMakeVertexArray(c, key, inst);
    }

    __attribute__((noinline)) GLuint FindOrMakeVertexArray(const DrawCall& c, const VaoKey& key,
                                                           bool inst) {
        if (key.vb < m_vaoOfVb.size())
            for (const auto& e : m_vaoOfVb[key.vb])
                if (e.first == key) {
                    m_lastVaoOfVb[key.vb] = e;
                    return e.second;
                }
        GLuint vao = 0;
        glCreateVertexArrays(1, &vao);
        unsigned enabled = 0;
        SetupStream(vao, c.vertices, 0, false, &enabled);
        if (inst)
            SetupStream(vao, c.instances, 1, true, &enabled);
        for (GLuint i = 0; i < GLuint(kAttributeCount); ++i)
            if (enabled & (1u << i))
                glEnableVertexArrayAttrib(vao, i);
        glVertexArrayElementBuffer(vao, c.indexBuffer);
        m_vaos.emplace(key, vao);
        if (m_vaoOfVb.size() <= key.vb)
            m_vaoOfVb.resize(key.vb + 1);
        m_vaoOfVb[key.vb].emplace_back(key, vao);
        if (m_lastVaoOfVb.size() <= key.vb)
            m_lastVaoOfVb.resize(key.vb + 1);
        m_lastVaoOfVb[key.vb] = {key, vao};
        for (GLuint b : {key.vb, key.ib, key.ivb})
            if (b)
                m_vaosOfBuffer[b].push_back(key);
        return vao;
    }

    void ForgetBuffer(GLuint name) {
        auto list = m_vaosOfBuffer.find(name);
        if (list == m_vaosOfBuffer.end())
            return;
        for (const VaoKey& k : list->second) {
            auto it = m_vaos.find(k);
            if (it == m_vaos.end())
                continue; // gone with another of its buffers
            if (m_boundVao == it->second) {
                glBindVertexArray(0);
                m_boundVao = 0;
            }
            glDeleteVertexArrays(1, &it->second);
            if (k.vb < m_lastVaoOfVb.size() && m_lastVaoOfVb[k.vb].second == it->second)
                m_lastVaoOfVb[k.vb] = {};
            if (k.vb < m_vaoOfVb.size()) {
                auto& row = m_vaoOfVb[k.vb];
                row.erase(std::remove_if(
                              row.begin(), row.end(),
                              [&](const std::pair<VaoKey, GLuint>& e) { return e.first == k; }),
                          row.end());
            }
            m_vaos.erase(it);
        }
        m_vaosOfBuffer.erase(list);
    }

    void SetupStream(GLuint vao, const VertexStream& s, GLuint binding, bool instanced,
                     unsigned* enabled) {
        const AVertexFormat& f = *s.format;
        unsigned stride = f.Stride();
        glVertexArrayVertexBuffer(vao, binding, s.buffer, GLintptr(s.startWords) * 4,
                                  GLsizei(stride * 4));
        glVertexArrayBindingDivisor(vao, binding, instanced ? 1 : 0);
        for (unsigned i = 0; i < f.FieldCount(); ++i) {
            const VertexField& fld = f.Field(i);
            int loc = LocationOf(fld, instanced);
            if (loc < 0 || (*enabled & (1u << loc)))
                continue;
            GLuint offset = fld.offset * 4;
            if (fld.usage == eUsageObjectID)
                glVertexArrayAttribIFormat(vao, GLuint(loc), 1, GL_UNSIGNED_INT, offset);
            else if (fld.type == eColor32)
                glVertexArrayAttribFormat(vao, GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                          offset);
            else
                glVertexArrayAttribFormat(vao, GLuint(loc), GLint(fld.type + 1), GL_FLOAT, GL_FALSE,
                                          offset);
            glVertexArrayAttribBinding(vao, GLuint(loc), binding);
            *enabled |= 1u << loc;
        }
    }

    // A draw as issued: everything resolved but the GL calls themselves.
    struct QueuedDraw {
        GLenum mode = GL_TRIANGLES;
        GLenum indexType = 0; // 0: not indexed
        GLint first = 0;      // first vertex, or byte offset of the first index
        GLsizei count = 0;
        GLsizei instances = 0; // 0: not instanced
        GLuint program = 0, vao = 0;
        uint32_t uniforms = 0, uniformsEnd = 0; // in m_queuedUniforms
        uint32_t words = 0;                     // first of the uploads' words in m_queuedWords
        uint32_t textures = 0, texturesEnd = 0; // in m_queuedTextures
        bool mirrored = false;                  // the draw's camera turns the picture over
    };
    static constexpr std::size_t kQueueLength = 1024;

    // Copies what the draw needs out of the device's scratch (the uniform
    // values are the ones that changed since the program's previous draw,
    // queued or issued) and finds its vertex array.
    void Queue(const DrawCall& c) {
        if (m_queue.empty())
            t_waiting = this;
        m_queue.emplace_back();
        QueuedDraw& q = m_queue.back();
        q.mode = PrimitiveMode(c.prim);
        q.count = GLsizei(c.count);
        q.instances = GLsizei(c.instanceCount);
        if (c.indexBuffer) {
            q.indexType = c.index16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            q.first = GLint(c.first * (c.index16 ? 2u : 4u));
        } else {
            q.first = GLint(c.first);
        }
        q.program = c.program;
        q.mirrored = c.mirrored;
        q.vao = VertexArrayFor(c);
        q.uniforms = uint32_t(m_queuedUniforms.size());
        q.words = uint32_t(m_queuedWords.size());
        if (c.uniforms && c.words && !c.uniforms->empty()) {
            // The uploads' words lie in one block from the first word: it is
            // taken whole, and the uploads keep their offsets into it.
            std::size_t end = 0;
            for (const UniformUpload& u : *c.uniforms)
                end = std::max<std::size_t>(end, u.offset + UniformWords(u.type) *
                                                                std::size_t(std::max(u.count, 0)));
            end = std::min(end, c.words->size());
            m_queuedUniforms.insert(m_queuedUniforms.end(), c.uniforms->begin(), c.uniforms->end());
            m_queuedWords.insert(m_queuedWords.end(), c.words->data(), c.words->data() + end);
        }
        q.uniformsEnd = uint32_t(m_queuedUniforms.size());
        q.textures = uint32_t(m_queuedTextures.size());
        if (c.textures)
            m_queuedTextures.insert(m_queuedTextures.end(), c.textures->begin(), c.textures->end());
        q.texturesEnd = uint32_t(m_queuedTextures.size());
    }

    void Flush() {
        if (m_queue.empty())
            return;
        IssueQueue();
    }

    __attribute__((noinline)) void IssueQueue() {
        for (const QueuedDraw& q : m_queue)
            Issue(q);
        m_queue.clear();
        if (t_waiting == this)
            t_waiting = nullptr;
        m_queuedUniforms.clear();
        m_queuedWords.clear();
        m_queuedTextures.clear();
    }

    // Only GL calls and the compares that spare redundant ones.
    void Issue(const QueuedDraw& q) {
        // The winding that faces the viewer belongs to each draw's camera:
        // draws of two cameras can wait in one queue.
        if (q.mirrored != m_frontMirrored) {
            glFrontFace(q.mirrored ? GL_CCW : GL_CW);
            m_frontMirrored = q.mirrored;
        }
        if (q.program != m_currentProgram) {
            glUseProgram(q.program);
            m_currentProgram = q.program;
        }
        for (uint32_t i = q.uniforms; i < q.uniformsEnd; ++i)
            UploadUniform(m_queuedUniforms[i],
                          m_queuedWords.data() + q.words + m_queuedUniforms[i].offset);
        for (uint32_t i = q.textures; i < q.texturesEnd; ++i)
            BindTexture(m_queuedTextures[i]);
        if (q.vao != m_boundVao) {
            glBindVertexArray(q.vao);
            m_boundVao = q.vao;
        }
        if (q.indexType) {
            const void* offset = reinterpret_cast<const void*>(std::intptr_t(q.first));
            if (q.instances)
                glDrawElementsInstanced(q.mode, q.count, q.indexType, offset, q.instances);
            else
                glDrawElements(q.mode, q.count, q.indexType, offset);
        } else if (q.instances) {
            glDrawArraysInstanced(q.mode, q.first, q.count, q.instances);
        } else {
            glDrawArrays(q.mode, q.first, q.count);
        }
    }

    static void UploadUniform(const UniformUpload& u, const uint32_t* data) {
        const GLint loc = u.location;
        const GLsizei n = GLsizei(u.count);
        const auto* f = reinterpret_cast<const GLfloat*>(data);
        switch (u.type) {
        case uFloat:
            glUniform1fv(loc, n, f);
            break;
        case uVec2:
            glUniform2fv(loc, n, f);
            break;
        case uVec3:
            glUniform3fv(loc, n, f);
            break;
        case uVec4:
            glUniform4fv(loc, n, f);
            break;
        case uMat4:
            glUniformMatrix4fv(loc, n, GL_FALSE, f);
            break;
        case uUInt:
            glUniform1uiv(loc, n, reinterpret_cast<const GLuint*>(data));
            break;
        case uInt:
        case uBool:
            glUniform1iv(loc, n, reinterpret_cast<const GLint*>(data));
            break;
        default:
            break;
        }
    }

    void BindTexture(const TextureUpload& t) {
        if (t.unit < 0)
            return;
        if (m_units.size() <= unsigned(t.unit))
            m_units.resize(unsigned(t.unit) + 1);
        Unit& u = m_units[unsigned(t.unit)];
        GLuint tex = t.name;
        if (t.isTarget) {
            GLTarget* target = Find(t.name);
            tex = target ? Resolved(*target) : 0;
            glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        }
        if (u.texture != tex) {
            glBindTextureUnit(GLuint(t.unit), tex);
            u.texture = tex;
        }
        if (!u.sampler) {
            glCreateSamplers(1, &u.sampler);
            glBindSampler(GLuint(t.unit), u.sampler);
        }
        const bool mips = t.mips && !t.isTarget;
        const int level = mips ? t.level : -1;
        if (!u.configured || !(u.state == t.sampler) || u.mips != mips || u.level != level) {
            ConfigureSampler(u.sampler, t.sampler, mips, level);
            u.configured = true;
            u.state = t.sampler;
            u.mips = mips;
            u.level = level;
        }
    }

    void ForgetTexture(GLuint name) {
        if (!name)
            return;
        for (auto& u : m_units)
            if (u.texture == name)
                u.texture = 0;
    }

    static std::string InfoLog(GLuint object, bool program) {
        GLint length = 0;
        if (program)
            glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
        else
            glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
        std::string text(std::size_t(std::max(length, 1)), '\0');
        if (program)
            glGetProgramInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
        else
            glGetShaderInfoLog(object, GLsizei(text.size()), nullptr, &text[0]);
        text.resize(std::strlen(text.c_str()));
        return text;
    }

    static UniformType TypeOf(GLenum t) {
        switch (t) {
        case GL_FLOAT:
            return uFloat;
        case GL_FLOAT_VEC2:
            return uVec2;
        case GL_FLOAT_VEC3:
            return uVec3;
        case GL_FLOAT_VEC4:
            return uVec4;
        case GL_FLOAT_MAT4:
            return uMat4;
        case GL_INT:
            return uInt;
        case GL_UNSIGNED_INT:
            return uUInt;
        case GL_BOOL:
            return uBool;
        case GL_SAMPLER_2D:
            return uSampler2D;
        case GL_SAMPLER_CUBE:
            return uSamplerCube;
        case GL_SAMPLER_2D_SHADOW:
            return uSampler2DShadow;
        case GL_SAMPLER_3D:
            return uSampler3D;
        case GL_SAMPLER_1D:
            return uSampler1D;
        default:
            return uOther;
        }
    }

    // Active uniforms (with the values the program starts with) and inputs;
    // samplers get texture units in the order they are listed.
    static void Reflect(GLuint prog, ProgramInfo* info) {
        GLint count = 0, maxLength = 0;
        glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
        glGetProgramiv(prog, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
        std::vector<char> name(std::size_t(std::max(maxLength, 1)) + 1);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(prog, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                               name.data());
            ProgramUniform u;
            u.name.assign(name.data(), std::size_t(length));
            if (u.name.find('.') != std::string::npos)
                continue; // members of blocks and structures are not parameters
            u.location = glGetUniformLocation(prog, u.name.c_str());
            if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0)
                u.name.resize(u.name.size() - 3);
            u.type = TypeOf(type);
            u.count = size;
            if (u.location < 0 || u.type == uOther)
                continue;
            if (IsSamplerType(u.type)) {
                if (u.count != 1)
                    continue; // arrays of samplers are not offered
                u.unit = unit++;
                glProgramUniform1i(prog, u.location, u.unit);
            } else if (u.type == uInt || u.type == uBool) {
                glGetUniformiv(prog, u.location, reinterpret_cast<GLint*>(u.initial));
                u.hasInitial = true;
            } else if (u.type == uUInt) {
                glGetUniformuiv(prog, u.location, u.initial);
                u.hasInitial = true;
            } else {
                glGetUniformfv(prog, u.location, reinterpret_cast<GLfloat*>(u.initial));
                u.hasInitial = true;
            }
            info->uniforms.push_back(u);
        }
        glGetProgramiv(prog, GL_ACTIVE_ATTRIBUTES, &count);
        glGetProgramiv(prog, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
        name.assign(std::size_t(std::max(maxLength, 1)) + 1, 0);
        for (GLint i = 0; i < count; ++i) {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(prog, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                              name.data());
            GLint loc = glGetAttribLocation(prog, name.data());
            if (loc >= 0)
                info->attributes.push_back(loc);
        }
    }

    static void ConfigureSampler(GLuint sampler, const ASamplerState& s, bool mips, int level) {
        GLint minF = GL_LINEAR, magF = GL_LINEAR;
        if (s.Filter() == eFilterPoint) {
            minF = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            magF = GL_NEAREST;
        } else {
            minF = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        }
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minF);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magF);
        float aniso = s.Filter() == eFilterAnisotropic
                          ? float(std::max(1, std::min(16, s.MaxAnisotropy())))
                          : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, aniso);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s.AddressU())));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s.AddressV())));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(s.AddressW())));
        const vec4<float>& b = s.BorderColor();
        float border[4] = {b.x, b.y, b.z, b.w};
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        // A clamp of the level of detail to one level keeps the texture's
        // own level range, which other draws of the same texture share.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, level >= 0 ? float(level) : -1000.0f);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, level >= 0 ? float(level) : 1000.0f);
    }

    void Upload(GLuint t, const TextureDesc& d, const uint8_t* data) {
        if (!data)
            return;
        GLFormat f = ToGL(d.format);
        std::size_t off = 0;
        for (unsigned face = 0; face < d.faces; ++face) {
            for (unsigned l = 0; l < d.levels; ++l) {
                unsigned w = std::max(1u, d.width >> l), h = std::max(1u, d.height >> l);
                std::size_t bytes = FormatInfo::LevelBytes(d.format, w, h);
                if (d.faces == 6) {
                    if (f.compressed)
                        glCompressedTextureSubImage3D(t, GLint(l), 0, 0, GLint(face), GLsizei(w),
                                                      GLsizei(h), 1, f.internal, GLsizei(bytes),
                                                      data + off);
                    else
                        glTextureSubImage3D(t, GLint(l), 0, 0, GLint(face), GLsizei(w), GLsizei(h),
                                            1, f.format, f.type, data + off);
                } else {
                    if (f.compressed)
                        glCompressedTextureSubImage2D(t, GLint(l), 0, 0, GLsizei(w), GLsizei(h),
                                                      f.internal, GLsizei(bytes), data + off);
                    else
                        glTextureSubImage2D(t, GLint(l), 0, 0, GLsizei(w), GLsizei(h), f.format,
                                            f.type, data + off);
                }
                off += bytes;
            }
        }
    }

    EGLDisplay m_dpy = EGL_NO_DISPLAY;
    EGLContext m_ctx = EGL_NO_CONTEXT;
    GLuint m_drawFbo = 0, m_readFbo = 0, m_blitFbo = 0;
    GLuint m_currentProgram = 0, m_boundVao = 0;
    bool m_frontMirrored = false; // glFrontFace(GL_CW) is set with the context
    std::unordered_map<VaoKey, GLuint, VaoKeyHash> m_vaos;
    // The same by vertex-buffer name, for the draw's look-up.
    std::vector<std::vector<std::pair<VaoKey, GLuint>>> m_vaoOfVb;
    std::vector<std::pair<VaoKey, GLuint>> m_lastVaoOfVb;
    std::unordered_map<GLuint, std::vector<VaoKey>> m_vaosOfBuffer;
    struct Unit {
        GLuint texture = 0, sampler = 0;
        bool configured = false;
        ASamplerState state;
        bool mips = false;
        int level = -1;
    };
    std::vector<Unit> m_units;
    // Draws not issued yet (see Draw).
    std::vector<QueuedDraw> m_queue;
    // The back end whose queue holds draws made on this thread.
    static thread_local GLBackend* t_waiting;
    std::vector<UniformUpload> m_queuedUniforms;
    std::vector<uint32_t> m_queuedWords;
    std::vector<TextureUpload> m_queuedTextures;
    // Per program, per uniform slot: the words last uploaded.
    std::unordered_map<uint32_t, GLTarget> m_targets;
    uint32_t m_nextTarget = 0;
    int64_t m_live = 0;
    DepthDesc m_depth;
    uint32_t m_colorMask = 0xF;
    void ApplyColorMask() {
        glColorMask((m_colorMask & 1) ? GL_TRUE : GL_FALSE, (m_colorMask & 2) ? GL_TRUE : GL_FALSE,
                    (m_colorMask & 4) ? GL_TRUE : GL_FALSE, (m_colorMask & 8) ? GL_TRUE : GL_FALSE);
    }
};

thread_local GLBackend* GLBackend::t_waiting = nullptr;

} // namespace

std::unique_ptr<Backend> CreateGLBackend() {
    return std::make_unique<GLBackend>();
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
