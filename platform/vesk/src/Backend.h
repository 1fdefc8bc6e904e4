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

enum ObjKind : int { kBuffer = 0, kTexture = 1, kTarget = 2, kQuery = 3, kProgram = 4 };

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

// Types of program uniforms, the same for both back ends.
enum UniformType : uint8_t {
    uNone = 0,
    uFloat,
    uVec2,
    uVec3,
    uVec4,
    uMat4,
    uInt,
    uUInt,
    uBool,
    uSampler2D,
    uSamplerCube,
    uSampler2DShadow,
    uSampler3D,
    uSampler1D,
    uOther,
};
inline bool IsSamplerType(UniformType t) {
    return t == uSampler2D || t == uSamplerCube || t == uSampler2DShadow || t == uSampler3D ||
           t == uSampler1D;
}
// 32-bit words of one element.
inline unsigned UniformWords(UniformType t) {
    return t == uMat4 ? 16 : t == uVec4 ? 4 : t == uVec3 ? 3 : t == uVec2 ? 2 : 1;
}

struct ProgramUniform {
    std::string name; // without "[0]"
    UniformType type = uNone;
    int count = 1; // array length
    int location = -1;
    int unit = -1; // texture unit of a sampler
    bool hasInitial = false;
    uint32_t initial[16] = {}; // element 0, as stored (floats or ints)
};

struct ProgramSource {
    std::string vertex, fragment;
    // The effect's own code, for back ends that reflect from declarations.
    std::string declarations;
};

struct ProgramInfo {
    uint32_t program = 0;
    std::vector<ProgramUniform> uniforms;
    std::vector<int> attributes; // active vertex input locations
};

// Vertex input locations programs are compiled with.
// Sixteen inputs are all a device is sure to have: effects read texture
// coordinates of sets 0 to 3.
enum AttributeLocation : int {
    kLocPosition = 0,
    kLocNormal = 1,
    kLocColor = 2,
    kLocTexCoord0 = 3, // sets 0..3 at 3..6
    kTexCoordSets = 4,
    kLocTangent = 7,
    kLocBitangent = 8,
    kLocObjectID = 9,
    kLocInstanceRow0 = 10, // instance texture-coordinate sets 2..5 at 10..13
    kLocInstanceObjectID = 14,
    kAttributeCount = 15,
};

struct UniformUpload {
    int location = -1;
    UniformType type = uNone;
    int count = 1;
    uint32_t offset = 0; // first word in the draw's words
    uint32_t slot = 0;   // index of the uniform in its program
};

struct TextureUpload {
    int unit = 0;
    uint32_t name = 0; // texture, or target when isTarget
    bool isTarget = false;
    bool cube = false;
    bool mips = false;
    // The one mip level to sample, or -1 to let the sampler choose.
    int level = -1;
    ASamplerState sampler;
};

struct DrawCall {
    Objects::EPrimitiveType prim = Objects::eTriangleList;
    VertexStream vertices;
    uint32_t indexBuffer = 0;
    bool index16 = false;
    unsigned first = 0, count = 0; // indices, or vertices without an index buffer
    VertexStream instances;
    unsigned instanceCount = 0; // 0: not instanced
    uint32_t program = 0;
    const std::vector<UniformUpload>* uniforms = nullptr;
    const std::vector<uint32_t>* words = nullptr;
    const std::vector<TextureUpload>* textures = nullptr;
    // The camera turns the picture over (see ComputeFOVProjection): a triangle's winding on
    // screen is then the reverse of the one it shows the camera, and so is the front face's.
    bool mirrored = false;
};

// Per-draw buffers the device reuses from draw to draw.
struct DrawScratch {
    DrawCall call;
    std::vector<UniformUpload> uniforms;
    std::vector<uint32_t> words;
    std::vector<TextureUpload> textures;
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
    // Compiles and links a program and reflects its active uniforms and
    // inputs; false with the compiler's log.
    virtual bool CompileProgram(const ProgramSource& src, ProgramInfo* info, std::string* log) = 0;
    virtual void Delete(int kind, uint32_t name) = 0;

    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Colour targets by slot (0 = none) and depth target (0 = none).
    virtual bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) = 0;
    virtual void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual bool ReadTarget(uint32_t target, std::vector<uint8_t>* out, unsigned* pitch) = 0;
    // The same pixels into the caller's block, rows pitch bytes apart; refused when the pitch is
    // not a whole number of pixels at least a row long or the block cannot hold the rows.
    virtual bool ReadTargetInto(uint32_t target, uint8_t* out, std::size_t bytes,
                                unsigned pitch) = 0;
    virtual bool CopyTarget(uint32_t dst, uint32_t src) = 0;
    virtual void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) = 0;
    // The rectangle of the bound targets that draws map onto (x, y from the top-left corner).
    virtual void SetViewport(int x, int y, int width, int height) {
        Record("Viewport " + std::to_string(x) + " " + std::to_string(y) + " " +
               std::to_string(width) + " " + std::to_string(height));
    }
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
