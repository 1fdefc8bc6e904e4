#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/parameters/CameraParameters.h"

namespace Orbitra {

class CameraPath;

// Key frames of a recorded walk: cameras at normalised times (the last is 1), played over
// duration seconds. Times may be empty (evenly spaced then).
struct SVNAVUI_EXPORT KeyframeList {
    std::vector<CameraParameters> cameras;
    std::vector<double> times;
    double duration = 0.0;
};

struct SVNAVUI_EXPORT PathKeyframeShotParameters {
    std::shared_ptr<CameraPath> path;
    int32_t keyframe = 0; // the path key frame this shot starts at
};

// Replays a list of cameras at constant pace, blending between neighbours.
class SVNAVUI_EXPORT KeyframeShot : public Shot {
public:
    explicit KeyframeShot(const KeyframeList& list) : m_list(list) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    KeyframeList m_list;
};

// Plays the section of a camera path that starts at one key frame.
class SVNAVUI_EXPORT PathKeyframeShot : public Shot {
public:
    explicit PathKeyframeShot(const PathKeyframeShotParameters& parameters)
        : m_parameters(parameters) {}
    void Begin(CameraOperations* operations) override;
    bool Update(double dt, CameraParameters& camera) override;

private:
    PathKeyframeShotParameters m_parameters;
};

} // namespace Orbitra
