#pragma once

#include <cstdint>
#include <memory>

#include "Vesk/GraphicScheme.h"
#include "svvisual/Renderer/ORVSpecializedEffect.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// The program's own lit material: emissive, ambient, diffuse and specular colour with
// glossiness and opacity, a base texture, environment reflection, two-sided lighting,
// texture-coordinate clipping and instancing, lit by up to 8 (or 32) lights of the scheme. A
// front over variants of "SV_BasicMaterial10.fx" by a key of 31 macro bits.
class SVVISUAL_EXPORT ORVBasicMaterialEffect : public ORVSpecializedEffect {
public:
    enum ParameterID {
        EmissiveColorID = 0,
        AmbientColorID,
        DiffuseColorID,
        DiffuseColorSourceID,
        SpecularColorID,
        GlossinessID,
        OpacityID,
        BaseTextureID,
        BaseTextureAlphaFlagID,
        BaseTextureBlendModeID,
        EnvironmentTextureID,
        ReflectionBlendID,
        TwoSidedLightingFlagID,
        InstancedFlagID,
        UVClipEnableID,
        UVClipTransformID,
        UseIBLFlagID,
        VertexColorAlphaFlagID,
        InstanceFadeEndID
    };
    enum ColorSource {
        DiffuseFromParameter = 0,
        DiffuseFromExtraColor = 1,
        DiffuseFromVertexColors = 2
    };
    enum TextureBlendMode { Modulate = 0, Decal = 1 };
    // Bit n of the key switches macro n on; bit 31 has no macro.
    enum KeyBit : std::uint32_t {
        KeyExtraLights = 1u << 0,
        KeySpecular = 1u << 1,
        KeyLocalViewer = 1u << 2,
        KeyDiffuseVertexColors = 1u << 3,
        KeyDiffuseExtraColor = 1u << 4,
        KeyBaseTexture = 1u << 5,
        KeyBaseTextureInvert = 1u << 6,
        KeyDecal = 1u << 7,
        KeyReflection = 1u << 8,
        KeyShadow = 1u << 9,
        KeyTwoSided = 1u << 10,
        KeyComputeFog = 1u << 11,
        KeyNoColorInterpolation = 1u << 12,
        KeyClipping = 1u << 13,
        KeyAlphaTest = 1u << 14,
        KeyDirectionalSingle = 1u << 15,
        KeyDirectionalMultiple = 1u << 16,
        KeyPointSingle = 1u << 17,
        KeyPointMultiple = 1u << 18,
        KeySpotSingle = 1u << 19,
        KeySpotMultiple = 1u << 20,
        KeyInstanced = 1u << 21,
        KeyDepthPriority = 1u << 22,
        KeyUVClip = 1u << 23,
        KeyUseIBL = 1u << 24,
        KeyWeightedAverage = 1u << 25,
        KeyDepthPeelingInit = 1u << 26,
        KeyDepthPeelingPeel = 1u << 27,
        // Every light the draws may get is directional: the point and spot code is compiled
        // out, which a software rasteriser would otherwise run for every fragment and light.
        KeyDirectionalOnly = 1u << 28,
        // With KeyDirectionalOnly: the draw gets exactly 1, 2 or 3 lights (the two bits read as a
        // number), so the light loop has a fixed length. A software rasteriser runs a loop of
        // uniform length with a mask and reads every light's values lane by lane; a loop of fixed
        // length is unrolled into plain reads.
        KeyLightCountBit0 = 1u << 29,
        KeyLightCountBit1 = 1u << 30,
        KeyLightCountMask = KeyLightCountBit0 | KeyLightCountBit1,
        KeyUnlitScale = 1u << 31
    };

    ORVBasicMaterialEffect(Vesk::Devices::AVirtualDevice* device, bool extraLights);
    ~ORVBasicMaterialEffect() override;

    Vesk::Devices::EffectInstance* NewInstance() override;
    Vesk::Devices::LightSetList* CreateLightSets(Vesk::Devices::GraphicScheme* scheme) override;

