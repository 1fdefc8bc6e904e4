/*
 * Runs a graphics device on top of a back end and keeps the caches and process-wide handlers
 * around it. Resources hold a GPU object only once Realize, RealizeTarget or RealizeQuery has made
 * one, stamped with the device's serial. When such an object dies its name enters a release queue,
 * which the device empties under its lock with the context current. The lock may be taken again by
 * the thread that holds it. Bound states are only remembered until ApplyStates sends them on, and
 * Sys creates the devices.
 */
#include "Vesk/Device.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "Backend.h"

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::ObjModel;

namespace {

// Incremented before use, so the first device gets 1 and an owner of 0 stands for no device.
std::atomic<uint64_t> g_deviceSerial{0};
std::mutex g_sysLock;
bool g_initialized = false;
std::wstring g_lastError;
// Both handlers are plain pointers that nothing here deletes; whoever installs one must keep it
// alive while it is installed and in use.
std::atomic<IImageHandler*> g_imageHandler{nullptr};
std::atomic<IDdsCodec*> g_ddsCodec{nullptr};

} // namespace

// ---- capabilities ----

bool DeviceCaps::FormatSupported(uint32_t format) const {
    switch (format) {
    case eFormatRGBA8:
    case eFormatBGRA8:
    case eFormatR32F:
    case eFormatShadowMap:
    case eFormatD24S8:
        return true;
    case eFormatDXT1:
    case eFormatDXT5:
        // The DXT formats need the S3TC extension, which a driver may lack.
        return S3TC;
    default:
        return false;
    }
}

// Looks for no near match: an unsupported format gives eFormatUnknown, and the caller must choose
// another.
uint32_t DeviceCaps::CompatibleFormat(uint32_t format) const {
    return FormatSupported(format) ? format : eFormatUnknown;
}

bool DeviceCaps::IsSoftwareRenderer(const std::wstring& renderer) {
    std::wstring lower(renderer);
    for (wchar_t& c : lower)
        c = std::towlower(c);
    for (const wchar_t* name : {L"llvmpipe", L"softpipe", L"swrast"})
        if (lower.find(name) != std::wstring::npos)
            return true;
    return false;
}

// With 65535 vertices the highest index is 65534, so 16 bits suffice and 0xFFFF, the usual restart
// index, stays unused. Without 32-bit support the answer is 2 whatever the count.
unsigned DeviceCaps::IndexBytesFor(unsigned vertexCount) const {
    return (vertexCount <= 0xFFFF || !Supports32BitIndices) ? 2 : 4;
}

IImageHandler::~IImageHandler() = default;

// Decodes the whole image just to learn its size, so it costs as much as a load.
bool IImageHandler::GetImageSize(const std::wstring& path, unsigned* width, unsigned* height) {
    std::vector<uint8_t> px;
    return Load(path, eFormatRGBA8, width, height, &px);
}

// Tells only whether the file can be decoded: RGBA8 is reported whatever layout the file itself
// has.
uint32_t IImageHandler::FileFormat(const std::wstring& path) {
    unsigned w = 0, h = 0;
    return GetImageSize(path, &w, &h) ? uint32_t(eFormatRGBA8) : uint32_t(eFormatUnknown);
}

bool IImageHandler::Resize(const void*, uint32_t, unsigned, unsigned, unsigned, unsigned,
                           std::vector<uint8_t>*) {
    return false;
}

// ---- device ----

AVirtualDevice::AVirtualDevice(std::unique_ptr<detail::Backend> backend, const std::wstring&)
    : m_backend(std::move(backend)), m_releases(std::make_shared<detail::ReleaseQueue>()),
      m_serial(++g_deviceSerial), m_link(std::make_shared<DeviceLink>()),
      m_caches(new DevCacheManager(this)), m_scratch(new detail::DrawScratch) {
    m_link->device = this;
    m_caps.API = L"VirtualDeviceDx10";
    m_caps.APIVersion = 10;
    m_raster = new ARasterizerState(eFillSolid, eCullBack, false);
    m_blend = new ABlendState(eBlendOff);
    m_depthState = new ADepthStencilState(true, true, eCmpLess);
}

AVirtualDevice::~AVirtualDevice() {
    // Cleared before anything else, so that a query outliving the device finds null and fails
    // instead of calling into it.
    m_link->device = nullptr;
    {
        // The inner block ends before the back end is destroyed, because Unlock still calls it.
        ScopedLock lock(this);
        // References that may be the last ones to GPU objects are dropped before the drain, so the
        // names they queue are still deleted while the context is current.
        m_boundColors.clear();
        m_boundDepth.Reset();
        m_windowTargets.clear();
        m_textures.clear();
        m_defaultEffect.Reset();
        m_caches.reset();
        DrainReleases();
    }
    // Resources still alive elsewhere keep only a dead weak link to the queue.
    m_releases.reset();
    m_backend.reset();
}

bool AVirtualDevice::IsNull() const {
    return m_backend->IsNull();
}

