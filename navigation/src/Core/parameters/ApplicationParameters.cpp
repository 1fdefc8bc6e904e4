/*
 * Sets navigation defaults and keeps the walk speed in an animation object, so reading the speed
 * evaluates the animation at that moment.
 */
#include "svnavui/Core/parameters/ApplicationParameters.h"

#include <limits>

namespace Orbitra {

// The largest double leaves the zoom-out distance practically unlimited until another value is
// set.
ApplicationParameters::ApplicationParameters()
    : zoomMaxDistance(std::numeric_limits<double>::max()) {
    homeCamera.eye = Vector3(1, 1, 1);
    homeCamera.center = Vector3(0, 0, 0);
    // Perpendicular to the view direction (-1, -1, -1), as 1 - 2 + 1 = 0, but not of unit length.
    homeCamera.up = Vector3(-1, 2, -1);
    homeCamera.pivot = Vector3(0, 0, 0);
    homeCamera.leftAngle = homeCamera.rightAngle = 45.0;
    homeCamera.topAngle = homeCamera.bottomAngle = 45.0;
    homeCamera.orthoWidth = homeCamera.orthoHeight = 1.0;
    walkSpeed.SetValue(1.0);
}

ApplicationParameters::~ApplicationParameters() {
    walkSpeed.Stop();
}

double ApplicationParameters::GetWalkSpeed() {
    return walkSpeed.Evaluate();
}

void ApplicationParameters::SetWalkSpeed(double speed) {
    walkSpeed.SetValue(speed);
}

void ApplicationParameters::AnimateWalkSpeed(double from, double to, double duration) {
    walkSpeed.Start(from, to, duration, Animation::kLinear);
}

} // namespace Orbitra
