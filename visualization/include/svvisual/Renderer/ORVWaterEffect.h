#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Vesk/EffectInstance.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ORVWaterEffectInstance;

// The program's animated water surface: two variants of "SV_WaterEffect10.fx", without and with
// alpha test (both with "ORV_USE_WATER_MASK" for terrain impostors that carry a water mask).
// Each draw forwards to the variant of the context's alpha test; the wave normal map, the
// timer and the environment texture are shared by every instance.
class SVVISUAL_EXPORT ORVWaterEffect : public Vesk::Devices::ARenderEffect {
public:
    ORVWaterEffect(Vesk::Devices::AVirtualDevice* device, bool waterMask);
    ~ORVWaterEffect() override;

    Vesk::Objects::AutoPtr<Vesk::Devices::AVertexFormat>
    RequiredVertexFormat(const Vesk::Devices::EffectInstance* instance) const override;
    Vesk::Devices::EffectInstance* NewInstance() override;
    bool Activate(Vesk::Devices::ADrawContext& ctx, bool flag) override;
    void Terminate() override;
    void Update(Vesk::Devices::ADrawContext& ctx,
                const Vesk::Devices::EffectInstance* instance) override;
    // With the water mask, no pass when the context's alpha test rejects every alpha the
    // instance's picture holds (its alpha is the picture's): the draw could leave no pixel, and
    // the terrain's pictures are opaque, so the blended step of the transparent parts would
    // shade the whole ground again for nothing.
    unsigned GetPassCount(const Vesk::Devices::ADrawContext& ctx) const override;
    bool ActivatePass(Vesk::Devices::ADrawContext& ctx, unsigned pass) override;
    void PassesFinished(Vesk::Devices::ADrawContext& ctx) override;

    // "gTimer" of both variants.
    void Timer(float seconds);
    // "gEnvTexture" of both variants (null clears it).
    void EnvTexture(Vesk::Devices::TextureInstance* texture);

    // Slot 0 without, slot 1 with alpha test; null when it did not compile.
    Vesk::Devices::IRenderEffect* Variant(unsigned slot) const { return m_variants[slot].Get(); }
    Vesk::Devices::IRenderEffect* Current() const { return m_current.Get(); }
    Vesk::Devices::ASimpleTexture* NormalMap() const { return m_normalMap.Get(); }

    // The wave normal map used when no "waves2.dds" is found in the image folders: tileable
    // normals of a sum of waves, RGBA bytes (x, y, z from -1..1 to 0..255), side a power of 2.
    static Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> CreateWaveNormalMap(unsigned side);

private:
    void SetShared(unsigned name, const Vesk::Devices::ParameterValue& value);
    std::array<Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>, 2> m_variants;
    std::array<std::array<int, 6>, 2> m_indices;
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect> m_current;
    const std::array<int, 6>* m_currentIndices = nullptr;
    // The instance of the draw under way (set by Update).
    const ORVWaterEffectInstance* m_drawing = nullptr;
    bool m_waterMask;
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> m_normalMap;
};

class SVVISUAL_EXPORT ORVWaterEffectInstance : public Vesk::Devices::EffectInstance {
public:
    ORVWaterEffectInstance(Vesk::Devices::IRenderEffect* effect, int number);
    ~ORVWaterEffectInstance() override;
    // The impostor picture and its water mask, both sampled anisotropically and clamped.
    void Textures(const Vesk::Objects::AutoPtr<Vesk::Devices::IBaseRaster>& impostor,
                  const Vesk::Objects::AutoPtr<Vesk::Devices::IBaseRaster>& mask);
    Vesk::Devices::TextureInstance* ImpostorTexture() const { return m_impostor.Get(); }
    Vesk::Devices::TextureInstance* WaterMask() const { return m_mask.Get(); }

private:
    friend class ORVWaterEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::TextureInstance> m_impostor, m_mask;
    // Set by Textures, cleared when the textures were written into the variant.
    mutable bool m_texturesDirty = false;
    // The lowest and highest alpha of the picture's texels over all its levels, which bound
    // every alpha it can be sampled at; 0 and 1 when its data do not tell.
    float m_alphaLow = 0.0f, m_alphaHigh = 1.0f;
};

} // namespace orv
