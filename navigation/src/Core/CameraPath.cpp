/*
 * Answers every time query with 0.0 and every camera query with false, leaving the output vectors
 * untouched, so callers get no path from it.
 */
#include "svnavui/Core/CameraPath.h"

namespace Orbitra {

CameraPath::CameraPath() = default;

CameraPath::~CameraPath() = default;

double CameraPath::ArrivalTime(int) const {
    return 0.0;
}

double CameraPath::KeyframeTime(int, bool) const {
    return 0.0;
}

double CameraPath::TotalDuration() const {
    return 0.0;
}

bool CameraPath::GetCameraAt(Vector3&, Vector3&, Vector3&, double) const {
    return false;
}

} // namespace Orbitra
