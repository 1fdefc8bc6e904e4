#pragma once

#include <cstdint>

#include "Vesk/EffectInstance.h"
#include "Vesk/Math.h"
#include "Vesk/Textures.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
class IRenderEffect;
} // namespace Devices
} // namespace Vesk

namespace orv {

// The two effects that picking and highlighting draw with, the id-buffer effect and the
// highlighting effect, each in one variant per way a mesh carries its object ids. Loaded once
// per device; hands out instances with identity colours and textures bound.
class SVVISUAL_EXPORT SelectionShaders {
public:
    enum ShaderVariant {
        Plain = 0,        // effect parameters only (gizmos)
        PerVertexIDs = 1, // the per-vertex id field
        Instanced = 2,    // the instance buffer of an instanced mesh
        IDTexture = 3,    // an id texture sampled at the mesh's texture coordinates
    };
    static constexpr int VariantCount = 4;

    explicit SelectionShaders(Vesk::Devices::AVirtualDevice& device);
    ~SelectionShaders();
    SelectionShaders(const SelectionShaders& other);
    SelectionShaders& operator=(const SelectionShaders& other);

    // Null when the variant's effect failed to load (the load reported it).
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    newIDBufferEffectInstance(ShaderVariant variant, const Vesk::vec4<float>& groupColor,
                              Vesk::Devices::ASimpleTexture* idTexture) const;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    newHighlightingEffectInstance(ShaderVariant variant, Vesk::Devices::ASimpleTexture* table,
                                  Vesk::Devices::ASimpleTexture* idTexture) const;

    // "gLocalIDColor": the local colour of a Plain object.
    static void SetIDBufferColor(Vesk::Devices::EffectInstance* instance,
                                 const Vesk::vec4<float>& color);
    // "gHighlightingValueTable" and its side "gHighlightingValueTableSize" (0 without table).
    static void SetHighlightingTable(Vesk::Devices::EffectInstance* instance,
                                     Vesk::Devices::ASimpleTexture* table);
    // "gHighlightingValue" from a colour 0xAARRGGBB.
    static void SetHighlightingValue(Vesk::Devices::EffectInstance* instance, std::uint32_t value);

    bool loaded(ShaderVariant variant) const;

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect> m_idBufferEffects[VariantCount];
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect> m_highlightingEffects[VariantCount];
    Vesk::Objects::AutoPtr<Vesk::Devices::ASamplerState> m_pointSampler;
};

} // namespace orv