void AVirtualDevice::Lock() {
    // Tested before the re-entry path, so a nested lock inside a NoGLThreadScope aborts as well.
    if (NoGLThreadScope::Active()) {
        std::fputs("vesk: the GL lock was taken on a thread that must not call GL\n", stderr);
        std::abort();
    }
    const std::thread::id self = std::this_thread::get_id();
    // Only this thread can have stored its own id; any other value means the
    // mutex is not this thread's.
    if (m_lockOwner.load(std::memory_order_relaxed) == self) {
        // Only the thread that holds the mutex gets here, so the depth can be a plain counter.
        ++m_lockDepth;
        return;
    }
    m_glLock.lock();
    // Stored after the mutex is taken and cleared before it is given up, so a thread can find its
    // own id here only while it holds the mutex.
    m_lockOwner.store(self, std::memory_order_relaxed);
    // The outermost entry makes the context current first, because the deletions that follow need
    // it.
    if (m_lockDepth++ == 0) {
        m_backend->MakeCurrent(true);
        DrainReleases();
    }
}

void AVirtualDevice::Unlock() {
    // Inner levels only count down: after two Locks the first Unlock leaves a depth of 1 and keeps
    // both context and mutex.
    if (--m_lockDepth > 0)
        return;
    // The context is let go before the mutex, since GL does not allow another thread to make it
    // current while it is still current here.
    m_backend->MakeCurrent(false);
    m_lockOwner.store(std::thread::id(), std::memory_order_relaxed);
    m_glLock.unlock();
}

void AVirtualDevice::DrainReleases() {
    std::vector<std::pair<int, uint32_t>> items;
    {
        std::lock_guard<std::mutex> g(m_releases->lock);
        // Swapping the list out keeps the queue lock short: a resource destroyed on another thread
        // can queue its name without waiting for the back end's deletions.
        items.swap(m_releases->items);
    }
    for (auto& it : items)
        m_backend->Delete(it.first, it.second);
}

std::size_t AVirtualDevice::PendingReleases() const {
    std::lock_guard<std::mutex> g(m_releases->lock);
    return m_releases->items.size();
}

int64_t AVirtualDevice::LiveGpuObjects() const {
    return m_backend->LiveObjects();
}

void AVirtualDevice::SetTracing(bool on) {
    ScopedLock lock(this);
    m_backend->tracing = on;
}

std::vector<std::string> AVirtualDevice::TakeTrace() {
    ScopedLock lock(this);
    std::vector<std::string> t;
    t.swap(m_backend->trace);
    return t;
}

// Gives the GPU name for the resource's present content, creating or updating the object when
// needed. The quick path takes no lock and reads one packed word: serial in the top 16 bits, name
// in the middle 24, version in the low 24. Serial 2, name 5 and version 3 pack to
// 0x0002000005000003. A word of 0 means that nothing usable is recorded. The slow path calls the
// back end, so the device's context must be current.
uint32_t AVirtualDevice::Realize(ADeviceResource* r, int kind) {
    const uint64_t tag = r->m_realized.load(std::memory_order_acquire);
    if (tag && (tag >> 48) == (m_serial & 0xFFFF) &&
        (tag & 0xFFFFFF) == (r->ContentVersion() & 0xFFFFFF))
        return uint32_t(tag >> 24) & 0xFFFFFF;
    // Keeps two threads from creating the object twice. The order is the GPU lock first and the
    // data lock second; taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> g(r->m_gpuLock);
    auto& gpu = r->m_gpu;
    if (gpu && gpu->owner != m_serial)
        gpu.reset(); // made by another device: queued there
    uint64_t version = r->ContentVersion();
    if (gpu && gpu->version == version)
        return gpu->name;
    // Waits until a mapped buffer is unmapped, so that no half-written block is uploaded. The
    // version is read again because a writer may have finished in the meantime; recording the
    // older number would upload the same bytes a second time.
    std::lock_guard<std::mutex> data(r->m_dataLock);
    version = r->ContentVersion();
    bool create = !gpu;
    uint32_t name = create ? 0 : gpu->name;
    if (kind == detail::kBuffer) {
        const void* bytes = nullptr;
        std::size_t size = 0;
        if (auto* vb = dynamic_cast<AVertexBuffer*>(r)) {
            // The whole capacity is uploaded, including vertices beyond the current count.
            bytes = vb->m_data.data();
            size = vb->m_data.size() * 4;
        } else if (auto* ib = dynamic_cast<AIndexBuffer*>(r)) {
            bytes = ib->m_data.data();
            size = ib->m_data.size();
        }
        if (create)
            name = m_backend->CreateBuffer(bytes, size);
        else
            m_backend->UpdateBuffer(name, bytes, size);
    } else if (kind == detail::kTexture) {
        // The cast is unchecked, so kTexture may be passed only for an ASimpleTexture.
        auto* t = static_cast<ASimpleTexture*>(r);
        detail::TextureDesc d;
        d.width = t->m_width;
        d.height = t->m_height;
        d.levels = t->m_levels;
        d.faces = t->Faces();
        d.format = t->m_format;
        if (create)
            name = m_backend->CreateTexture(d, t->m_data.data());
        else
            m_backend->UpdateTexture(name, d, t->m_data.data());
    }
    if (create) {
        gpu = std::make_shared<detail::GpuObject>();
        // From here on the object's destructor queues its name to this device, whichever thread
        // drops the last reference.
        gpu->queue = m_releases;
        gpu->owner = m_serial;
        gpu->kind = kind;
        gpu->name = name;
    }
    gpu->version = version;
    // A name above 24 bits would spill into the serial, so 0 is stored and later calls take the
    // locked path. The release store pairs with the acquire load at the top.
    r->m_realized.store(name <= 0xFFFFFF ? (m_serial & 0xFFFF) << 48 | uint64_t(name) << 24 |
                                               (version & 0xFFFFFF)
                                         : 0,
                        std::memory_order_release);
    return name;
}

