// Queries against the tiles the renderer has loaded: ray picking, object identities inside an ID
// buffer rectangle, and the debugging aids bound to console commands. Render thread only, without
// the frame mutex (the caller adds and removes tile sets from the same thread).

#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

#include "svcore/Ray.h"
#include "svcore/runtime/Log.h"
#include "svvisual/Base/TileData.h"
#include "svvisual/IDBufferSelection.h"
#include "svvisual/ObjectInfoManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/GPUCache.h"
#include "svvisual/TileCacheRenderer/LODRenderer/LODControl.h"
#include "svvisual/TileCacheRenderer/LODRenderer/RequestManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/SceneManager.h"
#include "svvisual/TileCacheRenderer/LODRenderer/Tile2GPU.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "svvisual/VisualizationUtils/VbPrimitiveIntersector.h"
#include "svvisual/VisualizationUtils/VisDebugTools.h"

namespace orv {

namespace {

// Tile sets of the ground family: only these are picked when no normal is asked for.
constexpr int32_t kGroundTileSetTypes = 0x309e;

// Order in which the four children of a tile are visited, front to back along the ray's
// dominant horizontal direction; the row is 4 * (dy < 0) + 2 * (dx < 0) + (|dy| > |dx|).
constexpr int kChildOrder[8][4] = {{0, 2, 1, 3}, {0, 1, 2, 3}, {1, 3, 0, 2}, {1, 0, 3, 2},
                                   {2, 0, 3, 1}, {2, 3, 0, 1}, {3, 1, 2, 0}, {3, 2, 1, 0}};

// Slab test with entry and exit parameters; an axis the ray does not move along limits nothing
// when the origin lies on one of its faces (0 * inf).
bool SlabHit(const fdo::bvh_ray& r, const fdo::bvh_box& b) {
    const float o[3] = {r.origin.x, r.origin.y, r.origin.z};
    const float inv[3] = {r.inv_direction.x, r.inv_direction.y, r.inv_direction.z};
    const float lo[3] = {b.min.x, b.min.y, b.min.z};
    const float hi[3] = {b.max.x, b.max.y, b.max.z};
    // The interval starts unbounded, so an axis that is skipped leaves it as it was. An entry
    // below zero with an exit at or above zero means the origin is inside the box, which counts as
    // a hit.
    float entry = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        // A zero direction component has an infinite inverse. With a slab from 0 to 10 and an
        // inverse of +inf, an origin at 5 gives -inf and +inf and limits nothing; an origin at 20
        // gives -inf twice, so exit drops to -inf and the box is missed.
        const float t1 = (lo[a] - o[a]) * inv[a];
        const float t2 = (hi[a] - o[a]) * inv[a];
        if (std::isnan(t1) || std::isnan(t2))
            continue;
        entry = std::max(entry, std::min(t1, t2));
        exit = std::min(exit, std::max(t1, t2));
    }
    return exit >= 0 && exit >= entry;
}

// A ray straight up or down hits the box when its origin lies over or under it and the box is
// not behind it.
bool VerticalHit(const fdo::bvh_ray& r, const fdo::bvh_box& b) {
    if (r.origin.x < b.min.x || r.origin.x > b.max.x || r.origin.y < b.min.y ||
        r.origin.y > b.max.y)
        return false;
    // Going up, only the top face must not lie below the origin; going down, only the bottom face
    // must not lie above it. An origin inside the box therefore passes both ways.
    return r.direction.z > 0 ? b.max.z - r.origin.z >= 0 : r.origin.z - b.min.z >= 0;
}

// The comparisons are exact: a ray that is nearly vertical, or vertical but not of unit length,
// goes through the slab test instead.
bool BoxHit(const fdo::bvh_ray& r, const fdo::bvh_box& b) {
    const bool straight = r.direction.x == 0 && r.direction.y == 0 &&
                          (r.direction.z == 1.0f || r.direction.z == -1.0f);
    return straight ? VerticalHit(r, b) : SlabHit(r, b);
}

} // namespace

