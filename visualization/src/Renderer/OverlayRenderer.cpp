/*
 * Sets up a 3D drawing stage that draws over an existing frame in pixel units. initialize()
 * creates the camera, hands it to the stage, turns both clears off and drops the LODAgent;
 * resize() then gives that camera a view and an orthographic projection that match the window.
 * initialize() has to come first, since resize() without a camera returns and the size is lost.
 */
#include "svvisual/Renderer/OverlayRenderer.h"

namespace orv {

namespace vd = Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::SharedMatrix;

OverlayRenderer::OverlayRenderer(vd::AVirtualDevice* device) : Draw3dStage(device) {}

OverlayRenderer::~OverlayRenderer() {
    m_camera = nullptr;
}

void OverlayRenderer::initialize() {
    m_camera = new vd::ARenderCamera;
    vd::ParameterValues& a = Arguments();
    a.AsObject(a.IndexOf(L"Camera"), m_camera.Get());
    a.AsBool(a.IndexOf(L"Clear Depth Buffer"), false);
    a.AsBool(a.IndexOf(L"Clear Color Buffer"), false);
    // No level-of-detail choice for overlays; a list without that agent stays as it is.
    vd::ParameterValues& p = Properties();
    auto* list =
        dynamic_cast<Vesk::Graphics::ListOfAgents*>(p.GetObject(p.IndexOf(L"List of Agents")));
    static const Vesk::Objects::Intern lod(L"LODAgent");
    for (unsigned i = 0; list && i < list->Count(); ++i) {
        Vesk::Graphics::AAgent* agent = list->Agent(i);
        if (agent && agent->GetInterface(lod)) {
            list->Remove(agent);
            // Count() shrinks with the removal, so the loop ends here instead of stepping over the
            // next entry.
            break;
        }
    }
}

void OverlayRenderer::resize(int width, int height) {
    if (!m_camera)
        return;
    const float w = float(width), h = float(height);
    ADevMatrix view;
    ADevMatrix::ComputeViewMatrix(Vesk::vec3<float>(w / 2, h / 2, 0), Vesk::vec3<float>(0, 0, -1),
                                  Vesk::vec3<float>(0, -1, 0), view);
    const ADevMatrix projection = ADevMatrix::ComputeOrthoProjection(w, h, 0.0f, 1.0f, true);
    m_camera->ViewMatrix(new SharedMatrix(view));
    m_camera->ProjectionMatrix(new SharedMatrix(projection));
}

} // namespace orv
