#pragma once

#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;

// An animated camera transition with a duration. A factory of the camera operations
// creates and begins it; their per-tick update steps it until it reports its end.
class SVNAVUI_EXPORT Shot {
public:
    Shot() = default;
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    virtual ~Shot();

    // Called once right after the camera was queried; captures the start camera.
    virtual void Begin(CameraOperations* operations) = 0;
    // Writes the camera of the current elapsed time, then adds dt; false from the update
    // that reached the end (which still writes the final camera).
    virtual bool Update(double dt, CameraParameters& camera) = 0;
    virtual double ElapsedTime() const { return m_elapsed; }
    virtual double Progress() const { return m_progress; }

protected:
    double m_elapsed = 0.0;
    double m_progress = 0.0;
};

// Told when the current shot ends, with the camera current at that moment.
class SVNAVUI_EXPORT ShotObserver {
public:
    virtual ~ShotObserver();
    virtual void OnShotEnd(Shot* shot, const CameraParameters& camera) = 0;
};

} // namespace Orbitra
