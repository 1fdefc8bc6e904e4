#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "svvisual/Renderer/ORVSpecializedEffect.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The program's own unlit effect: one colour, optionally textured, at an opacity. A front over
// variants of "SV_Solid10.fx" ("SV_Solid9.fx" on Direct3D 9 devices), one per macro bit set.
class SVVISUAL_EXPORT ORVSolidEffect : public ORVSpecializedEffect {
public:
    enum ParameterID {
        ColorID = 0,
        OpacityID = 1,
        TextureID = 2,
        TextureAlphaFlagID = 3,
        TextureBlendModeID = 4,
        UseDrawOrderZID = 5,
        InstancedFlagID = 6,
        InstanceFadeEndID = 7
    };
    enum TextureBlendMode { Modulate = 0, Decal = 1 };
    // Key bits (bit i switches macro i of the effect file on).
    enum KeyBit : std::uint32_t {
        KeyTexture = 1,
        KeyDrawOrderZ = 2,
        KeyOutputDepth = 4,
        KeyWeightedAverage = 8,
        KeyDepthPeelingInit = 16,
        KeyDepthPeelingPeel = 32,
        KeyAlphaTest = 64,
        KeyInstanced = 128
    };

    ORVSolidEffect(Vesk::Devices::AVirtualDevice* device, bool outputDepth);
    ~ORVSolidEffect() override;

    Vesk::Devices::EffectInstance* NewInstance() override;

    static int NetObjectCount();

private:
    const ORVSpecializedEffectInstance*
    OwnInstance(const Vesk::Devices::EffectInstance* instance) const override;
    std::uint32_t FormatKey(const ORVSpecializedEffectInstance& instance) const override;
    std::uint32_t DrawKey(const Vesk::Devices::ADrawContext& ctx,
                          const ORVSpecializedEffectInstance& instance) const override;
    void TranslateValues(const Vesk::Devices::EffectInstance& source,
                         Vesk::Devices::EffectInstance& nested, bool force) const override;
    std::uint32_t m_outputDepthBits;
};

class SVVISUAL_EXPORT ORVSolidEffectInstance : public ORVSpecializedEffectInstance {
public:
    ORVSolidEffectInstance(Vesk::Devices::IRenderEffect* effect, int number);
    ORVSolidEffectInstance(const ORVSolidEffectInstance& o);
    ~ORVSolidEffectInstance() override;

    Vesk::vec3<float> Color() const;
    // Stored only when every component lies in [0, 1].
    void Color(const Vesk::vec3<float>& c);
    float Opacity() const;
    // Stored only within [0, 1].
    void Opacity(float o);
    Vesk::Devices::TextureInstance* Texture() const;
    void Texture(Vesk::Devices::TextureInstance* t);
    bool TextureAlphaFlag() const;
    void TextureAlphaFlag(bool on);
    ORVSolidEffect::TextureBlendMode TextureBlendMode() const;
    void TextureBlendMode(ORVSolidEffect::TextureBlendMode mode);
    bool UseDrawOrderZ() const;
    void UseDrawOrderZ(bool on);
    bool InstancedFlag() const;
    void InstancedFlag(bool on);
    // Instanced draws only: the eye distance at which instances are gone (0: never), as the
    // lit material's (ORVBasicMaterialEffectInstance::InstanceFadeEnd). Stored when not
    // negative.
    float InstanceFadeEnd() const;
    void InstanceFadeEnd(float distance);

    bool IsTransparent(const Vesk::Devices::ADrawContext& ctx) const override;
    using Vesk::Devices::EffectInstance::IsTransparent;
    Vesk::Objects::IBaseInterface* Clone() const override;

    // The key for ctx (none: without context bits); the output-depth bits are the effect's.
    std::uint32_t ComputeSpecializationKey(const Vesk::Devices::ADrawContext* ctx) const;
    static int NetObjectCount();
};

} // namespace orv
