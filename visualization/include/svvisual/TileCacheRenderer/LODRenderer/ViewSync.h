#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/SceneEditing/ITileChangeSource.h"
#include "svvisual/VisualizationUtils/ViewInfo.h"

namespace orv {

// Where one view's renderer and tile generation meet. The renderer leaves the last view and its
// LOD front here so that generation works first on what is seen; generation reports every tile
// it wrote, which the renderer picks up inside a modification bracket, and can wait for a set
// of tiles. Called from the render thread, generation's update thread and its workers.
class SVVISUAL_EXPORT ViewSync : public ITileChangeSource {
public:
    struct TileChange {
        std::shared_ptr<const TileSetInfo> tileSet;
        TileCoords coords;
        BBox<3, double> bounds;
        bool childrenEmpty = false;
        bool placeholder = false;
    };

    ViewSync();
    ~ViewSync() override;
    ViewSync(const ViewSync&) = delete;
    ViewSync& operator=(const ViewSync&) = delete;

    void updateView(const ViewInfo& view, const std::set<TileCoords>& activeTiles);
    // A new view over the front given last, which has not changed since.
    void updateView(const ViewInfo& view);
    void getActiveTiles(std::set<TileCoords>& tiles);
    void startUpdateTracking(const std::set<TileCoords>& tiles);
    bool updateDone();
    void onTileGenerated(const std::shared_ptr<const TileSetInfo>& tileSet,
                         const TileCoords& coords, const BBox<3, double>& bounds,
                         bool childrenEmpty, bool placeholder);
    // The caller's vector receives every pending change in order of report; whatever it held is
    // dropped.
    void flushTileChanges(std::vector<TileChange>& changes);
    // The same hand-over for the tile modification manager, which needs no bounds.
    std::vector<ITileChangeSource::TileChange> flushTileChanges() override;
    // Most urgent last: tiles the front needs later come first, then invisible before visible,
    // then far before near. Unchanged before the first view.
    void sortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet);

private:
    void updateSortingIndices(const TileSetInfo& tileSet);
    static void SortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet,
                          const ViewInfo& view, const std::map<TileCoords, int>& indices);

    std::vector<TileChange> pendingChanges;
    std::mutex changesMutex;
    std::mutex viewMutex;
    std::shared_ptr<ViewInfo> view;
    std::set<TileCoords> activeTiles;
    std::map<TileCoords, int> sortingIndices;
    std::set<TileCoords> trackedTiles;
};

} // namespace orv