// A target has no CPU content to compare, so an object made by this device is reused as it is. One
// from another device is replaced, and its name goes to that device's queue once unused. Callers
// hold the device lock, because creation needs the current context.
uint32_t AVirtualDevice::RealizeTarget(ATarget* t) {
    std::lock_guard<std::mutex> g(t->m_gpuLock);
    auto& gpu = t->m_gpu;
    if (gpu && gpu->owner == m_serial)
        return gpu->name;
    detail::TargetDesc d;
    d.width = t->m_width;
    d.height = t->m_height;
    d.samples = t->m_samples;
    d.format = t->m_format;
    d.depth = t->m_depthTarget;
    gpu = std::make_shared<detail::GpuObject>();
    gpu->queue = m_releases;
    gpu->owner = m_serial;
    gpu->kind = detail::kTarget;
    gpu->name = m_backend->CreateTarget(d);
    return gpu->name;
}

void AVirtualDevice::RealizeQuery(ADeviceQuery* q) {
    // The query has no lock of its own here; Begin calls this with the device lock held.
    if (q->m_gpu && q->m_gpu->owner == m_serial)
        return;
    q->m_gpu = std::make_shared<detail::GpuObject>();
    q->m_gpu->queue = m_releases;
    q->m_gpu->owner = m_serial;
    q->m_gpu->kind = detail::kQuery;
    q->m_gpu->name = m_backend->CreateQuery();
}

bool AVirtualDevice::StartFrame(int) {
    ScopedLock lock(this);
    DrainReleases(); // also when the render thread holds the lock across frames
    m_inFrame = true;
    m_backend->BeginFrame();
    return m_usable;
}

void AVirtualDevice::EndFrame() {
    ScopedLock lock(this);
    m_inFrame = false;
    m_backend->EndFrame();
}

bool AVirtualDevice::PrepareDrawing() {
    ScopedLock lock(this);
    // Forgets what was last sent, so the next ApplyStates passes on the full set even if no bound
    // state has changed. Anything that alters GL state behind the device's back relies on this.
    m_statesApplied = false;
    return m_usable;
}

bool AVirtualDevice::BeginDrawing() {
    ScopedLock lock(this);
    // Drawing does not nest: a second call before EndDrawing returns false and leaves the first in
    // force.
    if (m_drawing)
        return false;
    m_drawing = true;
    return m_usable;
}

void AVirtualDevice::EndDrawing() {
    ScopedLock lock(this);
    m_drawing = false;
    m_backend->EndFrame();
}

AutoPtr<ATarget> AVirtualDevice::CreateRenderTarget(unsigned width, unsigned height, unsigned,
                                                    uint32_t format, unsigned, uint32_t, uint32_t,
                                                    unsigned msCount, unsigned msQuality) {
    // Depth formats are refused here even where the device supports them; they go through
    // CreateDepthTarget.
    if (width == 0 || height == 0 || width > m_caps.MaxTargetSize ||
        height > m_caps.MaxTargetSize || FormatInfo::IsCompressed(format) ||
        FormatInfo::IsDepth(format) || !m_caps.FormatSupported(format)) {
        ObjModel::Warning(L"render target of this size or format is not supported");
        return {};
    }
    if (msCount == 0)
        msCount = 1;
    // Count and quality must match a listed mode exactly, with no fall back to a lower one. A
    // count of 0 has already become 1.
    if (std::find(m_caps.MultiSampleModes.begin(), m_caps.MultiSampleModes.end(),
                  MultiSampleMode{msCount, msQuality}) == m_caps.MultiSampleModes.end()) {
        ObjModel::Warning(L"multisample mode not supported by the device");
        return {};
    }
    // No GPU storage is requested at this point; RealizeTarget does that when the target is first
    // bound, copied or read.
    return AutoPtr<ATarget>(
        new ATarget(this, width, height, format, msCount, msQuality, false, false));
}

AutoPtr<ATarget> AVirtualDevice::CreateDepthTarget(unsigned width, unsigned height, unsigned,
                                                   unsigned msCount, unsigned msQuality, unsigned,
                                                   uint32_t, uint32_t) {
    if (width == 0 || height == 0 || width > m_caps.MaxTargetSize || height > m_caps.MaxTargetSize)
        return {};
    if (msCount == 0)
        msCount = 1;
    if (std::find(m_caps.MultiSampleModes.begin(), m_caps.MultiSampleModes.end(),
                  MultiSampleMode{msCount, msQuality}) == m_caps.MultiSampleModes.end()) {
        ObjModel::Warning(L"multisample mode not supported by the device");
        return {};
    }
    return AutoPtr<ATarget>(
        new ATarget(this, width, height, eFormatD24S8, msCount, msQuality, true, false));
}

