#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "svcore/BBox.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

class GenerationContext;
class IGenerationView;
class ITransform;
class TileCacheUpdater;

// The entry points through which the rest of the system starts and steers the tile generation
// of one city model: tiling a model anew, registering an existing tiling with the updater and a
// view, regenerating changed areas, detaching a view. Holds no state of its own.
class SVGENERATOR_EXPORT CityGenerator {
public:
    enum RefreshType : std::int32_t {
        // Refresh, then generate the whole tile cache before returning.
        RefreshBatchUpdate = 0,
        // Refresh without telling the view which tiles to reload.
        RefreshNoTileList = 1,
        // Refresh and tell the view the tiles to reload.
        RefreshWithTileList = 2,
    };
    // Changed 2D areas per class id in database coordinates; an empty box stands for the
    // whole class.
    using ChangedAreas = std::map<std::int16_t, BBox<2, double>>;

    // Throws away the old tiling and tile cache, writes one layer record per tile set ("Ground"
    // first) and registers them. True also for a city without extent.
    static bool GenerateCity(const std::shared_ptr<GenerationContext>& context, bool batchUpdate);
    static bool RegisterTileCache(const std::shared_ptr<GenerationContext>& context);
    static void RefreshCity(RefreshType type, IGenerationView* view, const ChangedAreas* areas);
    // Every tile set goes, whatever the name.
    static void UnregisterTileCache(IGenerationView* view, const std::wstring& name);
    static void SetGeneratorLOD(TileSetInfo::GeneratorLOD lod);
    static TileSetInfo::GeneratorLOD GetGeneratorLOD();

    // The updater the entry points steer: the process-wide one unless another was set (for
    // embedding and tests); null restores the process-wide one.
    static void SetUpdater(TileCacheUpdater* updater);

    // The box around the whole transformed box, its edges sampled (a box's edges do not stay
    // straight under a change of projection). False, box unchanged, when a point fails.
    static bool TransformBox(const ITransform& transform, BBox<2, double>& box);
};

} // namespace orv
