#include "GLBackendPrivate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Vesk {
namespace Devices {
namespace detail {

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

uint32_t GLBackend::CreateBuffer(const void* data, std::size_t bytes) {
    Flush();
    if (tracing)
        Record("CreateBuffer " + std::to_string(bytes));
    GLuint b = 0;
    glCreateBuffers(1, &b);
    glNamedBufferData(b, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
    ++m_live;
    return b;
}

void GLBackend::UpdateBuffer(uint32_t name, const void* data, std::size_t bytes) {
    Flush();
    if (tracing)
        Record("UpdateBuffer " + std::to_string(bytes));
    glNamedBufferData(name, GLsizeiptr(bytes), data, GL_DYNAMIC_DRAW);
}

uint32_t GLBackend::CreateTexture(const TextureDesc& d, const uint8_t* data) {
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

void GLBackend::UpdateTexture(uint32_t name, const TextureDesc& d, const uint8_t* data) {
    Flush();
    if (tracing)
        Record("UpdateTexture " + Describe(d));
    Upload(name, d, data);
}

uint32_t GLBackend::CreateTarget(const TargetDesc& d) {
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

uint32_t GLBackend::CreateQuery() {
    Flush();
    if (tracing)
        Record("CreateQuery");
    GLuint q = 0;
    glCreateQueries(GL_SAMPLES_PASSED, 1, &q);
    ++m_live;
    return q;
}

void GLBackend::Delete(int kind, uint32_t name) {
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

std::string GLBackend::Describe(const TextureDesc& d) {
    return std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
           std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
           std::to_string(d.faces);
}

std::string GLBackend::Describe(const TargetDesc& d) {
    return std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
           std::to_string(d.format) + " s" + std::to_string(d.samples) +
           (d.depth ? " depth" : " color");
}

void GLBackend::DeleteTargetGL(GLTarget& t) {
    if (t.tex)
        glDeleteTextures(1, &t.tex);
    if (t.resolve)
        glDeleteTextures(1, &t.resolve);
    t.tex = t.resolve = 0;
}

void GLBackend::ForgetBuffer(GLuint name) {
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
            row.erase(
                std::remove_if(row.begin(), row.end(),
                               [&](const std::pair<VaoKey, GLuint>& e) { return e.first == k; }),
                row.end());
        }
        m_vaos.erase(it);
    }
    m_vaosOfBuffer.erase(list);
}

void GLBackend::ForgetTexture(GLuint name) {
    if (!name)
        return;
    for (auto& u : m_units)
        if (u.texture == name)
            u.texture = 0;
}

void GLBackend::Upload(GLuint t, const TextureDesc& d, const uint8_t* data) {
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
                    glTextureSubImage3D(t, GLint(l), 0, 0, GLint(face), GLsizei(w), GLsizei(h), 1,
                                        f.format, f.type, data + off);
            } else {
                if (f.compressed)
                    glCompressedTextureSubImage2D(t, GLint(l), 0, 0, GLsizei(w), GLsizei(h),
                                                  f.internal, GLsizei(bytes), data + off);
                else
                    glTextureSubImage2D(t, GLint(l), 0, 0, GLsizei(w), GLsizei(h), f.format, f.type,
                                        data + off);
            }
            off += bytes;
        }
    }
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
