/*
 * Turns pipe-network structures and pipes read from LandXML into model geometry. A structure
 * becomes one point with sizes, height, rotation and a connector type. A pipe becomes a polyline,
 * straight by default and following an arc when a usable centre is given, with its elevations
 * taken from the two inverts.
 */
#include "svdata/LandXMLStructConverter.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {
using V3 = Vec<3, double>;
constexpr double kPi = 3.14159265358979323846;
// Chords of a curved pipe: at most this many degrees each.
constexpr double kPipeArcStep = 2.0;
} // namespace

void LandXMLStructConverter::Convert(const QV::Struct& s, std::vector<V3>& geometry, double& sizeX,
                                     double& sizeY, double& height, double& orientation,
                                     int& connectorType) {
    if (!s.center.valid())
        throw QV::Exception(L"Structure '" + s.name + L"' has no readable centre point");
    // The point sits at the rim if known, else at the sump, else at the centre's own elevation. A
    // rim of 102.5 over a sump of 100.0 gives z 102.5 and height 2.5.
    double z = s.hasElevRim ? s.elevRim : s.hasElevSump ? s.elevSump : s.center.elevation();
    geometry.clear();
    geometry.emplace_back(s.center.easting(), s.center.northing(), z);
    // Zero height stands for unknown or inverted depths, and the switch below then picks a joint
    // instead of a shaft or box.
    height =
        (s.hasElevRim && s.hasElevSump && s.elevRim > s.elevSump) ? s.elevRim - s.elevSump : 0.0;
    orientation = s.hasRotation ? s.rotation : 0.0;
    sizeX = sizeY = 0.0;
    switch (s.shape) {
    case QV::Struct::Circular:
        sizeX = sizeY = s.diameter;
        connectorType = height > 0.0 ? PipeConnectorShaft : PipeConnectorJoint;
        break;
    case QV::Struct::Rectangular:
        sizeX = s.length;
        sizeY = s.width;
        connectorType = height > 0.0 ? PipeConnectorBox : PipeConnectorJoint;
        break;
    case QV::Struct::Inlet:
    case QV::Struct::Outlet:
    case QV::Struct::Connection:
        connectorType = PipeConnectorJoint;
        break;
    case QV::Struct::NoShape:
        connectorType = PipeConnectorUnknown;
        break;
    }
}

std::vector<V3> LandXMLPipeConverter::Convert(const V3& start, const V3& end,
                                              const QV::Point& center, double startInvert,
                                              double endInvert) {
    std::vector<V3> line;
    line.emplace_back(start[0], start[1], startInvert);
    if (center.valid()) {
        double cx = center.easting(), cy = center.northing();
        double r0 = std::hypot(start[0] - cx, start[1] - cy);
        double r1 = std::hypot(end[0] - cx, end[1] - cy);
        // A centre that is really one: both ends on one circle around it (to a thousandth).
        if (r0 > 0.0 && r1 > 0.0 && std::fabs(r0 - r1) <= 1e-3 * std::max(r0, r1)) {
            double a0 = std::atan2(start[1] - cy, start[0] - cx);
            double a1 = std::atan2(end[1] - cy, end[0] - cx);
            // Going from 178 to -177 degrees, the raw difference of -355 becomes a sweep of 5,
            // which makes 3 chords and so 2 inner points.
            double sweep = std::remainder(a1 - a0, 2.0 * kPi); // the shorter way, [-pi, pi]
            int chords = static_cast<int>(std::ceil(std::fabs(sweep) * 180.0 / kPi / kPipeArcStep));
            for (int i = 1; i < chords; ++i) {
                double f = static_cast<double>(i) / chords;
                // The radius slides from r0 to r1, so the tolerated mismatch is spread along the
                // arc instead of showing as a jump at the end.
                double r = r0 + (r1 - r0) * f;
                line.emplace_back(cx + r * std::cos(a0 + sweep * f),
                                  cy + r * std::sin(a0 + sweep * f),
                                  startInvert + (endInvert - startInvert) * f);
            }
        }
    }
    // The end keeps its given coordinates, free of rounding from the arc. Zero chords leave just
    // the two ends.
    line.emplace_back(end[0], end[1], endInvert);
    return line;
}

} // namespace orv
