#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class EffectManager;
class ISceneHooks;
class ObjectInfoManager;

// What a graphics context asks of the tile cache renderer that shows a view's tile caches.
class SVVISUAL_EXPORT IContextTileRenderer {
public:
    virtual ~IContextTileRenderer();
    // The per-frame step (view, loading, level of detail, uploads); runs outside the draw lock.
    virtual void beginFrame(Vesk::Devices::IRenderCamera* camera) = 0;
    // The group of the sketch geometry, drawn with the gizmos.
    virtual Vesk::Graphics::GroupNode* getMarkupNode() = 0;
    // 1 instanced models, 2 other models, anything else the whole scene.
    virtual Vesk::Graphics::ARenderNode* getRenderNode(int kind) = 0;
    virtual void removeTileSet(int64_t id) = 0;
    virtual void setLODQuality(double quality) = 0;
    virtual std::shared_ptr<ObjectInfoManager> objectInfoManager() = 0;
    virtual std::shared_ptr<ISceneHooks> occlusionQueryManager() = 0;
};

// Makes a view's tile cache renderer on the shared device and effect manager.
using ContextTileRendererFactory = std::shared_ptr<IContextTileRenderer> (*)(
    const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
    const std::shared_ptr<EffectManager>& effectManager, bool usingDx9,
    const std::wstring& resourcePath);

} // namespace orv
