/*
 * Owns one shared effect of each kind and turns an EffectDefinition into a fresh instance of the
 * fitting one. The constructor loads the effects, including one terrain and one weighted-add
 * variant per texture count; createNewEffectInstance then picks by effect ID and falls back to
 * simpler effects when a shader or texture is missing. Water time and environment texture are set
 * on the shared water effects rather than per definition. The format for the instance model is
 * worked out last in the constructor, because that step already uses the manager.
 */
#include "svvisual/TileCacheRenderer/Misc/EffectManager.h"

#include "svcore/runtime/Log.h"
#include "svcore/text/StringUtils.h"
#include "svmeshbase/BuiltInStyles.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/Renderer/ORVBasicMaterialEffect.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/Renderer/ORVWaterEffect.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"
#include "svvisual/VeskHelpers/VeskUtil.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace orv {

using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// The index into the variant list is the texture count itself, so 9 entries cover 0 to 8 terrain
// textures and 4 entries cover 0 to 3 weighted-add textures.
const unsigned kTerrainEntries = 9;
const unsigned kWeightedAddEntries = 4;

// The factor is 1/255, so alpha 255 gives 1.0 and alpha 128 about 0.5.
float Opacity(const EffectDefinition& d) {
    return float(d.diffuseColor.a()) * 0.003921569f;
}

// Texture, alpha flag and blend mode of sampler 0 for the fill steps.
struct TextureFill {
    vd::TextureInstance* texture;
    bool alpha;
    int blend;
};

// Blend modes other than 1 are treated as 0. The pointer is not owned, so the caller has to keep
// the texture alive while the result is in use.
TextureFill FirstTexture(const EffectDefinition& d, vd::TextureInstance* texture) {
    if (!texture || d.textures.empty())
        return {nullptr, false, 0};
    return {texture, d.textures[0].alphaFlag, d.textures[0].blendMode == 1 ? 1 : 0};
}

void FillSolid(vd::EffectInstance* instance, const EffectDefinition& d, vd::TextureInstance* tex,
               bool instanced) {
    // The cast also yields null for a null instance, so one test covers both cases named in the
    // warning.
    auto* solid = dynamic_cast<ORVSolidEffectInstance*>(instance);
    if (!solid) {
        ORV_LOG_WARN(L"effectInstance is null or has unexpected type");
        return;
    }
    solid->Color(ORV2Vesk::Color4ToFloat3(d.diffuseColor));
    solid->Opacity(Opacity(d));
    const TextureFill t = FirstTexture(d, tex);
    // Without a texture the setters are skipped, and the instance keeps the texture state it was
    // created with.
    if (t.texture) {
        solid->Texture(t.texture);
        solid->TextureAlphaFlag(t.alpha);
        solid->TextureBlendMode(ORVSolidEffect::TextureBlendMode(t.blend));
    }
    solid->InstancedFlag(instanced);
}

void FillBasicMaterial(vd::EffectInstance* instance, const EffectDefinition& d,
                       vd::TextureInstance* tex, bool instanced) {
    auto* m = dynamic_cast<ORVBasicMaterialEffectInstance*>(instance);
    if (!m) {
        ORV_LOG_WARN(L"effectInstance is null or has unexpected type");
        return;
    }
    m->DiffuseColor(ORV2Vesk::Color4ToFloat3(d.diffuseColor));
    m->SpecularColor(ORV2Vesk::Color4ToFloat3(d.specularColor));
    m->AmbientColor(ORV2Vesk::Color4ToFloat3(d.ambientColor));
    m->Opacity(Opacity(d));
    m->Glossiness(d.glossiness);
    const TextureFill t = FirstTexture(d, tex);
    if (t.texture) {
        m->BaseTexture(t.texture);
        m->BaseTextureAlphaFlag(t.alpha);
        m->BaseTextureBlendMode(t.blend);
    }
    m->InstancedFlag(instanced);
}

// Compiles the shader with TEXTURE_COUNT set to n and returns the effect that a trial instance
// refers to. A shader that loads but cannot be instanced therefore counts as failed and gives
// null.
AutoPtr<vd::IRenderEffect> LoadCounted(vd::AVirtualDevice* device, const wchar_t* dx9,
                                       const wchar_t* dx10, unsigned n) {
    AutoPtr<vd::IRenderEffect> loaded = VeskUtil::LoadFXEffect(
        device, dx9, dx10, L"", {{"TEXTURE_COUNT", std::to_string(n)}}, true);
    if (!loaded)
        return {};
    AutoPtr<vd::EffectInstance> probe(loaded->NewInstance());
    // The effect is wrapped in its own AutoPtr before the probe is released at the end of the
    // function.
    return probe ? AutoPtr<vd::IRenderEffect>(probe->Effect()) : AutoPtr<vd::IRenderEffect>();
}

} // namespace

