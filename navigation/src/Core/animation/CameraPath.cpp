/*
 * Turns a list of camera keyframes into a smooth, timed flight and evaluates the camera at a given
 * time. Any change to the keyframes goes through Impl::Update, which rebuilds the Bezier segments,
 * then the cumulative distances, then the timing sections, and finally the relative orientations.
 * A query runs the other way: time selects a section, the section gives a distance, and the
 * segment's arc-length table turns that into a point and tangent. The viewing direction is blended
 * separately. With fewer than two keyframes the derived data stays empty, and the public methods
 * check for that before using it.
 */
#include "svnavui/Core/animation/CameraPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "svcore/runtime/Log.h"

namespace Orbitra {

namespace {

constexpr int kSamples = 50;

// Time to cover a piece of the given length while the speed changes linearly between two
// speeds summing to speedSum. A piece that cannot be covered at a positive speed (a given
// speed or duration of zero, a keep-speed section with nothing to keep) takes no time: the
// eye moves on at once rather than reaching non-finite times.
double PieceTime(double length, double speedSum) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(length > 0.0))
        return 0.0;
    if (!(speedSum > 0.0) || !std::isfinite(speedSum))
        return 0.0;
    // Distance is mean speed times time: 10 units from speed 0 to 5 take 2 * 10 / 5 = 4.
    const double t = 2.0 * length / speedSum;
    return std::isfinite(t) ? t : 0.0;
}

const PathKeyframe& EmptyKeyframe() {
    // Static, because Keyframe returns a reference that must outlive the call.
    static const PathKeyframe empty;
    return empty;
}

} // namespace

// Only keyframes is input; the other vectors are derived by Update. For n >= 2 keyframes,
// distances, times and orientations have n entries and segments has n - 1. Each segment gets three
// timing sections, preceded by one more if its first keyframe waits.
struct CameraPath::Impl {
    std::vector<Segment> segments;
    std::vector<TimingSection> sections;
    std::vector<double> distances;
    std::vector<double> times;
    std::vector<PathKeyframe> keyframes;
    std::vector<Quaternion> orientations;

    void Update();
    void ComputeTiming();
    void CheckTimingSection() const;
    void ComputeOrientations();
    void Evaluate(double t, Vector3& eye, Vector3& direction, Vector3& up) const;
};

double SmoothStep(double u) {
    u = std::clamp(u, 0.0, 1.0);
    // Has zero slope at both ends, so view changes start and stop gently: 0.25 maps to 0.0625 *
    // 2.5 = 0.15625.
    return u * u * (3.0 - 2.0 * u);
}

// Builds an orthonormal frame from a viewing direction and an approximate up vector. The row order
// direction, up, right matters, since Impl::Evaluate reads direction from row 0 and up from row 1.
Quaternion Frame(const Vector3& d, const Vector3& h) {
    const Vector3 dn = d.Normalized();
    const Vector3 r = dn.Cross(h).Normalized();
    const Vector3 u = r.Cross(dn).Normalized();
    Quaternion q = Quaternion::FromMatrix(Matrix3::FromRows(dn, u, r));
    q.Normalize();
    return q;
}

Quaternion FrameFromDirection(const Vector3& d) {
    return Frame(d, Vector3(0, 0, 1));
}

void CameraPath::Segment::Build(int samples) {
    // Needs at least two samples; 50 samples give 49 equal parameter steps.
    step = 1.0 / (samples - 1);
    arcLengths.assign(static_cast<size_t>(samples), 0.0);
    Vector3 previous = PointAt(0.0);
    for (int k = 1; k < samples; ++k) {
        const Vector3 point = PointAt(k * step);
        // Sums chord lengths, so the table never decreases and slightly underestimates a curved
        // segment. Timing and lookup both rest on this table, which keeps them consistent.
        arcLengths[k] = arcLengths[k - 1] + (point - previous).Length();
        previous = point;
    }
    startTangent = p1 - p0;
    endTangent = p3 - p2;
}

// Evaluates the cubic Bezier curve or its derivative of the given order with respect to u, not to
// arc length. Orders outside 0 to 3 yield a default vector.
Vector3 CameraPath::Segment::Evaluate(double u, int order) const {
    const double v = 1.0 - u;
    switch (order) {
    case 0:
        return p0 * (v * v * v) + p1 * (3 * u * v * v) + p2 * (3 * u * u * v) + p3 * (u * u * u);
    case 1:
        return (p1 - p0) * (3 * v * v) + (p2 - p1) * (6 * u * v) + (p3 - p2) * (3 * u * u);
    case 2:
        return (p2 - p1 * 2.0 + p0) * (6 * v) + (p3 - p2 * 2.0 + p1) * (6 * u);
    case 3:
        return (p3 - p2 * 3.0 + p1 * 3.0 - p0) * 6.0;
    default:
        return Vector3();
    }
}