// Searches the tile sets one after another and keeps the hit with the smallest ray parameter. The
// outputs are written only when a tile set improves on the best so far, so they keep their old
// values when the result is false.
bool TileCacheRenderer::RayIntersect(Vesk::vec3<float>& hit, const Ray<3, float>& ray,
                                     Vesk::vec3<float>* normal) {
    if (tileSets.empty())
        return false;
    float best = FLT_MAX;

    fdo::bvh_ray r;
    r.origin = {ray.origin[0], ray.origin[1], ray.origin[2], 0};
    r.direction = {ray.direction[0], ray.direction[1], ray.direction[2], 1};
    r.inv_direction = {1 / r.direction.x, 1 / r.direction.y, 1 / r.direction.z, 1 / r.direction.w};

    for (const auto& entry : tileSets) {
        const TileSetInfo& info = entry.second;
        if (!normal && (int32_t(info.tileSetType) & kGroundTileSetTypes) == 0)
            continue;
        const TileID root(TileCoords(0, 0, 0), entry.first);
        const float size = float(info.rootTileSize);
        fdo::bvh_box box;
        // Children halve only x and y, so this height range is handed down unchanged to the
        // deepest tile, and a ray that never enters it finds nothing. The ray is not transformed,
        // so it must be in the same coordinates as the tiles.
        box.min = {0, 0, -100, 0};
        box.max = {size, size, 10000, 0};
        Vesk::vec3<float> point, n;
        const float t = RayIntersectInternal(point, normal ? &n : nullptr, r, box, root, info);
        // Zero means no hit. The values of different tile sets compare directly because they are
        // multiples of the same direction vector.
        if (t != 0 && t < best) {
            best = t;
            hit = point;
            if (normal)
                *normal = n;
        }
    }
    return best != FLT_MAX;
}

// Depth-first search through the quadtree that returns the ray parameter of the first hit, or 0
// for none. The children are tried before the tile's own models, so finer loaded geometry wins and
// the coarser tile answers only where its descendants give no hit.
float TileCacheRenderer::RayIntersectInternal(Vesk::vec3<float>& hit, Vesk::vec3<float>* normal,
                                              const fdo::bvh_ray& ray, const fdo::bvh_box& box,
                                              const TileID& tile, const TileSetInfo& info) {
    // This is what ends the recursion: children are visited without asking whether they are
    // loaded, since a missing tile may still have loaded descendants.
    if (tile.coords.level > requestManager->maxUploadedLevel())
        return 0;
    if (!BoxHit(ray, box))
        return 0;

    const float cx = (box.min.x + box.max.x) / 2, cy = (box.min.y + box.max.y) / 2;
    // Example: direction (1, -2) gives 4 + 0 + 1 = 5, the order 2, 3, 0, 1. The two children in
    // the upper y half come first, as the ray travels towards smaller y.
    const int row = (ray.direction.y < 0 ? 4 : 0) + (ray.direction.x < 0 ? 2 : 0) +
                    (std::fabs(ray.direction.y) > std::fabs(ray.direction.x) ? 1 : 0);
    for (int c : kChildOrder[row]) {
        // The child number holds the row in its high bit and the column in its low bit: child 3 of
        // row 1, column 2 is row 3, column 5 one level down. Rows grow with y and columns with x,
        // which the box halves below must match.
        const TileID child(TileCoords(tile.coords.level + 1, 2 * tile.coords.row + c / 2,
                                      2 * tile.coords.column + c % 2),
                           tile.tileSetID);
        fdo::bvh_box childBox = box;
        if (c / 2 == 0)
            childBox.max.y = cy;
        else
            childBox.min.y = cy;
        if (c % 2 == 0)
            childBox.max.x = cx;
        else
            childBox.min.x = cx;
        // The first child that reports a hit ends the search, which is why the visiting order
        // matters.
        const float t = RayIntersectInternal(hit, normal, ray, childBox, child, info);
        if (t != 0)
            return t;
    }

    const TileRenderData* render = gpuCache->getTilePtr(tile);
    if (!render || !render->tileData)
        return 0;
    for (const ModelData& model : render->tileData->models) {
        const float t = RayIntersectModel(hit, normal, model, tile, ray);
        if (t != 0)
            return t;
    }
    return 0;
}

float TileCacheRenderer::RayIntersectModel(Vesk::vec3<float>& hit, Vesk::vec3<float>* normal,
                                           const ModelData& model, const TileID& tile,
                                           const fdo::bvh_ray& ray) {
    // A model is pickable only once its hierarchy exists; see ModelData::createSpatialIndex.
    if (!model.bvh)
        return 0;
    vb_primitive_intersector intersector(model, tile);
    fdo::bvh_hit nearest;
    // The negative index survives the traversal when no triangle is hit and is the miss signal
    // tested below.
    nearest.primitive = -1;
    nearest.distance = FLT_MAX;
    model.bvh->intersect(nearest, ray, intersector);
    if (nearest.primitive < 0)
        return 0;
    const float t = nearest.distance;
    hit = Vesk::vec3<float>(ray.origin.x + ray.direction.x * t, ray.origin.y + ray.direction.y * t,
                            ray.origin.z + ray.direction.z * t);
    if (normal)
        *normal = intersector.normal(nearest.primitive);
    return t;
}

