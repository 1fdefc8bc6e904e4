#include "svvisual/Renderer/SkyRenderer.h"

#include "svcore/runtime/Log.h"
#include "svvisual/VeskHelpers/VeskDefaultStates.h"
#include "svvisual/VeskHelpers/VeskUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

SkyRenderer::SkyRenderer(const DevicePtr& device, const Vesk::vec4<float>& background)
    : m_device(device), m_skyWorld(new vg::ARenderList(nullptr, false)),
      m_skyCamera(new vd::ARenderCamera), m_skyStage(new vg::BaseStage(device.Get())),
      m_blendState(new vd::ABlendState(vd::eBlendOff)), m_background(background) {
    m_skyStage->Initialize(true);
    VeskUtil::RemoveLODAgent(m_skyStage.Get());
    // Red, green and blue only: the target's alpha keeps the background's.
    m_blendState->WriteMask(7);
}

SkyRenderer::SkyRenderer(const SkyRenderer& other) = default;
SkyRenderer& SkyRenderer::operator=(const SkyRenderer& other) = default;
SkyRenderer::~SkyRenderer() = default;

bool SkyRenderer::initialize(int type, const std::wstring& imagePath) {
    m_skyWorld->Clear();
    switch (type) {
    case NoSky:
        m_skyNode = nullptr;
        return true;
    case SkyDomeType:
        m_skyNode = new SkyDome(m_device.Get());
        break;
    case SkyBoxType:
        m_skyNode = new SkyBox(m_device.Get());
        break;
    default:
        return false;
    }
    m_skyWorld->Insert(m_skyNode.Get());
    if (!m_skyNode->createSkyTextureEffect(imagePath)) {
        m_skyNode = nullptr;
        return false;
    }
    m_skyNode->createGeometry();
    m_skyNode->updateWorldMatrix(Vesk::vec3<float>(0, 0, 0), 10.0f);
    return true;
}

void SkyRenderer::render(const AutoPtr<vd::ATarget>& colorTarget,
                         const AutoPtr<vd::IRenderCamera>& camera,
                         const AutoPtr<vd::ATarget>& depthTarget) {
    if (!m_device)
        return;
    vd::AVirtualDevice::ScopedLock lock(m_device.Get());
    if (colorTarget || depthTarget) {
        VeskUtil::SetTargets(m_device.Get(), colorTarget.Get(), depthTarget.Get());
        const uint32_t flags = (colorTarget ? uint32_t(vd::eClearColor) : 0u) |
                               (depthTarget ? uint32_t(vd::eClearDepth | vd::eClearStencil) : 0u);
        m_device->Clear(flags, m_background, 1.0f, 0);
    }
    if (!m_skyNode)
        return;
    if (!colorTarget || !camera) {
        ORV_LOG_WARN(L"SkyRenderer::render failed: colorBuffer and camera must be nonzero");
        return;
    }
    // The scene camera's field of view and aspect, with near and far planes that hold the sky
    // (size 10) whatever the scene's range.
    m_skyCamera->ProjectionMatrix(
        new Vesk::Objects::SharedMatrix(Vesk::Objects::ADevMatrix::ComputeFOVProjection(
            camera->FieldOfViewY(), camera->AspectRatio(), 0.1f, 1000.0f)));
    Vesk::Objects::ADevMatrix view;
    Vesk::Objects::ADevMatrix::ComputeViewMatrix(Vesk::vec3<float>(0, 0, 0), camera->Direction(),
                                                 camera->Up(), view);
    m_skyCamera->ViewMatrix(new Vesk::Objects::SharedMatrix(view));

    vd::ParameterValues& a = m_skyStage->Arguments();
    a.AsObject(a.IndexOf(L"World"), m_skyWorld.Get());
    a.AsObject(a.IndexOf(L"Camera"), m_skyCamera.Get());
    a.AsObject(a.IndexOf(L"Target"), colorTarget.Get());
    a.AsObject(a.IndexOf(L"DepthStencil"), nullptr);
    a.AsBool(a.IndexOf(L"Clear Color Buffer"), false);
    a.AsBool(a.IndexOf(L"Clear Depth Buffer"), false);

    // The node mirrors y on purpose and its faces are wound for the cube map, not for that
    // mirror; the device culls by the winding a mirrored object really has. Seen from its
    // centre a closed sky shows only its inside, so nothing is culled at all.
    const VeskDefaultStates::Scope states(m_device);
    m_device->BindBlendState(m_blendState.Get());
    VeskDefaultStates::FillNoCull(m_device);
    m_skyStage->Run(0.0);
}

int SkyRenderer::skyType() const {
    return m_skyNode ? int(m_skyNode->type()) : 0;
}

AutoPtr<vd::ASimpleTexture> SkyRenderer::getEnvironmentTexture() const {
    if (m_skyNode && m_skyNode->type() != NoSky)
        return m_skyNode->getEnvMapTexture();
    return AutoPtr<vd::ASimpleTexture>();
}

} // namespace orv