EffectManager::EffectManager(const AutoPtr<vd::AVirtualDevice>& device) {
    m_textureNames.resize(16);
    m_samplerNames.resize(16);
    for (int i = 0; i < 16; ++i) {
        m_textureNames[size_t(i)] = L"gTexture" + StringUtils::Int2String(i);
        m_samplerNames[size_t(i)] = L"gTexSampler" + StringUtils::Int2String(i);
    }
    m_solid = new ORVSolidEffect(device.Get(), false);
    m_basicMaterial = new ORVBasicMaterialEffect(device.Get(), false);
    m_vertexColor = new vd::VertexColorEffect(device.Get(), false);
    m_terrain.resize(kTerrainEntries);
    for (unsigned n = 0; n < kTerrainEntries; ++n) {
        m_terrain[n] =
            LoadCounted(device.Get(), L"SV_TerrainTexturing9.fx", L"SV_TerrainTexturing10.fx", n);
        // A failed variant stays null in its slot; createNewEffectInstance tests for that and uses
        // an unlit effect instead.
        if (!m_terrain[n])
            ORV_LOG_WARN(L"failed to load terrain shader file: " << L"SV_TerrainTexturing10.fx");
    }
    m_weightedAdd.resize(kWeightedAddEntries);
    for (unsigned n = 0; n < kWeightedAddEntries; ++n) {
        m_weightedAdd[n] =
            LoadCounted(device.Get(), L"SV_WeightedAddEffect9.fx", L"SV_WeightedAddEffect10.fx", n);
        if (!m_weightedAdd[n])
            ORV_LOG_WARN(L"failed to load weighted add effect shader file: "
                         << L"SV_WeightedAddEffect10.fx");
    }
    m_water = new ORVWaterEffect(device.Get(), false);
    m_maskedWater = new ORVWaterEffect(device.Get(), true);
    m_instanceFormat = new vd::VertexFormat();
    // The loop adds four fields to the per-instance format, with final arguments 0, 4, 8 and 12.
    // The ID field comes after them, and the value returned for it is kept in m_instanceIDOffset.
    for (uint32_t i = 0; i < 4; ++i)
        m_instanceFormat->AddField(3, 0x205 + 0x100 * i, i + 2, 0, 0, 4 * i);
    m_instanceIDOffset = ObjectInfoManager::AddVertexIDField(*m_instanceFormat);
    // Has to stay the last step: it calls createNewEffectInstance on this object, which for the
    // instance model's material needs m_solid to exist.
    m_instanceModelFormat = BuiltInResources::InstanceModelFormat(*this);
}

// Releases the two formats first and then the effects, in a fixed order that does not depend on
// how the members are declared.
EffectManager::~EffectManager() {
    m_instanceModelFormat.Reset();
    m_instanceFormat.Reset();
    m_maskedWater.Reset();
    m_water.Reset();
    m_weightedAdd.clear();
    m_terrain.clear();
    m_basicMaterial.Reset();
    m_vertexColor.Reset();
    m_solid.Reset();
}

ORVSolidEffect* EffectManager::solidEffect() const {
    return m_solid.Get();
}
ORVBasicMaterialEffect* EffectManager::basicMaterialEffect() const {
    return m_basicMaterial.Get();
}
ORVWaterEffect* EffectManager::waterEffect(bool masked) const {
    return masked ? m_maskedWater.Get() : m_water.Get();
}
// Null can mean two things here: a count beyond the list, or a variant that failed to load.
vd::IRenderEffect* EffectManager::terrainEffect(unsigned n) const {
    return n < m_terrain.size() ? m_terrain[n].Get() : nullptr;
}
vd::IRenderEffect* EffectManager::weightedAddEffect(unsigned n) const {
    return n < m_weightedAdd.size() ? m_weightedAdd[n].Get() : nullptr;
}

