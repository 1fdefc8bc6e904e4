/*
 * Loads two families of shader effects, one that draws an ID buffer and one that draws a
 * highlighting mask, and hands out instances of them with their parameters set. The constructor
 * loads both families for each variant, picking the file by the device's API and the variant by a
 * preprocessor macro. The two factory methods create a new instance per call, and the static
 * setters change values on an instance that already exists. A failed load is kept as a null
 * effect, which loaded() reports and the factories turn into a null instance.
 */
#include "svvisual/SelectionShaders.h"

#include <string>

#include "Vesk/Device.h"
#include "Vesk/ShaderEffect.h"
#include "svcore/runtime/Log.h"

namespace orv {

using Vesk::Devices::ASamplerState;
using Vesk::Devices::ASimpleTexture;
using Vesk::Devices::EffectInstance;
using Vesk::Devices::IRenderEffect;
using Vesk::Devices::TextureInstance;
using Vesk::Objects::AutoPtr;

namespace {

const wchar_t* const kIDBufferFile9 = L"SV_IDBufferRender9.fx";
const wchar_t* const kIDBufferFile10 = L"SV_IDBufferRender10.fx";
const wchar_t* const kHighlightingFile9 = L"SV_HighlightingMaskRender9.fx";
const wchar_t* const kHighlightingFile10 = L"SV_HighlightingMaskRender10.fx";
// Indexed by ShaderVariant, so the order of the entries must follow that enum. The null entry
// means that no macro is defined.
const char* const kVariantMacros[SelectionShaders::VariantCount] = {
    nullptr, "ORV_USE_PER_VERTEX_IDS", "ORV_USE_INSTANCING", "ORV_USE_ID_TEXTURE"};

bool IsDX9(const Vesk::Devices::AVirtualDevice& device) {
    // An exact name match: a device with any other API name gets the second file of each pair.
    return device.APIName() == L"VirtualDeviceDx9";
}

AutoPtr<IRenderEffect> Load(Vesk::Devices::AVirtualDevice& device, const wchar_t* file9,
                            const wchar_t* file10, const char* macro) {
    const std::wstring file = IsDX9(device) ? file9 : file10;
    // Declared outside the condition because its address is passed to AcquireEffect below and it
    // has to live through that call.
    Vesk::Devices::ShaderMacro m;
    if (macro)
        m.Name = macro;
    AutoPtr<IRenderEffect> effect =
        Vesk::Devices::AcquireEffect(&device, file, nullptr, macro ? &m : nullptr, macro ? 1 : 0);
    // A failure is logged and the null effect is still returned, so one broken variant does not
    // keep the others from loading.
    if (!effect)
        ORV_LOG_ERROR(L"Failed to load effect " << file << L" (" << (macro ? macro : "no macro")
                                                << L"): " << device.Caches().Effects().LastError());
    return effect;
}

AutoPtr<EffectInstance> NewInstance(const AutoPtr<IRenderEffect>& effect) {
    if (!effect)
        return AutoPtr<EffectInstance>();
    return AutoPtr<EffectInstance>(effect->NewInstance());
}

// A value 0xAARRGGBB as float colour (R, G, B, A) of 0 to 1.
Vesk::vec4<float> ColorOf(std::uint32_t v) {
    // For 0x80FF4000 this gives R = 255/255 = 1, G = 64/255 = 0.251, B = 0 and A = 128/255 =
    // 0.502. Alpha needs no mask, since the shift leaves just its 8 bits.
    return Vesk::vec4<float>(float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f,
                             float(v & 0xFF) / 255.0f, float(v >> 24) / 255.0f);
}

} // namespace

SelectionShaders::SelectionShaders(Vesk::Devices::AVirtualDevice& device) {
    m_pointSampler = new ASamplerState(Vesk::Devices::eFilterPoint, Vesk::Devices::eAddressClamp,
                                       Vesk::Devices::eAddressClamp, Vesk::Devices::eAddressClamp);
    m_highlightingEffects[Plain] = Load(device, kHighlightingFile9, kHighlightingFile10, nullptr);
    m_idBufferEffects[Plain] = Load(device, kIDBufferFile9, kIDBufferFile10, nullptr);
    // Counts through the enum from PerVertexIDs, so a new variant has to sit before VariantCount
    // and needs its own entry in kVariantMacros.
    for (int v = PerVertexIDs; v < VariantCount; ++v) {
        m_highlightingEffects[v] =
            Load(device, kHighlightingFile9, kHighlightingFile10, kVariantMacros[v]);
        m_idBufferEffects[v] = Load(device, kIDBufferFile9, kIDBufferFile10, kVariantMacros[v]);
    }
}

SelectionShaders::~SelectionShaders() = default;
SelectionShaders::SelectionShaders(const SelectionShaders& other) = default;
SelectionShaders& SelectionShaders::operator=(const SelectionShaders& other) = default;

bool SelectionShaders::loaded(ShaderVariant v) const {
    // The range check comes first because v indexes both arrays. A variant counts as loaded only
    // when both of its effects are there.
    return v >= 0 && v < VariantCount && m_idBufferEffects[v] && m_highlightingEffects[v];
}

AutoPtr<EffectInstance>
SelectionShaders::newIDBufferEffectInstance(ShaderVariant v, const Vesk::vec4<float>& groupColor,
                                            ASimpleTexture* idTexture) const {
    if (v < 0 || v >= VariantCount)
        return AutoPtr<EffectInstance>();
    AutoPtr<EffectInstance> instance = NewInstance(m_idBufferEffects[v]);
    if (!instance)
        return instance;
    instance->SetFloat4(L"gGroupIDColor", groupColor);
    // Without an ID texture neither the texture nor the sampler is set. gLocalIDColor is not set
    // here either; SetIDBufferColor supplies it.
    if (idTexture) {
        instance->SetTexture(L"gIDTexture", new TextureInstance(idTexture));
        instance->SetSampler(L"gPointSampler", m_pointSampler.Get());
    }
    return instance;
}

AutoPtr<EffectInstance>
SelectionShaders::newHighlightingEffectInstance(ShaderVariant v, ASimpleTexture* table,
                                                ASimpleTexture* idTexture) const {
    if (v < 0 || v >= VariantCount)
        return AutoPtr<EffectInstance>();
    AutoPtr<EffectInstance> instance = NewInstance(m_highlightingEffects[v]);
    if (!instance)
        return instance;
    if (idTexture)
        instance->SetTexture(L"gIDTexture", new TextureInstance(idTexture));
    // Set with or without an ID texture, unlike in newIDBufferEffectInstance.
    instance->SetSampler(L"gPointSampler", m_pointSampler.Get());
    // A null table leaves the table parameters of the new instance untouched, whereas calling
    // SetHighlightingTable with null clears them.
    if (table)
        SetHighlightingTable(instance.Get(), table);
    return instance;
}

void SelectionShaders::SetIDBufferColor(EffectInstance* instance, const Vesk::vec4<float>& c) {
    if (instance)
        instance->SetFloat4(L"gLocalIDColor", c);
}

void SelectionShaders::SetHighlightingTable(EffectInstance* instance, ASimpleTexture* table) {
    if (!instance)
        return;
    // Texture and size are changed together so that the size matches the bound table; without a
    // table the size is 0.
    instance->SetTexture(L"gHighlightingValueTable", table ? new TextureInstance(table) : nullptr);
    instance->SetFloat(L"gHighlightingValueTableSize", table ? float(table->Width()) : 0.0f);
}

void SelectionShaders::SetHighlightingValue(EffectInstance* instance, std::uint32_t value) {
    if (instance)
        instance->SetFloat4(L"gHighlightingValue", ColorOf(value));
}

} // namespace orv
