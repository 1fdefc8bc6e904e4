#pragma once

#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {
class Shot;
class VeskRenderer;
} // namespace Orbitra

namespace orv {

class OrvOrbitraManager;

// The application's side of the navigation component's camera interface: cameras, redraws,
// extents and animation pauses go to the manager's overlay renderer, which the host view
// implements. The scene bounds come from the manager's override box or the view's world
// extent.
class SVNAVUI_EXPORT OrvCameraOperations : public Orbitra::CameraOperations {
public:
    // Computes the scene bounds once; the manager must already hold its renderer.
    explicit OrvCameraOperations(OrvOrbitraManager* manager);
    ~OrvCameraOperations() override;

    void ApplyCameraParameters(const Orbitra::CameraParameters& camera) override;
    void QueryCameraParameters(Orbitra::CameraParameters& camera) const override;
    void RequestApplicationUpdate() override;
    const Orbitra::CameraParameters& GetHomeCamera() override;
    bool IsSceneOutsideView(const Orbitra::CameraParameters& camera) override;
    void RecalculateSelectionBounds() override;
    void RecalculateGlobalBounds() override;
    void OnBeginShot(Orbitra::Shot* shot) override;
    void OnEndShot(Orbitra::Shot* shot) override;
    // From here on the home camera is the view's camera of this moment.
    virtual void SetCurrentAsHome();

    const Orbitra::Vector3& PivotCopy() const { return m_pivotCopy; }
    bool IsHomeSet() const { return m_homeSet; }

private:
    Orbitra::VeskRenderer* Renderer() const;

    OrvOrbitraManager* m_manager;
    Orbitra::OrientedBox m_lastBounds;
    Orbitra::Vector3 m_pivotCopy;
    bool m_homeSet = false;
};

} // namespace orv