AutoPtr<ATarget> AVirtualDevice::CreateWindowTarget(void*, unsigned width, unsigned height,
                                                    uint32_t format, unsigned, uint32_t) {
    // The window handle is not used: the result is a single-sample target limited to the two 8-bit
    // colour formats.
    if (width == 0 || height == 0 || (format != eFormatRGBA8 && format != eFormatBGRA8))
        return {};
    AutoPtr<ATarget> t(new ATarget(this, width, height, format, 1, 0, false, true));
    ScopedLock lock(this);
    // The device keeps a reference of its own, and WindowTarget finds the targets by their order
    // of creation.
    m_windowTargets.push_back(t);
    return t;
}

ATarget* AVirtualDevice::WindowTarget(int index) const {
    return index >= 0 && size_t(index) < m_windowTargets.size()
               ? m_windowTargets[size_t(index)].Get()
               : nullptr;
}

// All checks come before any change, so a refused call leaves the earlier targets bound.
bool AVirtualDevice::SetRenderTargets(unsigned count, ATarget* const* colors, ATarget* depth) {
    ScopedLock lock(this);
    if (count > m_caps.MaxRenderTargets) {
        ObjModel::Warning(L"more render targets than the device has");
        return false;
    }
    unsigned w = 0, h = 0, samples = 0;
    // The first target seen, colour or depth, fixes the size and sample count for the others.
    // Empty slots fit anything, and samples stays 0 until a target has been met.
    auto fits = [&](ATarget* t) {
        if (!t)
            return true;
        if (samples == 0) {
            w = t->Width();
            h = t->Height();
            samples = t->SampleCount();
            return true;
        }
        return t->Width() == w && t->Height() == h && t->SampleCount() == samples;
    };
    for (unsigned i = 0; i < count; ++i)
        if (!fits(colors[i]) || (colors[i] && colors[i]->IsDepth())) {
            ObjModel::Warning(L"render targets differ in size or sample count");
            return false;
        }
    if (!fits(depth) || (depth && !depth->IsDepth())) {
        ObjModel::Warning(L"depth target differs from the colour targets");
        return false;
    }
    // An empty slot keeps the name 0, so the targets after it hold their slot numbers: A, none, B
    // gives three names with 0 in the middle.
    std::vector<uint32_t> names(count, 0);
    m_boundColors.assign(count, AutoPtr<ATarget>());
    for (unsigned i = 0; i < count; ++i)
        if (colors[i]) {
            names[i] = RealizeTarget(colors[i]);
            m_boundColors[i] = colors[i];
        }
    m_boundDepth = depth;
    // A new binding resets the recorded viewport to the full size of the targets, so a smaller one
    // has to be set again afterwards.
    m_viewport = vec4<int>(0, 0, int(w), int(h));
    uint32_t d = depth ? RealizeTarget(depth) : 0;
    return m_backend->BindTargets(names, d);
}

bool AVirtualDevice::SetViewport(int left, int top, int right, int bottom) {
    ScopedLock lock(this);
    if ((m_boundColors.empty() && !m_boundDepth) || right <= left || bottom <= top)
        return false;
    m_viewport = vec4<int>(left, top, right, bottom);
    // The arguments are edges, while the back end wants a size: 10, 20, 110, 70 becomes 100 by 50
    // at (10, 20).
    m_backend->SetViewport(left, top, right - left, bottom - top);
    return true;
}

ATarget* AVirtualDevice::RenderTarget(unsigned slot) const {
    return slot < m_boundColors.size() ? m_boundColors[slot].Get() : nullptr;
}

bool AVirtualDevice::Clear(uint32_t flags, const vec4<float>& color, float depth,
                           uint32_t stencil) {
    ScopedLock lock(this);
    if (m_boundColors.empty() && !m_boundDepth)
        return false;
    float c[4] = {color.x, color.y, color.z, color.w};
    // Only the three low flag bits reach the back end.
    m_backend->Clear(flags & 7u, c, depth, stencil);
    return true;
}

bool AVirtualDevice::CopyTarget(ATarget* dst, ATarget* src) {
    // Only the sizes are compared here; differing formats and sample counts are left to the back
    // end to accept or refuse.
    if (!dst || !src || dst == src || dst->Width() != src->Width() ||
        dst->Height() != src->Height())
        return false;
    ScopedLock lock(this);
    uint32_t s = RealizeTarget(src);
    uint32_t d = RealizeTarget(dst);
    bool ok = m_backend->CopyTarget(d, s);
    // The draw framebuffer may have been touched; rebind what callers bound.
    std::vector<uint32_t> names;
    for (auto& t : m_boundColors)
        names.push_back(t ? RealizeTarget(t.Get()) : 0);
    if (!names.empty() || m_boundDepth)
        m_backend->BindTargets(names, m_boundDepth ? RealizeTarget(m_boundDepth.Get()) : 0);
    return ok;
}

bool AVirtualDevice::ReadTarget(ATarget* t, std::vector<uint8_t>* pixels, unsigned* pitch) {
    ScopedLock lock(this);
    uint32_t name = RealizeTarget(t);
    // t must not be null, as it is dereferenced before this point. A name of 0 means that the back
    // end made no target, and the read fails.
    return name && m_backend->ReadTarget(name, pixels, pitch);
}

