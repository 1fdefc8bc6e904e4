#pragma once

#include "svdata/LandXML.h"
#include "svdata/SvDataExport.h"

#include "svcore/Vec.h"

#include <vector>

namespace orv {

// A LandXML structure as a pipe connector: its position and what the connector looks like.
struct SVDATA_EXPORT LandXMLStructConverter {
    // `geometry` becomes one point: (easting, northing) of the structure's centre at its rim
    // elevation (else its sump elevation, else the centre's own elevation, else 0). Sizes come
    // from the shape element in the file's units (a circular structure's diameter both ways;
    // a rectangular one's length and width); `height` is rim minus sump when both are given
    // and the rim lies above the sump, else 0; `orientation` the structure's rotation in
    // degrees, 0 without one; `connectorType` a PipeConnectorType. Throws QV::Exception for a
    // structure without a readable centre.
    static void Convert(const QV::Struct& structure, std::vector<Vec<3, double>>& geometry,
                        double& sizeX, double& sizeY, double& height, double& orientation,
                        int& connectorType);
};

// A LandXML pipe as a line between the structures it joins.
struct SVDATA_EXPORT LandXMLPipeConverter {
    // From the start position to the end position (x and y), at the start and end invert
    // elevations. A pipe whose centre point lies as far from both ends is curved: it follows
    // the shorter arc around that centre, the elevation changing evenly along it; otherwise it
    // is straight.
    static std::vector<Vec<3, double>> Convert(const Vec<3, double>& start,
                                               const Vec<3, double>& end, const QV::Point& center,
                                               double startInvert, double endInvert);
};

} // namespace orv
