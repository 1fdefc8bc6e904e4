#pragma once
// Render cameras: a view and a projection matrix (row vectors, left-handed,
// depth 0 at the near and 1 at the far plane), and what follows from them.

#include "Vesk/Math.h"
#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

class ADrawContext;
class BasicLightProperties;

class VESK_EXPORT IRenderCamera : public Objects::IBaseInterface {
public:
    virtual Objects::AutoPtr<Objects::SharedMatrix> ViewMatrix() const = 0;
    virtual void ViewMatrix(const Objects::AutoPtr<Objects::SharedMatrix>& m) = 0;
    virtual Objects::AutoPtr<Objects::SharedMatrix> ProjectionMatrix() const = 0;
    virtual void ProjectionMatrix(const Objects::AutoPtr<Objects::SharedMatrix>& m) = 0;
    // Eye, unit viewing direction and unit up vector in world space.
    virtual vec3<float> Position() const = 0;
    virtual vec3<float> Direction() const = 0;
    virtual vec3<float> Up() const = 0;
    // Full field-of-view angles (horizontal, vertical) in radians; 0 for an
    // orthographic projection.
    virtual vec2<float> FieldOfView() const = 0;
    virtual float FieldOfViewX() const { return FieldOfView().x; }
    virtual float FieldOfViewY() const { return FieldOfView().y; }
    virtual bool IsPerspective() const = 0;
    virtual float AspectRatio() const = 0;
    virtual float NearDistance() const = 0;
    virtual float FarDistance() const = 0;
    // The projection's x and y scale factors.
    virtual float ProjectionValueX() const = 0;
    virtual float ProjectionValueY() const = 0;
    virtual vec2<float> ProjectionValues() const {
        return {ProjectionValueX(), ProjectionValueY()};
    }
    // Sets the context's view and projection.
    virtual void Apply(ADrawContext& ctx) const = 0;
};

class VESK_EXPORT ARenderCamera : public IRenderCamera {
public:
    // Missing matrices count as the identity.
    ARenderCamera() = default;
    ARenderCamera(Objects::SharedMatrix* view, Objects::SharedMatrix* projection);

    Objects::AutoPtr<Objects::SharedMatrix> ViewMatrix() const override { return m_view; }
    void ViewMatrix(const Objects::AutoPtr<Objects::SharedMatrix>& m) override { m_view = m; }
    Objects::AutoPtr<Objects::SharedMatrix> ProjectionMatrix() const override { return m_proj; }
    void ProjectionMatrix(const Objects::AutoPtr<Objects::SharedMatrix>& m) override { m_proj = m; }
    vec3<float> Position() const override;
    vec3<float> Direction() const override;
    vec3<float> Up() const override;
    vec2<float> FieldOfView() const override;
    bool IsPerspective() const override;
    float AspectRatio() const override;
    float NearDistance() const override;
    float FarDistance() const override;
    float ProjectionValueX() const override;
    float ProjectionValueY() const override;
    void Apply(ADrawContext& ctx) const override;

    // Fits the camera to a light so that it sees the whole box: a directional
    // light looks along its direction with an orthographic projection, point
    // and spot lights look from their position with a perspective one. False
    // (camera unchanged) for an empty box or a degenerate light.
    bool ComputeLightCamera(const BasicLightProperties& light, const Objects::SBox3& box);

private:
    Objects::ADevMatrix View() const;
    Objects::ADevMatrix Projection() const;
    Objects::AutoPtr<Objects::SharedMatrix> m_view, m_proj;
};

} // namespace Devices
} // namespace Vesk
