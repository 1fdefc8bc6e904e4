#pragma once
// The virtual device: one GL context (or none, for the recording null
// device), its caches, targets, state stacks and frame brackets.
//
// Threads: every call that reaches GL takes the device's GL lock (recursive),
// making the context current on the calling thread for as long as it is held.
// A render thread holds it across a frame with Lock()/Unlock() or
// ScopedLock. Resources may be made, filled and released on any thread; their
// GL objects are made by, and their deletions queued to, the lock holder.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Vesk/Buffers.h"
#include "Vesk/DdsCodec.h"
#include "Vesk/Drawing.h"
#include "Vesk/Formats.h"
#include "Vesk/Mesh.h"
#include "Vesk/ShaderEffect.h"
#include "Vesk/States.h"
#include "Vesk/Textures.h"

namespace Vesk {
namespace Devices {

namespace detail {
struct CompiledPass;
class Backend;
struct ReleaseQueue;
struct GpuObject;
struct ProgramSource;
struct ProgramInfo;
struct DrawScratch;
} // namespace detail

struct MultiSampleMode {
    unsigned count;
    unsigned quality;
    bool operator==(const MultiSampleMode& o) const {
        return count == o.count && quality == o.quality;
    }
};

class VESK_EXPORT DeviceCaps {
public:
    std::wstring API;      // "VirtualDeviceDx10"
    float APIVersion = 10; // integer part is the Direct3D generation callers expect
    std::wstring Renderer; // the GL renderer string, "null" for the null device
    std::vector<MultiSampleMode> MultiSampleModes;
    unsigned MaxRenderTargets = 1;
    // Largest width or height of a render or depth target.
    unsigned MaxTargetSize = 16384;
    bool Supports32BitIndices = true;
    bool S3TC = false;
    // Video memory in bytes, -1 when unknown (software renderers).
    int64_t DedicatedVideoMemory = -1;
    // The most anisotropy worth sampling with on this device: 16 on graphics hardware, 1 on a
    // software rasteriser, where a 16x sampler costs hundreds of times a plain one.
    int MaxAnisotropy = 16;
    // Whether a GL renderer string names a software rasteriser (llvmpipe, softpipe, swrast).
    static bool IsSoftwareRenderer(const std::wstring& renderer);
    bool FormatSupported(uint32_t format) const;
    // The format to store data of format in: itself when supported, else 0.
    uint32_t CompatibleFormat(uint32_t format) const;
    // 16-bit (2) or 32-bit (4) indices for meshes of vertexCount vertices.
    unsigned IndexBytesFor(unsigned vertexCount) const;
};

class VESK_EXPORT ADeviceQuery : public Objects::IBaseInterface {
public:
    explicit ADeviceQuery(AVirtualDevice* device);
    ~ADeviceQuery() override;
    bool Begin();
    bool End();
    // Samples that passed; false while the result is not ready (and wait false).
    bool GetResult(uint64_t* samples, bool wait = true);
    // Bytes of a result (8: a 64-bit sample count).
    unsigned ResultSize() const { return 8; }
    // Copies the result (its low bytes when size is 4) without waiting; false
    // while it is not ready. flags are accepted for the callers' sake.
    bool GetData(void* out, unsigned size, uint32_t flags = 0);
    // The caller is done with the query: the cache may hand it out again.
    void Complete();
    bool InUse() const { return m_inUse; }

private:
    friend class AVirtualDevice;
    friend class QueryCache;
    std::shared_ptr<DeviceLink> m_link;
    std::shared_ptr<detail::GpuObject> m_gpu;
    bool m_active = false;
    std::atomic<bool> m_inUse{true};
};

// Image files other than DDS are decoded by a handler the application
// installs (ImgoImageHandler is the stock one). Pixels are level 0, rows top
// first, in the format asked for (46 RGBA or 52 BGRA).
class VESK_EXPORT IImageHandler {
public:
    virtual ~IImageHandler();
    virtual bool Load(const std::wstring& path, uint32_t format, unsigned* width, unsigned* height,
                      std::vector<uint8_t>* pixels) = 0;
    virtual bool Save(const std::wstring& path, unsigned width, unsigned height, uint32_t format,
                      const void* data, unsigned pitch) = 0;
    // The file's size without decoding all of it (the default decodes).
    virtual bool GetImageSize(const std::wstring& path, unsigned* width, unsigned* height);
    // The format the file stores: 6 or 13 for block-compressed DDS files,
    // 46 for everything else that can be read, 0 when it cannot.
    virtual uint32_t FileFormat(const std::wstring& path);
    // Scales pixels of format (46 or 52) to the new size; false when it cannot.
    virtual bool Resize(const void* data, uint32_t format, unsigned width, unsigned height,
                        unsigned newWidth, unsigned newHeight, std::vector<uint8_t>* out);
};

class VESK_EXPORT TextureCache {
public:
    explicit TextureCache(AVirtualDevice* device) : m_device(device) {}
    // A texture file by its interned name, searched in the image paths; one
    // texture per name and format. resize, width and height are accepted for
    // the callers' sake (-1 keeps the file's size).
    Objects::AutoPtr<ASimpleTexture> Acquire(const Objects::Intern& name, uint32_t resize = 0,
                                             int width = -1, int height = 0, uint32_t format = 1);
    // A new texture from data (level 0 of each face, face after face).
    Objects::AutoPtr<ASimpleTexture> Acquire(unsigned width, unsigned height, unsigned depth,
                                             uint32_t format, unsigned levels, uint32_t type,
                                             const void* data, uint32_t access = 1);
    void Clear();
    // Forgets the textures of that file name (in every format), so that the next request reads
    // the file again; their holders keep them. False when none was cached.
    bool Remove(const Objects::Intern& name);
    std::size_t Size() const;

private:
    AVirtualDevice* m_device;
    mutable std::mutex m_lock;
    std::map<std::pair<const void*, uint32_t>, Objects::AutoPtr<ASimpleTexture>> m_files;
};

class VESK_EXPORT BufferCache {
public:
    Objects::AutoPtr<AVertexBuffer> Acquire(const Objects::AutoPtr<AVertexFormat>& format,
                                            unsigned count, unsigned capacity, const void* data);
    Objects::AutoPtr<AIndexBuffer> AcquireIndices(unsigned count, bool sixteenBit,
                                                  const void* data);
};

class VESK_EXPORT VertexFormatCache {
public:
    Objects::AutoPtr<AVertexFormat> Acquire(uint32_t formatBits);

private:
    std::mutex m_lock;
    std::map<uint32_t, Objects::AutoPtr<AVertexFormat>> m_formats;
};

class VESK_EXPORT SamplerStateCache {
public:
    Objects::AutoPtr<ASamplerState> Acquire(uint32_t filter, uint32_t u, uint32_t v, uint32_t w);
    std::size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::vector<Objects::AutoPtr<ASamplerState>> m_states;
};

// Queries are reused once their users called Complete.
class VESK_EXPORT QueryCache {
public:
    explicit QueryCache(AVirtualDevice* device) : m_device(device) {}
    Objects::AutoPtr<ADeviceQuery> Acquire();
    std::size_t Size() const;

private:
    AVirtualDevice* m_device;
    mutable std::mutex m_lock;
    std::vector<Objects::AutoPtr<ADeviceQuery>> m_pool;
};

class VESK_EXPORT DevCacheManager {
public:
    explicit DevCacheManager(AVirtualDevice* device);
    TextureCache& Textures() { return m_textures; }
    BufferCache& Buffers() { return m_buffers; }
    VertexFormatCache& VertexFormats() { return m_formats; }
    SamplerStateCache& SamplerStates() { return m_samplers; }
    QueryCache& Queries() { return m_queries; }
    EffectCache& Effects() { return m_effects; }
    // Once per frame; frees what the caches alone still hold.
    void Tick(float seconds);

private:
    EffectCache m_effects;
    TextureCache m_textures;
    BufferCache m_buffers;
    VertexFormatCache m_formats;
    SamplerStateCache m_samplers;
    QueryCache m_queries;
};

class VESK_EXPORT AVirtualDevice : public Objects::IBaseInterface {
public:
    ~AVirtualDevice() override;
    const std::wstring& APIName() const { return m_caps.API; }
    float APIVersion() const { return m_caps.APIVersion; }
    const Vesk::Devices::DeviceCaps& DeviceCaps() const { return m_caps; }
    bool IsUsable() const { return m_usable; }
    bool IsNull() const;
    // Render-target slots of the device.
    unsigned NumberOfTargets() const { return m_caps.MaxRenderTargets; }
    int SceneStamp() const { return m_sceneStamp; }
    void IncrementSceneStamp() { ++m_sceneStamp; }
    DevCacheManager& Caches() { return *m_caches; }