// Inverts the arc-length table by finding the first sample beyond s and interpolating linearly
// before it. With lengths 0, 2, 6 and step 0.5, s = 3 gives k = 2, fraction 0.25 and u = 1.25 *
// 0.5 = 0.625.
void CameraPath::Segment::PointAtArcLength(double s, Vector3& point, Vector3& tangent) const {
    const int samples = static_cast<int>(arcLengths.size());
    if (samples < 2) {
        point = p0;
        tangent = startTangent;
        return;
    }
    // Stays at the last sample when s reaches or passes the total length; the clamp below then
    // limits u to 1.
    int k = samples - 1;
    for (int i = 1; i < samples; ++i) {
        if (s < arcLengths[i]) {
            k = i;
            break;
        }
    }
    const double span = arcLengths[k] - arcLengths[k - 1];
    const double fraction = span > 0.0 ? (s - arcLengths[k - 1]) / span : 0.0;
    const double u = std::clamp((fraction + (k - 1)) * step, 0.0, 1.0);
    point = PointAt(u);
    tangent = DerivativeAt(u);
}

double CameraPath::TimingSection::DistanceAt(double t) const {
    const double tau = t - tStart;
    const double span = tEnd - tStart;
    // Such a short section counts as fully covered, which also avoids dividing by zero.
    if (std::fabs(span) < 1e-4)
        return sEnd - sStart;
    // Integral of a linearly changing speed. From 0 to 4 over a span of 2, tau = 1 gives 4 * 1 / 4
    // = 1, a quarter of the section's length of 4.
    return vStart * tau + (vEnd - vStart) * tau * tau / (2.0 * span);
}

namespace {

// Tangent at an inner keyframe, along the sum of the unit vectors of both legs. Its length is a
// third of the shorter leg, so legs of 3 and 9 give 1, which keeps control points from
// overshooting the near neighbour. It is zero if a leg is nearly empty or the path turns straight
// back.
Vector3 SmoothTangent(const Vector3& a, const Vector3& b, const Vector3& c) {
    const double la = (b - a).Length();
    const double lb = (c - b).Length();
    Vector3 w;
    if (la > 0.001 && lb > 0.001)
        w = (b - a) * (1.0 / la) + (c - b) * (1.0 / lb);
    if (w.LengthSquared() > 1e-6)
        return w * (1.0 / w.Length() * std::min(la, lb) / 3.0);
    return Vector3();
}

} // namespace

void CameraPath::Impl::Update() {
    segments.clear();
    sections.clear();
    distances.clear();
    times.clear();
    orientations.clear();
    const int n = static_cast<int>(keyframes.size());
    if (n < 2)
        return;
    std::vector<Vector3> tangents(static_cast<size_t>(n));
    tangents[0] = (keyframes[1].eye - keyframes[0].eye) * (1.0 / 3.0);
    for (int j = 1; j < n - 1; ++j)
        tangents[j] = SmoothTangent(keyframes[j - 1].eye, keyframes[j].eye, keyframes[j + 1].eye);
    tangents[n - 1] = (keyframes[n - 1].eye - keyframes[n - 2].eye) * (1.0 / 3.0);
    for (int i = 0; i + 1 < n; ++i) {
        Segment segment;
        segment.p0 = keyframes[i].eye;
        // Both segments meeting at a keyframe use the same tangent, one forwards and one
        // backwards, so the path has no kink there.
        segment.p1 = keyframes[i].eye + tangents[i];
        segment.p2 = keyframes[i + 1].eye - tangents[i + 1];
        segment.p3 = keyframes[i + 1].eye;
        segment.Build(kSamples);
        segments.push_back(segment);
    }
    distances.push_back(0.0);
    for (const Segment& segment : segments)
        distances.push_back(distances.back() + segment.Length());
    // Needs the distances from above, while ComputeOrientations needs the segment tangents.
    ComputeTiming();
    ComputeOrientations();
}

// Looks at the last section pushed, so it has to run right after each push. It just logs, and it
// skips sections that take no time.
void CameraPath::Impl::CheckTimingSection() const {
    const TimingSection& s = sections.back();
    const double span = s.tEnd - s.tStart;
    if (span != 0.0 && std::fabs((s.sEnd - s.sStart) / span - (s.vStart + s.vEnd) / 2.0) > 0.01)
        ORV_LOG_WARN("internal error in timing computation: duration/length = "
                     "mid(startSpeed, endSpeed) is expected (linear speed change)");
    const double before = sections.size() > 1 ? sections[sections.size() - 2].vEnd : 0.0;
    if (span != 0.0 && std::fabs(s.vStart - before) > 0.01)
        ORV_LOG_WARN("internal error in timing computation: speeds of adjacent timing "
                     "sections must match");
}

