#pragma once

#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Pipeline.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Draws a world into a colour and a depth target through a pipeline of render agents, then
// the transparent parts the pipeline set aside: nearly opaque pixels first with depth writes,
// the rest blended over the scene without them.
class SVVISUAL_EXPORT DefaultSceneRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;

    explicit DefaultSceneRenderer(const DevicePtr& device);
    DefaultSceneRenderer(const DefaultSceneRenderer& other);
    DefaultSceneRenderer& operator=(const DefaultSceneRenderer& other);
    virtual ~DefaultSceneRenderer();

    // Comma-separated agent names; empty restores the default list.
    void setCustomAgentList(const std::wstring& agents);
    // Whether render clears colour, depth and stencil first.
    void enableClearColorBuffer(bool on);
    void setClearColor(const Vesk::vec4<float>& color);
    // Null installs a fresh default state (less-or-equal with writes; less without writes).
    void setMainPassDepthStencil(Vesk::Devices::ADepthStencilState* state);
    void setBlendPassDepthStencil(Vesk::Devices::ADepthStencilState* state);

    void render(const TargetPtr& colorTarget, const TargetPtr& depthTarget,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                Vesk::Objects::IWorld* world,
                const Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme>& scheme, bool wireframe,
                bool showBackFaces, bool multisampled);

    // Index of the agent offering the transparency list, -1 when none does.
    int transparencyAgentIndex() const { return m_transparencyAgent; }
    Vesk::Graphics::APipeline& pipeline() { return m_pipeline; }
    Vesk::Devices::ADepthStencilState* mainPassDepthStencil() const { return m_mainDepth.Get(); }
    Vesk::Devices::ADepthStencilState* blendPassDepthStencil() const { return m_blendDepth.Get(); }

private:
    void setRasterizerState(bool wireframe, bool showBackFaces, bool multisampled) const;
    Vesk::Objects::AutoPtr<Vesk::Graphics::TraversalStateList> transparencyList();

    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_drawContext;
    Vesk::Graphics::APipeline m_pipeline;
    bool m_clearColorBuffer = true;
    Vesk::vec4<float> m_clearColor{0, 0, 0, 0};
    int m_transparencyAgent = -1;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADepthStencilState> m_mainDepth;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADepthStencilState> m_blendDepth;
};

} // namespace orv
