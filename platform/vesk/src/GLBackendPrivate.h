#pragma once

// The OpenGL back end, written in parts (GLBackend*.cpp). The draw path stays defined in the
// class, where every entry point that issues the queued draws can inline it.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool compressed = false;
};

GLFormat ToGL(uint32_t f);

inline GLenum AddressMode(uint32_t a) {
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

inline GLenum PrimitiveMode(Objects::EPrimitiveType p) {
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

struct GLTarget {
    TargetDesc d;
    GLuint tex = 0;
    GLuint resolve = 0; // single-sample copy of a multisampled target
};

class GLBackend : public Backend {
public:
    ~GLBackend() override;

    bool IsNull() const override { return false; }

    bool Init(std::wstring* error, DeviceCaps* caps) override;

    void MakeCurrent(bool on) override;

    int64_t LiveObjects() const override { return m_live; }

    uint32_t CreateBuffer(const void* data, std::size_t bytes) override;

    void UpdateBuffer(uint32_t name, const void* data, std::size_t bytes) override;

    uint32_t CreateTexture(const TextureDesc& d, const uint8_t* data) override;

    void UpdateTexture(uint32_t name, const TextureDesc& d, const uint8_t* data) override;

    uint32_t CreateTarget(const TargetDesc& d) override;

    uint32_t CreateQuery() override;

    void Delete(int kind, uint32_t name) override;

    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override;

    bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) override;

    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override;

    bool ReadTarget(uint32_t name, std::vector<uint8_t>* out, unsigned* pitch) override;

    bool ReadTargetInto(uint32_t name, uint8_t* out, std::size_t bytes, unsigned pitch) override;

    bool CopyTarget(uint32_t dst, uint32_t src) override;

    void SetViewport(int x, int y, int width, int height) override;

    void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) override;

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

    bool CompileProgram(const ProgramSource& src, ProgramInfo* info, std::string* log) override;

    void BeginQuery(uint32_t name) override;
    void EndQuery(uint32_t) override;
    bool QueryResult(uint32_t name, uint64_t* samples, bool wait) override;

private:
    static std::string Describe(const TextureDesc& d);
    static std::string Describe(const TargetDesc& d);

    static GLenum AttachmentOf(const TargetDesc& d);

    GLTarget* Find(uint32_t id) {
        auto it = m_targets.find(id);
        return it == m_targets.end() ? nullptr : &it->second;
    }

    void DeleteTargetGL(GLTarget& t);

    void Blit(GLuint srcTex, const TargetDesc& s, GLuint dstTex, const TargetDesc& d);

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

    void ForgetBuffer(GLuint name);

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

    void ForgetTexture(GLuint name);

    static std::string InfoLog(GLuint object, bool program);

    static UniformType TypeOf(GLenum t);

    // Active uniforms (with the values the program starts with) and inputs;
    // samplers get texture units in the order they are listed.
    static void Reflect(GLuint prog, ProgramInfo* info);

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

    void Upload(GLuint t, const TextureDesc& d, const uint8_t* data);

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

} // namespace detail
} // namespace Devices
} // namespace Vesk
