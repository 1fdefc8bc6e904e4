#include "svnavui/Core/view/Cam3DController.h"

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/Renderer.h"

namespace Orbitra {

namespace {
constexpr int kWalkWarningString = 104;
constexpr int kFlyWarningString = 105;
} // namespace

Cam3DController::~Cam3DController() = default;

bool Cam3DController::Initialize() {
    if (!m_renderer)
        return false;
    m_walkWarning = m_renderer->AcquireStringIcon(kWalkWarningString);
    m_flyWarning = m_renderer->AcquireStringIcon(kFlyWarningString);
    return true;
}

bool Cam3DController::Shutdown() {
    if (!m_renderer)
        return false;
    m_hud = nullptr;
    m_walkWarning = m_renderer->ReleaseStringIcon(kWalkWarningString);
    m_flyWarning = m_renderer->ReleaseStringIcon(kFlyWarningString);
    return true;
}

bool Cam3DController::Render() {
    if (!m_hud || !m_renderer || !m_operations)
        return false;
    const ApplicationParameters& p = m_operations->GetApplicationParameters();
    const double w = p.viewportWidth, h = p.viewportHeight;
    m_hud->SetPosition(Vector2(w * 0.5, m_hud->Height()));
    if (!m_renderer->BeginRender(Box2(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2)),
                                 m_operations->GetCurrentCamera(), Renderer::RenderModeScreen))
        return false;
    m_renderer->Render(m_hud);
    m_renderer->EndRender();
    return true;
}

} // namespace Orbitra
