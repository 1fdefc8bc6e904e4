#pragma once

#include "svdata/LandXML.h"
#include "svdata/SvDataExport.h"

#include "svcore/Vec.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class ITinSurface;

// The triangles of a LandXML TIN surface, ready for a TIN file: three corners per face, as
// (easting, northing, elevation) passed through the caller's transform.
class SVDATA_EXPORT LandXMLSurfaceConverter {
public:
    // Surface points of the file by name and by decimal id; the faces of a surface refer to
    // its own points first and reach these only for ids the surface itself lacks.
    using PointRefs = std::map<std::wstring, Vec<3, double>>;
    // Moves one point into the target system in place; false when it cannot.
    using PointTransform = std::function<bool(Vec<3, double>&)>;

    // The references are used, not copied: they outlive the converter.
    explicit LandXMLSurfaceConverter(const PointRefs& pointRefs);
    explicit LandXMLSurfaceConverter(PointRefs&&) = delete;

    // Appends the corners of every visible face whose three points exist and transform, and
    // returns the number of triangles appended. Faces that are hidden (i="1"), name a point
    // twice, name a point that does not exist or cannot be transformed are left out and
    // counted in `skipped`. An empty transform leaves the points as they are.
    std::size_t triangles(const QV::Surface& surface, const PointTransform& transform,
                          std::vector<Vec<3, double>>& corners,
                          std::size_t* skipped = nullptr) const;

    // The triangles as a TIN file at `path`; empty when the file cannot be created. The file
    // is complete once the last reference to the result goes.
    std::shared_ptr<ITinSurface> convert(const QV::Surface& surface,
                                         const PointTransform& transform,
                                         const std::wstring& path) const;

private:
    const PointRefs& m_refs;
};

} // namespace orv
