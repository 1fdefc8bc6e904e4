/*
 * Gives the document view plain functions over its graphics context: sky, highlighting, layers,
 * ground height, camera and loaded bounds. The caller passes the context in and nothing here
 * stores it; a null one turns a call into a no-op, or yields false or an empty text. Results come
 * back through reference parameters, to be read only after a true return. For highlighting the
 * context pulls colours through an adapter object, while the recolouring calls go the other way,
 * from the view to the context.
 */
#include "OrvViewGraphics.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Vesk/SceneNodes.h"
#include "svcore/Ray.h"
#include "svframework/Tools/NavToolBase.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/IHighlighting.h"

namespace orv {

namespace {

// Adapts a pair of functions to the interface the context expects. It calls them without testing
// them, and an empty std::function would throw, so SetContextHighlighting builds one only when
// both are set.
class FunctionHighlighting : public IHighlighting {
public:
    explicit FunctionHighlighting(ContextHighlightingSource source) : m_source(std::move(source)) {}
    bool getColors(std::map<ObjectInfo, Color4B>& colors) override {
        return m_source.getColors(colors);
    }
    bool isEmpty() const override { return m_source.isEmpty(); }

private:
    ContextHighlightingSource m_source;
};

// The context recolours only for its highlighting source, which the view's source stands for
// here: the two calls are reached through a class that makes them public.
struct Recolouring : VeskGraphicsContext {
    using VeskGraphicsContext::updateHighlighting;
};

} // namespace

void ChangeContextSky(VeskGraphicsContext* gc, int kind, const std::wstring& path) {
    if (gc)
        gc->ChangeSkyType(SkyType(kind), path);
}

std::wstring ContextResourceFolder(VeskGraphicsContext* gc) {
    const wchar_t* folder = gc ? gc->ResourcePath() : nullptr;
    return folder ? std::wstring(folder) : std::wstring();
}

void SetContextHighlighting(VeskGraphicsContext* gc, const ContextHighlightingSource& source) {
    if (!gc)
        return;
    if (source.getColors && source.isEmpty)
        gc->setHighlighting(std::make_shared<FunctionHighlighting>(source));
    else
        gc->setHighlighting(nullptr);
}

void SetContextLayerVisible(VeskGraphicsContext* gc, std::int64_t layer, bool visible) {
    if (gc)
        gc->setLayerVisible(layer, visible);
}

void SetContextLayerLODEnabled(VeskGraphicsContext* gc, std::int64_t layer, bool enabled) {
    if (gc)
        gc->setLayerLODEnabled(layer, enabled);
}

void RecolourContextLayer(VeskGraphicsContext* gc, std::int64_t layer) {
    if (!gc)
        return;
    // The using-declaration changes only the access: the member still belongs to
    // VeskGraphicsContext, so the pointer fits a context that is no Recolouring, without a cast.
    // The declared pointer type picks the overload that takes a layer number.
    void (VeskGraphicsContext::*call)(std::int64_t) = &Recolouring::updateHighlighting;
    (gc->*call)(layer);
}

void RecolourContextObjects(VeskGraphicsContext* gc, const std::map<ObjectInfo, Color4B>& colors) {
    if (!gc)
        return;
    void (VeskGraphicsContext::*call)(const std::map<ObjectInfo, Color4B>&) =
        &Recolouring::updateHighlighting;
    (gc->*call)(colors);
}

bool ContextGroundBelow(VeskGraphicsContext* gc, const Vec<3, float>& from, float& height) {
    if (!gc)
        return false;
    Vec<3, float> hit;
    if (!gc->RayIntersectBVH(hit, Ray<3, float>(from, Vec<3, float>(0.0f, 0.0f, -1.0f))))
        return false;
    // The ray runs along negative z, so the third coordinate of the hit is the height. Without a
    // hit the caller's value stays as it was.
    height = hit[2];
    return true;
}

bool ContextCameraView(VeskGraphicsContext* gc, Vec<3, float>& eye, Vec<3, float>& target,
                       Vec<3, float>& up, float& narrowAngle) {
    ICamera* camera = gc ? gc->Camera() : nullptr;
    if (!camera || !camera->GetViewPoint())
        return false;
    const ViewPoint<float>& vp = *camera->GetViewPoint();
    eye = vp.eye;
    target = vp.target;
    up = vp.up;
    narrowAngle = std::min(camera->FieldOfViewX(), camera->FieldOfViewY());
    return true;
}

bool TurnContextCamera(VeskGraphicsContext* gc, float heading, float pitch) {
    ICamera* camera = gc ? gc->Camera() : nullptr;
    // The turned view point is built aside, so a refused turn leaves the camera alone.
    ViewPoint<float> turned;
    if (!camera || !camera->GetViewPoint() ||
        !NavToolBase::TurnedViewPoint(*camera->GetViewPoint(), heading, pitch, turned))
        return false;
    camera->SetViewPoint(turned);
    return true;
}

bool ContextLoadedBounds(VeskGraphicsContext* gc, const std::vector<ObjectInfo>& objects,
                         BBox<3, float>& bounds) {
    Vesk::Graphics::GroupNode* node = gc ? gc->BeginEdit(objects) : nullptr;
    if (!node)
        return false;
    const Vesk::Objects::SBox3 box = node->WorldBox();
    // An empty world box leaves the result default-constructed; its corners are not copied.
    bounds = BBox<3, float>();
    if (!box.IsEmpty()) {
        bounds.minimum() = Vec<3, float>(box.Min().x, box.Min().y, box.Min().z);
        bounds.maximum() = Vec<3, float>(box.Max().x, box.Max().y, box.Max().z);
    }
    // Pairs with the BeginEdit that gave the node, which is not used after this.
    gc->EndEdit();
    return true;
}

} // namespace orv
