#pragma once
// What the device asks of a drawing back end. The GL back end carries it out;
// the null back end only records it. Both record the same trace lines, so a
// frame run on either leaves the same trace.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/Device.h"

namespace Vesk {
namespace Devices {
namespace detail {

enum ObjKind : int { kBuffer = 0, kTexture = 1, kTarget = 2, kQuery = 3 };

struct ReleaseQueue {
    std::mutex lock;
    std::vector<std::pair<int, uint32_t>> items;
};

// A back-end object owned by a resource. Its destructor never calls GL: it
// queues the name to the device that made it.
struct GpuObject {
    std::weak_ptr<ReleaseQueue> queue;
    uint64_t owner = 0; // serial of the device that made it
    int kind = kBuffer;
    uint32_t name = 0;
    uint64_t version = 0;
    ~GpuObject() {
        if (auto q = queue.lock()) {
            std::lock_guard<std::mutex> g(q->lock);
            q->items.emplace_back(kind, name);
        }
    }
};

struct TextureDesc {
    unsigned width = 0, height = 0, levels = 1, faces = 1;
    uint32_t format = 0;
};

struct TargetDesc {
    unsigned width = 0, height = 0, samples = 1;
    uint32_t format = 0;
    bool depth = false;
};

struct RasterDesc {
    uint32_t fill = eFillSolid, cull = eCullBack;
    int depthBias = 0;
    bool operator==(const RasterDesc& o) const {
        return fill == o.fill && cull == o.cull && depthBias == o.depthBias;
    }
};
struct DepthDesc {
    bool test = true, write = true;
    uint32_t func = eCmpLess;
    bool operator==(const DepthDesc& o) const {
        return test == o.test && write == o.write && func == o.func;
    }
};

struct VertexStream {
    uint32_t buffer = 0;
    const AVertexFormat* format = nullptr;
    unsigned startWords = 0;
};

struct DrawCall {
    Objects::EPrimitiveType prim = Objects::eTriangleList;
    VertexStream vertices;
    uint32_t indexBuffer = 0;
    bool index16 = false;
    unsigned first = 0, count = 0; // indices, or vertices without an index buffer
    VertexStream instances;
    unsigned instanceCount = 0; // 0: not instanced
    float world[16], view[16], proj[16];
    float color[4] = {1, 1, 1, 1};
    uint32_t objectId = 0;
    uint32_t texture = 0; // texture name, or target name when textureIsTarget
    bool textureIsTarget = false;
    bool textureMips = false;
    ASamplerState sampler;
    bool alphaTest = false;
    float alphaRef = 0.5f;
};

class Backend {
public:
    virtual ~Backend() = default;
    bool tracing = false;
    std::vector<std::string> trace;
    void Record(const std::string& line) {
        if (tracing)
            trace.push_back(line);
    }

    virtual bool IsNull() const = 0;
    virtual bool Init(std::wstring* error, DeviceCaps* caps) = 0;
    virtual void MakeCurrent(bool on) = 0;
    virtual int64_t LiveObjects() const = 0;

    virtual uint32_t CreateBuffer(const void* data, std::size_t bytes) = 0;
    virtual void UpdateBuffer(uint32_t name, const void* data, std::size_t bytes) = 0;
    // data: every level of every face, face-major, tightly packed.
    virtual uint32_t CreateTexture(const TextureDesc& d, const uint8_t* data) = 0;
    virtual void UpdateTexture(uint32_t name, const TextureDesc& d, const uint8_t* data) = 0;
    virtual uint32_t CreateTarget(const TargetDesc& d) = 0;
    virtual uint32_t CreateQuery() = 0;
    virtual void Delete(int kind, uint32_t name) = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Colour targets by slot (0 = none) and depth target (0 = none).
    virtual bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) = 0;
    virtual void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual bool ReadTarget(uint32_t target, std::vector<uint8_t>* out, unsigned* pitch) = 0;
    virtual bool CopyTarget(uint32_t dst, uint32_t src) = 0;
    virtual void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) = 0;
    virtual bool Draw(const DrawCall& c) = 0;
    virtual void BeginQuery(uint32_t name) = 0;
    virtual void EndQuery(uint32_t name) = 0;
    virtual bool QueryResult(uint32_t name, uint64_t* samples, bool wait) = 0;
};

std::unique_ptr<Backend> CreateGLBackend();
std::unique_ptr<Backend> CreateNullBackend();

} // namespace detail
} // namespace Devices
} // namespace Vesk