// Texture wins over vertex colours, and these win over the plain material; lit then selects
// between the two versions. A textured mesh with vertex colours thus gets a textured effect.
const std::wstring& EffectManager::ChooseEffect(bool textured, bool vertexColors, bool lit) {
    if (textured)
        return lit ? BuiltInStyles::LitTexturedID() : BuiltInStyles::UnlitTexturedID();
    if (vertexColors)
        return lit ? BuiltInStyles::LitVertexColorsID() : BuiltInStyles::UnlitVertexColorsID();
    return lit ? BuiltInStyles::LitUntexturedID() : BuiltInStyles::UnlitPerShapeColorID();
}

const std::wstring& EffectManager::ChooseEffect(const vd::AVertexFormat& format) {
    const uint32_t bits = format.FormatBits();
    // Bit 0x10000 counts as textured, 0x400 or 0x800 as coloured, and 0x8 as lit. Bits 0x10000 and
    // 0x8 together give the lit textured effect, whether or not a colour bit is set.
    return ChooseEffect((bits & 0x10000) != 0, (bits & (0x400 | 0x800)) != 0, (bits & 0x8) != 0);
}

// IDs that are not one of the three lit styles come back as the argument itself, by reference, so
// the argument must outlive the result.
const std::wstring& EffectManager::GetUnlitType(const std::wstring& id) {
    if (id == BuiltInStyles::LitVertexColorsID())
        return BuiltInStyles::UnlitVertexColorsID();
    if (id == BuiltInStyles::LitTexturedID())
        return BuiltInStyles::UnlitTexturedID();
    if (id == BuiltInStyles::LitUntexturedID())
        return BuiltInStyles::UnlitPerShapeColorID();
    return id;
}

// Masked and plain water are separate effects and both need the time, or water in impostors would
// run out of step with water in full tiles.
void EffectManager::updateAnimatedEffects(float time) {
    m_water->Timer(time);
    m_maskedWater->Timer(time);
}

void EffectManager::setWaterEnvTexture(vd::TextureInstance* texture) {
    m_water->EnvTexture(texture);
    m_maskedWater->EnvTexture(texture);
}

