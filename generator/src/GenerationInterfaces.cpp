/*
 * Holds the interfaces' destructors and a default emptiness test.
 */
#include "svgenerator/GenerationInterfaces.h"

namespace orv {

IViewSync::~IViewSync() = default;
ITileGenerator::~ITileGenerator() = default;
ISplitCriterion::~ISplitCriterion() = default;

// needsSubdivision must run first, as it fills the flag; a tile to be subdivided is not empty.
bool ISplitCriterion::tileIsEmpty(const TileCoords& tile, TileSetInfo::GeneratorLOD lod) {
    bool empty = false;
    return !needsSubdivision(tile, empty, lod) && empty;
}
ITerrainLODCreator::~ITerrainLODCreator() = default;
ITileGenerationServices::~ITileGenerationServices() = default;

} // namespace orv
