#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/StockEffects.h"
#include "Vesk/VertexFormat.h"
#include "svmeshbase/EffectDefinition.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ORVSolidEffect;
class ORVBasicMaterialEffect;
class ORVWaterEffect;

// Turns materials (effect definitions with their built-in effect id) into effect instances of
// the graphics system. Creates, once per device, every effect the tile renderer needs: solid,
// basic material, water (plain and masked), vertex colours, terrain texturing for 0 to 8
// textures and weighted add for 0 to 3 textures.
class SVVISUAL_EXPORT EffectManager {
public:
    explicit EffectManager(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device);
    ~EffectManager();
    EffectManager(const EffectManager&) = delete;
    EffectManager& operator=(const EffectManager&) = delete;

    static const std::wstring& ChooseEffect(bool textured, bool vertexColors, bool lit);
    // Textured: texture-coordinate set 0; vertex colours: colour or specular; lit: normals.
    static const std::wstring& ChooseEffect(const Vesk::Devices::AVertexFormat& format);
    // The unlit counterpart of a lit built-in id; any other id unchanged.
    static const std::wstring& GetUnlitType(const std::wstring& id);

    // A new instance for the material; rasters run parallel to its texture samplers (null where
    // missing); for an impostor, raster 0 is the picture and raster 2 the water mask.
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance>
    createNewEffectInstance(const EffectDefinition& definition,
                            std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::IBaseRaster>> rasters,
                            bool instanced) const;

    const Vesk::Objects::AutoPtr<Vesk::Devices::VertexFormat>& getInstanceBufferFormat() const {
        return m_instanceFormat;
    }
    std::uint32_t getInstanceBufferIDFieldOffset() const { return m_instanceIDOffset; }
    // The vertex format of the built-in instance model, worked out with the effects so that
    // tile loaders, which must not call GL, need not compile an effect to learn it.
    const Vesk::Objects::AutoPtr<Vesk::Devices::AVertexFormat>& getInstanceModelFormat() const {
        return m_instanceModelFormat;
    }
    // Timer of both water effects.
    void updateAnimatedEffects(float time);
    // Environment texture of both water effects (null clears it).
    void setWaterEnvTexture(Vesk::Devices::TextureInstance* texture);

    ORVSolidEffect* solidEffect() const;
    ORVBasicMaterialEffect* basicMaterialEffect() const;
    ORVWaterEffect* waterEffect(bool masked) const;
    // Null where the effect file did not load.
    Vesk::Devices::IRenderEffect* terrainEffect(unsigned textures) const;
    Vesk::Devices::IRenderEffect* weightedAddEffect(unsigned textures) const;

private:
    std::vector<std::wstring> m_textureNames;
    std::vector<std::wstring> m_samplerNames;
    Vesk::Objects::AutoPtr<ORVSolidEffect> m_solid;
    Vesk::Objects::AutoPtr<Vesk::Devices::VertexColorEffect> m_vertexColor;
    Vesk::Objects::AutoPtr<ORVBasicMaterialEffect> m_basicMaterial;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>> m_terrain;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>> m_weightedAdd;
    Vesk::Objects::AutoPtr<ORVWaterEffect> m_water;
    Vesk::Objects::AutoPtr<ORVWaterEffect> m_maskedWater;
    Vesk::Objects::AutoPtr<Vesk::Devices::VertexFormat> m_instanceFormat;
    std::uint32_t m_instanceIDOffset = 0xFFFFFFFFu;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVertexFormat> m_instanceModelFormat;
};

} // namespace orv
