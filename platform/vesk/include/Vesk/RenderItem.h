#pragma once
// Render items: a piece of geometry with the effect instance it is drawn
// with and the clipping planes that cut it.

#include "Vesk/EffectInstance.h"
#include "Vesk/Mesh.h"

namespace Vesk {
namespace Devices {

class VESK_EXPORT IRenderItem : public Objects::IBaseInterface {
public:
    virtual SimpleMesh* Geometry() const = 0;
    virtual EffectInstance* Effect() const = 0;
    virtual Objects::XPlaneSet<float>* ClippingPlanes() const = 0;
    virtual void ClippingPlanes(Objects::XPlaneSet<float>* planes) = 0;
    // Draws with the context (its override instance wins over the item's).
    virtual bool Draw(ADrawContext& ctx) = 0;
};

class VESK_EXPORT RenderItem : public IRenderItem {
public:
    RenderItem(SimpleMesh* geometry = nullptr, EffectInstance* effect = nullptr);
    SimpleMesh* Geometry() const override { return m_geometry.Get(); }
    void Geometry(SimpleMesh* g) { m_geometry = g; }
    EffectInstance* Effect() const override { return m_effect.Get(); }
    void Effect(EffectInstance* e) { m_effect = e; }
    Objects::XPlaneSet<float>* ClippingPlanes() const override { return m_clip.Get(); }
    void ClippingPlanes(Objects::XPlaneSet<float>* planes) override { m_clip = planes; }
    // Nothing for an item without geometry; the item's clipping planes are
    // the context's for the draw.
    bool Draw(ADrawContext& ctx) override;

private:
    Objects::AutoPtr<SimpleMesh> m_geometry;
    Objects::AutoPtr<EffectInstance> m_effect;
    Objects::AutoPtr<Objects::XPlaneSet<float>> m_clip;
};

} // namespace Devices
} // namespace Vesk
