#pragma once

#include <memory>
#include <vector>

#include "svnavui/Core/operations/Operation.h"

namespace Orbitra {

// An operation made of child operations that receive the same begin calls and inputs.
// Subclasses provide the update step.
class SVNAVUI_EXPORT CombinedOperation : public Operation {
public:
    ~CombinedOperation() override;

    void Begin(int x, int y, CameraOperations* operations) override;
    void AddInput(double tx, double ty, double tz, double rx, double ry, double rz) override;
    void SetInputMode(bool sixAxis) override;

    // Takes ownership; a null child is kept as a gap.
    void AddOperation(Operation* child);
    Operation* GetOperation(size_t index) const;
    void RemoveOperation(size_t index);
    size_t OperationCount() const { return m_children.size(); }

private:
    std::vector<std::unique_ptr<Operation>> m_children;
};

// The 3D mouse: six inputs (three translations, three rotations) drive the camera in
// object mode (0 and 3: rotate about the pivot, pan, dolly or orthographic zoom), walk mode
// (1: look around, move in the horizontal plane) or fly mode (2: look around, move along
// the view). Children: 0 look (incremental), 1 pan, 2 dolly.
class SVNAVUI_EXPORT Cam3DControllerOperation : public CombinedOperation {
public:
    Cam3DControllerOperation();

    void Begin(int x, int y, CameraOperations* operations) override;
    void Update(double dt, CameraParameters& camera) override;
    virtual void RotateAboutPivot(double dt, CameraParameters& camera);
    virtual void Translate(double dt, CameraParameters& camera, bool planar);

private:
    double Delta(int i) const { return m_inputs[i] - m_previousInputs[i]; }

    CameraParameters m_working;
    CameraParameters m_start;
};

} // namespace Orbitra
