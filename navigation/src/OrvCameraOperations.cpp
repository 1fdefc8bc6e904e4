/*
 * Connects the camera operations to the renderer that the manager provides, and keeps the scene
 * bounds, home camera and pivot up to date. The renderer is fetched again whenever it is needed
 * and may be null; the step that needs it is then skipped. RecalculateGlobalBounds fills the
 * boxes, centres and radii, and GetHomeCamera derives a view from them until SetCurrentAsHome
 * fixes one.
 */
#include "svnavui/OrvCameraOperations.h"

#include <algorithm>
#include <cmath>

#include "svcore/BBox.h"
#include "svnavui/Core/runtime/VeskRenderer.h"
#include "svnavui/OrvOrbitraManager.h"

namespace orv {

using Orbitra::CameraParameters;
using Orbitra::OrientedBox;
using Orbitra::Vector3;

OrvCameraOperations::OrvCameraOperations(OrvOrbitraManager* manager)
    : m_manager(manager), m_lastBounds(Vector3(0, 0, 0), Vector3(0, 0, 0)), m_pivotCopy(0, 0, 0) {
    RecalculateGlobalBounds();
}

OrvCameraOperations::~OrvCameraOperations() = default;

Orbitra::VeskRenderer* OrvCameraOperations::Renderer() const {
    return m_manager ? m_manager->renderer() : nullptr;
}

void OrvCameraOperations::ApplyCameraParameters(const CameraParameters& camera) {
    m_pivotCopy = camera.pivot;
    if (auto* renderer = Renderer())
        renderer->ApplyCamera(camera);
    RequestApplicationUpdate();
}

void OrvCameraOperations::QueryCameraParameters(CameraParameters& camera) const {
    if (auto* renderer = Renderer())
        renderer->QueryCamera(camera);
}

void OrvCameraOperations::RequestApplicationUpdate() {
    if (auto* renderer = Renderer())
        renderer->postUpdate();
}

const CameraParameters& OrvCameraOperations::GetHomeCamera() {
    CameraParameters& home = m_parameters.homeCamera;
    // A home set by SetCurrentAsHome wins; otherwise the view is worked out anew from the bounds
    // on each call.
    if (m_homeSet)
        return home;
    RecalculateGlobalBounds();
    const Vector3 c = m_parameters.globalBox.Center();
    const Vector3 h = m_parameters.globalBox.HalfSizes();
    const double top = c.z + h.z;
    const float m = std::max(float(2.0 * h.x), float(2.0 * h.y));
    // Straight down on the middle, north up, from where the wider extent fills a 45 degree view.
    static const double kTanHalfFov = std::tan(22.5 * 3.14159265358979323846 / 180.0);
    // A scene whose wider side is 100 gives m = 100 and an eye 100 / (2 * 0.4142), about 120.7,
    // above the top of the box.
    home.eye = Vector3(c.x, c.y, top + m / (2.0 * kTanHalfFov));
    home.center = c;
    home.up = Vector3(0, 1, 0);
    return home;
}

bool OrvCameraOperations::IsSceneOutsideView(const CameraParameters& camera) {
    return CameraOperations::IsSceneOutsideView(camera);
}

void OrvCameraOperations::RecalculateSelectionBounds() {}

void OrvCameraOperations::RecalculateGlobalBounds() {
    if (!m_manager)
        return;
    Orbitra::ApplicationParameters& parameters = GetApplicationParameters();
    orv::BBox<3, float> box;
    if (!m_manager->globalBoundsOverride(box)) {
        if (auto* renderer = Renderer())
            renderer->worldExtent(box);
        // The scene's footprint sits at the middle of its height, so the bottom is moved there.
        const float raise = (box.maximum()[2] - box.minimum()[2]) / 2.0f;
        // Both ends move by half the height, so the height is kept: 0 to 10 becomes 5 to 15, with
        // its centre at 10. An override box is taken as it is.
        box.minimum()[2] += raise;
        box.maximum()[2] += raise;
    }
    const auto centreF = box.center();
    const auto sizeF = box.size();
    const Vector3 centre(centreF[0], centreF[1], centreF[2]);
    const Vector3 half(sizeF[0] / 2.0f, sizeF[1] / 2.0f, sizeF[2] / 2.0f);

    const OrientedBox bounds(centre, half);
    parameters.globalBox = bounds;
    parameters.sceneBox = bounds;
    parameters.globalCenter = centre;
    parameters.sceneCenter = centre;
    // Horizontal extents alone; the height does not count.
    parameters.globalRadius = std::max(half.x, half.y);
    parameters.sceneRadius = parameters.globalRadius;

    // With unchanged bounds the pivot is left alone. GetHomeCamera comes through here on each call
    // without a fixed home, and would otherwise reset a pivot chosen since.
    if (bounds.Center() == m_lastBounds.Center() && bounds.HalfSizes() == m_lastBounds.HalfSizes())
        return;
    m_lastBounds = bounds;
    const Vector3 pivot =
        parameters.sceneBoundsKind == 1 ? parameters.sceneBox.Center() : parameters.sceneCenter;
    m_pivotCopy = pivot;
    m_currentCamera.pivot = pivot;
    parameters.homeCamera.pivot = pivot;
}

void OrvCameraOperations::OnBeginShot(Orbitra::Shot*) {
    // Paired with OnEndShot, which lifts the suspension again.
    if (auto* renderer = Renderer())
        renderer->suspendAnimation(true);
}

void OrvCameraOperations::OnEndShot(Orbitra::Shot*) {
    if (auto* renderer = Renderer())
        renderer->suspendAnimation(false);
}

void OrvCameraOperations::SetCurrentAsHome() {
    QueryCameraParameters(m_parameters.homeCamera);
    m_homeSet = true;
}

} // namespace orv
