// ID-buffer picking in a view, gizmo identities and the highlighting forwards.

#include "VeskGraphicsContextPrivate.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/DrawLock.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace vg = Vesk::Graphics;

namespace orv {

// Picks in up to two passes: first the gizmos and markup alone, then the whole scene if the first
// pass found nothing. The result is judged by out itself, so out must be empty on entry; leftover
// entries would suppress the scene pass.
void VeskGraphicsContext::getIDsInRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                                         std::vector<TileSetSelection>& out, bool wholeFeatures) {
    Private& p = *d;
    if (!p.tileCacheRenderer) {
        ORV_LOG_WARN(L"VeskGraphicsContext: IDBufferSelection is only possible with the "
                     L"TileCacheRenderer");
        return;
    }
    if (!p.camera || !p.objectManager)
        return;
    // Held until the function returns, so refilling the shared ID-buffer list and both passes
    // happen under one lock.
    DrawLock drawLock;
    IContextTileRenderer& renderer = *p.tileCacheRenderer;
    Vesk::Devices::IRenderCamera* camera = p.camera->InternalCamera();

    // Gizmos and sketch geometry are drawn over the scene, so where they cover the region the
    // scene behind them is not picked.
    vg::GroupNode* markup = renderer.getMarkupNode();
    // A markup node without a world or without children does not count as drawn, which saves the
    // first pass when there is nothing in front of the scene.
    const bool markupDrawn = markup && markup->World() && markup->World()->Count() > 0;
    const bool gizmosShown = p.gizmoRenderList && p.gizmoRenderList->Count() > 0;
    if (markupDrawn || gizmosShown) {
        // The list is reused between picks; without clearing it, nodes from the previous pick
        // would remain in it.
        p.idBufferRenderList->Clear();
        // The gizmo node goes in even when only markup triggered this pass. Bounding boxes are
        // refreshed before the insertion, so that the list receives nodes with their current
        // extent.
        VeskUtil::UpdateGroupNodeBoundingBox(p.gizmoGroupNode.Get());
        p.idBufferRenderList->Insert(p.gizmoGroupNode.Get());
        if (markup) {
            VeskUtil::UpdateGroupNodeBoundingBox(markup);
            p.idBufferRenderList->Insert(markup);
        }
        renderer.getIDsInRegion(from, to, p.idBufferRenderList.Get(), *camera,
                                p.windowColorTarget.Get(), p.windowDepthTarget.Get(), wholeFeatures,
                                true, out);
    }
    if (out.empty())
        renderer.getIDsInRegion(from, to, p.objectManager->World(), *camera,
                                p.windowColorTarget.Get(), p.windowDepthTarget.Get(), wholeFeatures,
                                false, out);
}

// Picks a region of one pixel, with both corners the same. In a view 800 wide, x may run from 0 to
// 799; anything outside is refused before any rendering. When the result is false, out is
// unchanged.
bool VeskGraphicsContext::getIDAtPixel(const Vec<2, int>& pixel, ObjectInfo& out,
                                       bool wholeFeatures) {
    if (pixel[0] < 0 || pixel[0] >= d->width || pixel[1] < 0 || pixel[1] >= d->height)
        return false;
    // A fresh vector meets the requirement of getIDsInRegion that its output starts empty.
    std::vector<TileSetSelection> results;
    getIDsInRegion(pixel, pixel, results, wholeFeatures);
    // A selection can exist without objects, so both levels are tested before the first object is
    // taken.
    if (results.empty() || results.front().objects.empty())
        return false;
    out = *results.front().objects.begin();
    return true;
}

// Gizmo identities come from the manager the gizmo renderer uses: the tile cache renderer's,
// or the view's own when it has no tile caches. Highlighting lives in the renderer's manager; a
// view without tile caches has none, and those calls do nothing there.

ObjectInfo VeskGraphicsContext::RegisterGizmo(vg::ARenderNode* node) {
    std::shared_ptr<ObjectInfoManager> manager = d->gizmoObjects;
    return manager && node ? manager->registerGizmo(node) : ObjectInfo();
}

void VeskGraphicsContext::UnregisterGizmo(vg::ARenderNode* node) {
    std::shared_ptr<ObjectInfoManager> manager = d->gizmoObjects;
    if (manager && node)
        manager->unregisterGizmo(node);
}

// The highlighting forwards share one pattern: they announce the change, then look up the
// renderer's manager and pass the call on. The announcement comes first and does not depend on the
// manager, so a view without tile caches is marked as changed too.
void VeskGraphicsContext::setHighlighting(const std::shared_ptr<IHighlighting>& highlighting) {
    SceneChanged();
    std::shared_ptr<ObjectInfoManager> manager =
        d->tileCacheRenderer ? d->tileCacheRenderer->objectInfoManager() : nullptr;
    if (manager)
        manager->setHighlighting(highlighting);
}

// Goes to the renderer's manager, not to gizmoObjects. Identities from RegisterGizmo fit here
// because, with tile caches, both are the same manager.
void VeskGraphicsContext::setGizmoHighlighting(const ObjectInfo& object, const Color4B& color) {
    SceneChanged();
    std::shared_ptr<ObjectInfoManager> manager =
        d->tileCacheRenderer ? d->tileCacheRenderer->objectInfoManager() : nullptr;
    if (manager)
        manager->setGizmoHighlighting(object, color);
}

void VeskGraphicsContext::updateHighlighting(int64_t layer) {
    SceneChanged();
    std::shared_ptr<ObjectInfoManager> manager =
        d->tileCacheRenderer ? d->tileCacheRenderer->objectInfoManager() : nullptr;
    if (manager)
        manager->updateHighlighting(layer);
}

// Passes on colours for individual objects, whereas the overload above names a whole layer.
void VeskGraphicsContext::updateHighlighting(const std::map<ObjectInfo, Color4B>& changes) {
    SceneChanged();
    std::shared_ptr<ObjectInfoManager> manager =
        d->tileCacheRenderer ? d->tileCacheRenderer->objectInfoManager() : nullptr;
    if (manager)
        manager->updateHighlighting(changes);
}

void VeskGraphicsContext::clearHighlighting(int64_t layer) {
    SceneChanged();
    std::shared_ptr<ObjectInfoManager> manager =
        d->tileCacheRenderer ? d->tileCacheRenderer->objectInfoManager() : nullptr;
    if (manager)
        manager->clearHighlighting(layer);
}

} // namespace orv
