/*
 * Blurs a source target into a destination in two full-screen passes, horizontal and then
 * vertical. The first pass writes to an intermediate target that the renderer keeps between calls,
 * and the second reads it back. render() takes the device lock and checks its arguments, and
 * drawPass() relies on both.
 */
#include "svvisual/Renderer/BlurRenderer.h"

#include "DrawingBracket.h"
#include "Vesk/Drawing.h"
#include "svvisual/VeskHelpers/RenderNames.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

AutoPtr<vd::EffectInstance> LoadPass(vd::AVirtualDevice* device, const wchar_t* technique,
                                     const VeskUtil::MacroList& macros) {
    AutoPtr<vd::IRenderEffect> effect = VeskUtil::LoadFXEffect(
        device, RenderNames::BlurDx9, RenderNames::BlurDx10, technique, macros, true);
    return effect ? AutoPtr<vd::EffectInstance>(effect->NewInstance())
                  : AutoPtr<vd::EffectInstance>();
}

} // namespace

BlurRenderer::BlurRenderer(const DevicePtr& device, BlurMode mode) : m_device(device) {
    VeskUtil::MacroList macros;
    // The macro goes into both passes, so the two directions use the same kernel setting. The mode
    // is not stored; it lives on only in the loaded effects.
    if (mode == 1)
        macros.emplace_back(RenderNames::MacroUseBrightKernel, "true");
    m_horizontal = LoadPass(device.Get(), RenderNames::TechniqueHBlur, macros);
    m_vertical = LoadPass(device.Get(), RenderNames::TechniqueVBlur, macros);
    m_drawContext = new vd::ADrawContext(device.Get());
}

BlurRenderer::BlurRenderer(const BlurRenderer& other) = default;
BlurRenderer& BlurRenderer::operator=(const BlurRenderer& other) = default;
BlurRenderer::~BlurRenderer() = default;

// Binds the destination before the source texture. In the second pass this takes the intermediate
// off the device as a target before it is read as a texture.
void BlurRenderer::drawPass(vd::EffectInstance* pass, vd::ATarget* source,
                            vd::ATarget* destination) {
    VeskUtil::SetTargets(m_device.Get(), destination, nullptr);
    VeskUtil::SetEffectParameter(pass, RenderNames::BlurSceneTexture,
                                 static_cast<vd::IBaseRaster*>(source));
    {
        detail::DrawingBracket bracket(m_device.Get());
        vd::Sys::Drawing().DrawFullScreenQuad(*m_drawContext, 1, pass, 0.0f, 1);
        m_drawContext->FinishEffects();
    }
    // Our quad draw leaves no device state behind that the call after each draw (3, 0, 0, 1)
    // would reset; the source is let go instead, so that no target stays referenced.
    VeskUtil::SetEffectParameter(pass, RenderNames::BlurSceneTexture,
                                 static_cast<vd::IBaseRaster*>(nullptr));
}

void BlurRenderer::render(const TargetPtr& source, const TargetPtr& destination) {
    // Without both passes (reported when they failed to load) the blur draws nothing.
    if (!m_device || !m_horizontal || !m_vertical || !source || !destination)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    // The previous intermediate is handed in along with the source, and the member takes whatever
    // target comes back, so a source of another format or size needs no extra handling here.
    m_intermediate =
        VeskUtil::GetCompatibleOffscreenTarget(source.Get(), m_device.Get(), m_intermediate.Get());
    if (!m_intermediate)
        return;
    // The source is read only by the first pass and the destination written only by the second, so
    // one target can serve as both.
    drawPass(m_horizontal.Get(), source.Get(), m_intermediate.Get());
    drawPass(m_vertical.Get(), m_intermediate.Get(), destination.Get());
}

} // namespace orv
