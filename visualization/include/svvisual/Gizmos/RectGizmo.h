#pragma once

#include "Vesk/EffectInstance.h"
#include "svvisual/GraphicsContext/AGizmo.h"

namespace orv {

// The rubber band of a rectangle selection: an outline and a translucent fill over the view.
// The start is the anchored corner, the end the dragged one, so the size may be negative.
class SVVISUAL_EXPORT RectGizmo : public AGizmo2D {
public:
    explicit RectGizmo(VeskGraphicsContext* context);

    // Red, green and blue of outline and fill; the fourth component is the fill's transparency.
    Vec<4, float> Color() const;
    void SetColor(const Vec<4, float>& color);
    Vec<2, float> PositionStart() const;
    void SetPositionStart(const Vec<2, float> p);
    Vec<2, float> PositionEnd() const;
    void SetPositionEnd(const Vec<2, float> p);
    // Borders count as inside.
    bool Hit(const Vec<2, float> p) const;

protected:
    Vec<4, float> m_color{0.0f, 0.0f, 0.0f, 0.5f};
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_fillEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_outlineEffect;

private:
    void BuildGeometry();
};

} // namespace orv
