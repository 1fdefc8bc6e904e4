/*
 * Passes the sketch display's requests on to one graphics context. A missing context is tolerated:
 * the device and object manager are then null, the elevation query fails and scene coordinates
 * come out as zero, so callers have to test what they get.
 */
#include "ContextSketchView.h"

#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "Vesk/Textures.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/Misc/BuiltInResources.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {

ContextSketchView::ContextSketchView(VeskGraphicsContext* context) : m_context(context) {
    // A context without a resource path leaves the string empty; a std::wstring must not be
    // assigned from null.
    if (m_context && m_context->ResourcePath())
        m_resources = m_context->ResourcePath();
}

Vesk::Devices::AVirtualDevice* ContextSketchView::Device() {
    return m_context ? m_context->Device() : nullptr;
}

Vesk::Graphics::StandardObjectManager* ContextSketchView::ObjectManager() {
    return m_context ? m_context->ObjectManager() : nullptr;
}

bool ContextSketchView::FindElevation(Vec<3, double>& point) {
    if (!m_context)
        return false;
    // As the context's own FindElevation, which does not tell whether its ray met anything.
    Vec<3, float> hit;
    // The ray starts 10000 above the point's own height and runs straight down, so terrain higher
    // than that above the point is not met.
    const Vec<3, double> origin(point[0], point[1], point[2] + 10000.0);
    if (!m_context->RayIntersectBVH(hit, origin, Vec<3, double>(0.0, 0.0, -1.0)))
        return false;
    // The hit is relative to the scene origin: a hit at 12.5 with an origin height of 100 gives
    // 112.5. Only the height is written, and a miss leaves the point as it was.
    point[2] = double(hit[2]) + m_context->SceneOrigin()[2];
    return true;
}

Vec<3, float> ContextSketchView::TileToScene(const Vec<3, double>& point) {
    Vec<3, float> scene(0.0f, 0.0f, 0.0f);
    if (m_context)
        m_context->TileToScene(scene, point);
    return scene;
}

Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>
ContextSketchView::GetInstancedModel(const std::wstring& path) {
    return Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList>(
        m_context ? m_context->GetInstancedModel(path.c_str()) : nullptr);
}

Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
ContextSketchView::CreateBuiltInEffect(const std::wstring& effectId) {
    return BuiltInResources::CreateBuiltInEffect(effectId, Device());
}

Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture>
ContextSketchView::UploadMipmapTexture(const std::shared_ptr<const IImage>& image) {
    Vesk::Devices::AVirtualDevice* device = Device();
    if (!device || !image)
        return {};
    return VeskImageUtil::UploadMipmapTexture(*device, image);
}

bool ContextSketchView::IsUsingDX9() const {
    return m_context && m_context->IsUsingDx9();
}

} // namespace orv
