// OpenGL 4.5 core back end on an EGL context without surfaces: everything,
// the window target included, draws into framebuffer objects.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

const char* kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 4) in uint aId;
layout(location = 5) in vec4 aRow0;
layout(location = 6) in vec4 aRow1;
layout(location = 7) in vec4 aRow2;
layout(location = 8) in vec4 aRow3;
layout(location = 9) in uint aInstId;
// Matrices are row-vector matrices uploaded as stored: M * v here is v * M there.
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
uniform bool uHasColor;
uniform bool uHasId;
uniform bool uInstanced;
uniform bool uInstHasId;
uniform uint uObjectId;
out vec4 vColor;
out vec2 vUV;
flat out uint vId;
void main() {
  vec4 p = vec4(aPos, 1.0);
  if (uInstanced) p = mat4(aRow0, aRow1, aRow2, aRow3) * p;
  gl_Position = uProj * (uView * (uWorld * p));
  vColor = uHasColor ? aColor : vec4(1.0);
  vUV = aUV;
  vId = uInstanced && uInstHasId ? aInstId : (uHasId ? aId : uObjectId);
}
)";

const char* kFragmentShader = R"(#version 450 core
in vec4 vColor;
in vec2 vUV;
flat in uint vId;
uniform vec4 uColor;
uniform bool uHasTex;
uniform bool uAlphaTest;
uniform float uAlphaRef;
layout(binding = 0) uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oId;
void main() {
  vec4 c = vColor * uColor;
  if (uHasTex) c *= texture(uTex, vUV);
  if (uAlphaTest && c.a < uAlphaRef) discard;
  oColor = c;
  // Bytes from the lowest up, so a 32-bit read of an RGBA8 target gives the id.
  oId = vec4(float(vId & 0xFFu), float((vId >> 8) & 0xFFu), float((vId >> 16) & 0xFFu), float(vId >> 24)) / 255.0;
}
)";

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

struct GLTarget {
    TargetDesc d;
    GLuint tex = 0;
    GLuint resolve = 0; // single-sample copy of a multisampled target
};

