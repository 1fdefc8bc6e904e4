#pragma once

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// Rotates the camera about its pivot: constrained about the scene's up axis while the
// scene is kept upright, else freely about the camera's own axes. Either may snap the view
// to the 26 principal directions of the scene, holding it there until the pointer moves on.
class SVNAVUI_EXPORT OrbitOperation : public Operation {
public:
    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;

    const Vector3& SnapDirection(int i) const { return m_directions[i]; }
    // The camera the orbit turns from, its up already levelled when the scene stays upright.
    const CameraParameters& StartCamera() const { return m_start; }

private:
    struct Axis {
        double angle = 0.0;
        double accumulator = 0.0;
        bool latched = false;
    };

    Vector3 SnapTarget(const Vector3& view, bool facesOnly) const;
    void SnapAngles(const Vector3& axis, bool constrained, double& h, double& v);
    double Detent(Axis& axis, bool horizontal, double snap, double delta);
    void UpdateConstrained(CameraParameters& camera);
    void UpdateFree(CameraParameters& camera);

    CameraParameters m_start;
    CameraParameters m_working;
    Vector3 m_directions[26];
    bool m_snapping = false;
    Axis m_horizontal;
    Axis m_vertical;
    Vector3 m_lastTarget;
};

} // namespace Orbitra