// Appends one selection per tile set found in the rectangle; entries already in the result are
// left alone. Colours that cannot be decoded are skipped.
void TileCacheRenderer::getIDsInRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                                       Vesk::Objects::IWorld* world,
                                       const Vesk::Devices::IRenderCamera& camera,
                                       Vesk::Devices::ATarget* target,
                                       Vesk::Devices::ATarget* secondTarget, bool parentFeatures,
                                       bool markup, std::vector<TileSetSelection>& result) {
    IDBufferSelection& buffer = markup ? *markupIdBuffer : *sceneIdBuffer;
    std::set<IDBufferSelection::IDColor> colors;
    buffer.getIDBufferRegion(from, to, camera, target, secondTarget, world, colors);

    if (displayTileUnderMouse && colors.size() == 1) {
        TileID tile;
        ObjectInfo object;
        // Remembering the last tile keeps a resting mouse from printing the same line on each
        // query.
        if (objectInfoManager_->decodeIDColors(*colors.begin(), tile, object) &&
            tile.coords != lastDisplayedTile) {
            std::wcerr << L"Selected tile: (l=" << tile.coords.level << L", r=" << tile.coords.row
                       << L", c=" << tile.coords.column << L")\n";
            lastDisplayedTile = tile.coords;
        }
    }

    // Maps a tile set to its index in the result. An index stays valid when the vector grows,
    // where a pointer or reference to an element would not.
    std::map<int64_t, std::size_t> selectionOf;
    for (const IDBufferSelection::IDColor& color : colors) {
        TileID tile;
        ObjectInfo object;
        if (!objectInfoManager_->decodeIDColors(color, tile, object))
            continue;
        // A tile pixel whose local id has no entry in the tile's table (drawn without an id, or
        // past the table) names no object: a miss, not a hit on an invalid identity.
        if (!object.valid() && object.classID() != ObjectInfoManager::GizmoClassID)
            continue;
        if (parentFeatures && object.isFeaturePart())
            object = object.getParentFeature();
        // Clearing the hint after the optional step to the parent makes identities that differ
        // only in their hint equal before they are inserted.
        object.setMaterialHint(static_cast<ObjectInfo::MaterialHint>(0));
        auto known = selectionOf.find(tile.tileSetID);
        if (known == selectionOf.end()) {
            result.emplace_back();
            known = selectionOf.emplace(tile.tileSetID, result.size() - 1).first;
        }
        result[known->second].objects.insert(object);
    }
    // Each selection gets its own copy of the tile set description, so it stays usable after the
    // tile set is removed from the renderer. An ID that is not registered leaves the pointer as it
    // was created.
    for (const auto& entry : selectionOf) {
        const auto info = tileSets.find(entry.first);
        if (info != tileSets.end())
            result[entry.second].tileSet = std::make_shared<const TileSetInfo>(info->second);
    }
}

void TileCacheRenderer::debug_printWorkload() {
    sceneManager->debug_printWorkload();
}

void TileCacheRenderer::debug_printRenderedTiles() {
    sceneManager->debug_printRenderedTiles();
}

void TileCacheRenderer::debug_printActiveTiles() {
    lodControl->debug_printActiveTiles();
}

void TileCacheRenderer::debug_dumpScene() {
    // The dump below takes its folder from the first tile set, so there must be at least one.
    if (tileSets.empty()) {
        ORV_LOG_WARN("No scene to dump.");
        return;
    }
    std::map<int64_t, TileSetInfo::TileSetType> types;
    for (const auto& entry : tileSets)
        types[entry.first] = entry.second.tileSetType;
    std::vector<TileID> rendered;
    sceneManager->getRenderedTiles(rendered);
    VisDebugTools::DumpSceneState(tileSets.begin()->second.cacheFolder, rendered, viewInfo, types);
}

// The flag takes effect in getIDsInRegion, and there only when the rectangle holds a single
// colour.
void TileCacheRenderer::debug_setDisplayTileUnderMouseEnabled(bool enabled) {
    displayTileUnderMouse = enabled;
}

} // namespace orv