class GLBackend : public Backend {
public:
    ~GLBackend() override {
        if (m_ctx != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx);
            for (auto& t : m_targets)
                DeleteTargetGL(t.second);
            if (m_prog)
                glDeleteProgram(m_prog);
            if (m_vao)
                glDeleteVertexArrays(1, &m_vao);
            GLuint fbos[3] = {m_drawFbo, m_readFbo, m_blitFbo};
            glDeleteFramebuffers(3, fbos);
            if (m_sampler)
                glDeleteSamplers(1, &m_sampler);
            eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_dpy, m_ctx);
        }
        // The display stays initialised: other devices of the process may share it.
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
            *error = L"EGL display could not be initialised";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            *error = L"EGL has no desktop OpenGL";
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
            *error = L"no OpenGL 4.5 core context";
            return false;
        }
        if (!eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, m_ctx)) {
            *error = L"the OpenGL context cannot be made current without a surface";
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
        glCreateVertexArrays(1, &m_vao);
        glCreateSamplers(1, &m_sampler);
        if (!BuildProgram(error))
            return false;

        caps->Renderer = Widen(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        GLint drawBuffers = 1;
        glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
        caps->MaxRenderTargets = unsigned(std::min(drawBuffers, 8));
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
        eglMakeCurrent(m_dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, on ? m_ctx : EGL_NO_CONTEXT);
    }

    int64_t LiveObjects() const override { return m_live; }

    uint32_t CreateBuffer(const void* data, std::size_t bytes) override {
        Record("CreateBuffer " + std::to_string(bytes));
        GLuint b = 0;
        glCreateBuffers(1, &b);
        glNamedBufferData(b, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
        ++m_live;
        return b;
    }

    void UpdateBuffer(uint32_t name, const void* data, std::size_t bytes) override {
        Record("UpdateBuffer " + std::to_string(bytes));
        glNamedBufferData(name, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
    }

    uint32_t CreateTexture(const TextureDesc& d, const uint8_t* data) override {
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
        Record("UpdateTexture " + Describe(d));
        Upload(name, d, data);
    }

    uint32_t CreateTarget(const TargetDesc& d) override {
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
        Record("CreateQuery");
        GLuint q = 0;
        glCreateQueries(GL_SAMPLES_PASSED, 1, &q);
        ++m_live;
        return q;
    }

    void Delete(int kind, uint32_t name) override {
        Record("Delete " + std::to_string(kind));
        if (!name)
            return;
        GLuint n = name;
        switch (kind) {
        case kBuffer:
            glDeleteBuffers(1, &n);
            break;
        case kTexture:
            glDeleteTextures(1, &n);
            break;
        case kQuery:
            glDeleteQueries(1, &n);
            break;
        case kTarget: {
            auto it = m_targets.find(name);
            if (it == m_targets.end())
                return;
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
        Record("EndFrame");
        glFlush();
    }

    bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) override {
        std::string line = "BindTargets";
        for (uint32_t c : colors)
            line += c ? " c" : " -";
        line += depth ? " d" : " -";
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
        Record("ReadTarget");
        GLTarget* t = Find(name);
        if (!t)
            return false;
        GLuint src = Resolved(*t);
        const TargetDesc& d = t->d;
        glNamedFramebufferTexture(m_readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
        glNamedFramebufferTexture(m_readFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(m_readFbo, GL_DEPTH_ATTACHMENT, 0, 0);
        GLenum fmt, type;
        unsigned bpp = 4;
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
        *pitch = d.width * bpp;
        out->assign(std::size_t(*pitch) * d.height, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadnPixels(0, 0, GLsizei(d.width), GLsizei(d.height), fmt, type, GLsizei(out->size()),
                      out->data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        return glGetError() == GL_NO_ERROR;
    }

    bool CopyTarget(uint32_t dst, uint32_t src) override {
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

    void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) override {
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
        switch (blend) {
        case eBlendOver:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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

    bool Draw(const DrawCall& c) override {
        Record("Draw " + std::to_string(int(c.prim)) + " " + std::to_string(c.first) + " " +
               std::to_string(c.count) + " " + std::to_string(c.instanceCount) +
               (c.indexBuffer ? " indexed" : "") + (c.texture ? " textured" : ""));
        glUseProgram(m_prog);
        glUniformMatrix4fv(m_uWorld, 1, GL_FALSE, c.world);
        glUniformMatrix4fv(m_uView, 1, GL_FALSE, c.view);
        glUniformMatrix4fv(m_uProj, 1, GL_FALSE, c.proj);
        glUniform4fv(m_uColor, 1, c.color);
        glUniform1ui(m_uObjectId, c.objectId);
        glUniform1i(m_uAlphaTest, c.alphaTest ? 1 : 0);
        glUniform1f(m_uAlphaRef, c.alphaRef);
        for (GLuint i = 0; i < 10; ++i)
            glDisableVertexArrayAttrib(m_vao, i);
        bool hasColor = false, hasId = false, instHasId = false;
        if (!c.vertices.format)
            return false;
        SetupStream(c.vertices, 0, false, &hasColor, &hasId);
        if (c.instanceCount && c.instances.format)
            SetupStream(c.instances, 1, true, nullptr, &instHasId);
        glUniform1i(m_uHasColor, hasColor);
        glUniform1i(m_uHasId, hasId);
        glUniform1i(m_uInstanced, c.instanceCount > 0 && c.instances.format);
        glUniform1i(m_uInstHasId, instHasId);
        GLuint tex = 0;
        if (c.texture) {
            if (c.textureIsTarget) {
                GLTarget* t = Find(c.texture);
                if (t && !t->d.depth)
                    tex = Resolved(*t);
                glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
            } else {
                tex = c.texture;
            }
        }
        glUniform1i(m_uHasTex, tex ? 1 : 0);
        glBindTextureUnit(0, tex);
        if (tex)
            ConfigureSampler(c.sampler, c.textureMips && !c.textureIsTarget);
        glBindSampler(0, m_sampler);
        glVertexArrayElementBuffer(m_vao, c.indexBuffer);
        glBindVertexArray(m_vao);
        GLsizei instances = c.instanceCount ? GLsizei(c.instanceCount) : 1;
        if (c.indexBuffer) {
            const std::size_t bytes = c.index16 ? 2 : 4;
            glDrawElementsInstanced(PrimitiveMode(c.prim), GLsizei(c.count),
                                    c.index16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(c.first * bytes), instances);
        } else {
            glDrawArraysInstanced(PrimitiveMode(c.prim), GLint(c.first), GLsizei(c.count),
                                  instances);
        }
        glBindVertexArray(0);
        return glGetError() == GL_NO_ERROR;
    }

    void BeginQuery(uint32_t name) override {
        Record("BeginQuery");
        glBeginQuery(GL_SAMPLES_PASSED, name);
    }
    void EndQuery(uint32_t) override {
        Record("EndQuery");
        glEndQuery(GL_SAMPLES_PASSED);
    }
    bool QueryResult(uint32_t name, uint64_t* samples, bool wait) override {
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
        glBlitNamedFramebuffer(m_readFbo, m_blitFbo, 0, 0, GLint(s.width), GLint(s.height), 0, 0,
                               GLint(d.width), GLint(d.height), mask, GL_NEAREST);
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

    void SetupStream(const VertexStream& s, GLuint binding, bool instanced, bool* hasColor,
                     bool* hasId) {
        const AVertexFormat& f = *s.format;
        unsigned stride = f.Stride();
        glVertexArrayVertexBuffer(m_vao, binding, s.buffer, GLintptr(s.startWords) * 4,
                                  GLsizei(stride * 4));
        glVertexArrayBindingDivisor(m_vao, binding, instanced ? 1 : 0);
        for (unsigned i = 0; i < f.FieldCount(); ++i) {
            const VertexField& fld = f.Field(i);
            int loc = -1;
            bool integer = false;
            if (fld.usage == eUsageObjectID) {
                loc = instanced ? 9 : 4;
                integer = true;
            } else if (instanced && fld.Semantic() == eUsageTexCoord && fld.Set() >= 2 &&
                       fld.Set() <= 5) {
                loc = int(5 + fld.Set() - 2);
            } else if (!instanced) {
                switch (fld.usage) {
                case eUsagePosition:
                    loc = 0;
                    break;
                case eUsageNormal:
                    loc = 1;
                    break;
                case eUsageColor:
                    loc = 2;
                    break;
                case eUsageTexCoord:
                    loc = 3;
                    break;
                default:
                    break;
                }
            }
            if (loc < 0)
                continue;
            GLuint offset = fld.offset * 4;
            if (integer) {
                glVertexArrayAttribIFormat(m_vao, GLuint(loc), 1, GL_UNSIGNED_INT, offset);
                if (hasId)
                    *hasId = true;
            } else if (fld.type == eColor32) {
                glVertexArrayAttribFormat(m_vao, GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                          offset);
            } else {
                glVertexArrayAttribFormat(m_vao, GLuint(loc), GLint(fld.type + 1), GL_FLOAT,
                                          GL_FALSE, offset);
            }
            if (loc == 2 && hasColor)
                *hasColor = true;
            glVertexArrayAttribBinding(m_vao, GLuint(loc), binding);
            glEnableVertexArrayAttrib(m_vao, GLuint(loc));
        }
    }

    void ConfigureSampler(const ASamplerState& s, bool mips) {
        GLint minF = GL_LINEAR, magF = GL_LINEAR;
        if (s.Filter() == eFilterPoint) {
            minF = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
            magF = GL_NEAREST;
        } else {
            minF = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        }
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, minF);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, magF);
        float aniso = s.Filter() == eFilterAnisotropic
                          ? float(std::max(1, std::min(16, s.MaxAnisotropy())))
                          : 1.0f;
        glSamplerParameterf(m_sampler, GL_TEXTURE_MAX_ANISOTROPY, aniso);
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s.AddressU())));
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s.AddressV())));
        glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(s.AddressW())));
        const vec4<float>& b = s.BorderColor();
        float border[4] = {b.x, b.y, b.z, b.w};
        glSamplerParameterfv(m_sampler, GL_TEXTURE_BORDER_COLOR, border);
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

    bool BuildProgram(std::wstring* error) {
        auto compile = [&](GLenum type, const char* src) -> GLuint {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            GLint ok = 0;
            glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[2048] = {0};
                glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
                *error = L"built-in shader does not compile: " + Widen(log);
                glDeleteShader(s);
                return 0;
            }
            return s;
        };
        GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kFragmentShader) : 0;
        if (!vs || !fs) {
            if (vs)
                glDeleteShader(vs);
            return false;
        }
        m_prog = glCreateProgram();
        glAttachShader(m_prog, vs);
        glAttachShader(m_prog, fs);
        glLinkProgram(m_prog);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(m_prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            *error = L"built-in shader does not link";
            return false;
        }
        m_uWorld = glGetUniformLocation(m_prog, "uWorld");
        m_uView = glGetUniformLocation(m_prog, "uView");
        m_uProj = glGetUniformLocation(m_prog, "uProj");
        m_uColor = glGetUniformLocation(m_prog, "uColor");
        m_uHasColor = glGetUniformLocation(m_prog, "uHasColor");
        m_uHasId = glGetUniformLocation(m_prog, "uHasId");
        m_uInstanced = glGetUniformLocation(m_prog, "uInstanced");
        m_uInstHasId = glGetUniformLocation(m_prog, "uInstHasId");
        m_uObjectId = glGetUniformLocation(m_prog, "uObjectId");
        m_uHasTex = glGetUniformLocation(m_prog, "uHasTex");
        m_uAlphaTest = glGetUniformLocation(m_prog, "uAlphaTest");
        m_uAlphaRef = glGetUniformLocation(m_prog, "uAlphaRef");
        return true;
    }

    EGLDisplay m_dpy = EGL_NO_DISPLAY;
    EGLContext m_ctx = EGL_NO_CONTEXT;
    GLuint m_drawFbo = 0, m_readFbo = 0, m_blitFbo = 0, m_vao = 0, m_sampler = 0, m_prog = 0;
    GLint m_uWorld = -1, m_uView = -1, m_uProj = -1, m_uColor = -1, m_uHasColor = -1, m_uHasId = -1,
          m_uInstanced = -1, m_uInstHasId = -1, m_uObjectId = -1, m_uHasTex = -1, m_uAlphaTest = -1,
          m_uAlphaRef = -1;
    std::unordered_map<uint32_t, GLTarget> m_targets;
    uint32_t m_nextTarget = 0;
    int64_t m_live = 0;
    DepthDesc m_depth;
};

} // namespace

std::unique_ptr<Backend> CreateGLBackend() {
    return std::make_unique<GLBackend>();
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
