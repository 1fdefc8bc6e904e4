/*
 * Plays stored cameras back, either by blending neighbours in a list or by sampling a path at a
 * moving time. Neither shot captures a start camera, so Begin is empty and Update derives the pose
 * from the elapsed time. An empty list, or a path that is absent or yields no pose, ends the shot
 * without advancing the time.
 */
#include "svnavui/Core/animation/KeyframeShots.h"

#include <algorithm>
#include <cmath>

#include "ShotMath.h"
#include "svnavui/Core/animation/CameraPath.h"

namespace Orbitra {

using namespace shotmath;

void KeyframeShot::Begin(CameraOperations*) {}

bool KeyframeShot::Update(double dt, CameraParameters& camera) {
    const int n = static_cast<int>(m_list.cameras.size());
    if (n == 0)
        return false;
    const double d = m_list.duration;
    const bool running = m_elapsed < d;
    // A duration of 0 gives p = 1 here without a division.
    const double p = running ? m_elapsed / d : 1.0;
    m_progress = p;
    const double x = (n - 1) * p;
    int i = std::clamp(static_cast<int>(std::floor(x)), 0, n - 1);
    int j;
    const std::vector<double>& times = m_list.times;
    // The bracket search stays inside the table, whatever the times hold.
    const int m = std::min(n, static_cast<int>(times.size()));
    // Without times the cameras are evenly spaced: 5 cameras at p = 0.6 give x = 2.4, so cameras 2
    // and 3 blend with weight 0.4. Times are on the same scale as p, and the evenly spaced index
    // is then just where the search starts.
    if (m == 0) {
        j = std::min(static_cast<int>(std::ceil(x)), n - 1);
    } else {
        i = std::min(i, m - 1);
        if (times[i] > p) {
            while (i > 0 && p < times[i])
                --i;
        } else if (times[i] < p && i + 1 < m && p > times[i + 1]) {
            while (i + 1 < m && p > times[i + 1])
                ++i;
        }
        j = p == times[i] ? i : std::min(i + 1, m - 1);
    }
    if (j == i) {
        camera = m_list.cameras[i];
    } else {
        double u, a, b;
        if (m > 0) {
            u = p;
            a = times[i];
            b = times[j];
        } else {
            u = x;
            a = i;
            b = j;
        }
        // Equal times cannot cause a division by zero, because one of the two bounds catches them
        // first.
        const double w = u <= a ? 0.0 : u >= b ? 1.0 : (u - a) / (b - a);
        const CameraParameters& ci = m_list.cameras[i];
        const CameraParameters& cj = m_list.cameras[j];
        camera.eye = Lerp(ci.eye, cj.eye, w);
        camera.center = Lerp(ci.center, cj.center, w);
        camera.pivot = Lerp(ci.pivot, cj.pivot, w);
        camera.up = Lerp(ci.up, cj.up, w).Normalized();
        BlendLens(ci, cj, w, camera);
    }
    m_elapsed += dt;
    return running;
}

void PathKeyframeShot::Begin(CameraOperations*) {}

bool PathKeyframeShot::Update(double dt, CameraParameters& camera) {
    const CameraPath* path = m_parameters.path.get();
    if (!path)
        return false;
    const int k = m_parameters.keyframe;
    const double t = path->ArrivalTime(k) + m_elapsed;
    Vector3 eye, direction, up;
    if (!path->GetCameraAt(eye, direction, up, t))
        return false;
    camera.eye = eye;
    camera.center = eye + direction;
    camera.pivot = camera.center;
    camera.up = up;
    m_elapsed += dt;
    const double length = path->KeyframeTime(k, true);
    // The elapsed time is already advanced but t is not, so a frame that lands exactly on the
    // length still counts as running.
    const bool running = length >= m_elapsed && path->TotalDuration() >= t;
    if (!(length > 0.0))
        m_progress = 1.0;
    else
        SineProgress(m_elapsed, length, m_progress);
    return running;
}

} // namespace Orbitra
