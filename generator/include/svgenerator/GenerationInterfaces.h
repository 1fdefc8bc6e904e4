#pragma once

// The collaborators of the tile cache updater, seen from the updater: the view it works for,
// the leaf tile generator, the split criterion of a tile set, the ground's level-of-detail
// builder, and the model-side services that registration creates them from. Each has one
// production implementation elsewhere and a fake in the tests.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/sff/Bvh.h"
#include "svcore/sff/TileCoords.h"
#include "svcore/sff/TileSetInfo.h"
#include "svgenerator/SvGeneratorExport.h"

namespace orv {

class SRSCoordSys;

// The view whose active tiles steer the order of generation and which reloads finished tiles.
// Called from the update thread and from worker threads: implementations lock themselves.
class SVGENERATOR_EXPORT IViewSync {
public:
    virtual ~IViewSync();
    virtual void getActiveTiles(std::set<TileCoords>& tiles) = 0;
    virtual void sortTiles(std::vector<TileCoords>& tiles, const TileSetInfo& tileSet) = 0;
    // subdivided: the tile now holds the zero-byte marker; box is empty when nothing was made.
    virtual void onTileGenerated(const std::shared_ptr<const TileSetInfo>& tileSet,
                                 const TileCoords& tile, const BBox<3, double>& box, bool leaf,
                                 bool subdivided) = 0;
    virtual void startUpdateTracking(const std::set<TileCoords>& tiles) = 0;
    virtual bool updateDone() = 0;
};

// Writes the content of one tile of one tile set; shared read-only by all worker threads but
// for the cancel flag, which an update transaction raises to stop running generations early.
class SVGENERATOR_EXPORT ITileGenerator {
public:
    virtual ~ITileGenerator();
    // False when the tile could not be made; box receives the bounds of what was written.
    virtual bool
    GenerateOneTile(const TileSetInfo* tileSet, const TileCoords& tile, BBox<3, double>& box,
                    TileSetInfo::GeneratorLOD lod, const wchar_t* generationTime,
                    const wchar_t* name, const std::shared_ptr<fdo::bvh>& groundBvh,
                    const std::shared_ptr<fdo::bvh_primitive_intersector>& groundHit) const = 0;
    virtual void setCancelFlag(bool cancel) = 0;
    virtual bool getCancelFlag() const = 0;
};

// Decides whether a missing tile is too big to be made in one piece. empty is false on entry;
// the criterion sets it only for a tile without any content. May throw orv::wexception.
class SVGENERATOR_EXPORT ISplitCriterion {
public:
    virtual ~ISplitCriterion();
    virtual bool needsSubdivision(const TileCoords& tile, bool& empty,
                                  TileSetInfo::GeneratorLOD lod) = 0;
    // True when needsSubdivision would report the tile empty and not split it. Asked where the
    // tile is split unless it is empty, so that a criterion may answer with less reading than a
    // whole decision takes; by default it takes one.
    virtual bool tileIsEmpty(const TileCoords& tile, TileSetInfo::GeneratorLOD lod);
};

// Builds the level-of-detail tiles of the ground tile set from their four children. Called by
// several worker threads at once, for different tiles.
class SVGENERATOR_EXPORT ITerrainLODCreator {
public:
    virtual ~ITerrainLODCreator();
    virtual bool createImpostorDataIfMissing(const TileCoords& tile) = 0;
    virtual BBox<3, float> processInnerTile(const TileCoords& tile) = 0;
};

// What registration needs of the model being generated: it creates the generator, the split
// criteria and the ground's level-of-detail builder, knows the model database's coordinate
// system and which class ids are ground classes. The city generator implements it over its
// generation context, the view's device and its effect manager.
class SVGENERATOR_EXPORT ITileGenerationServices {
public:
    virtual ~ITileGenerationServices();
    virtual std::shared_ptr<ITileGenerator> createTileGenerator() = 0;
    virtual std::shared_ptr<ISplitCriterion>
    createSplitCriterion(const std::shared_ptr<const TileSetInfo>& tileSet) = 0;
    virtual std::shared_ptr<ITerrainLODCreator>
    createTerrainLODCreator(const std::shared_ptr<const TileSetInfo>& groundTileSet,
                            const std::vector<TileCoords>& rootTiles) = 0;
    virtual std::shared_ptr<SRSCoordSys> databaseSRS() const = 0;
    // False while no model database is open.
    virtual bool hasFeatureDb() const = 0;
    virtual bool containsGround(const std::vector<int16_t>& classIds) const = 0;
};

} // namespace orv
