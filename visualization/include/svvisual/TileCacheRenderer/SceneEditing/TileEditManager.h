#pragma once

#include <memory>
#include <set>
#include <vector>

#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"

namespace Vesk::Objects {
class IWorld;
}

namespace orv {

class ObjectInfoManager;
struct TileRenderData;

// Hides the objects under edit inside the loaded tiles (through their range meshes) and hands
// copies of their geometry to the caller, who may move or restyle them without touching the
// tiles. Render thread only.
class SVVISUAL_EXPORT TileEditManager : public ITileShapeVisibility {
public:
    enum class Mode { Show, Hide, Extract };

    explicit TileEditManager(const std::shared_ptr<ObjectInfoManager>& objectInfoManager);

    // Tiles in activeTiles give their copies of the objects to world; the others only hide
    // them. Edits do not nest: a second call before endEdit is a caller error.
    void beginEdit(const std::vector<ObjectInfo>& objects, const std::set<TileID>& activeTiles,
                   GPUCache& gpuCache, Vesk::Objects::IWorld* world);
    // Shows the objects in their tiles again; the copies handed out are left to the caller.
    void endEdit(GPUCache& gpuCache);
    bool editInProgress() const { return !m_editedObjects.empty(); }

    // A tile uploaded during an edit hides the objects under edit too.
    void initShapeVisibility(const TileID& tile, TileRenderData& renderData) const override;

    // Applies the edit state of objects to one tile; world receives the copies in Extract mode.
    static void ApplyEditState(const TileID& tile, TileRenderData& renderData,
                               const std::vector<ObjectInfo>& objects, Mode mode,
                               Vesk::Objects::IWorld* world);

private:
    std::set<TileID> containingTiles(const std::vector<ObjectInfo>& objects) const;

    std::vector<ObjectInfo> m_editedObjects;
    std::shared_ptr<ObjectInfoManager> m_objectInfoManager;
};

} // namespace orv