void CameraPath::Impl::ComputeTiming() {
    const int n = static_cast<int>(keyframes.size());
    times.assign(static_cast<size_t>(n), 0.0);
    // Running state: t is the time, v the speed at which the next segment is entered, and w the
    // last cruising speed. They differ after a stop, where v is 0 but w still tells KeepSpeed what
    // to resume.
    double t = 0.0, v = 0.0, w = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        PathKeyframe& k = keyframes[i];
        times[i] = t;
        if (k.waitingTime > 0.0) {
            sections.push_back({t, t + k.waitingTime, distances[i], distances[i], 0.0, 0.0, i});
            t += k.waitingTime;
        }
        // The eye halts before a waiting keyframe and at the end of the path, so these segments
        // need a braking piece.
        const bool endsAtStop = keyframes[i + 1].waitingTime > 0.0 || i == n - 2;
        const bool startsChanging = k.waitingTime != 0.0 || k.speedControl != KeepSpeed;
        const double length = distances[i + 1] - distances[i];
        // Lengths of the speed-changing, constant-speed and braking pieces, which add up to the
        // segment. A length of 30 between two stops gives 10 each.
        double a, c, dc;
        if (startsChanging && endsAtStop) {
            a = c = dc = length / 3.0;
        } else if (startsChanging) {
            a = c = length / 2.0;
            dc = 0.0;
        } else if (endsAtStop) {
            a = 0.0;
            c = dc = length / 2.0;
        } else {
            a = dc = 0.0;
            c = length;
        }
        double vc;
        if (k.speedControl == DurationGiven) {
            const double d = k.duration;
            // Solves d = 2a/(v+vc) + (c+2dc)/vc for vc, a quadratic whose larger root is taken.
            // With v = 0, d = 5 and three pieces of 10, p = -10 and vc = 5 + 5 = 10; the pieces
            // then take 2 + 1 + 2 = 5.
            const double p = (d * v - 2.0 * (a + dc) - c) / d;
            const double q = -(2.0 * dc + c) / d;
            vc = -p / 2.0 + std::sqrt(p * p / 4.0 - q * v);
        } else if (k.speedControl == SpeedGiven) {
            vc = k.speed;
        } else {
            vc = w;
        }
        // A speed the section cannot be run at (from a zero duration, a zero or negative
        // speed) becomes 0: its pieces then take no time instead of making times infinite.
        if (!std::isfinite(vc) || vc < 0.0)
            vc = 0.0;
        w = vc;
        const double ve = endsAtStop ? 0.0 : vc;
        const double ta = t + PieceTime(a, v + vc);
        const double tc = ta + PieceTime(c, 2.0 * vc);
        const double td = tc + PieceTime(dc, ve + vc);
        // Writes the derived values back into the keyframe so that queries report them, leaving
        // the one the user specified alone. The duration excludes waiting, since t has already
        // moved past it.
        if (k.speedControl != SpeedGiven)
            k.speed = vc;
        if (k.speedControl != DurationGiven)
            k.duration = td - t;
        const double d0 = distances[i];
        sections.push_back({t, ta, d0, d0 + a, v, vc, i});
        CheckTimingSection();
        sections.push_back({ta, tc, d0 + a, d0 + a + c, vc, vc, i});
        CheckTimingSection();
        sections.push_back({tc, td, d0 + a + c, d0 + a + c + dc, vc, ve, i});
        CheckTimingSection();
        v = ve;
        t = td;
    }
    times[n - 1] = t;
    // The last keyframe starts no segment, so neither its duration nor its waiting time enters the
    // total.
    PathKeyframe& last = keyframes[n - 1];
    if (last.speedControl != SpeedGiven)
        last.speed = w;
    if (last.speedControl != DurationGiven)
        last.duration = 3.0;
}

// Stores each keyframe's view relative to the path direction there. Multiplying by the path frame
// in Evaluate cancels the inverse, so the keyframe's own view comes back when it is reached.
void CameraPath::Impl::ComputeOrientations() {
    const int n = static_cast<int>(keyframes.size());
    const Vector3 z(0, 0, 1);
    for (int i = 0; i < n; ++i) {
        const Vector3 reference = i < n - 1 ? segments[i].startTangent : segments[n - 2].endTangent;
        orientations.push_back(Frame(keyframes[i].direction, keyframes[i].up) *
                               Frame(reference, z).Inverse());
    }
}