    // GL lock (recursive).
    void Lock();
    void Unlock();
    class ScopedLock {
    public:
        explicit ScopedLock(AVirtualDevice* d) : m_d(d) { m_d->Lock(); }
        ~ScopedLock() { m_d->Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        AVirtualDevice* m_d;
    };

    // Frame brackets.
    bool StartFrame(int flags = 0);
    void EndFrame();
    bool PrepareDrawing();
    bool BeginDrawing();
    void EndDrawing();
    bool InFrame() const { return m_inFrame; }
    bool Drawing() const { return m_drawing; }

    // Targets.
    Objects::AutoPtr<ATarget> CreateRenderTarget(unsigned width, unsigned height, unsigned depth,
                                                 uint32_t format, unsigned levels = 1,
                                                 uint32_t usage = 0, uint32_t flags = 0,
                                                 unsigned msCount = 1, unsigned msQuality = 0);
    Objects::AutoPtr<ATarget> CreateDepthTarget(unsigned width, unsigned height, unsigned depth = 1,
                                                unsigned msCount = 1, unsigned msQuality = 0,
                                                unsigned levels = 1, uint32_t usage = 0,
                                                uint32_t flags = 0);
    Objects::AutoPtr<ATarget> CreateWindowTarget(void* window, unsigned width, unsigned height,
                                                 uint32_t format, unsigned count = 1,
                                                 uint32_t flags = 0);
    ATarget* WindowTarget(int index = 0) const;
    // Binds count colour targets (any of them may be null) and a depth target
    // (may be null); all bound targets must have one size and sample count.
    bool SetRenderTargets(unsigned count, ATarget* const* colors, ATarget* depthStencil);
    ATarget* RenderTarget(unsigned slot) const;
    // The part of the bound targets that draws fill, in pixels with rows counted from the top
    // (left, top, right, bottom; right and bottom exclusive). Binding targets resets it to the
    // whole target; false without a target or for an empty rectangle.
    bool SetViewport(int left, int top, int right, int bottom);
    // The viewport as (left, top, right, bottom).
    vec4<int> Viewport() const { return m_viewport; }
    ATarget* DepthStencilTarget() const { return m_boundDepth.Get(); }
    bool Clear(uint32_t flags, const vec4<float>& color = vec4<float>(0, 0, 0, 0),
               float depth = 1.0f, uint32_t stencil = 0);
    // Copies src into dst of the same size; a multisampled src is resolved.
    bool CopyTarget(ATarget* dst, ATarget* src);

