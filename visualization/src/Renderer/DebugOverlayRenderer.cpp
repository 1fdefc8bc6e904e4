/*
 * Collects small images as tiles of a square grid in an offscreen layer and then blends that layer
 * over an output target. The calls go in the order initOverlay(), addSubImage() for each image,
 * renderOverlay(). One solid effect instance serves both the tiles and the final quad, so each of
 * the two drawing methods sets the texture and alpha flag it needs.
 */
#include "svvisual/Renderer/DebugOverlayRenderer.h"

#include "svcore/runtime/Log.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskGeometryUtil.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

using Vesk::Objects::AutoPtr;
namespace vd = Vesk::Devices;

namespace {

// Inside the device's drawing bracket for its lifetime (unless one is open already).
class DrawingBracket {
public:
    // The device must not be null. The flag records whether this object began the drawing, so a
    // nested bracket leaves the outer one open.
    explicit DrawingBracket(vd::AVirtualDevice* device)
        : m_device(device), m_opened(!device->Drawing()) {
        if (m_opened)
            m_device->BeginDrawing();
    }
    ~DrawingBracket() {
        if (m_opened)
            m_device->EndDrawing();
    }
    // A copy would end the same drawing a second time.
    DrawingBracket(const DrawingBracket&) = delete;
    DrawingBracket& operator=(const DrawingBracket&) = delete;

private:
    vd::AVirtualDevice* m_device;
    bool m_opened;
};

AutoPtr<vd::TextureInstance> LinearWrap(vd::AVirtualDevice* device, vd::IBaseRaster* raster) {
    return AutoPtr<vd::TextureInstance>(new vd::TextureInstance(
        AutoPtr<vd::IBaseRaster>(raster), device->Caches().SamplerStates().Acquire(21, 1, 1, 1)));
}

} // namespace

DebugOverlayRenderer::DebugOverlayRenderer(const AutoPtr<vd::AVirtualDevice>& device,
                                           unsigned gridSize)
    : m_device(device), m_gridSize(gridSize) {
    // The static_casts to ORVSolidEffectInstance in addSubImage() and renderOverlay() depend on
    // the instance coming from this effect type.
    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(device.Get(), false));
    m_quadEffect = effect->NewInstance();
    m_context = new vd::ADrawContext(device.Get());
}

DebugOverlayRenderer::~DebugOverlayRenderer() = default;

// A null target leaves the previous output and layer in place. Otherwise the layer is cleared to
// zero alpha, so that places without a tile carry no opacity when renderOverlay() blends with the
// texture's alpha.
void DebugOverlayRenderer::initOverlay(const AutoPtr<vd::ATarget>& target) {
    if (!target || !m_device)
        return;
    m_output = target;
    m_layer = VeskUtil::GetCompatibleOffscreenTarget(target.Get(), m_device.Get(), m_layer.Get());
    VeskUtil::SetTargets(m_device.Get(), m_layer.Get(), nullptr);
    m_device->Clear(vd::eClearColor, Vesk::vec4<float>(0, 0, 0, 0), 1.0f, 0);
}

void DebugOverlayRenderer::addSubImage(const AutoPtr<vd::IBaseRaster>& raster, unsigned index) {
    // A grid size of 3 accepts the indices 0 to 8. A size of 0 rejects every index, which also
    // keeps the divisions below from dividing by zero.
    if (index >= m_gridSize * m_gridSize) {
        ORV_LOG_WARN(L"Overlay index out of range. Cannot draw overlay");
        return;
    }
    if (!m_layer) {
        // Never into whatever target happens to be bound.
        ORV_LOG_WARN(L"addSubImage() called without a target in initOverlay() first");
        return;
    }
    // Tiles fill the grid row by row. With a border of 0, a grid size of 4 and a tile margin of
    // 0.1, s is 0.25 and g is 0.025. Index 6 gives column 2 and row 1, so the quad runs from
    // (0.525, 0.275) to (0.725, 0.475).
    const float s = (1.0f - 2.0f * m_border) / float(m_gridSize);
    const float g = m_tileMargin * s;
    const float c = float(index % m_gridSize), k = float(index / m_gridSize);
    AutoPtr<vd::SimpleMesh> quad = VeskGeometryUtil::CreateScreenQuadGeometry(
        m_device.Get(), {g + c * s, g + k * s}, {c * s + s - g, k * s + s - g}, {0, 0}, {1, 1});
    m_context->ApplyCamera(VeskUtil::CreateScreenQuadCamera().Get());
    auto* solid = static_cast<ORVSolidEffectInstance*>(m_quadEffect.Get());
    solid->Texture(LinearWrap(m_device.Get(), raster.Get()).Get());
    // The tile replaces what the layer holds instead of blending, so the image's own alpha is left
    // out here.
    solid->TextureAlphaFlag(false);
    solid->Opacity(1);
    m_context->ActiveEffectInstance(m_quadEffect.Get());
    m_quadEffect->Effect()->Activate(*m_context, false);
    m_quadEffect->Apply(*m_context);

    VeskDefaultStates::Scope scope(m_device);
    VeskDefaultStates::BlendOff(m_device);
    VeskDefaultStates::FillNoCull(m_device);
    VeskDefaultStates::ZOff(m_device);
    VeskUtil::SetTargets(m_device.Get(), m_layer.Get(), nullptr);
    DrawingBracket bracket(m_device.Get());
    vd::IRenderEffect* effect = m_quadEffect->Effect();
    const unsigned passes = effect->GetPassCount(*m_context);
    for (unsigned p = 0; p < passes; ++p)
        if (effect->ActivatePass(*m_context, p))
            quad->Draw(*m_context, int(p));
    effect->PassesFinished(*m_context);
}

void DebugOverlayRenderer::renderOverlay() {
    if (!m_output) {
        ORV_LOG_WARN(L"endFrame() called without passing a target in beginFrame() first");
        return;
    }
    // Binding the output first releases the layer as render target before it is read as a texture.
    VeskUtil::SetTargets(m_device.Get(), m_output.Get(), nullptr);
    auto* solid = static_cast<ORVSolidEffectInstance*>(m_quadEffect.Get());
    solid->Texture(LinearWrap(m_device.Get(), m_layer.Get()).Get());
    VeskDefaultStates::Scope scope(m_device);
    VeskDefaultStates::BlendOff(m_device);
    VeskDefaultStates::FillNoCull(m_device);
    VeskDefaultStates::ZOff(m_device);
    solid->TextureAlphaFlag(true);
    // Takes the place of the BlendOff() set above; together with the alpha flag it lets the output
    // show through between the tiles.
    VeskDefaultStates::BlendMultOver(m_device);
    DrawingBracket bracket(m_device.Get());
    vd::Sys::Drawing().DrawFullScreenQuad(*m_context, 0, m_quadEffect.Get(), 0.0f, false);
}

} // namespace orv
