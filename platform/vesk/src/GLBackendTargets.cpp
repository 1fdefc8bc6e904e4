#include "GLBackendPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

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

} // namespace

bool GLBackend::BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) {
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

void GLBackend::Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) {
    Flush();
    if (tracing)
        Record("Clear " + std::to_string(flags));
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    glDisable(GL_SCISSOR_TEST);
    if (flags & eClearColor) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        for (int i = 0; i < 8; ++i) {
            GLint type = GL_NONE;
            glGetNamedFramebufferAttachmentParameteriv(
                m_drawFbo, GL_COLOR_ATTACHMENT0 + i, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_NONE)
                glClearNamedFramebufferfv(m_drawFbo, GL_COLOR, i, color);
        }
        ApplyColorMask();
    }
    if (flags & (eClearDepth | eClearStencil)) {
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        GLint dsType = GL_NONE;
        glGetNamedFramebufferAttachmentParameteriv(m_drawFbo, GL_STENCIL_ATTACHMENT,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &dsType);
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

bool GLBackend::ReadTarget(uint32_t name, std::vector<uint8_t>* out, unsigned* pitch) {
    Flush();
    const GLTarget* t = Find(name);
    const std::size_t row = t ? std::size_t(t->d.width) * 4 : 0;
    *pitch = unsigned(row);
    // Every byte is read over, so the vector is only sized: a caller that reads the same
    // target each frame keeps its block and nothing is cleared first.
    out->resize(t ? row * t->d.height : 0);
    return ReadTargetInto(name, out->data(), out->size(), *pitch);
}

bool GLBackend::ReadTargetInto(uint32_t name, uint8_t* out, std::size_t bytes, unsigned pitch) {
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

bool GLBackend::CopyTarget(uint32_t dst, uint32_t src) {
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

void GLBackend::SetViewport(int x, int y, int width, int height) {
    Flush();
    Backend::SetViewport(x, y, width, height);
    glViewport(x, y, width, height);
}

void GLBackend::SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) {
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

GLenum GLBackend::AttachmentOf(const TargetDesc& d) {
    return d.format == eFormatD24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

void GLBackend::Blit(GLuint srcTex, const TargetDesc& s, GLuint dstTex, const TargetDesc& d) {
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

} // namespace detail
} // namespace Devices
} // namespace Vesk