bool AVirtualDevice::ReadTarget(ATarget* t, void* out, std::size_t bytes, unsigned pitch) {
    ScopedLock lock(this);
    uint32_t name = RealizeTarget(t);
    return name && out && m_backend->ReadTargetInto(name, static_cast<uint8_t*>(out), bytes, pitch);
}

// Null selects a default state, so the member is never null and ApplyStates can read it unchecked.
// As with the blend and depth-stencil states, binding only remembers the object.
void AVirtualDevice::BindRasterizerState(ARasterizerState* s) {
    m_raster = s ? AutoPtr<ARasterizerState>(s) : AutoPtr<ARasterizerState>(new ARasterizerState());
}
void AVirtualDevice::BindBlendState(ABlendState* s) {
    m_blend = s ? AutoPtr<ABlendState>(s) : AutoPtr<ABlendState>(new ABlendState());
}
void AVirtualDevice::BindDepthStencilState(ADepthStencilState* s) {
    m_depthState =
        s ? AutoPtr<ADepthStencilState>(s) : AutoPtr<ADepthStencilState>(new ADepthStencilState());
}

// The current state stays bound after a push; the matching pop brings it back whatever was bound
// in between.
void AVirtualDevice::PushRasterizerState() {
    m_rasterStack.push_back(m_raster);
}
void AVirtualDevice::PopRasterizerState() {
    // A pop without a push warns and keeps the present state.
    if (m_rasterStack.empty()) {
        ObjModel::Warning(L"rasterizer state stack is empty");
        return;
    }
    m_raster = m_rasterStack.back();
    m_rasterStack.pop_back();
}
void AVirtualDevice::PushBlendState() {
    m_blendStack.push_back(m_blend);
}
void AVirtualDevice::PopBlendState() {
    if (m_blendStack.empty()) {
        ObjModel::Warning(L"blend state stack is empty");
        return;
    }
    m_blend = m_blendStack.back();
    m_blendStack.pop_back();
}
void AVirtualDevice::PushDepthStencilState() {
    m_depthStack.push_back(m_depthState);
}
void AVirtualDevice::PopDepthStencilState() {
    if (m_depthStack.empty()) {
        ObjModel::Warning(L"depth-stencil state stack is empty");
        return;
    }
    m_depthState = m_depthStack.back();
    m_depthStack.pop_back();
}

void AVirtualDevice::BindTexture(unsigned slot, TextureInstance* texture) {
    // Slots from 16 up are ignored without a warning. The list is only as long as the highest slot
    // used: binding slot 3 first makes four entries, three of them empty.
    if (slot >= 16)
        return;
    if (m_textures.size() <= slot)
        m_textures.resize(slot + 1);
    m_textures[slot] = texture;
}

// Clears textures as well as samplers, the latter for each shader kind, and clips the range at the
// end: first 14 with count 4 touches slots 14 and 15.
void AVirtualDevice::UnbindSamplers(unsigned first, unsigned count) {
    for (unsigned i = first; i < first + count && i < m_textures.size(); ++i)
        m_textures[i].Reset();
    for (auto& kind : m_samplers)
        for (unsigned i = first; i < first + count && i < 16; ++i)
            kind[i].Reset();
}

void AVirtualDevice::ForceMaxAnisotropy(int n) {
    // Zero or less goes back to the device's own maximum, and larger requests stop at 16, so 32
    // becomes 16.
    m_maxAnisotropy.store(n <= 0 ? m_caps.MaxAnisotropy : std::min(n, 16));
}

void AVirtualDevice::BindSamplerState(unsigned shaderKind, unsigned slot, ASamplerState* sampler) {
    if (shaderKind > 3 || slot >= 16)
        return;
    m_samplers[shaderKind][slot] = sampler;
}

ASamplerState* AVirtualDevice::SamplerState(unsigned shaderKind, unsigned slot) const {
    return shaderKind <= 3 && slot < 16 ? m_samplers[shaderKind][slot].Get() : nullptr;
}

unsigned AVirtualDevice::BoundSamplerCount() const {
    unsigned n = 0;
    for (auto& kind : m_samplers)
        for (auto& s : kind)
            if (s)
                ++n;
    return n;
}

unsigned AVirtualDevice::BoundTextureCount() const {
    unsigned n = 0;
    for (auto& t : m_textures)
        if (t)
            ++n;
    return n;
}

// Flattens the three bound states into seven words and calls the back end only when one of them
// differs from the last set sent.
void AVirtualDevice::ApplyStates() {
    detail::RasterDesc r;
    r.fill = m_raster->FillMode();
    r.cull = m_raster->CullMode();
    r.depthBias = m_raster->DepthBias();
    detail::DepthDesc d;
    d.test = m_depthState->DepthTest();
    d.write = m_depthState->DepthWrite();
    d.func = m_depthState->DepthFunc();
    // Channels left alone travel above the mode's byte, so that the usual full mask keeps the
    // plain mode values.
    const uint32_t blend = m_blend->Mode() | ((~m_blend->WriteMask() & 0xFu) << 8);
    // A write mask of 0x7 puts 0x800 on top of the blend mode, and the full mask 0xF adds nothing.
    const uint32_t now[7] = {
        r.fill, r.cull, uint32_t(r.depthBias), blend, uint32_t(d.test), uint32_t(d.write), d.func};
    // Starting from m_statesApplied makes the first call, and the first after PrepareDrawing, send
    // everything without relying on old values.
    bool same = m_statesApplied;
    for (int i = 0; i < 7 && same; ++i)
        same = now[i] == m_applied[i];
    if (same)
        return;
    // Recorded before the call, so an identical set is not sent again.
    m_statesApplied = true;
    std::memcpy(m_applied, now, sizeof now);
    m_backend->SetStates(r, blend, d);
}