    bool ExtraLights() const { return m_extraLights; }
    unsigned LightLimit() const { return m_extraLights ? 32u : 8u; }
    static int NetObjectCount();

private:
    const ORVSpecializedEffectInstance*
    OwnInstance(const Vesk::Devices::EffectInstance* instance) const override;
    std::uint32_t FormatKey(const ORVSpecializedEffectInstance& instance) const override;
    std::uint32_t DrawKey(const Vesk::Devices::ADrawContext& ctx,
                          const ORVSpecializedEffectInstance& instance) const override;
    void TranslateValues(const Vesk::Devices::EffectInstance& source,
                         Vesk::Devices::EffectInstance& nested, bool force) const override;
    bool m_extraLights;
};

class SVVISUAL_EXPORT ORVBasicMaterialEffectInstance : public ORVSpecializedEffectInstance {
public:
    ORVBasicMaterialEffectInstance(Vesk::Devices::IRenderEffect* effect, int number);
    ORVBasicMaterialEffectInstance(const ORVBasicMaterialEffectInstance& o);
    ~ORVBasicMaterialEffectInstance() override;

    using vec3 = Vesk::vec3<float>;
    // Stored when no component is negative.
    vec3 EmissiveColor() const;
    void EmissiveColor(const vec3& c);
    // Stored when every component lies in [0, 1].
    vec3 AmbientColor() const;
    void AmbientColor(const vec3& c);
    vec3 DiffuseColor() const;
    void DiffuseColor(const vec3& c);
    int DiffuseColorSource() const;
    void DiffuseColorSource(int source);
    vec3 SpecularColor() const;
    void SpecularColor(const vec3& c);
    // Stored when not negative.
    float Glossiness() const;
    void Glossiness(float g);
    // Stored within [0, 1].
    float Opacity() const;
    void Opacity(float o);
    Vesk::Devices::TextureInstance* BaseTexture() const;
    void BaseTexture(Vesk::Devices::TextureInstance* t);
    bool BaseTextureAlphaFlag() const;
    void BaseTextureAlphaFlag(bool on);
    int BaseTextureBlendMode() const;
    void BaseTextureBlendMode(int mode);
    Vesk::Devices::TextureInstance* EnvironmentTexture() const;
    void EnvironmentTexture(Vesk::Devices::TextureInstance* t);
    // Stored within [0, 1].
    float ReflectionBlend() const;
    void ReflectionBlend(float b);
    bool TwoSidedLightingFlag() const;
    void TwoSidedLightingFlag(bool on);
    bool InstancedFlag() const;
    void InstancedFlag(bool on);
    bool UVClipFlag() const;
    void UVClipFlag(bool on);
    Vesk::mat4<float> UVClipTransform() const;
    void UVClipTransform(const Vesk::mat4<float>& m);
    bool UseIBLFlag() const;
    void UseIBLFlag(bool on);
    bool VertexColorAlphaFlag() const;
    void VertexColorAlphaFlag(bool on);
    // Instanced draws only: the eye distance at which instances are gone (0: never). They
    // thin out from InstanceFadeStartShare of it on, so that a tile's furniture is gone before
    // the tile is replaced by a coarser one that may not carry it. Stored when not negative.
    float InstanceFadeEnd() const;
    void InstanceFadeEnd(float distance);

    bool IsTransparent(const Vesk::Devices::ADrawContext& ctx) const override;
    using Vesk::Devices::EffectInstance::IsTransparent;
    Vesk::Objects::IBaseInterface* Clone() const override;

    // The key for ctx (none: the values alone, with one default directional light) and the
    // light limit; the extra-lights bit is the effect's.
    std::uint32_t ComputeSpecializationKey(const Vesk::Devices::ADrawContext* ctx,
                                           unsigned lightLimit) const;
    static int NetObjectCount();

    // The fade of InstanceFadeEnd begins at InstanceFadeStartShare of its end.
    // The end of the fade for instances held by a tile of the given edge length: a tile
    // collapses into its parent once the eye is farther than twice its edge times the
    // level-of-detail quality from the parent.
    static float InstanceFadeEndFor(double tileEdge, double lodQuality);

private:
    mutable int m_sceneStamp = 0;
    mutable bool m_receiveShadow = true;
};

} // namespace orv
