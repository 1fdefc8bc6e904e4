#pragma once

#include <cmath>

#include "Vesk/Camera.h"
#include "svcore/Vec.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class IViewPointChangedCallBack {
public:
    virtual void ViewPointChanged() = 0;
};

// Eye, target and up of a camera. The up vector need be neither unit length nor orthogonal to
// the viewing direction.
template <class T> class ViewPoint {
public:
    using V3 = Vec<3, T>;

    ViewPoint() : eye(T(0), T(0), T(-1500)), target(T(0), T(0), T(0)), up(T(0), T(1), T(0)) {}
    // up becomes (d x hint) x d with d = target - eye: orthogonal to the view, not normalised.
    ViewPoint(const V3& eyeIn, const V3& targetIn, const V3& upHint)
        : eye(eyeIn), target(targetIn) {
        const V3 d = Minus(target, eye);
        up = Cross(Cross(d, upHint), d);
    }
    // A copy is nobody's view point: it notifies no one.
    ViewPoint(const ViewPoint& o) : eye(o.eye), target(o.target), up(o.up) {}
    // Keeps its own callback and tells it.
    ViewPoint& operator=(const ViewPoint& o) {
        eye = o.eye;
        target = o.target;
        up = o.up;
        if (callback)
            callback->ViewPointChanged();
        return *this;
    }
    virtual ~ViewPoint() = default;

    // normalise(target - eye); (0, 0, 0) when eye and target coincide.
    V3 direction() const {
        V3 d = Minus(target, eye);
        const T len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(len > T(0)) || !std::isfinite(len))
            return V3(T(0), T(0), T(0));
        return V3(d[0] / len, d[1] / len, d[2] / len);
    }

    V3 eye;
    V3 target;
    V3 up;
    IViewPointChangedCallBack* callback = nullptr;

private:
    static V3 Minus(const V3& a, const V3& b) { return V3(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
    static V3 Cross(const V3& a, const V3& b) {
        return V3(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    }
};

// The camera of a 3D view as the rest of the program sees it.
class SVVISUAL_EXPORT ICamera {
public:
    ICamera() = default;
    ICamera(const ICamera&) {}
    ICamera& operator=(const ICamera&) { return *this; }
    virtual ~ICamera();

    // The camera's own view point (not a copy).
    virtual ViewPoint<float>* GetViewPoint() = 0;
    virtual void SetViewPoint(const ViewPoint<float>& vp) = 0;
    virtual float ProjectionValueX() const = 0;
    virtual float ProjectionValueY() const = 0;
    virtual Vec<2, float> ProjectionValues() const = 0;
    // Radians; projections are built from the first.
    virtual float FieldOfViewX() const = 0;
    virtual float FieldOfViewY() const = 0;
    virtual Vec<2, float> FieldOfView() const = 0;
    virtual bool IsPerspective() const = 0;
    virtual float AspectRatio() const = 0;
    virtual float NearDistance() const = 0;
    virtual float FarDistance() const = 0;
};

// A graphics-system render camera seen as an ICamera: setting a view point sets its view matrix.
class SVVISUAL_EXPORT VeskCamera : public ICamera, public IViewPointChangedCallBack {
public:
    explicit VeskCamera(Vesk::Devices::ARenderCamera* renderCamera);
    ~VeskCamera() override;
    VeskCamera(const VeskCamera&) = delete;
    VeskCamera& operator=(const VeskCamera&) = delete;

    Vesk::Devices::IRenderCamera* InternalCamera() const { return m_renderCamera.Get(); }

    ViewPoint<float>* GetViewPoint() override { return m_viewPoint; }
    void SetViewPoint(const ViewPoint<float>& vp) override;
    float ProjectionValueX() const override;
    float ProjectionValueY() const override;
    Vec<2, float> ProjectionValues() const override;
    float FieldOfViewX() const override;
    float FieldOfViewY() const override;
    Vec<2, float> FieldOfView() const override;
    bool IsPerspective() const override;
    float AspectRatio() const override;
    float NearDistance() const override;
    float FarDistance() const override;

    // Turns the view point into the render camera's view matrix; a degenerate view point (eye on
    // the target, or up along the view) keeps the previous matrix.
    void ViewPointChanged() override;

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera> m_renderCamera;
    ViewPoint<float>* m_viewPoint;
};

} // namespace orv
