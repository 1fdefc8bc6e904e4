// The back end of the null device: no GL, every operation recorded as the GL
// back end records it, reads answer zeros.

#include <string>
#include <unordered_map>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

namespace {

class NullBackend : public Backend {
public:
    NullBackend() { tracing = true; }
    bool IsNull() const override { return true; }
    bool Init(std::wstring*, DeviceCaps* caps) override {
        caps->Renderer = L"null";
        caps->MaxRenderTargets = 8;
        caps->S3TC = true;
        caps->MultiSampleModes = {{1, 0}, {4, 0}};
        caps->DedicatedVideoMemory = -1;
        return true;
    }
    void MakeCurrent(bool) override {}
    int64_t LiveObjects() const override { return m_live; }

    uint32_t CreateBuffer(const void*, std::size_t bytes) override {
        Record("CreateBuffer " + std::to_string(bytes));
        return New();
    }
    void UpdateBuffer(uint32_t, const void*, std::size_t bytes) override {
        Record("UpdateBuffer " + std::to_string(bytes));
    }
    uint32_t CreateTexture(const TextureDesc& d, const uint8_t*) override {
        Record("CreateTexture " + std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
               std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
               std::to_string(d.faces));
        return New();
    }
    void UpdateTexture(uint32_t, const TextureDesc& d, const uint8_t*) override {
        Record("UpdateTexture " + std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
               std::to_string(d.format) + " l" + std::to_string(d.levels) + " x" +
               std::to_string(d.faces));
    }
    uint32_t CreateTarget(const TargetDesc& d) override {
        Record("CreateTarget " + std::to_string(d.width) + "x" + std::to_string(d.height) + " f" +
               std::to_string(d.format) + " s" + std::to_string(d.samples) +
               (d.depth ? " depth" : " color"));
        uint32_t n = New();
        m_targets[n] = d;
        return n;
    }
    uint32_t CreateQuery() override {
        Record("CreateQuery");
        return New();
    }
    void Delete(int kind, uint32_t name) override {
        Record("Delete " + std::to_string(kind));
        if (!name)
            return;
        m_targets.erase(name);
        --m_live;
    }
    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override { Record("EndFrame"); }
    bool BindTargets(const std::vector<uint32_t>& colors, uint32_t depth) override {
        std::string line = "BindTargets";
        bool any = depth != 0;
        for (uint32_t c : colors) {
            line += c ? " c" : " -";
            any = any || c;
        }
        line += depth ? " d" : " -";
        Record(line);
        return any;
    }
    void Clear(uint32_t flags, const float*, float, uint32_t) override {
        Record("Clear " + std::to_string(flags));
    }
    bool ReadTarget(uint32_t target, std::vector<uint8_t>* out, unsigned* pitch) override {
        Record("ReadTarget");
        auto it = m_targets.find(target);
        if (it == m_targets.end())
            return false;
        *pitch = it->second.width * 4;
        out->assign(std::size_t(*pitch) * it->second.height, 0);
        return true;
    }
    bool CopyTarget(uint32_t dst, uint32_t src) override {
        Record("CopyTarget");
        auto s = m_targets.find(src), d = m_targets.find(dst);
        if (s == m_targets.end() || d == m_targets.end() || s->second.depth != d->second.depth)
            return false;
        return !(d->second.samples > 1 && s->second.samples != d->second.samples);
    }
    void SetStates(const RasterDesc& r, uint32_t blend, const DepthDesc& d) override {
        Record("SetStates " + std::to_string(r.fill) + " " + std::to_string(r.cull) + " " +
               std::to_string(blend) + " " + std::to_string(d.test) + std::to_string(d.write) +
               std::to_string(d.func));
    }
    bool Draw(const DrawCall& c) override {
        Record("Draw " + std::to_string(int(c.prim)) + " " + std::to_string(c.first) + " " +
               std::to_string(c.count) + " " + std::to_string(c.instanceCount) +
               (c.indexBuffer ? " indexed" : "") + (c.texture ? " textured" : ""));
        return c.vertices.format != nullptr;
    }
    void BeginQuery(uint32_t) override { Record("BeginQuery"); }
    void EndQuery(uint32_t) override { Record("EndQuery"); }
    bool QueryResult(uint32_t, uint64_t* samples, bool) override {
        Record("QueryResult");
        *samples = 0;
        return true;
    }

private:
    uint32_t New() {
        ++m_live;
        return ++m_next;
    }
    uint32_t m_next = 0;
    int64_t m_live = 0;
    std::unordered_map<uint32_t, TargetDesc> m_targets;
};

} // namespace

std::unique_ptr<Backend> CreateNullBackend() {
    return std::make_unique<NullBackend>();
}

} // namespace detail
} // namespace Devices
} // namespace Vesk
