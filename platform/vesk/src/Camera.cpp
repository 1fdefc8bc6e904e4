/*
 * Reads a camera's placement and lens back out of its view and projection matrices, and builds
 * both matrices for a view from a light. Nothing derived is stored: each query takes the matrices
 * afresh, so a change to a shared matrix shows in the next call. ComputeLightCamera fits its view
 * around a box and replaces the two matrices only on success.
 */
#include "Vesk/Camera.h"

#include <algorithm>
#include <cmath>

#include "Vesk/DrawContext.h"
#include "Vesk/GraphicScheme.h"

namespace Vesk {
namespace Devices {

using Objects::ADevMatrix;
using Objects::SharedMatrix;

ARenderCamera::ARenderCamera(SharedMatrix* view, SharedMatrix* projection)
    : m_view(view), m_proj(projection) {}

ADevMatrix ARenderCamera::View() const {
    return m_view ? m_view->Matrix() : ADevMatrix();
}

ADevMatrix ARenderCamera::Projection() const {
    return m_proj ? m_proj->Matrix() : ADevMatrix();
}

// The rows of the inverse view matrix are the camera's axes and eye.
vec3<float> ARenderCamera::Position() const {
    ADevMatrix inv;
    if (!View().Inverse(inv))
        return {0, 0, 0};
    return {inv.m[3][0], inv.m[3][1], inv.m[3][2]};
}

vec3<float> ARenderCamera::Direction() const {
    ADevMatrix inv;
    if (!View().Inverse(inv))
        return {0, 0, 1};
    return vec3<float>(inv.m[2][0], inv.m[2][1], inv.m[2][2]).Normalized();
}

vec3<float> ARenderCamera::Up() const {
    ADevMatrix inv;
    if (!View().Inverse(inv))
        return {0, 1, 0};
    return vec3<float>(inv.m[1][0], inv.m[1][1], inv.m[1][2]).Normalized();
}

bool ARenderCamera::IsPerspective() const {
    ADevMatrix p = Projection();
    // A perspective matrix carries view depth into w through m[2][3] and has no constant term
    // there, while an orthographic one keeps w at 1 through m[3][3].
    return p.m[2][3] != 0 && p.m[3][3] == 0;
}

vec2<float> ARenderCamera::FieldOfView() const {
    if (!IsPerspective())
        return {0, 0};
    ADevMatrix p = Projection();
    // A mirrored projection has a negative x scale; the angle is the same.
    return {2.0f * std::atan(1.0f / std::fabs(p.m[0][0])), 2.0f * std::atan(1.0f / p.m[1][1])};
}

float ARenderCamera::AspectRatio() const {
    ADevMatrix p = Projection();
    return p.m[0][0] != 0 ? p.m[1][1] / std::fabs(p.m[0][0]) : 1.0f;
}

float ARenderCamera::NearDistance() const {
    ADevMatrix p = Projection();
    // Solves z * m22 + m32 = 0, the depth that maps to 0. Near 1 and far 101 give m22 = 1.01 and
    // m32 = -1.01, hence 1.
    return p.m[2][2] != 0 ? -p.m[3][2] / p.m[2][2] : 0.0f;
}

float ARenderCamera::FarDistance() const {
    ADevMatrix p = Projection();
    // Depth 1 in perspective means z * m22 + m32 = z; the same numbers give -1.01 / -0.01 = 101.
    // An orthographic range is simply 1 / m22 long. Where the divisor would be zero, the result is
    // 0.
    if (IsPerspective())
        return p.m[2][2] != 1 ? p.m[3][2] / (1.0f - p.m[2][2]) : 0.0f;
    return p.m[2][2] != 0 ? NearDistance() + 1.0f / p.m[2][2] : 0.0f;
}

float ARenderCamera::ProjectionValueX() const {
    return Projection().m[0][0];
}

float ARenderCamera::ProjectionValueY() const {
    return Projection().m[1][1];
}

void ARenderCamera::Apply(ADrawContext& ctx) const {
    ctx.SetViewProjection(View(), Projection());
}

bool ARenderCamera::ComputeLightCamera(const BasicLightProperties& light,
                                       const Objects::SBox3& box) {
    if (box.IsEmpty() || light.IsDegenerate())
        return false;
    const vec3<float> c = box.Center();
    // Radius of the sphere around the box, half its diagonal, kept above zero so that a box of one
    // point still spans a volume.
    const float r = std::max(1e-3f, (box.Max() - box.Min()).Length() * 0.5f);
    vec3<float> dir = light.Direction().Normalized();
    // An up vector parallel to the view direction leaves the side axis undefined, so x takes over
    // for steep directions.
    vec3<float> up = std::fabs(dir.y) < 0.9f ? vec3<float>(0, 1, 0) : vec3<float>(1, 0, 0);
    ADevMatrix view, proj;
    if (light.Type() == eLightDirectional) {
        // The eye stands two radii before the centre and the depth range is four radii, so the
        // sphere lies between r and 3r.
        vec3<float> eye = c - dir * (2 * r);
        ADevMatrix::ComputeViewMatrix(eye, dir, up, view);
        proj = ADevMatrix::ComputeOrthoProjection(2 * r, 2 * r, 0.0f, 4 * r);
    } else {
        vec3<float> eye = light.Position();
        float dist = (c - eye).Length();
        // A point light is aimed at the box centre, while a spot light keeps its own direction.
        // When the light sits on the centre there is nothing to normalize, and the given direction
        // stays.
        if (light.Type() == eLightPoint || dist < 1e-6f)
            dir = dist > 1e-6f ? (c - eye).Normalized() : dir;
        up = std::fabs(dir.y) < 0.9f ? vec3<float>(0, 1, 0) : vec3<float>(1, 0, 0);
        if (!ADevMatrix::ComputeViewMatrix(eye, dir, up, view))
            return false;
        // The cone touching the sphere has a half angle of asin(r / dist): r = 1 at distance 2
        // gives 30 degrees. From inside the sphere no such cone exists, so an angle just below a
        // right angle is used.
        float half = dist > r ? std::asin(r / dist) : 1.5f;
        if (light.Type() == eLightSpot)
            half = std::min(half, light.Values().OuterCone);
        float zn = std::max(1e-3f, dist - r), zf = dist + r;
        proj = ADevMatrix::ComputeFOVProjection(2 * half, 1.0f, zn, zf);
    }
    m_view = new SharedMatrix(view);
    m_proj = new SharedMatrix(proj);
    return true;
}

} // namespace Devices
} // namespace Vesk