    // States.
    void BindRasterizerState(ARasterizerState* s);
    void BindBlendState(ABlendState* s);
    void BindDepthStencilState(ADepthStencilState* s);
    ARasterizerState* RasterizerState() const { return m_raster.Get(); }
    ABlendState* BlendState() const { return m_blend.Get(); }
    ADepthStencilState* DepthStencilState() const { return m_depthState.Get(); }
    void PushRasterizerState();
    void PopRasterizerState();
    void PushBlendState();
    void PopBlendState();
    void PushDepthStencilState();
    void PopDepthStencilState();
    // Texture slots the built-in shading samples from.
    void BindTexture(unsigned slot, TextureInstance* texture);
    void UnbindSamplers(unsigned first, unsigned count);
    unsigned BoundTextureCount() const;
    // The anisotropy every sampler of the device is capped at: the device's own
    // (DeviceCaps().MaxAnisotropy) unless forced. A sampler keeps what it asks for; draws use
    // the smaller of the two.
    int MaxAnisotropy() const { return m_maxAnisotropy.load(std::memory_order_relaxed); }
    // Forces the cap to n (1 to 16; 1 is plain filtering); 0 or less returns it to the device's.
    void ForceMaxAnisotropy(int n);
    // Sampler states by shader kind (1 vertex, 2 geometry, 3 pixel) and slot 0..15.
    void BindSamplerState(unsigned shaderKind, unsigned slot, ASamplerState* sampler);
    ASamplerState* SamplerState(unsigned shaderKind, unsigned slot) const;
    unsigned BoundSamplerCount() const;

