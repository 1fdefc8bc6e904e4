#pragma once

#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "svvisual/Renderer/SkyNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Fills the colour target at the start of a frame: the background colour, then the sky node
// (if any) around the eye, turned with the main camera but never moved, without touching depth
// or alpha.
class SVVISUAL_EXPORT SkyRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;

    SkyRenderer(const DevicePtr& device, const Vesk::vec4<float>& background);
    SkyRenderer(const SkyRenderer& other);
    SkyRenderer& operator=(const SkyRenderer& other);
    ~SkyRenderer();

    // 0 no sky, 1 dome, 2 box; false for another type or when the sky cannot be made.
    bool initialize(int type, const std::wstring& imagePath);
    // With a depth target, that target is cleared (depth 1, stencil 0) together with the colour:
    // a software rasteriser then starts the frame with both buffers cleared in one go instead of
    // writing each of them whole on its own. The sky itself still leaves depth alone.
    void render(const Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>& colorTarget,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                const Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>& depthTarget = nullptr);
    int skyType() const;
    Vesk::Objects::AutoPtr<ISkyNode> getSkyNode() const { return m_skyNode; }
    Vesk::Objects::AutoPtr<Vesk::Devices::ASimpleTexture> getEnvironmentTexture() const;
    void setClearColor(const Vesk::vec4<float>& color) { m_background = color; }
    const Vesk::vec4<float>& clearColor() const { return m_background; }

    Vesk::Devices::ARenderCamera* skyCamera() const { return m_skyCamera.Get(); }
    Vesk::Devices::ABlendState* skyBlendState() const { return m_blendState.Get(); }

private:
    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Graphics::ARenderList> m_skyWorld;
    Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> m_skyCamera;
    Vesk::Objects::AutoPtr<ISkyNode> m_skyNode;
    Vesk::Objects::AutoPtr<Vesk::Graphics::BaseStage> m_skyStage;
    Vesk::Objects::AutoPtr<Vesk::Devices::ABlendState> m_blendState;
    Vesk::vec4<float> m_background;
};

} // namespace orv
