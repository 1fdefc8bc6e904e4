#pragma once

#include <map>
#include <memory>
#include <vector>

#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/GenerationInterfaces.h"
#include "svgenerator/SvGeneratorExport.h"

class FdoFilter;

namespace orv {

class Database;
class GenerationContext;
class SRSCoordSys;
class SRSTransform;

// Tells from the model database alone, before anything is generated, whether a missing tile
// of one tile set holds too much to be made in one piece, and whether it holds nothing. Used
// by one thread at a time (the update thread); each call opens its own queries.
class SVGENERATOR_EXPORT SplitCriterion : public ISplitCriterion {
public:
    SplitCriterion(const std::shared_ptr<const TileSetInfo>& tileSet,
                   const std::shared_ptr<GenerationContext>& context);
    SplitCriterion(const SplitCriterion& other) = default;
    SplitCriterion& operator=(const SplitCriterion& other) = default;
    ~SplitCriterion() override;

    // Throws orv::wexception "Coordinate transformation failed." when the tile's area cannot
    // be carried into the database's system.
    bool needsSubdivision(const TileCoords& tile, bool& empty,
                          TileSetInfo::GeneratorLOD lod) override;
    // With the class ids of one counted type the first object found tells that the tile is not
    // empty; the other tile sets take the whole decision.
    bool tileIsEmpty(const TileCoords& tile, TileSetInfo::GeneratorLOD lod) override;

    static constexpr int DeepestLevel = 40;

private:
    // needsSubdivision; with emptinessOnly its answer may be wrong but empty is not: the tile is
    // empty exactly when it answers false with empty set.
    bool decide(const TileCoords& tile, bool& empty, TileSetInfo::GeneratorLOD lod,
                bool emptinessOnly);
    // The three decisions. A tile set holding ground splits by its rasters' resolution, its
    // surfaces' triangles and its ground objects' number and length (`width`: the tile's).
    bool groundSplits(Database* db, FdoFilter* filter, const BBox<2, double>& region, double width);
    // With the classes of one type counted at this LOD, whether the tile is empty (true when
    // that answered it).
    bool emptinessCounted(Database* db, FdoFilter* filter, const BBox<2, double>& databaseRegion,
                          TileSetInfo::GeneratorLOD lod, bool& empty);
    // Any other tile set splits by the number of its objects per type (the buildings of high
    // detail by their wall cost).
    bool objectsSplit(Database* db, FdoFilter* filter, const BBox<2, double>& region,
                      const BBox<2, double>& databaseRegion, TileSetInfo::GeneratorLOD lod,
                      bool& empty);
    // Wall cost of the buildings centred in the tile, for the most detailed buildings.
    bool wallCostSplits(const std::vector<int16_t>& classIds, FdoFilter* filter,
                        const BBox<2, double>& region, bool& qualified);

    std::shared_ptr<SRSCoordSys> tileSetSRS;
    std::shared_ptr<SRSTransform> toDatabase;
    std::shared_ptr<SRSTransform> fromDatabase;
    std::shared_ptr<const TileSetInfo> tileSet;
    std::shared_ptr<GenerationContext> context;
    std::map<int, std::vector<int16_t>> classIdsByType;
    bool containsGround = false;
};

} // namespace orv
