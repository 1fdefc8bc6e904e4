/*
 * Draws one or two textures into a target through a full-screen quad, with optional colour
 * filtering and brightness or contrast changes. The constructor loads one effect variant per macro
 * combination. render() asks variantKey() which variant fits the mask and the current settings,
 * fills in its parameters and draws. The variant map is held through a shared pointer, so copies
 * of a renderer draw with the same effect instances.
 */
#include "svvisual/Renderer/BlendRenderer.h"

#include "DrawingBracket.h"
#include "Vesk/Drawing.h"
#include "svvisual/VeskHelpers/RenderNames.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// The bits of a key select entries of the macro array in order: key 5 is binary 0101 and defines
// macros 0 and 2, the missing second texture and sepia. The flags that variantKey() combines must
// therefore keep the order of this array. An effect that fails to load gets no map entry.
std::shared_ptr<BlendRenderer::EffectMap> BuildVariants(vd::AVirtualDevice* device) {
    auto map = std::make_shared<BlendRenderer::EffectMap>();
    const char* const macros[] = {RenderNames::MacroNoSecondTexture,
                                  RenderNames::MacroApplyGrayscale, RenderNames::MacroApplySepia,
                                  RenderNames::MacroApplyBrightnessContrast};
    const int count = 1 << 4;
    for (int key = 0; key < count; ++key) {
        VeskUtil::MacroList list;
        for (int bit = 0; bit < 4; ++bit)
            if (key & (1 << bit))
                list.emplace_back(macros[bit], std::string());
        AutoPtr<vd::IRenderEffect> effect =
            VeskUtil::LoadFXEffect(device, RenderNames::BlendTexturesDx9,
                                   RenderNames::BlendTexturesDx10, std::wstring(), list, true);
        if (effect)
            (*map)[key] = AutoPtr<vd::EffectInstance>(effect->NewInstance());
    }
    return map;
}

bool NotZero(float v) {
    return !(v == 0.0f); // NaN counts as set
}

} // namespace

// Loading the variants is the costly part and happens just here; later changes of filter,
// brightness or contrast only pick another key.
BlendRenderer::BlendRenderer(const DevicePtr& device, BlendMode mode)
    : m_device(device), m_variants(BuildVariants(device.Get())),
      m_drawContext(new vd::ADrawContext(device.Get())), m_mode(mode) {}

BlendRenderer::BlendRenderer(const BlendRenderer& other) = default;
BlendRenderer& BlendRenderer::operator=(const BlendRenderer& other) = default;
BlendRenderer::~BlendRenderer() = default;

bool BlendRenderer::postProcessingActive() const {
    return NotZero(m_brightness) || NotZero(m_contrast) || m_filter != 0;
}

int BlendRenderer::variantKey(bool withMask) const {
    int key = withMask ? 0 : NoSecondTexture;
    if (m_filter == 1)
        key |= Grayscale;
    else if (m_filter == 2)
        key |= Sepia;
    // Brightness and contrast share one flag, so a change to either of them selects the variant
    // that needs both values. render() repeats this condition before it sets them.
    if (NotZero(m_contrast) || NotZero(m_brightness))
        key |= BrightnessContrast;
    return key;
}

void BlendRenderer::render(const TargetPtr& first, const TargetPtr& mask,
                           const TargetPtr& destination) {
    if (!m_device)
        return;
    auto it = m_variants->find(variantKey(bool(mask)));
    // A variant that failed to load has been reported when the pass was made; draw nothing.
    if (it == m_variants->end() || !it->second)
        return;
    vd::EffectInstance* variant = it->second.Get();
    // Held until the function returns, so that targets, parameters and draw form one unit on the
    // device.
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    VeskUtil::SetTargets(m_device.Get(), destination.Get(), nullptr);
    const bool mode0 = m_mode == 0;
    // Each weight and alpha switch is set on every call, because a copy with another mode may have
    // used the same instance before. Mode 0 gives weights 1 and 0 with the second texture's alpha
    // switched on; other modes weigh both textures by 0.5.
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendWeight1, mode0 ? 1.0f : 0.5f);
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendWeight2, mode0 ? 0.0f : 0.5f);
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendUseAlpha1, 0.0f);
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendUseAlpha2, mode0 ? 1.0f : 0.0f);
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendTexture1,
                                 static_cast<vd::IBaseRaster*>(first.Get()));
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendTexture2,
                                 static_cast<vd::IBaseRaster*>(mask.Get()));
    if (NotZero(m_contrast) || NotZero(m_brightness)) {
        VeskUtil::SetEffectParameter(variant, RenderNames::BlendContrast, m_contrast);
        VeskUtil::SetEffectParameter(variant, RenderNames::BlendBrightness, m_brightness);
    }
    {
        detail::DrawingBracket bracket(m_device.Get());
        vd::Sys::Drawing().DrawFullScreenQuad(*m_drawContext, 1, variant, 0.0f, 1);
        m_drawContext->FinishEffects();
    }
    // The variant must not keep the frame's targets alive between frames.
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendTexture1,
                                 static_cast<vd::IBaseRaster*>(nullptr));
    VeskUtil::SetEffectParameter(variant, RenderNames::BlendTexture2,
                                 static_cast<vd::IBaseRaster*>(nullptr));
}

} // namespace orv
