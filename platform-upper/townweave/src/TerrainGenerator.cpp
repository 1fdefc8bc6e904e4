/*
 * Builds one terrain mesh per feature of a class and hands it to the run's processor. Surfaces
 * take the triangles of their opened source and clip them to the region; textures get a regular
 * grid whose heights come from the run's ground. Both ways end alike: texture coordinates, then
 * the bounding box, then AddMesh between beginObject and endObject. A feature that yields nothing
 * is skipped, while a false beginObject ends the whole function.
 */
#include "TerrainGenerator.h"

#include <algorithm>
#include <cmath>

#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "GroundHeight.h"
#include "MeshBuilder.h"
#include "TerrainSource.h"
#include "svmeshbase/TriangleMesh.h"
#include "svmeshbase/TriangleMeshTool.h"

namespace Townweave {

namespace {

using Vec2d = orv::Vec<2, double>;
using Vec3d = orv::Vec<3, double>;
using Box2d = orv::BBox<2, double>;

// Lines of the grid a terrain texture is laid on, per side.
constexpr int kDrapeLines = 33;

// Texture coordinates of the region's terrain texture: (0, 0) at the north-west corner.
void Drape(orv::TriangleMesh& mesh, const Box2d& region) {
    // The v axis runs downwards from the region's northern edge. In a region from (0, 0) to (100,
    // 100) the point (25, 75) gets (0.25, 0.25). Both callers arrive with a region of positive
    // width and height, so the divisions hold.
    auto& uv = mesh.texCoords[0];
    uv.clear();
    uv.reserve(mesh.positions.size());
    const double w = region.size()[0], h = region.size()[1];
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3d& p = mesh.positions[i];
        uv.push_back(Vec2d((p[0] - region.minimum()[0]) / w, (region.maximum()[1] - p[1]) / h));
    }
}

// Triangles that the clipping left without area (slivers along the region's edges).
void DropFlat(orv::TriangleMesh& mesh) {
    // Compacts the index list in place: kept never passes t, so no index is overwritten before it
    // is read. Positions stay, even those no triangle uses any more.
    auto& idx = mesh.indices;
    std::uint32_t kept = 0;
    for (std::uint32_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vec3d &a = mesh.positions[idx[t]], &b = mesh.positions[idx[t + 1]],
                    &c = mesh.positions[idx[t + 2]];
        const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // Written as a negation so that a NaN area is dropped too, along with zero and clockwise
        // triangles.
        if (!(area > 0))
            continue;
        idx[kept] = idx[t];
        idx[kept + 1] = idx[t + 1];
        idx[kept + 2] = idx[t + 2];
        kept += 3;
    }
    idx.resize(kept);
}

} // namespace

void GenerateTerrainSurfaces(GenerationRun& run, short classId) {
    const Box2d& region = run.region();
    FeatureCursor cursor(run, classId, region);
    while (cursor.next()) {
        if (!run.takesArea(cursor.box()))
            continue;
        std::unique_ptr<TerrainSource> source = TerrainSource::Open(run, cursor);
        if (!source)
            continue;
        orv::TriangleMesh raw, mesh;
        source->addTriangles(region, raw);
        orv::TriangleMeshTool::Clip2D(mesh, raw, region);
        // Points cut on the region's edges lie on them, not a rounding step beyond.
        for (std::uint32_t i = 0; i < mesh.positions.size(); ++i)
            for (int a = 0; a < 2; ++a)
                mesh.positions[i][a] =
                    std::clamp(mesh.positions[i][a], region.minimum()[a], region.maximum()[a]);
        // Has to follow the clamping, which can itself flatten a thin triangle against an edge.
        DropFlat(mesh);
        if (mesh.indices.empty())
            continue;
        Drape(mesh, region);
        orv::TriangleMeshTool::ComputeBBox(mesh);
        if (!run.beginObject(cursor.id()))
            return;
        run.processor().AddMesh(run.objectLOD(), &mesh, run.terrainEffect());
        run.endObject();
    }
}

void GenerateTerrainTextures(GenerationRun& run, short classId) {
    const Box2d& region = run.region();
    FeatureCursor cursor(run, classId, region);
    while (cursor.next()) {
        if (!run.takesArea(cursor.box()))
            continue;
        Box2d part;
        for (int a = 0; a < 2; ++a) {
            part.minimum()[a] = std::max(region.minimum()[a], cursor.box().minimum()[a]);
            part.maximum()[a] = std::min(region.maximum()[a], cursor.box().maximum()[a]);
        }
        // Boxes that lie apart give a negative size and boxes that merely touch give zero; neither
        // leaves room for a grid.
        if (!(part.size()[0] > 0 && part.size()[1] > 0))
            continue;
        orv::TriangleMesh mesh;
        std::vector<Vec3d> grid(kDrapeLines * kDrapeLines);
        for (int j = 0; j < kDrapeLines; ++j)
            for (int i = 0; i < kDrapeLines; ++i) {
                // Dividing by 32, one less than the number of lines, puts the first and last lines
                // on the part's edges.
                const double x = part.minimum()[0] + part.size()[0] * i / (kDrapeLines - 1);
                const double y = part.minimum()[1] + part.size()[1] * j / (kDrapeLines - 1);
                // The result of at() is not tested, so 0 is the height of a point for which it
                // sets none.
                double z = 0;
                run.ground().at(x, y, z);
                grid[j * kDrapeLines + i] = Vec3d(x, y, z);
            }
        MeshBuilder builder(mesh, false);
        for (int j = 0; j + 1 < kDrapeLines; ++j)
            for (int i = 0; i + 1 < kDrapeLines; ++i) {
                const Vec3d& a = grid[j * kDrapeLines + i];
                const Vec3d& b = grid[j * kDrapeLines + i + 1];
                const Vec3d& c = grid[(j + 1) * kDrapeLines + i + 1];
                const Vec3d& d = grid[(j + 1) * kDrapeLines + i];
                // a, b, c, d run counter-clockwise from the south-west corner, so both triangles
                // face up. The 32 by 32 quads give 2048 triangles.
                builder.triangle(a, b, c);
                builder.triangle(a, c, d);
            }
        // Coordinates refer to the whole region, not to this part, so several parts share one
        // texture without a shift.
        Drape(mesh, region);
        orv::TriangleMeshTool::ComputeBBox(mesh);
        if (!run.beginObject(cursor.id()))
            return;
        run.processor().AddMesh(run.objectLOD(), &mesh, run.terrainEffect());
        run.endObject();
    }
}

} // namespace Townweave
