#pragma once

#include "svdata/LandXML.h"
#include "svdata/SvDataExport.h"

#include "svcore/Vec.h"

#include <vector>

namespace orv {

// The line of a LandXML coordinate geometry (an alignment's or a parcel's): lines, circular
// curves, spirals, irregular lines and chains joined in order. Points are (easting, northing,
// elevation) in the file's units, elevation 0 where the file gives none; a point equal to the
// one before it is left out.
class SVDATA_EXPORT LandXMLAlignmentConverter {
public:
    // `arcStep`: the largest angle, in degrees, that one chord of a curve may span.
    explicit LandXMLAlignmentConverter(double arcStep);

    // Empty when the alignment has no coordinate geometry or none of its elements has points.
    std::vector<Vec<3, double>> convert(const QV::Alignment& alignment) const;
    std::vector<Vec<3, double>> convert(const QV::CoordGeom& geometry) const;

private:
    void appendCurve(const QV::GeomElement& e, std::vector<Vec<3, double>>& out) const;
    void appendSpiral(const QV::GeomElement& e, std::vector<Vec<3, double>>& out) const;

    double m_arcStep; // radians
};

} // namespace orv