// ---- queries ----

ADeviceQuery::ADeviceQuery(AVirtualDevice* device) : m_link(device ? device->Link() : nullptr) {}

ADeviceQuery::~ADeviceQuery() = default;

bool ADeviceQuery::Begin() {
    // The link is shared with the device and outlives it; it holds null once the device is being
    // destroyed, and the query then fails quietly.
    AVirtualDevice* device = m_link ? m_link->device.load() : nullptr;
    if (!device || m_active)
        return false;
    AVirtualDevice::ScopedLock lock(device);
    // The GPU query is made at the first Begin, under the device lock, and reused afterwards.
    device->RealizeQuery(this);
    device->Backend().BeginQuery(m_gpu->name);
    m_active = true;
    return true;
}

bool ADeviceQuery::End() {
    AVirtualDevice* device = m_link ? m_link->device.load() : nullptr;
    if (!device || !m_active)
        return false;
    AVirtualDevice::ScopedLock lock(device);
    device->Backend().EndQuery(m_gpu->name);
    m_active = false;
    return true;
}

// Does not wait, so false can also mean that the result is not ready and the caller should ask
// again.
bool ADeviceQuery::GetData(void* out, unsigned size, uint32_t) {
    if (!out || (size != 4 && size != 8))
        return false;
    uint64_t samples = 0;
    if (!GetResult(&samples, false))
        return false;
    if (size == 8) {
        std::memcpy(out, &samples, 8);
    } else {
        // A four-byte caller gets the low 32 bits of the count, so 2^32 samples would read as 0.
        uint32_t low = uint32_t(samples);
        std::memcpy(out, &low, 4);
    }
    return true;
}

// Ends a query that is still running, so that its next user's Begin is not refused.
void ADeviceQuery::Complete() {
    if (m_active)
        End();
    // Cleared last, because from this moment QueryCache may hand the query to another thread.
    m_inUse = false;
}

bool ADeviceQuery::GetResult(uint64_t* samples, bool wait) {
    AVirtualDevice* device = m_link ? m_link->device.load() : nullptr;
    // There is no result while the query is running or before it was first begun.
    if (!device || m_active || !m_gpu)
        return false;
    AVirtualDevice::ScopedLock lock(device);
    return device->Backend().QueryResult(m_gpu->name, samples, wait);
}

// ---- caches ----

DevCacheManager::DevCacheManager(AVirtualDevice* device)
    : m_effects(device), m_textures(device), m_queries(device) {}

void DevCacheManager::Tick(float) {
    // Drops the file textures that only the cache still holds; the argument plays no part.
    m_textures.Clear();
}

// Loads an image file once per name and wanted format. The lock covers the lookup and the
// insertion but not the decoding, so a slow file does not hold up other requests. Failures are not
// remembered: a missing file is searched for, and warned about, at each call.
AutoPtr<ASimpleTexture> TextureCache::Acquire(const Objects::Intern& name, uint32_t, int, int,
                                              uint32_t format) {
    // Format 1 stands for "as stored in the file".
    const uint32_t want = (format == eFormatRGBA8 || format == eFormatBGRA8) ? format : 1;
    {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_files.find({name.Identity(), want});
        if (it != m_files.end())
            return it->second;
    }
    std::wstring path = Sys::FileHandler().FindImage(name.Str());
    if (path.empty()) {
        ObjModel::Warning(L"texture file not found", name.Str());
        return {};
    }
    AutoPtr<ASimpleTexture> tex;
    std::wstring lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return wchar_t(towlower(c)); });
    // DDS files are recognised by extension alone, and the wanted format is not passed to their
    // loader; it still forms part of the cache key.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, L".dds") == 0) {
        tex = ASimpleTexture::Load(path);
    } else if (IImageHandler* h = Sys::ImageHandler()) {
        unsigned w = 0, hgt = 0;
        std::vector<uint8_t> px;
        uint32_t f = want == 1 ? uint32_t(eFormatRGBA8) : want;
        // The pixel block must cover the whole image, because the texture is made from it without
        // a length: 64 by 64 at four bytes a pixel needs 16384 bytes.
        if (h->Load(path, f, &w, &hgt, &px) && w && hgt &&
            px.size() >= FormatInfo::LevelBytes(f, w, hgt))
            tex = new ASimpleTexture(w, hgt, 1, f, 1, eTexture2D, px.data());
        else
            ObjModel::Warning(L"image file could not be decoded", path);
    } else {
        ObjModel::Warning(L"no image handler installed for this file type", path);
    }
    if (!tex)
        return {};
    tex->SetFileName(name);
    // Another thread may have loaded the same file meanwhile. The first texture stored is kept, so
    // that callers share one, and the later copy is dropped.
    std::lock_guard<std::mutex> g(m_lock);
    auto& slot = m_files[{name.Identity(), want}];
    if (!slot)
        slot = tex;
    return slot;
}

