/*
 * Keeps the state of one rendering context (the matrices, the planes and eye derived from them,
 * and the active effect) and draws meshes through effects. DrawGeometry picks an instance, makes
 * its effect the active one, then runs that effect pass by pass over the mesh. An effect stays
 * active between draws until a different effect or none takes over, or FinishEffects runs.
 */
#include "Vesk/DrawContext.h"

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Mesh.h"
#include "Vesk/ShaderEffect.h"

namespace Vesk {
namespace Devices {

using Objects::ADevMatrix;
using Objects::AutoPtr;

ADrawContext::ADrawContext(AVirtualDevice* device, int) : m_device(device) {}

ADrawContext::~ADrawContext() {
    FinishEffects();
}

void ADrawContext::ApplyCamera(const IRenderCamera* camera) {
    if (camera)
        camera->Apply(*this);
}

void ADrawContext::SetViewProjection(const ADevMatrix& view, const ADevMatrix& projection) {
    View = view;
    Projection = projection;
    if (!ViewPlanes)
        ViewPlanes = new Objects::XPlaneSet<float>(6);
    ViewPlanes->FromViewProjection(view * projection);
    for (int i = 0; i < ViewPlanes->Count() && i < 6; ++i) {
        const vec4<float>& p = ViewPlanes->Plane(i);
        // Bits 1, 2 and 4 are set where the normal's x, y and z are not negative: (0.5, -1, 0)
        // gives 1 | 0 | 4 = 5.
        m_corners[i] = (p.x >= 0 ? 1 : 0) | (p.y >= 0 ? 2 : 0) | (p.z >= 0 ? 4 : 0);
    }
    ADevMatrix inv;
    // A view matrix without an inverse leaves the previous eye and direction in place.
    if (view.Inverse(inv)) {
        m_eye = {inv.m[3][0], inv.m[3][1], inv.m[3][2]};
        m_dir = vec3<float>(inv.m[2][0], inv.m[2][1], inv.m[2][2]).Normalized();
    }
}

// Returns false and leaves out untouched when w is zero or less; points outside the viewport still
// return true. At 800 by 600, x = y = 0.5 after the divide lands on (600, 150), because y is
// flipped.
bool ADrawContext::Project(const vec3<float>& p, unsigned width, unsigned height,
                           vec3<float>* out) const {
    ADevMatrix vp = View * Projection;
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = p.x * vp.m[0][c] + p.y * vp.m[1][c] + p.z * vp.m[2][c] + vp.m[3][c];
    if (v[3] <= 0)
        return false;
    const float x = v[0] / v[3], y = v[1] / v[3], z = v[2] / v[3];
    *out = vec3<float>((x + 1) * 0.5f * float(width), (1 - y) * 0.5f * float(height), z);
    return true;
}

void ADrawContext::OverrideEffectInstance(EffectInstance* instance) {
    m_override = instance;
}

void ADrawContext::ActiveEffectInstance(EffectInstance* instance) {
    if (instance == m_active.Get())
        return;
    IRenderEffect* next = instance ? instance->Effect() : nullptr;
    // Compares effects, not instances, so two instances of one effect can follow each other
    // without a Terminate between them.
    if (m_activeEffect && m_activeEffect.Get() != next)
        m_activeEffect->Terminate();
    m_active = instance;
    m_activeEffect = next;
}

void ADrawContext::GlobalGraphicScheme(GraphicScheme* scheme) {
    m_scheme = scheme;
}

void ADrawContext::FinishEffects() {
    UnbindPass();
    if (m_activeEffect)
        m_activeEffect->Terminate();
    m_activeEffect.Reset();
    m_active.Reset();
}

bool ADrawContext::DrawGeometry(SimpleMesh& mesh, EffectInstance* instance) {
    EffectInstance* inst = m_override ? m_override.Get() : instance;
    if (!inst) {
        // Without an effect the device's default effect draws (colour,
        // texture and object code of this context).
        UnbindPass();
        return mesh.Draw(*this, 0);
    }
    IRenderEffect* effect = inst->Effect();
    if (!effect)
        return false;
    ActiveEffectInstance(inst);
    inst->Apply(*this);
    const unsigned passes = effect->GetPassCount(*this);
    bool drawn = passes > 0;
    // A failed pass makes the result false but does not stop later ones, since mesh.Draw is
    // evaluated before drawn.
    for (unsigned p = 0; p < passes; ++p)
        if (effect->ActivatePass(*this, p))
            drawn = mesh.Draw(*this, int(p)) && drawn;
        else
            drawn = false;
    effect->PassesFinished(*this);
    UnbindPass();
    return drawn;
}

} // namespace Devices
} // namespace Vesk
