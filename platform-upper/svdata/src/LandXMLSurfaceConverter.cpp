/*
 * Turns a LandXML surface into a flat list of triangle corners and, on request, into a TIN. Points
 * are resolved by id through a cache that is filled first from the surface and then, on demand,
 * from the shared point references. A face that is unusable or has an unresolved corner is counted
 * and left out, and the rest go on.
 */
#include "svdata/LandXMLSurfaceConverter.h"

#include "terrain/ITinSurface.h"

#include <unordered_map>

namespace orv {

LandXMLSurfaceConverter::LandXMLSurfaceConverter(const PointRefs& pointRefs) : m_refs(pointRefs) {}

std::size_t LandXMLSurfaceConverter::triangles(const QV::Surface& surface,
                                               const PointTransform& transform,
                                               std::vector<Vec<3, double>>& corners,
                                               std::size_t* skipped) const {
    using V3 = Vec<3, double>;
    std::size_t left = 0;
    // Each point is looked up and transformed once: by its id, the surface's own first.
    struct Resolved {
        V3 point;
        bool ok;
    };
    std::unordered_map<long long, Resolved> cache;
    const auto& points = surface.definition.points;
    cache.reserve(points.size() * 2);
    auto transformed = [&](V3 p) -> Resolved {
        // An empty transform leaves the point as it is. A transform that returns false marks the
        // point unusable, which drops the faces that use it.
        bool ok = !transform || transform(p);
        return {p, ok};
    };
    for (const auto& p : points) {
        // The first readable point with an id wins over later duplicates. An id whose own point is
        // unreadable can still be found in m_refs.
        if (!p.hasId || !p.point.valid() || cache.count(p.id))
            continue;
        cache.emplace(p.id,
                      transformed(V3(p.point.easting(), p.point.northing(), p.point.elevation())));
    }
    auto resolve = [&](long long id) -> const Resolved* {
        auto it = cache.find(id);
        if (it != cache.end())
            return &it->second;
        auto ref = m_refs.find(std::to_wstring(id));
        Resolved r =
            ref == m_refs.end() ? Resolved{V3(0.0, 0.0, 0.0), false} : transformed(ref->second);
        // Failed lookups are cached too, so a missing id is searched once. The returned address
        // stays good while the map grows, because unordered_map does not move its elements on a
        // rehash; the faces loop holds three such pointers at once.
        return &cache.emplace(id, r).first->second;
    };
    std::size_t made = 0;
    // Corners are appended after what the caller already has, three in a row for each triangle.
    corners.reserve(corners.size() + surface.definition.faces.size() * 3);
    for (const auto& f : surface.definition.faces) {
        if (!f.valid || f.invisible || f.p[0] == f.p[1] || f.p[1] == f.p[2] || f.p[0] == f.p[2]) {
            ++left;
            continue;
        }
        const Resolved* r[3] = {resolve(f.p[0]), resolve(f.p[1]), resolve(f.p[2])};
        if (!r[0]->ok || !r[1]->ok || !r[2]->ok) {
            ++left;
            continue;
        }
        for (const Resolved* c : r)
            corners.push_back(c->point);
        ++made;
    }
    if (skipped)
        *skipped = left;
    return made;
}

std::shared_ptr<ITinSurface> LandXMLSurfaceConverter::convert(const QV::Surface& surface,
                                                              const PointTransform& transform,
                                                              const std::wstring& path) const {
    std::shared_ptr<ITinSurface> tin = ITinSurface::Create(path);
    if (!tin)
        return nullptr;
    std::vector<Vec<3, double>> corners;
    triangles(surface, transform, corners);
    tin->appendTriangles(corners);
    return tin;
}

} // namespace orv
