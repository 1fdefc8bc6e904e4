/*
 * Answers ground height queries by casting a vertical ray into the triangle hierarchy of the
 * settings and, where that yields no hit, asking the model's terrain surfaces one after another.
 * The surfaces are opened once, by the first query that gets past the hierarchy, and kept for
 * later queries. A query can therefore read the database and change this object, although it looks
 * like a plain lookup.
 */
#include "GroundHeight.h"

#include <algorithm>
#include <cfloat>
#include <limits>

#include "FeatureCursor.h"
#include "GenerationRun.h"
#include "TerrainSource.h"
#include "svcore/sff/Bvh.h"
#include "svdata/Database.h"

namespace Townweave {

GroundHeight::GroundHeight(GenerationRun& run) : m_run(run) {}

GroundHeight::~GroundHeight() = default;

bool GroundHeight::at(double x, double y, double& z) {
    return fromHierarchy(x, y, z) || fromTerrain(x, y, z);
}

bool GroundHeight::fromHierarchy(double x, double y, double& z) const {
    const auto& settings = m_run.settings();
    const fdo::bvh* bvh = settings.groundBVH.get();
    if (!bvh || !settings.groundIntersector || bvh->nodeCount() <= 0)
        return false;
    const fdo::bvh_node& root = bvh->nodes()[0];
    // The hierarchy is stored in floats relative to the origin of the settings; subtracting in
    // double first keeps the digits that large world coordinates would lose.
    const float rx = static_cast<float>(x - settings.origin[0]);
    const float ry = static_cast<float>(y - settings.origin[1]);
    // Written as a negated test so that a NaN coordinate is rejected too.
    if (!(rx >= root.min[0] && rx <= root.max[0] && ry >= root.min[1] && ry <= root.max[1]))
        return false;
    // Straight down from above everything the hierarchy holds: the first hit is the top.
    const float top = root.max[2] + 1.0f;
    fdo::bvh_ray ray;
    ray.origin = {rx, ry, top, 0};
    ray.direction = {0, 0, -1, 0};
    // The ray has no x or y component, so the inverses on those axes are infinite.
    const float inf = std::numeric_limits<float>::infinity();
    ray.inv_direction = {inf, inf, -1, 0};
    fdo::bvh_hit hit;
    hit.distance = FLT_MAX;
    bvh->intersect(hit, ray, *settings.groundIntersector);
    if (hit.primitive < 0)
        return false;
    // The direction has length one, so the distance is a height difference: top 51 and distance 11
    // give 40 above the origin's z.
    z = settings.origin[2] + (static_cast<double>(top) - static_cast<double>(hit.distance));
    return true;
}

bool GroundHeight::fromTerrain(double x, double y, double& z) {
    if (!m_terrainOpened)
        openTerrain();
    for (const auto& source : m_terrain)
        if (source->heightAt(x, y, z))
            return true;
    return false;
}

void GroundHeight::openTerrain() {
    // Set before the early return, so that a run without an open database does not try again on
    // every query.
    m_terrainOpened = true;
    // Sketches can be made without a model: they then have no ground.
    if (!m_run.settings().database || !m_run.settings().database->IsOpen())
        return;
    // Surfaces under the region and a rim around it: buildings reach past the region's edges.
    orv::BBox<2, double> near = m_run.region();
    // A region of 1000 by 600 gets a rim of 350 on each side.
    const double rim = std::max(near.size()[0], near.size()[1]) * 0.25 + 100.0;
    near.minimum() -= orv::Vec<2, double>(rim, rim);
    near.maximum() += orv::Vec<2, double>(rim, rim);
    for (short classId : m_run.classesOfType(102)) {
        FeatureCursor cursor(m_run, classId, near, false);
        while (cursor.next())
            if (auto source = TerrainSource::Open(m_run, cursor))
                m_terrain.push_back(std::move(source));
    }
    // Equal priorities fall back to the lower id, which keeps the choice between overlapping
    // surfaces the same from run to run.
    std::stable_sort(m_terrain.begin(), m_terrain.end(), [](const auto& a, const auto& b) {
        return a->priority() != b->priority() ? a->priority() > b->priority() : a->id() < b->id();
    });
}

} // namespace Townweave