// Makes a new texture on each call and keeps none of them. Without a device the format needs only
// to be a known one.
AutoPtr<ASimpleTexture> TextureCache::Acquire(unsigned width, unsigned height, unsigned depth,
                                              uint32_t format, unsigned levels, uint32_t type,
                                              const void* data, uint32_t access) {
    if (width == 0 || height == 0 || !FormatInfo::IsKnown(format) ||
        (m_device && !m_device->DeviceCaps().FormatSupported(format))) {
        ObjModel::Warning(L"texture of this size or format cannot be made");
        return {};
    }
    if (type == eTextureCube && width != height) {
        ObjModel::Warning(L"cube map faces must be square");
        return {};
    }
    return AutoPtr<ASimpleTexture>(
        new ASimpleTexture(width, height, depth, format, levels, type, data, access));
}

bool TextureCache::Remove(const Objects::Intern& name) {
    std::lock_guard<std::mutex> g(m_lock);
    bool removed = false;
    for (auto it = m_files.begin(); it != m_files.end();) {
        // A name may be cached in several formats, and all of them go. Textures still referenced
        // elsewhere live on, but the next request loads the file again.
        if (it->first.first == name.Identity()) {
            it = m_files.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

void TextureCache::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_files.begin(); it != m_files.end();) {
        // A count of 1 means that the cache is the sole owner. The lock keeps Acquire from handing
        // out a new reference between the test and the erase.
        if (it->second->RefCount() == 1)
            it = m_files.erase(it);
        else
            ++it;
    }
}

std::size_t TextureCache::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_files.size();
}

// Makes a new buffer each time. A null format is refused here, although the buffer itself would
// replace it with an empty one.
AutoPtr<AVertexBuffer> BufferCache::Acquire(const AutoPtr<AVertexFormat>& format, unsigned count,
                                            unsigned capacity, const void* data) {
    if (!format)
        return {};
    return AutoPtr<AVertexBuffer>(new AVertexBuffer(format, count, capacity, data));
}

AutoPtr<AIndexBuffer> BufferCache::AcquireIndices(unsigned count, bool sixteenBit,
                                                  const void* data) {
    return AutoPtr<AIndexBuffer>(new AIndexBuffer(count, count, sixteenBit, data));
}

AutoPtr<AVertexFormat> VertexFormatCache::Acquire(uint32_t bits) {
    std::lock_guard<std::mutex> g(m_lock);
    // Indexing inserts an empty entry for bits not seen before, which is filled at once; later
    // requests for the same bits share that object.
    auto& f = m_formats[bits];
    if (!f)
        f = new AVertexFormat(bits);
    return f;
}

AutoPtr<ASamplerState> SamplerStateCache::Acquire(uint32_t filter, uint32_t u, uint32_t v,
                                                  uint32_t w) {
    std::lock_guard<std::mutex> g(m_lock);
    ASamplerState probe(filter, u, v, w);
    // Compares by value, so requests with equal settings receive the same object.
    for (auto& s : m_states)
        if (*s == probe)
            return s;
    m_states.emplace_back(new ASamplerState(filter, u, v, w));
    return m_states.back();
}

std::size_t SamplerStateCache::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_states.size();
}

AutoPtr<ADeviceQuery> QueryCache::Acquire() {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto& q : m_pool) {
        bool expected = false;
        // Claims a free query atomically, because Complete gives queries back without taking the
        // pool's lock. A query becomes free again through Complete, not merely by being released.
        if (q->m_inUse.compare_exchange_strong(expected, true))
            return q;
    }
    m_pool.emplace_back(new ADeviceQuery(m_device));
    return m_pool.back();
}

std::size_t QueryCache::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pool.size();
}

AutoPtr<ATarget> AcquireTarget(AVirtualDevice* device, unsigned width, unsigned height,
                               uint32_t format, unsigned msCount, unsigned msQuality,
                               unsigned levels, bool, uint32_t access) {
    if (!device)
        return {};
    // The format decides the kind of target. The two calls order their arguments differently: the
    // sample settings come before the levels for depth and last for colour.
    if (FormatInfo::IsDepth(format))
        return device->CreateDepthTarget(width, height, 1, msCount, msQuality, levels, 0, access);
    return device->CreateRenderTarget(width, height, 1, format, levels, 0, access, msCount,
                                      msQuality);
}

AutoPtr<AVertexFormat> AcquireFormat(AVirtualDevice* device, uint32_t bits) {
    // Without a device nothing is shared, so equal bits give separate objects that must be
    // compared by content.
    if (!device)
        return AutoPtr<AVertexFormat>(new AVertexFormat(bits));
    return device->Caches().VertexFormats().Acquire(bits);
}

// ---- files and system ----

