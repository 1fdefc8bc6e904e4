#pragma once
// Effects compiled from effect files (GLSL behind a header of techniques and
// passes; the format is described in src/EffectFile.h, the layer's own files
// are in its effects folder), and the device's effect cache.
//
// A compiled effect's parameters are the uniforms its passes use (found by
// reflection, named as in the code, with the initial values the code gives
// them) plus the sampler-state parameters its header declares. Uniforms
// whose names begin with "sv_" are the layer's own and are filled from the
// draw context at each draw. The required vertex format follows from the
// vertex inputs the first pass reads.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/Effect.h"
#include "Vesk/EffectInstance.h"

namespace Vesk {
namespace Devices {

namespace detail {
struct CompiledPass;
}

struct VESK_EXPORT ShaderMacro {
    std::string Name;
    std::string Definition; // empty defines the name as 1
};

class VESK_EXPORT ShaderEffect : public ARenderEffect {
public:
    ~ShaderEffect() override;
    const std::wstring& FilePath() const { return m_path; }
    const Objects::Intern& Technique() const { return m_technique; }
    const std::vector<ShaderMacro>& Macros() const { return m_macros; }
    unsigned PassCount() const { return unsigned(m_passes.size()); }

    Objects::AutoPtr<AVertexFormat>
    RequiredVertexFormat(const EffectInstance* instance) const override;
    // Remembers the instance whose values the next passes draw with.
    void Update(ADrawContext& ctx, const EffectInstance* instance) override;
    unsigned GetPassCount(const ADrawContext& ctx) const override;
    // Binds the pass on the context; the next mesh draws use it.
    bool ActivatePass(ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(ADrawContext& ctx) override;

    // Internal: the compiled pass (for the device's draw).
    const detail::CompiledPass* Pass(unsigned i) const;

private:
    friend class EffectCache;
    ShaderEffect(AVirtualDevice* device, const std::wstring& path, const Objects::Intern& technique,
                 std::vector<ShaderMacro> macros);
    std::wstring m_path;
    Objects::Intern m_technique;
    std::vector<ShaderMacro> m_macros;
    std::vector<std::unique_ptr<detail::CompiledPass>> m_passes;
    Objects::AutoPtr<AVertexFormat> m_vertexFormat;
    // Not counted: the instance holds this effect, and the caller holds the
    // instance from Update through the passes.
    const EffectInstance* m_current = nullptr;
};

// Compiled effects of one device, each (file, technique, macro set) compiled
// once; the stock effects by name; named effect instances.
class VESK_EXPORT EffectCache {
public:
    explicit EffectCache(AVirtualDevice* device);
    ~EffectCache();
    EffectCache(const EffectCache&) = delete;
    EffectCache& operator=(const EffectCache&) = delete;

    // The effect of file (a path or a name searched in the shader paths, then
    // in the layer's effect folder), technique (null or empty: the first) and
    // macros. Null, with a warning naming file and line, when it does not
    // compile; a failed key is tried again at the next request.
    Objects::AutoPtr<IRenderEffect> Acquire(const std::wstring& file,
                                            const Objects::Intern* technique,
                                            const ShaderMacro* macros, unsigned count);
    // The stock effects "Stock_Default", "Stock_BasicMaterial",
    // "Stock_VertexColor", "Stock_Solid", "Stock_SolidT" and "Stock_Layered";
    // null for other names.
    Objects::AutoPtr<IRenderEffect> AcquireStock(const Objects::Intern& name);
    // Why the last request failed.
    std::wstring LastError() const;
    // Passes compiled so far.
    unsigned CompileCount() const;
    std::size_t Size() const;

    Objects::AutoPtr<EffectInstance> FindInstance(const Objects::Intern& name) const;
    void AddInstance(const Objects::Intern& name, EffectInstance* instance);

    void Clear();

private:
    AVirtualDevice* m_device;
    mutable std::mutex m_lock;
    std::map<std::wstring, Objects::AutoPtr<IRenderEffect>> m_effects;
    std::map<const void*, Objects::AutoPtr<IRenderEffect>> m_stock;
    std::map<const void*, Objects::AutoPtr<EffectInstance>> m_instances;
    std::wstring m_error;
    unsigned m_compiles = 0;
};

// The device's compiled effect (see EffectCache::Acquire).
VESK_EXPORT Objects::AutoPtr<IRenderEffect>
AcquireEffect(AVirtualDevice* device, const std::wstring& file, const Objects::Intern* technique,
              const ShaderMacro* macros, unsigned count);

} // namespace Devices
} // namespace Vesk
