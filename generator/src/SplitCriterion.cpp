/*
 * Decides whether a tile must be divided further and whether it holds nothing. Both public
 * questions run through decide, which first applies the limits on tile width and depth and then
 * branches: tile sets with ground weigh rasters, terrain triangles and draped objects in
 * groundSplits, the others count objects per class type in objectsSplit. Work is done in two
 * coordinate systems, the tile set's for region R and the database's for its counterpart D, joined
 * by the two transforms made in the constructor. Counting stops as soon as a limit is passed.
 */
#include "svgenerator/SplitCriterion.h"

#include <algorithm>
#include <cmath>

#include "Fdo/FdoPtr.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/wexception.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/ClassType.h"
#include "svdata/Database.h"
#include "svdata/Layer.h"
#include "svdata/Terrain.h"
#include "svgenerator/GenerationContext.h"

namespace orv {

namespace {

// The limits are inclusive: 40 objects on the ground leave the tile whole, the 41st splits it.
constexpr int kMaxGroundObjects = 40;
// Narrower tiles are split for rasters or triangles only, not for the objects lying on them.
constexpr double kMinObjectTileWidth = 500.0;
constexpr int kMaxRasterCells = 2048;
constexpr std::int64_t kMaxGroundTriangles = 100000;
// Measured over the parts inside the tile, for each class type separately, in the units of the
// tile set's coordinates.
constexpr double kMaxRoadLength = 20000.0;
constexpr double kMaxRailLength = 5000.0;
// Bounds the sum that wallCostSplits builds from wall lengths and roof heights.
constexpr std::int64_t kMaxWallCost = 250000;
constexpr int kMaxWallBuildings = 100;

// The comparisons are negated so that a NaN bound counts as empty. A box shrunk to a point, with
// minimum equal to maximum, is not empty.
bool Empty2D(const BBox<2, double>& b) {
    return !(b.minimum()[0] <= b.maximum()[0]) || !(b.minimum()[1] <= b.maximum()[1]);
}

BBox<2, double> Intersection(const BBox<2, double>& a, const BBox<2, double>& b) {
    BBox<2, double> r;
    for (int i = 0; i < 2; ++i) {
        r.minimum()[i] = std::max(a.minimum()[i], b.minimum()[i]);
        r.maximum()[i] = std::min(a.maximum()[i], b.maximum()[i]);
    }
    return r;
}

// Touching edges count as meeting, because the common box then has equal bounds.
bool Meets(const BBox<2, double>& a, const BBox<2, double>& b) {
    return !Empty2D(Intersection(a, b));
}

// The test for emptiness comes first so that an inverted box never contributes an area.
double Area(const BBox<2, double>& b) {
    return Empty2D(b) ? 0.0 : b.size()[0] * b.size()[1];
}

// The feature's geometry in tile-set coordinates; null when it has none or it cannot be read
// or carried over.
std::unique_ptr<GeometryBuffer>
TransformedGeometry(const DatabaseObject& object, const std::shared_ptr<SRSTransform>& transform) {
    const std::vector<unsigned char> fgf = object.getGeometry();
    if (fgf.empty())
        return nullptr;
    auto geometry = std::make_unique<GeometryBuffer>();
    if (!geometry->LoadFromAgf(fgf.data(), static_cast<unsigned>(fgf.size())))
        return nullptr;
    // Without a transform the geometry is passed on in the coordinates it was read in.
    if (transform && !transform->Transform(*geometry))
        return nullptr;
    return geometry;
}

// Objects of the classes whose envelope meets the filter's box (and, with a centre box,
// whose non-empty extent has its centre in it), counted up to limit + 1.
int CountObjects(Database* db, const std::vector<int16_t>& classIds, FdoFilter* filter, int limit,
                 const BBox<2, double>* centreBox = nullptr) {
    int count = 0;
    for (int16_t id : classIds) {
        DatabaseObject object(db, id);
        // A class that cannot be opened or queried counts as having no objects.
        if (!object.isValid() || !object.querySequential(filter))
            continue;
        while (object.readNext()) {
            if (centreBox) {
                const BBox<2, double> extent = object.getExtentOfGeometry();
                if (Empty2D(extent) || !centreBox->contains(extent.center()))
                    continue;
            }
            // Callers only ask whether the limit is exceeded, so reading the remaining rows would
            // change nothing: with a limit of 300 the query ends at the 301st object.
            if (++count > limit) {
                object.endQuery();
                return limit + 1;
            }
        }
        object.endQuery();
    }
    return count;
}

// Sums horizontal lengths contour by contour, without bridging the gap between the end of one and
// the start of the next. A step of 3 by 4 adds 5.
double PolylineLength(const LineBuffer& lines) {
    double length = 0;
    for (int c = 0; c < lines.cntr_count(); ++c) {
        const int first = lines.contour_start_point(c);
        for (int i = first + 1; i < first + lines.cntr_size(c); ++i)
            length += std::hypot(lines.x_coord(i) - lines.x_coord(i - 1),
                                 lines.y_coord(i) - lines.y_coord(i - 1));
    }
    return length;
}

// How the objects of one class type split a tile that holds no ground, in the decision and
// in the question of emptiness alike.
struct ObjectRule {
    int type;
    int limit;          // a tile holding more objects than this is split
    int weight = 1;     // each object counts this many times
    bool byLod = false; // buildings: `limit` in low detail, kMediumDetailBuildings in medium
                        // detail, their wall cost in high detail; counted by their centre
};

constexpr int kMediumDetailBuildings = 100;

// Pipes count double: a pipe carries its connectors' load. Markups count the markup class.
constexpr ObjectRule kObjectRules[] = {
    {ClassType_Markups, 100},
    {ClassType_Trees, 300},
    {ClassType_CityFurniture, 300},
    {ClassType_Barriers, 100},
    {ClassType_Pipes, 250, 2},
    {ClassType_PipeConnectors, 250, 2},
    {ClassType_Buildings, 1000, 1, true},
};

// Null means the type has no rule; objectsSplit then logs and skips it, and emptinessCounted
// declines to answer.
const ObjectRule* RuleOf(int type) {
    for (const ObjectRule& rule : kObjectRules)
        if (rule.type == type)
            return &rule;
    return nullptr;
}

// Whether a count decides the type at `lod` without a word in the log.
bool CountsAt(const ObjectRule& rule, TileSetInfo::GeneratorLOD lod) {
    return !rule.byLod || lod == TileSetInfo::LOD_Low || lod == TileSetInfo::LOD_Medium;
}

// Buildings get 100 in medium detail and 1000 otherwise, so an unexpected level of detail falls
// back to the low-detail limit.
int LimitAt(const ObjectRule& rule, TileSetInfo::GeneratorLOD lod) {
    return rule.byLod && lod == TileSetInfo::LOD_Medium ? kMediumDetailBuildings : rule.limit;
}

// The objects of the rule's classes in the filter's box, counted up to limit + 1.
int CountRule(Database* db, const ObjectRule& rule, const std::vector<int16_t>& classIds,
              FdoFilter* filter, int limit, const BBox<2, double>& centreBox) {
    if (rule.type == ClassType_Markups)
        return CountObjects(db, {Markup(db).classID()}, filter, limit);
    // The centre box keeps a building that straddles a border from counting in each tile it
    // touches. It has to be in database coordinates, like the extents it is compared with.
    return CountObjects(db, classIds, filter, limit, rule.byLod ? &centreBox : nullptr);
}

} // namespace

// Sorts the class ids by type once, so each decision can walk whole types. Without a database, or
// for ids of type 0, no group is made, and such classes do not influence any decision.
SplitCriterion::SplitCriterion(const std::shared_ptr<const TileSetInfo>& tileSet_,
                               const std::shared_ptr<GenerationContext>& context_)
    : tileSet(tileSet_), context(context_) {
    tileSetSRS = tileSet->coordSys;
    const std::shared_ptr<SRSCoordSys> databaseSRS = context->DatabaseSRS();
    toDatabase = SRSTransform::Create(tileSetSRS, databaseSRS);
    fromDatabase = SRSTransform::Create(databaseSRS, tileSetSRS);
    Database* db = context->FeatureDb().get();
    const std::vector<short> ids(tileSet->classIds.begin(), tileSet->classIds.end());
    containsGround = db && Layer::ContainsGround(db, ids);
    for (int16_t id : tileSet->classIds) {
        const int type = db ? db->GetClassType(id) : 0;
        if (type != 0)
            classIdsByType[type].push_back(id);
    }
}

SplitCriterion::~SplitCriterion() = default;

bool SplitCriterion::needsSubdivision(const TileCoords& tile, bool& empty,
                                      TileSetInfo::GeneratorLOD lod) {
    return decide(tile, empty, lod, false);
}

// True only if the tile stays whole and the decision found it empty. When decide stops early
// because of width or depth, or takes the ground path, the flag keeps its initial false and the
// tile counts as not empty.
bool SplitCriterion::tileIsEmpty(const TileCoords& tile, TileSetInfo::GeneratorLOD lod) {
    bool empty = false;
    return !decide(tile, empty, lod, true) && empty;
}

// The result says whether to split. The empty flag is written only on the paths without ground, so
// the caller must initialise it.
bool SplitCriterion::decide(const TileCoords& tile, bool& empty, TileSetInfo::GeneratorLOD lod,
                            bool emptinessOnly) {
    Database* db = context->FeatureDb().get();
    const BBox<2, double> R = tileSet->getTileRegion(tile);
    BBox<2, double> D = R;
    // Without D the filter would select the wrong objects, so a failed transform aborts instead of
    // giving a decision.
    if (toDatabase && !toDatabase->Transform(D))
        throw wexception(L"Coordinate transformation failed.");
    const double W = R.maximum()[0] - R.minimum()[0];

    // Stays at 1 when there is no city row or its value is null.
    double maxTileSize = 1.0;
    {
        City city(db);
        if (city.querySequential() && city.readNext() && !city.isMaxTileSizeNull())
            maxTileSize = city.getMaxTileSize();
    }
    // Tiles already narrower than the maximum are left whole whatever they contain: with a maximum
    // of 250, a tile 200 wide stops here and one 250 wide goes on.
    if (maxTileSize > W)
        return false;
    // Bounds the recursion for content that would exceed its limits at any tile size.
    if (tile.level >= DeepestLevel) {
        ORV_LOG_WARN("Subdivision stopped at level " << DeepestLevel);
        return false;
    }

    FdoPtr<FdoFilter> filter(CityObject::CreateFilter(D, nullptr, std::wstring(),
                                                      FdoSpatialOperations_EnvelopeIntersects));

    if (containsGround)
        return groundSplits(db, filter, R, W);
    // The shortcut may return false even for a tile that would be split: empty is then false too,
    // and tileIsEmpty gives the same answer as after a full decision.
    if (emptinessOnly && emptinessCounted(db, filter, D, lod, empty))
        return false;
    return objectsSplit(db, filter, R, D, lod, empty);
}

// Tests rasters, then triangles, then objects, and returns at the first limit passed. The empty
// flag is not touched on this path.
bool SplitCriterion::groundSplits(Database* db, FdoFilter* filter, const BBox<2, double>& R,
                                  double W) {
    // Raster resolution: a tile must not need more texture cells than one texture holds.
    TerrainTexture texture(db);
    if (texture.isValid() && texture.querySequential(filter)) {
        while (texture.readNext()) {
            const std::shared_ptr<SRSCoordSys> cs = SRSCoordSys::Create(texture.getCoordSysCode());
            if (!cs)
                continue;
            // A raster in the tile set's own system needs no transform.
            BBox<2, double> r = R;
            // Cell sizes are in the raster's own system, so the region is carried there before it
            // is divided by them. A raster whose system cannot be reached is passed over.
            if (!(tileSetSRS && (cs == tileSetSRS || cs->IsSameAs(tileSetSRS.get())))) {
                const std::shared_ptr<SRSTransform> t = SRSTransform::Create(tileSetSRS, cs);
                if (!t || !t->Transform(r))
                    continue;
            }
            if (texture.isNull(TerrainBase::_CellSizeX) || texture.isNull(TerrainBase::_CellSizeY))
                break;
            const double cx = texture.getDoubleValue(TerrainBase::_CellSizeX);
            const double cy = texture.getDoubleValue(TerrainBase::_CellSizeY);
            // Written as negations so that NaN is caught along with zero and negative sizes,
            // before the division.
            if (!(cx > 0) || !(cy > 0))
                break;
            const auto nx = static_cast<std::int64_t>(r.size()[0] / cx);
            const auto ny = static_cast<std::int64_t>(r.size()[1] / cy);
            // The longer side decides: a region 1000 wide with cells of 0.25 needs 4000 and is
            // split, one 500 wide needs 2000 and fits.
            if (std::max(nx, ny) > kMaxRasterCells) {
                texture.endQuery();
                return true;
            }
        }
        texture.endQuery();
    }
    // Triangles of the terrain surfaces, in proportion to how much of each lies here.
    TerrainSurface surface(db);
    if (surface.isValid() && surface.querySequential(filter)) {
        std::int64_t triangles = 0;
        while (surface.readNext()) {
            BBox<2, double> extent = surface.getExtentOfGeometry();
            if (fromDatabase && !Empty2D(extent))
                fromDatabase->Transform(extent);
            const BBox<2, double> common = Intersection(extent, R);
            // Surfaces with an extent of zero area are skipped here, which also keeps the division
            // below from having a zero divisor.
            if (Empty2D(extent) || Empty2D(common) || !(Area(extent) > 0))
                continue;
            // Assumes the triangles are spread evenly over the surface's box. A surface of 400000
            // triangles with a quarter of its box in the tile adds 100000, which just stays within
            // the limit.
            triangles +=
                static_cast<std::int64_t>(static_cast<double>(surface.getNumberOfTriangles()) *
                                          (Area(common) / Area(extent)));
            if (triangles > kMaxGroundTriangles) {
                surface.endQuery();
                return true;
            }
        }
        surface.endQuery();
    }
    if (W < kMinObjectTileWidth)
        return false;
    // Counts objects over all types together, while g and length start anew for each type.
    // Whenever a type begins, n is at most 40, so the allowance left is never negative.
    int n = 0;
    for (const auto& group : classIdsByType) {
        const int type = group.first;
        if (type == ClassType_Transportation || type == ClassType_Rails) {
            int g = 0;
            double length = 0;
            const double maxLength =
                type == ClassType_Transportation ? kMaxRoadLength : kMaxRailLength;
            for (int16_t id : group.second) {
                DatabaseObject object(db, id);
                if (!object.isValid() || !object.querySequential(filter))
                    continue;
                while (object.readNext()) {
                    const std::unique_ptr<GeometryBuffer> geometry =
                        TransformedGeometry(object, fromDatabase);
                    // The filter works with the envelope in database coordinates, which can reach
                    // beyond the tile, so each object is checked again against R.
                    if (!geometry || !Meets(geometry->GetBBox2d(), R))
                        continue;
                    // With 30 objects from earlier types, the 11th of this type splits the tile.
                    if (++g > kMaxGroundObjects - n)
                        return true;
                    // An object counts as a whole, but only its part inside R adds to the length;
                    // otherwise a long road would weigh fully on each tile it crosses.
                    GeometryBuffer clipped(
                        8, static_cast<FdoDimensionality>(geometry->dimensionality()), false);
                    if (geometry->ClipPolyline(&clipped, R)) {
                        length += PolylineLength(clipped);
                        if (length > maxLength)
                            return true;
                    }
                }
                object.endQuery();
            }
            n += g;
        } else {
            // Returns at most one more than the allowance, so n ends at 41 at the highest.
            n += CountObjects(db, group.second, filter, kMaxGroundObjects - n);
        }
        if (n > kMaxGroundObjects)
            return true;
    }
    return false;
}

// Tries to answer emptiness by looking for a single object. False means undecided: empty is left
// alone and the caller must run the full decision.
bool SplitCriterion::emptinessCounted(Database* db, FdoFilter* filter, const BBox<2, double>& D,
                                      TileSetInfo::GeneratorLOD lod, bool& empty) {
    const std::vector<int16_t>* ids = nullptr;
    int type = 0;
    int groups = 0;
    for (const auto& group : classIdsByType) {
        if (group.second.empty())
            continue;
        ++groups;
        type = group.first;
        ids = &group.second;
    }
    // Each type overwrites empty, but with several an earlier one may still split the tile:
    // those take the whole decision, as do the types that log something on the way.
    const ObjectRule* rule = RuleOf(type);
    // Needs exactly one non-empty group with a rule that works by counting at this level of
    // detail.
    if (groups != 1 || !rule || !CountsAt(*rule, lod))
        return false;
    // With no object the count is 0, which splits nothing; with one it is not empty.
    empty = CountRule(db, *rule, *ids, filter, 0, D) == 0;
    return true;
}

bool SplitCriterion::objectsSplit(Database* db, FdoFilter* filter, const BBox<2, double>& R,
                                  const BBox<2, double>& D, TileSetInfo::GeneratorLOD lod,
                                  bool& empty) {
    for (const auto& group : classIdsByType) {
        if (group.second.empty())
            continue;
        const ObjectRule* rule = RuleOf(group.first);
        if (!rule) {
            ORV_LOG_WARN("unexpected classType. Subdivision might be insufficient.");
            continue;
        }
        // In high detail buildings are judged by wall cost instead of number, and only those that
        // qualify there make the tile non-empty.
        if (rule->byLod && lod == TileSetInfo::LOD_High) {
            bool qualified = false;
            const bool split = wallCostSplits(group.second, filter, R, qualified);
            empty = !qualified;
            if (split)
                return true;
            continue;
        }
        if (rule->byLod && lod != TileSetInfo::LOD_Low && lod != TileSetInfo::LOD_Medium)
            ORV_LOG_WARN("unexpected generator LOD");
        const int limit = LimitAt(*rule, lod);
        // The count stops at limit + 1 before the weight is applied, which is enough as weights
        // are at least 1. For pipes, 125 objects give 250 and stay within the limit, 126 give 252
        // and split the tile.
        const int count = rule->weight * CountRule(db, *rule, group.second, filter, limit, D);
        empty = count == 0;
        if (count > limit)
            return true;
    }
    return false;
}

// Splits on more than 100 qualifying buildings or on too much wall. The qualified flag is set by
// the first building that counts and is not reset here, so the caller starts it as false.
bool SplitCriterion::wallCostSplits(const std::vector<int16_t>& classIds, FdoFilter* filter,
                                    const BBox<2, double>& R, bool& qualified) {
    Database* db = context->FeatureDb().get();
    std::vector<BBox<2, double>> terrain;
    {
        TerrainSurface surface(db);
        // Runs without a filter, since the question below is whether a building stands on terrain
        // anywhere, not just in this tile.
        if (surface.isValid() && surface.querySequential()) {
            BBox<2, double> rest;
            int count = 0;
            while (surface.readNext()) {
                const BBox<2, double> extent = surface.getExtentOfGeometry();
                // Keeps at most five boxes however many surfaces there are: the first four have
                // their own, and the rest share one. Seven surfaces give four single boxes and one
                // around the last three, which may also cover ground between them.
                if (count < 4)
                    terrain.push_back(extent);
                else
                    rest.extend(extent);
                ++count;
            }
            surface.endQuery();
            if (count >= 5)
                terrain.push_back(rest);
        }
    }
    // Both boxes are extents as stored in the database, so no transform is needed.
    auto onTerrain = [&](const BBox<2, double>& extent) {
        for (const BBox<2, double>& box : terrain)
            if (Meets(extent, box))
                return true;
        return false;
    };
    int c = 0;
    std::int64_t cost = 0;
    const double perMetre = 0.2857142857142857;
    for (int16_t id : classIds) {
        CityFeature building(db, id);
        if (!building.isValid() || !building.querySequential(filter))
            continue;
        while (building.readNext()) {
            const std::unique_ptr<GeometryBuffer> geometry =
                TransformedGeometry(building, fromDatabase);
            // Going by the centre assigns a building to the tile that holds its middle, even if
            // its walls reach into others.
            if (!geometry || !R.contains(geometry->GetBBox2d().center()))
                continue;
            // A flat footprint needs something to stand on or to be shown by: it qualifies if
            // there is no terrain at all, if it has a visible model, or if its extent meets a
            // terrain box. Geometry that is already 3D always qualifies.
            const bool ok =
                geometry->Is3D() || terrain.empty() ||
                (!building.isNull(CityFeature::_ModelUri) && building.isModelVisible()) ||
                onTerrain(building.getExtentOfGeometry());
            if (!ok)
                continue;
            qualified = true;
            if (++c > kMaxWallBuildings)
                return true;
            // Without a roof height property the height is 0 and the walls cost nothing, so such
            // buildings can split the tile only by their number.
            const double h = building.hasProperty(Building::_RoofHeight)
                                 ? building.getDoubleValue(Building::_RoofHeight)
                                 : 0.0;
            for (int k = 0; k < geometry->cntr_count(); ++k) {
                const int first = geometry->contour_start_point(k);
                for (int i = first + 1; i < first + geometry->cntr_size(k); ++i) {
                    const double length =
                        std::hypot(geometry->x_coord(i) - geometry->x_coord(i - 1),
                                   geometry->y_coord(i) - geometry->y_coord(i - 1));
                    // Length and height are both scaled by 2/7 and the product is truncated for
                    // each edge. An edge 10 long with height 7 costs 2.857 * 2 * 120, cut to 685,
                    // so 365 such edges pass the limit of 250000.
                    cost += static_cast<std::int64_t>(length * perMetre * (h * perMetre) * 120);
                    if (cost > kMaxWallCost) {
                        // A single building stays in one piece when the tile is divided, as it
                        // goes by its centre. If the first one alone passes the limit, the answer
                        // is therefore whether the query yields another.
                        if (c >= 2)
                            return true;
                        return building.readNext();
                    }
                }
            }
        }
        building.endQuery();
    }
    return false;
}

} // namespace orv
