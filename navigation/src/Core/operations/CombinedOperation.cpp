/*
 * Passes a gesture's start, input and input mode on to a list of child operations, and builds
 * six-axis camera control on such a list. The controller keeps its own working camera: Begin seeds
 * it, and Update starts from it rather than from the camera passed in, then stores the result
 * back. The navigation mode selects either look plus translation, or rotation about the pivot
 * followed by pan and zoom.
 */
#include "svnavui/Core/operations/CombinedOperation.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/math/Quaternion.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/operations/LookOperation.h"
#include "svnavui/Core/operations/OperationFactory.h"

namespace Orbitra {

CombinedOperation::~CombinedOperation() = default;

void CombinedOperation::Begin(int x, int y, CameraOperations* operations) {
    Operation::Begin(x, y, operations);
    for (auto& child : m_children)
        if (child)
            child->Begin(x, y, operations);
}

void CombinedOperation::AddInput(double tx, double ty, double tz, double rx, double ry, double rz) {
    Operation::AddInput(tx, ty, tz, rx, ry, rz);
    for (auto& child : m_children)
        if (child)
            child->AddInput(tx, ty, tz, rx, ry, rz);
}

void CombinedOperation::SetInputMode(bool sixAxis) {
    for (auto& child : m_children)
        if (child)
            child->SetInputMode(sixAxis);
    Operation::SetInputMode(sixAxis);
}

// The list takes ownership of the raw pointer. A null child is stored too and keeps its slot,
// hence the null tests in the forwarding loops.
void CombinedOperation::AddOperation(Operation* child) {
    m_children.emplace_back(child);
}

Operation* CombinedOperation::GetOperation(size_t index) const {
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

// Later children move down one index, which matters to callers that use fixed positions, as
// Cam3DControllerOperation does.
void CombinedOperation::RemoveOperation(size_t index) {
    if (index < m_children.size())
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
}

Cam3DControllerOperation::Cam3DControllerOperation() {
    Operation* look = CreateOperation(2);
    if (look)
        look->SetIncremental(true);
    // Added even when null, so that look, pan and dolly stay at the indices 0, 1 and 2 that Update
    // reads.
    AddOperation(look);
    AddOperation(CreateOperation(0));
    AddOperation(CreateOperation(4));
    SetInputMode(true);
}

void Cam3DControllerOperation::Begin(int x, int y, CameraOperations* operations) {
    CombinedOperation::Begin(x, y, operations);
    for (int i = 0; i < 6; ++i)
        m_inputs[i] = m_previousInputs[i] = 0.0;
    // The look child may have straightened its start camera during the Begin call above, so its
    // copy is preferred to the current camera.
    if (auto* look = dynamic_cast<LookOperation*>(GetOperation(0)))
        m_start = look->StartCamera();
    else if (operations)
        m_start = operations->GetCurrentCamera();
    m_working = m_start;
}

void Cam3DControllerOperation::Update(double, CameraParameters& c) {
    Operation* look = GetOperation(0);
    Operation* pan = GetOperation(1);
    Operation* dolly = GetOperation(2);
    if (!look || !pan || !dolly || !m_operations)
        return;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    c = m_working;
    const Vector3 v = c.center - c.eye;
    // Removes the part of up that lies along the view direction, leaving up perpendicular to v but
    // not of unit length.
    c.up = v.Cross(c.up).Cross(v);
    switch (p.cam3DNavigationMode) {
    case 1:
        look->Update(0.0, c);
        Translate(0.0, c, true);
        break;
    case 2:
        look->Update(0.0, c);
        Translate(0.0, c, false);
        break;
    case 0:
    case 3: {
        RotateAboutPivot(0.0, c);
        pan->Update(0.0, c);
        // Here zoom resizes the view extents instead of moving the eye. With an eye-to-center
        // distance of 10 and an input term of 1, scale is 1.1 and a width of 100 becomes 110.
        if (c.projection == 1) {
            const double length = (c.center - c.eye).Length();
            if (length > 0.0) {
                const double scale = (length + Delta(2) * p.dollyFactor * p.sceneScale) / length;
                c.orthoWidth *= scale;
                c.orthoHeight *= scale;
            }
            m_working = c;
            return;
        }
        dolly->Update(0.0, c);
        break;
    }
    default:
        break;
    }
    m_working = c;
}

// Rotates the eye's offset from the pivot together with the view axes, then rebuilds eye and
// center from them, so the pivot stays put and the eye-to-center distance is kept.
void Cam3DControllerOperation::RotateAboutPivot(double, CameraParameters& c) {
    Vector3 f = c.center - c.eye;
    const double length = f.Length();
    Vector3 r = f.Cross(c.up).Normalized();
    Vector3 u = r.Cross(f).Normalized();
    f.Normalize();
    Vector3 e = c.eye - c.pivot;
    const double a = Delta(3), b = Delta(4), cz = Delta(5);
    const Vector3 w = r * a + u * b + f * cz;
    if (m_operations->GetApplicationParameters().keepSceneUpright) {
        // Keeps only the part of the rotation about scene up, then tilts about the right axis,
        // which is turned first so that the tilt follows the new heading.
        const Vector3 s = m_operations->GetUpVector().Normalized();
        const Quaternion turn(s, s.Dot(w));
        f = turn.Rotate(f);
        r = turn.Rotate(r).Normalized();
        u = turn.Rotate(u);
        e = turn.Rotate(e);
        const Quaternion tilt(r, a);
        f = tilt.Rotate(f);
        u = tilt.Rotate(u);
        e = tilt.Rotate(e);
    } else {
        // A single rotation about the direction of w, with its length as the angle: inputs of
        // 0.03, 0.04 and 0 give 0.05.
        const Quaternion q(w.Normalized(), w.Length());
        e = q.Rotate(e);
        f = q.Rotate(f);
        u = q.Rotate(u);
    }
    c.eye = c.pivot + e;
    c.center = c.eye + f * length;
    c.up = u;
}

void Cam3DControllerOperation::Translate(double, CameraParameters& c, bool planar) {
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const Vector3 f = (c.center - c.eye).Normalized();
    const double length = (c.center - c.eye).Length();
    const Vector3 r = f.Cross(c.up).Normalized();
    const Vector3 u = r.Cross(f).Normalized();
    Vector3 t = Vector3(Delta(0), Delta(1), Delta(2)) * (p.sceneScale * 1.25);

    // Far outside the scene the motion speeds up by the distance ratio.
    double d, reach;
    if (p.sceneBoundsKind == 1) {
        const Vector3 w = c.eye - p.globalBox.Center();
        d = w.Length();
        const Vector3 half = p.globalBox.HalfSizes();
        auto component = [](double value) { return value == 0.0 ? kEpsilon : value; };
        // Distance from the box center to its surface along the line to the eye. With half sizes
        // of 1 and w = (4, 0, 0) the smallest ratio is 0.25, so reach is 1 and the motion becomes
        // four times faster.
        reach =
            d * std::min({std::fabs(half.x / component(w.x)), std::fabs(half.y / component(w.y)),
                          std::fabs(half.z / component(w.z))});
    } else {
        d = (c.eye - p.globalCenter).Length();
        reach = p.globalRadius;
    }
    if (d > kEpsilon && reach > kEpsilon && reach < d)
        t = t * (d / reach);

    Vector3 upAxis = u;
    Vector3 forward = f;
    if (planar) {
        const Vector3 s = m_operations->GetUpVector().Normalized();
        const Vector3 front = m_operations->GetFrontVector().Normalized();
        const Vector3 b = front.Cross(s).Normalized();
        upAxis = s;
        forward = front * f.Dot(front) + b * f.Dot(b);
        // Looking straight along scene up leaves no horizontal heading, so the camera's up vector
        // stands in, negated when looking up.
        if (forward.Length() < kEpsilon) {
            forward = s.Dot(f) < 0.0 ? u : -u;
        } else if (s.Dot(u) < 0.0) {
            // The camera is past vertical here. Within the margin only forward is reversed; beyond
            // it the vertical axis is reversed instead. A margin of 10 puts the limit at
            // cos(100°), about -0.17.
            if (s.Dot(u) > std::cos((p.lookVerticalMargin + 90.0) * kDegreesToRadians))
                forward = -forward;
            else
                upAxis = -upAxis;
        }
        forward.Normalize();
    }
    c.eye += r * t.x + upAxis * t.y + forward * t.z;
    c.center = c.eye + f * length;
}

} // namespace Orbitra