// Chooses the effect by ID, in an order that matters: terrain and weighted add first, since a
// missing shader there changes the ID to unlit textured and lets the later branches handle it.
// rasters[i] belongs to d.textures[i]; the list may be shorter or hold nulls.
AutoPtr<vd::EffectInstance>
EffectManager::createNewEffectInstance(const EffectDefinition& d,
                                       std::vector<AutoPtr<vd::IBaseRaster>> rasters,
                                       bool instanced) const {
    std::wstring id = d.effectID;
    unsigned n = unsigned(d.textures.size());
    auto raster = [&](unsigned i) { return i < rasters.size() ? rasters[i].Get() : nullptr; };

    if (BuiltInStyles::IsTerrainEffect(id)) {
        if (n >= kTerrainEntries) {
            ORV_LOG_WARN(L"Terrain has more textures than currently supported: "
                         << n << L" / " << kTerrainEntries);
            // Surplus textures are ignored: a terrain with 12 uses the 8-texture variant and its
            // first 8 textures. Without this limit the index would run past the variant list.
            n = kTerrainEntries - 1;
        }
        if (m_terrain[n]) {
            AutoPtr<vd::EffectInstance> inst(m_terrain[n]->NewInstance());
            for (unsigned i = 0; i < n; ++i)
                if (vd::IBaseRaster* r = raster(i)) {
                    AutoPtr<vd::ASamplerState> s =
                        ORV2Vesk::CreateSamplerState(d.textures[i].sampler);
                    VeskUtil::SetEffectParameter(inst.Get(), m_textureNames[i], r);
                    VeskUtil::SetEffectParameter(inst.Get(), m_samplerNames[i], s.Get());
                }
            VeskUtil::SetEffectParameter(inst.Get(), L"gDiffuseColor",
                                         ORV2Vesk::Color4ToFloat3(d.diffuseColor));
            VeskUtil::SetEffectParameter(inst.Get(), L"gAmbientColor",
                                         ORV2Vesk::Color4ToFloat3(d.ambientColor));
            return inst;
        }
        id = BuiltInStyles::UnlitTexturedID();
    } else if (BuiltInStyles::IsWeightedAddEffect(id)) {
        if (n >= kWeightedAddEntries) {
            ORV_LOG_WARN(L"using more weighted add textures than currently supported: "
                         << n << L" / " << kWeightedAddEntries);
            n = kWeightedAddEntries - 1;
        }
        if (m_weightedAdd[n]) {
            AutoPtr<vd::EffectInstance> inst(m_weightedAdd[n]->NewInstance());
            // Unlike terrain, this effect receives the textures alone, without sampler states or
            // colours from the definition.
            for (unsigned i = 0; i < n; ++i)
                if (vd::IBaseRaster* r = raster(i))
                    VeskUtil::SetEffectParameter(inst.Get(), m_textureNames[i], r);
            return inst;
        }
        id = BuiltInStyles::UnlitTexturedID();
    }

    vd::IBaseRaster* tex = raster(0);
    // Runs after the fallbacks above, so a terrain whose shader is missing and that has no first
    // raster goes from unlit textured on to the per-shape colour.
    if (!tex || n == 0) {
        if (id == BuiltInStyles::LitTexturedID()) {
            id = BuiltInStyles::LitUntexturedID();
            ORV_LOG_WARN(L"Missing texture for material, using dummy material.");
        } else if (id == BuiltInStyles::UnlitTexturedID()) {
            id = BuiltInStyles::UnlitPerShapeColorID();
            ORV_LOG_WARN(L"Missing texture for material, using dummy material.");
        }
    }
    AutoPtr<vd::TextureInstance> texture;
    // Here n >= 1 guarantees that d.textures[0] exists, even if rasters were passed for a
    // definition without textures.
    if (tex && n >= 1)
        texture = new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(tex),
                                          ORV2Vesk::CreateSamplerState(d.textures[0].sampler));

    if (BuiltInStyles::IsImpostorEffect(id)) {
        // Three rasters mean that AddWaterMask has appended a mask. The water effect takes the
        // colour picture and the mask; slot 1, the ID image, is not used for drawing here.
        if (rasters.size() >= 3) {
            AutoPtr<vd::EffectInstance> inst(m_maskedWater->NewInstance());
            if (auto* water = dynamic_cast<ORVWaterEffectInstance*>(inst.Get()))
                water->Textures(rasters[0], rasters[2]);
            inst->IsTransparent(true);
            return inst;
        }
        AutoPtr<vd::EffectInstance> inst(m_solid->NewInstance());
        // FillSolid supplies texture and blend settings, but its colour and opacity are then
        // overwritten with opaque white, so the material's diffuse colour does not tint the
        // snapshot.
        FillSolid(inst.Get(), d, texture.Get(), false);
        if (auto* solid = dynamic_cast<ORVSolidEffectInstance*>(inst.Get())) {
            solid->Opacity(1);
            solid->Color({1, 1, 1});
        }
        return inst;
    }
    if (BuiltInStyles::IsWaterEffect(id))
        return AutoPtr<vd::EffectInstance>(m_water->NewInstance());
    if (id == BuiltInStyles::LitTexturedID() || id == BuiltInStyles::LitUntexturedID() ||
        id == BuiltInStyles::LitVertexColorsID()) {
        AutoPtr<vd::EffectInstance> inst(m_basicMaterial->NewInstance());
        FillBasicMaterial(inst.Get(), d, texture.Get(), instanced);
        if (instanced && texture)
            if (auto* m = dynamic_cast<ORVBasicMaterialEffectInstance*>(inst.Get())) {
                // Textured instanced models replace the definition's specular and ambient colours
                // with fixed values, so this must follow FillBasicMaterial, which sets them.
                m->SpecularColor({0, 0, 0});
                m->AmbientColor({0.7f, 0.7f, 0.7f});
            }
        return inst;
    }
    if (id == BuiltInStyles::UnlitVertexColorsID()) {
        if (instanced)
            ORV_LOG_WARN(L"instancing for unlit per-vertex-color not supported");
        return AutoPtr<vd::EffectInstance>(m_vertexColor->NewInstance());
    }
    if (id != BuiltInStyles::UnlitTexturedID() && id != BuiltInStyles::UnlitPerShapeColorID())
        ORV_LOG_WARN(L"Unexpeced EffectURI. Using unlit dummy material as fallback.");
    // Handles the two unlit styles and also unknown IDs, so an unrecognised material is still
    // drawn, with its diffuse colour and first texture.
    AutoPtr<vd::EffectInstance> inst(m_solid->NewInstance());
    FillSolid(inst.Get(), d, texture.Get(), instanced);
    return inst;
}

} // namespace orv
