#pragma once

#include <memory>

#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"

namespace orv {

class GeometryBuffer;

// Answers many inside/outside questions about one polygon geometry (even-odd rule over all
// its contours). Geometries of 16 points or more get their edges sorted by height and a
// spatial box index over them, so a test only looks at the edges that span the point's
// height; smaller ones use the line buffer's own test. Should the index fail (its files live
// on disk once it is large), the checker falls back to the plain test.
//
// While the index has levels on disk, tests move pages in its cache: concurrent tests on one
// checker must then be serialised by the caller.
class SVCORE_EXPORT PointInPolygonChecker {
public:
    explicit PointInPolygonChecker(std::shared_ptr<GeometryBuffer> geometry);
    ~PointInPolygonChecker();
    PointInPolygonChecker(const PointInPolygonChecker&) = delete;
    PointInPolygonChecker& operator=(const PointInPolygonChecker&) = delete;

    bool PointInPolygon(const Vec2d& p) const;
    // True while tests go through the edge index.
    bool IsIndexed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orv