    // Draws geometry with the pass bound on the context, or with the stock
    // default effect when none is bound.
    bool DrawMesh(ADrawContext& ctx, const SimpleMesh& mesh, unsigned firstPrimitive,
                  unsigned primitiveCount, const AVertexBuffer* instances, unsigned instanceCount);

    // Call trace of the backend: every GL-level operation as one line.
    void SetTracing(bool on);
    std::vector<std::string> TakeTrace();
    // GL objects currently alive (buffers, textures, targets, queries).
    int64_t LiveGpuObjects() const;
    // Deletions queued by other threads, not yet carried out.
    std::size_t PendingReleases() const;

    // The stock default effect (null when its file cannot be compiled).
    ShaderEffect* DefaultEffect();

    // Internal: used by resources, queries and effects.
    bool ReadTarget(ATarget* t, std::vector<uint8_t>* pixels, unsigned* pitch);
    // The target's pixels (4 bytes each) straight into the caller's block of the given size,
    // rows pitch bytes apart, bytes between rows untouched: a reader that keeps the pixels in
    // its own block saves a copy. False when the pitch is not a multiple of 4 at least a row
    // long or the block is too small.
    bool ReadTarget(ATarget* t, void* out, std::size_t bytes, unsigned pitch);
    bool CompileProgram(const detail::ProgramSource& src, detail::ProgramInfo* info,
                        std::string* log, std::shared_ptr<detail::GpuObject>* program);
    uint64_t Serial() const { return m_serial; }
    detail::Backend& Backend() { return *m_backend; }
    void RealizeQuery(ADeviceQuery* q);
    const std::shared_ptr<DeviceLink>& Link() const { return m_link; }

private:
    friend class Sys;
    AVirtualDevice(std::unique_ptr<detail::Backend> backend, const std::wstring& name);
    void DrainReleases();
    uint32_t Realize(ADeviceResource* r, int kind);
    uint32_t RealizeTarget(ATarget* t);
    void ApplyStates();
    bool FillPass(ADrawContext& ctx, const detail::CompiledPass& pass, const EffectInstance* values,
                  const AVertexFormat& vertexFormat, const AVertexBuffer* instances,
                  unsigned instanceCount);
    uint32_t RealizeRaster(IBaseRaster* raster, bool* isTarget, bool* cube, bool* mips);

