/*
 * Keeps a render camera's view matrix in step with an eye, a target and an up vector. The camera
 * registers itself as the view point's callback, so assigning a view point leads to
 * ViewPointChanged, which builds a new view matrix and hands it over. The projection goes the
 * other way: the getters read it from the render camera and store nothing.
 */
#include "svvisual/GraphicsContext/Camera.h"

#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

ICamera::~ICamera() = default;

VeskCamera::VeskCamera(Vesk::Devices::ARenderCamera* renderCamera)
    : m_renderCamera(renderCamera), m_viewPoint(new ViewPoint<float>) {
    m_viewPoint->callback = this;
}

VeskCamera::~VeskCamera() {
    delete m_viewPoint;
}

void VeskCamera::SetViewPoint(const ViewPoint<float>& vp) {
    // The assignment notifies this camera through the view point's callback.
    *m_viewPoint = vp;
}

void VeskCamera::ViewPointChanged() {
    if (!m_renderCamera)
        return;
    const ViewPoint<float>& vp = *m_viewPoint;
    const Vec<3, float> d = vp.direction();
    // Eye on the target has no viewing direction: the matrix would be all NaN.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f)
        return;
    Vesk::Objects::ADevMatrix view;
    // If no matrix can be made from these vectors, the last good view stays in use.
    if (!VeskUtil::ComputeViewMatrix(Vesk::vec3<float>(vp.eye[0], vp.eye[1], vp.eye[2]),
                                     Vesk::vec3<float>(d[0], d[1], d[2]),
                                     Vesk::vec3<float>(vp.up[0], vp.up[1], vp.up[2]), view))
        return;
    // A fresh SharedMatrix is set instead of writing into the old one, so whoever still holds the
    // old one keeps the view it had.
    m_renderCamera->ViewMatrix(
        Vesk::Objects::AutoPtr<Vesk::Objects::SharedMatrix>(new Vesk::Objects::SharedMatrix(view)));
}

// Like the getters below, this asks the render camera on each call and so follows a projection
// that the graphics context has changed meanwhile.
float VeskCamera::ProjectionValueX() const {
    return m_renderCamera->ProjectionValueX();
}
float VeskCamera::ProjectionValueY() const {
    return m_renderCamera->ProjectionValueY();
}
Vec<2, float> VeskCamera::ProjectionValues() const {
    const Vesk::vec2<float> a = m_renderCamera->ProjectionValues();
    const Vesk::vec2<float> b = m_renderCamera->ProjectionValues();
    return Vec<2, float>(a.x, b.y);
}
float VeskCamera::FieldOfViewX() const {
    return m_renderCamera->FieldOfViewX();
}
float VeskCamera::FieldOfViewY() const {
    return m_renderCamera->FieldOfViewY();
}
Vec<2, float> VeskCamera::FieldOfView() const {
    const Vesk::vec2<float> a = m_renderCamera->FieldOfView();
    const Vesk::vec2<float> b = m_renderCamera->FieldOfView();
    return Vec<2, float>(a.x, b.y);
}
bool VeskCamera::IsPerspective() const {
    return m_renderCamera->IsPerspective();
}
float VeskCamera::AspectRatio() const {
    return m_renderCamera->AspectRatio();
}
float VeskCamera::NearDistance() const {
    return m_renderCamera->NearDistance();
}
float VeskCamera::FarDistance() const {
    return m_renderCamera->FarDistance();
}

} // namespace orv
