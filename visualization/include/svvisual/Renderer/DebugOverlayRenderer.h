#pragma once

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Debugging pictures (intermediate targets, for instance) in a square grid of small tiles on an
// off-screen layer, laid over a target afterwards.
class SVVISUAL_EXPORT DebugOverlayRenderer {
public:
    DebugOverlayRenderer(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                         unsigned gridSize);
    virtual ~DebugOverlayRenderer();
    DebugOverlayRenderer(const DebugOverlayRenderer&) = default;
    DebugOverlayRenderer& operator=(const DebugOverlayRenderer&) = default;

    // Starts a cleared layer for the target (an empty target changes nothing).
    void initOverlay(const Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>& target);
    // Draws the raster into tile index (row-major, from the bottom left) of the layer.
    void addSubImage(const Vesk::Objects::AutoPtr<Vesk::Devices::IBaseRaster>& raster,
                     unsigned index);
    // Lays the layer over the output target by the layer's alpha.
    void renderOverlay();

    Vesk::Devices::ATarget* layer() const { return m_layer.Get(); }
    Vesk::Devices::ATarget* outputTarget() const { return m_output.Get(); }

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_quadEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_context;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_layer;
    Vesk::Objects::AutoPtr<Vesk::Devices::ATarget> m_output;
    float m_border = 0.1f;
    float m_tileMargin = 0.1f;
    unsigned m_gridSize;
};

} // namespace orv