void CameraPath::Impl::Evaluate(double t, Vector3& eye, Vector3& direction, Vector3& up) const {
    // No section ends after t when t equals the total duration, so the last one is the fallback.
    // Requires a non-empty section list.
    const TimingSection* section = &sections.back();
    for (const TimingSection& s : sections) {
        if (s.tEnd > t) {
            section = &s;
            break;
        }
    }
    const int i = section->keyframe;
    Vector3 tangent;
    // Sections count distance from the start of the path, whereas the lookup expects it from the
    // start of segment i.
    segments[i].PointAtArcLength(section->sStart + section->DistanceAt(t) - distances[i], eye,
                                 tangent);
    const PathKeyframe& a = keyframes[i];
    const PathKeyframe& b = keyframes[i + 1];
    const double ts = times[i] + a.waitingTime;
    const double te = times[i + 1];
    // While waiting, the view stays exactly as the keyframe gives it; the eye has already been
    // set.
    if (t < ts) {
        direction = a.direction;
        up = a.up;
        return;
    }
    // The view blend is driven by time between departure and arrival, not by distance travelled.
    const double u = te > ts ? std::clamp((t - ts) / (te - ts), 0.0, 1.0) : 1.0;
    const double m = SmoothStep(u);
    const double length = (1.0 - m) * a.direction.Length() + m * b.direction.Length();
    if (a.viewTransition == 1) {
        // Blends the points looked at and aims from the moving eye, so two keyframes sharing a
        // focus keep it fixed in view.
        const Vector3 focus = (a.eye + a.direction) * (1.0 - m) + (b.eye + b.direction) * m;
        direction = focus - eye;
        up = a.up * (1.0 - m) + b.up * m;
        return;
    }
    Quaternion q;
    if (a.viewTransition == 2)
        q = Quaternion::Slerp(m, orientations[i], orientations[i + 1]) *
            Frame(tangent, Vector3(0, 0, 1));
    else
        q = Quaternion::Slerp(m, Frame(a.direction, a.up), Frame(b.direction, b.up));
    const Matrix3 rows = q.ToMatrix();
    // The quaternion carries no length, so the interpolated distance to the focus is applied here.
    direction = rows.Row(0) * length;
    up = rows.Row(1);
}

CameraPath::CameraPath() : m_impl(std::make_shared<Impl>()) {}

CameraPath::~CameraPath() = default;

void CameraPath::SetKeyframes(std::vector<PathKeyframe> keyframes) {
    m_impl->keyframes = std::move(keyframes);
    m_impl->Update();
}

// Rebuilds the whole path on every call; SetKeyframes does so once for a full list.
void CameraPath::AddKeyframe(const PathKeyframe& keyframe) {
    m_impl->keyframes.push_back(keyframe);
    m_impl->Update();
}

void CameraPath::Clear() {
    m_impl->keyframes.clear();
    m_impl->Update();
}

int CameraPath::KeyframeCount() const {
    return static_cast<int>(m_impl->keyframes.size());
}

bool CameraPath::HasPath() const {
    return KeyframeCount() >= 2;
}

// An index out of range yields a shared empty keyframe. The reference into the list must not be
// kept across a change to the keyframes.
const PathKeyframe& CameraPath::Keyframe(int index) const {
    if (index < 0 || index >= KeyframeCount())
        return EmptyKeyframe();
    return m_impl->keyframes[index];
}

double CameraPath::KeyframeSpeed(int index) const {
    return Keyframe(index).speed;
}

const std::vector<CameraPath::TimingSection>& CameraPath::Sections() const {
    return m_impl->sections;
}

// Time at which the keyframe is reached, before any waiting there. The first keyframe and invalid
// indices both give 0.
double CameraPath::ArrivalTime(int index) const {
    if (index <= 0 || index >= static_cast<int>(m_impl->times.size()))
        return 0.0;
    return m_impl->times[index];
}

double CameraPath::KeyframeTime(int index, bool withWaiting) const {
    const PathKeyframe& k = Keyframe(index);
    return k.duration + (withWaiting ? k.waitingTime : 0.0);
}

double CameraPath::TotalDuration() const {
    return HasPath() ? m_impl->times.back() : 0.0;
}

bool CameraPath::GetCameraAt(Vector3& eye, Vector3& direction, Vector3& up, double t) const {
    if (!HasPath())
        return false;
    // Times past the end hold the final camera position.
    t = std::min(t, TotalDuration());
    m_impl->Evaluate(t, eye, direction, up);
    return true;
}

} // namespace Orbitra
