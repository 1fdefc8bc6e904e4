#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Vesk/Device.h"
#include "svvisual/Base/TileID.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/VeskHelpers/VeskNodes.h"

namespace orv {

struct TileRenderData;

// How many pixels of each tile passed the depth test in the scene pass: one device query
// around every draw of a tile mesh, results collected without waiting (they may arrive frames
// later). Render thread only.
class SVVISUAL_EXPORT OcclusionQueryManager {
public:
    struct TileQuery {
        std::vector<Vesk::Objects::AutoPtr<Vesk::Devices::ADeviceQuery>> queries;
        int32_t pixelCount = 0;

        // True, with the sum, once every query has its result; stops at the first that has
        // none yet and goes on from there next time.
        bool collect(int32_t& count);
    };

    // Shared by the callback meshes of one tile.
    class SVVISUAL_EXPORT QueryCallback : public IDrawCallback {
    public:
        QueryCallback(const TileID& tile, const std::shared_ptr<OcclusionQueryManager>& manager);
        virtual ~QueryCallback();
        void onBeginDraw(Vesk::Devices::AVirtualDevice* device) override;
        void onEndDraw() override;

    private:
        TileID tile;
        std::shared_ptr<OcclusionQueryManager> manager;
    };

    OcclusionQueryManager();

    void onBeginScene();
    void onEndScene();
    void onBeginDrawMesh(const TileID& tile, Vesk::Devices::AVirtualDevice* device);
    void onEndDrawMesh();
    // 0 for a tile without a count.
    int32_t getVisiblePixels(const TileID& tile) const;

    static void AttachQueryCallback(TileRenderData& renderData, const TileID& tile,
                                    const std::shared_ptr<OcclusionQueryManager>& manager);

    std::size_t pendingQueryCount() const { return pendingQueries.size(); }

private:
    std::set<TileID> drawnTiles;
    uint64_t frameCounter;
    std::map<std::pair<uint64_t, TileID>, std::shared_ptr<TileQuery>> pendingQueries;
    std::map<TileID, int32_t> visiblePixels;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADeviceQuery> currentQuery;
};

} // namespace orv