void FileHandler::AddShaderPath(const std::wstring& f) {
    std::lock_guard<std::mutex> g(m_lock);
    m_shader.push_back(f);
}
void FileHandler::AddShaderIncludePath(const std::wstring& f) {
    std::lock_guard<std::mutex> g(m_lock);
    m_include.push_back(f);
}
void FileHandler::AddImagePath(const std::wstring& f) {
    std::lock_guard<std::mutex> g(m_lock);
    m_image.push_back(f);
}
std::vector<std::wstring> FileHandler::ShaderPaths() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_shader;
}
std::vector<std::wstring> FileHandler::ShaderIncludePaths() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_include;
}
void FileHandler::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_shader.clear();
    m_include.clear();
    m_image.clear();
}

namespace {
bool FileExists(const std::wstring& p) {
    std::string n = Objects::ToUtf8(p);
    // Opening for reading tests access as well as existence.
    if (FILE* f = std::fopen(n.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}
} // namespace

// Tries the name as given and then under each image folder in the order they were added; the first
// hit wins. Backslashes in the name become slashes first, so tex\a.png in folder art is tried as
// art/tex/a.png. An empty result means not found.
std::wstring FileHandler::FindImage(const std::wstring& name) const {
    if (name.empty())
        return {};
    std::wstring n = name;
    std::replace(n.begin(), n.end(), L'\\', L'/');
    if (FileExists(n))
        return n;
    // A name that starts at the root is not looked for under the folders.
    if (n[0] == L'/')
        return {};
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& folder : m_image) {
        std::wstring p = folder;
        if (!p.empty() && p.back() != L'/' && p.back() != L'\\')
            p += L'/';
        p += n;
        if (FileExists(p))
            return p;
    }
    return {};
}

bool Sys::Initialize() {
    std::lock_guard<std::mutex> g(g_sysLock);
    g_initialized = true;
    return true;
}

// Initialization is a flag and not a count, so one call undoes any number of Initialize calls.
// Devices and handlers are left alone.
void Sys::Shutdown() {
    std::lock_guard<std::mutex> g(g_sysLock);
    g_initialized = false;
}

bool Sys::IsInitialized() {
    std::lock_guard<std::mutex> g(g_sysLock);
    return g_initialized;
}

FileHandler& Sys::FileHandler() {
    // Built at the first call, and only once even when several threads arrive together.
    static Devices::FileHandler h;
    return h;
}

DrawManager& Sys::Drawing() {
    static DrawManager* d = new DrawManager; // lives to exit: quads may outlive statics
    return *d;
}

void Sys::ImageHandler(IImageHandler* handler) {
    g_imageHandler.store(handler);
}
IImageHandler* Sys::ImageHandler() {
    return g_imageHandler.load();
}

void Sys::DdsCodec(IDdsCodec* codec) {
    g_ddsCodec.store(codec);
}
IDdsCodec* Sys::DdsCodec() {
    return g_ddsCodec.load();
}

// Holds the text of the last failed CreateVirtualDevice; a later success does not clear it.
std::wstring Sys::LastError() {
    std::lock_guard<std::mutex> g(g_sysLock);
    return g_lastError;
}

AutoPtr<AVirtualDevice> Sys::CreateVirtualDevice(void*, const std::wstring& name, uint32_t) {
    std::unique_ptr<detail::Backend> backend = detail::CreateGLBackend();
    AutoPtr<AVirtualDevice> d(new AVirtualDevice(std::move(backend), name));
    std::wstring error;
    // On failure the device is destroyed on return, and its destructor still locks and drains. A
    // back end must therefore accept those calls after a failed Init.
    if (!d->m_backend->Init(&error, &d->m_caps)) {
        {
            std::lock_guard<std::mutex> g(g_sysLock);
            g_lastError = error;
        }
        ObjModel::Warning(L"graphics device could not be created", error);
        return {};
    }
    d->m_maxAnisotropy.store(d->m_caps.MaxAnisotropy);
    // Set only after Init has succeeded; until then StartFrame, PrepareDrawing and BeginDrawing
    // report false.
    d->m_usable = true;
    d->DefaultEffect(); // compiled now rather than inside the first traced frame
    return d;
}

AutoPtr<AVirtualDevice> Sys::CreateNullDevice(const std::wstring& name) {
    AutoPtr<AVirtualDevice> d(new AVirtualDevice(detail::CreateNullBackend(), name));
    std::wstring error;
    d->m_backend->Init(&error, &d->m_caps);
    d->m_maxAnisotropy.store(d->m_caps.MaxAnisotropy);
    d->m_usable = true;
    // Recording is off while the default effect is made and on afterwards, so that work leaves no
    // lines in the trace the caller takes.
    d->m_backend->tracing = false;
    d->DefaultEffect();
    d->m_backend->tracing = true;
    return d;
}

namespace {
// Each thread has its own flag, so a scope on one thread does not affect locking on another.
thread_local bool t_noGL = false;
}

// Keeps the earlier value for the destructor to restore, so leaving an inner scope does not lift
// the ban of an outer one. Scopes must end on the thread that opened them, in reverse order.
NoGLThreadScope::NoGLThreadScope() : m_previous(t_noGL) {
    t_noGL = true;
}

NoGLThreadScope::~NoGLThreadScope() {
    t_noGL = m_previous;
}

bool NoGLThreadScope::Active() {
    return t_noGL;
}

} // namespace Devices
} // namespace Vesk
