#include "svdata/LandXMLAlignmentConverter.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using V3 = Vec<3, double>;

constexpr double kPi = 3.14159265358979323846;
// No curve is cut into more chords than this, whatever step the caller asks for.
constexpr int kMaxChords = 3600;

V3 ToXYZ(const QV::Point& p) {
    return V3(p.easting(), p.northing(), p.elevation());
}

void Append(std::vector<V3>& out, const V3& p) {
    if (!out.empty()) {
        const V3& last = out.back();
        if (last[0] == p[0] && last[1] == p[1] && last[2] == p[2])
            return;
    }
    out.push_back(p);
}

// Chords for a turn of `steps` arc steps, at least `least` and at most kMaxChords. Huge
// coordinates turn by no number at all: the least count then.
int ChordCount(double steps, int least) {
    const double wanted = std::ceil(steps - 1e-9);
    if (!(wanted > least))
        return least;
    return wanted < kMaxChords ? static_cast<int>(wanted) : kMaxChords;
}

double Cross(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

} // namespace

LandXMLAlignmentConverter::LandXMLAlignmentConverter(double arcStep)
    : m_arcStep((std::isfinite(arcStep) && arcStep > 0.0 ? arcStep : 1.0) * kPi / 180.0) {}

std::vector<V3> LandXMLAlignmentConverter::convert(const QV::Alignment& alignment) const {
    if (!alignment.hasCoordGeom)
        return {};
    return convert(alignment.coordGeom);
}

std::vector<V3> LandXMLAlignmentConverter::convert(const QV::CoordGeom& geometry) const {
    std::vector<V3> out;
    for (const auto& e : geometry.elements) {
        switch (e.kind) {
        case QV::GeomElement::Line:
            if (e.start.valid() && e.end.valid()) {
                Append(out, ToXYZ(e.start));
                Append(out, ToXYZ(e.end));
            }
            break;
        case QV::GeomElement::Curve:
            appendCurve(e, out);
            break;
        case QV::GeomElement::Spiral:
            appendSpiral(e, out);
            break;
        case QV::GeomElement::IrregularLine:
        case QV::GeomElement::Chain:
            if (e.start.valid())
                Append(out, ToXYZ(e.start));
            for (const auto& p : e.points)
                Append(out, ToXYZ(p));
            if (e.end.valid())
                Append(out, ToXYZ(e.end));
            break;
        }
    }
    return out;
}

void LandXMLAlignmentConverter::appendCurve(const QV::GeomElement& e, std::vector<V3>& out) const {
    if (!e.start.valid() || !e.end.valid())
        return;
    V3 a = ToXYZ(e.start), b = ToXYZ(e.end);
    double cx = 0.0, cy = 0.0;
    bool haveCenter = false;
    if (e.center.valid()) {
        cx = e.center.easting();
        cy = e.center.northing();
        haveCenter = true;
    } else if (e.pi.valid()) {
        // The centre from the tangent at the start (towards the PI): on its normal, on the
        // side of the end, at the radius (given, or from the tangent length and deflection).
        double tx = e.pi.easting() - a[0], ty = e.pi.northing() - a[1];
        double ux = b[0] - e.pi.easting(), uy = b[1] - e.pi.northing();
        double t = std::hypot(tx, ty), u = std::hypot(ux, uy);
        if (t > 0.0 && u > 0.0) {
            double deflection = std::atan2(std::fabs(Cross(tx, ty, ux, uy)), tx * ux + ty * uy);
            double r = e.radius > 0.0 ? e.radius : t / std::tan(deflection / 2.0);
            double side = Cross(tx, ty, b[0] - a[0], b[1] - a[1]) >= 0.0 ? 1.0 : -1.0;
            if (std::isfinite(r) && r > 0.0 && deflection > 0.0) {
                cx = a[0] - side * ty / t * r;
                cy = a[1] + side * tx / t * r;
                haveCenter = true;
            }
        }
    }
    Append(out, a);
    if (!haveCenter) {
        Append(out, b);
        return;
    }
    double r0 = std::hypot(a[0] - cx, a[1] - cy), r1 = std::hypot(b[0] - cx, b[1] - cy);
    if (r0 == 0.0 || r1 == 0.0) {
        Append(out, b);
        return;
    }
    double a0 = std::atan2(a[1] - cy, a[0] - cx), a1 = std::atan2(b[1] - cy, b[0] - cx);
    double ccw = std::fmod(a1 - a0 + 4.0 * kPi, 2.0 * kPi); // in [0, 2 pi)
    bool closed = (a[0] == b[0] && a[1] == b[1]);
    double sweep;
    if (e.rot == QV::Rotation::CounterClockwise) {
        sweep = closed ? 2.0 * kPi : ccw;
    } else if (e.rot == QV::Rotation::Clockwise) {
        sweep = closed ? -2.0 * kPi : ccw - 2.0 * kPi;
    } else if (e.pi.valid()) {
        // The arc bulges from the chord towards the PI: a PI on the right of the chord
        // makes the line turn left, counter-clockwise.
        double side =
            Cross(b[0] - a[0], b[1] - a[1], e.pi.easting() - a[0], e.pi.northing() - a[1]);
        sweep = side < 0.0 ? ccw : ccw - 2.0 * kPi;
        if (side == 0.0)
            sweep = ccw <= kPi ? ccw : ccw - 2.0 * kPi;
    } else {
        sweep = ccw <= kPi ? ccw : ccw - 2.0 * kPi;
    }
    if (sweep == 0.0) {
        Append(out, b);
        return;
    }
    const int chords = ChordCount(std::fabs(sweep) / m_arcStep, 1);
    for (int i = 1; i < chords; ++i) {
        double f = static_cast<double>(i) / chords;
        double angle = a0 + sweep * f;
        double r = r0 + (r1 - r0) * f;
        Append(out,
               V3(cx + r * std::cos(angle), cy + r * std::sin(angle), a[2] + (b[2] - a[2]) * f));
    }
    Append(out, b);
}

void LandXMLAlignmentConverter::appendSpiral(const QV::GeomElement& e, std::vector<V3>& out) const {
    if (!e.start.valid() || !e.end.valid())
        return;
    V3 a = ToXYZ(e.start), b = ToXYZ(e.end);
    Append(out, a);
    if (!e.pi.valid()) {
        Append(out, b);
        return;
    }
    // A quadratic curve through the PI as control point: it leaves the start and reaches the
    // end along the spiral's tangents. Chords by the turn of the tangent, as for curves.
    V3 c = ToXYZ(e.pi);
    double tx = c[0] - a[0], ty = c[1] - a[1], ux = b[0] - c[0], uy = b[1] - c[1];
    double turn = std::atan2(std::fabs(Cross(tx, ty, ux, uy)), tx * ux + ty * uy);
    const int chords = ChordCount(turn / m_arcStep, 4);
    for (int i = 1; i < chords; ++i) {
        double t = static_cast<double>(i) / chords, s = 1.0 - t;
        double x = s * s * a[0] + 2.0 * s * t * c[0] + t * t * b[0];
        double y = s * s * a[1] + 2.0 * s * t * c[1] + t * t * b[1];
        Append(out, V3(x, y, a[2] + (b[2] - a[2]) * t));
    }
    Append(out, b);
}

} // namespace orv