    std::unique_ptr<detail::Backend> m_backend;
    std::shared_ptr<detail::ReleaseQueue> m_releases;
    uint64_t m_serial;
    std::shared_ptr<DeviceLink> m_link;
    // The states last handed to the back end.
    bool m_statesApplied = false;
    uint32_t m_applied[7] = {}; // fill, cull, depth bias, blend, depth test, write, function
    Vesk::Devices::DeviceCaps m_caps;
    std::atomic<int> m_maxAnisotropy{16};
    std::unique_ptr<DevCacheManager> m_caches;
    std::recursive_mutex m_glLock;
    int m_lockDepth = 0;
    // The thread holding m_glLock (set and cleared by that thread alone), so
    // that nested locking on it, once per draw, skips the mutex.
    std::atomic<std::thread::id> m_lockOwner{};
    bool m_usable = false;
    bool m_inFrame = false, m_drawing = false;
    int m_sceneStamp = 1;
    std::vector<Objects::AutoPtr<ATarget>> m_windowTargets;
    std::vector<Objects::AutoPtr<ATarget>> m_boundColors;
    Objects::AutoPtr<ATarget> m_boundDepth;
    vec4<int> m_viewport{0, 0, 0, 0};
    Objects::AutoPtr<ARasterizerState> m_raster;
    Objects::AutoPtr<ABlendState> m_blend;
    Objects::AutoPtr<ADepthStencilState> m_depthState;
    std::vector<Objects::AutoPtr<ARasterizerState>> m_rasterStack;
    std::vector<Objects::AutoPtr<ABlendState>> m_blendStack;
    std::vector<Objects::AutoPtr<ADepthStencilState>> m_depthStack;
    std::vector<Objects::AutoPtr<TextureInstance>> m_textures;
    Objects::AutoPtr<ASamplerState> m_samplers[4][16];
    Objects::AutoPtr<ShaderEffect> m_defaultEffect;
    bool m_defaultTried = false;
    std::unique_ptr<detail::DrawScratch> m_scratch;
};

// A colour target (or a depth-stencil target for a depth format) on the device;
// the trailing arguments are accepted for the callers' sake.
VESK_EXPORT Objects::AutoPtr<ATarget> AcquireTarget(AVirtualDevice* device, unsigned width,
                                                    unsigned height, uint32_t format,
                                                    unsigned msCount = 1, unsigned msQuality = 0,
                                                    unsigned levels = 1, bool flag = false,
                                                    uint32_t access = 3);
// The device's shared vertex format of these component bits.
VESK_EXPORT Objects::AutoPtr<AVertexFormat> AcquireFormat(AVirtualDevice* device,
                                                          uint32_t formatBits);

class VESK_EXPORT FileHandler {
public:
    void AddShaderPath(const std::wstring& folder);
    void AddShaderIncludePath(const std::wstring& folder);
    void AddImagePath(const std::wstring& folder);
    std::vector<std::wstring> ShaderIncludePaths() const;
    // The name itself when it names a file, else the first image path holding it.
    std::wstring FindImage(const std::wstring& name) const;
    std::vector<std::wstring> ShaderPaths() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_shader, m_include, m_image;
};

class VESK_EXPORT Sys {
public:
    static bool Initialize();
    static void Shutdown();
    static bool IsInitialized();
    static Vesk::Devices::FileHandler& FileHandler();
    // The draw manager (full-screen quads).
    static DrawManager& Drawing();
    // Installs the decoder of non-DDS images (not owned; null removes it).
    static void ImageHandler(IImageHandler* handler);
    static IImageHandler* ImageHandler();
    // Installs the reader and writer of DDS files (not owned; null removes
    // it). Without one, DDS files are neither read nor written.
    static void DdsCodec(IDdsCodec* codec);
    static IDdsCodec* DdsCodec();
    // The GL device on EGL (surfaceless when EGL_PLATFORM says so); null with a
    // warning when no OpenGL 4.5 core context can be made.
    static Objects::AutoPtr<AVirtualDevice>
    CreateVirtualDevice(void* window, const std::wstring& name, uint32_t backBufferFormat);
    // The same interface without GL: calls are recorded, reads give zeros.
    static Objects::AutoPtr<AVirtualDevice>
    CreateNullDevice(const std::wstring& name = L"VirtualDeviceDx10");
    // Why the last CreateVirtualDevice failed.
    static std::wstring LastError();
};

// Marks the calling thread, while the scope lives, as one that must never reach GL (a tile
// loader thread). Taking a device's GL lock on such a thread is a programming error: it is
// reported on standard error and the process aborts.
class VESK_EXPORT NoGLThreadScope {
public:
    NoGLThreadScope();
    ~NoGLThreadScope();
    NoGLThreadScope(const NoGLThreadScope&) = delete;
    NoGLThreadScope& operator=(const NoGLThreadScope&) = delete;
    static bool Active();

private:
    bool m_previous;
};

} // namespace Devices
} // namespace Vesk
