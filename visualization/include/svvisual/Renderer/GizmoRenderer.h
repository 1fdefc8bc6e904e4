#pragma once

#include <memory>

#include "Vesk/Camera.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/Pipeline.h"
#include "Vesk/RenderItem.h"
#include "Vesk/Textures.h"
#include "svvisual/Renderer/DefaultSceneRenderer.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class ObjectInfoManager;

// The render agent of the gizmo pass: draws every item of a visited node at once with a
// modified copy of its effect (the highlight colour of its gizmo or of the gizmo group above
// it; opacity 0.33 in the ghost pass), or defers it when the copy is transparent.
class SVVISUAL_EXPORT GizmoAgent : public Vesk::Graphics::AAgent {
public:
    GizmoAgent(const std::shared_ptr<ObjectInfoManager>& manager, bool translucent);
    ~GizmoAgent() override;

    Vesk::Objects::IBaseInterface* Clone() const override;
    bool BeginPass(Vesk::Devices::ADrawContext& ctx, Vesk::Objects::IWorld* world,
                   bool flag) override;
    int Visit(Vesk::Devices::ADrawContext& ctx, Vesk::Graphics::TraversalState* state,
              Vesk::Objects::IWorldIterator* iterator) override;
    // The transparent items of the pass, drawn by the scene pass in its blend step.
    Vesk::Graphics::TraversalStateList* GetDeferred() override { return m_transparencyList.Get(); }

    // The item itself when nothing changes (no highlight, not translucent, or an effect other
    // than the basic material or the solid effect); else a new item with a changed copy.
    static Vesk::Objects::AutoPtr<Vesk::Devices::IRenderItem>
    CreateModifiedEffect(Vesk::Devices::IRenderItem* item, bool highlight, bool translucent,
                         const Vesk::vec3<float>& color);

private:
    std::shared_ptr<ObjectInfoManager> m_objectInfoManager;
    bool m_translucent;
    Vesk::Objects::AutoPtr<Vesk::Graphics::TraversalStateList> m_transparencyList;
};

// Draws the gizmos (and the markup) of a view over its finished scene: a ghost pass without
// depth at opacity 0.33, then a normal pass against the scene's depth.
class SVVISUAL_EXPORT GizmoRenderer {
public:
    GizmoRenderer(const Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>& device,
                  const std::shared_ptr<ObjectInfoManager>& manager);
    virtual ~GizmoRenderer();
    GizmoRenderer(const GizmoRenderer&) = delete;
    GizmoRenderer& operator=(const GizmoRenderer&) = delete;

    void render(const Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>& target,
                const Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>& depthTarget,
                const Vesk::Objects::AutoPtr<Vesk::Devices::IRenderCamera>& camera,
                Vesk::Objects::IWorld* world, bool wireframe, bool backFaces, bool multisampled);

    // The scene pass both gizmo passes run through (it never clears colour).
    const std::shared_ptr<DefaultSceneRenderer>& scenePass() const { return m_scenePass; }

private:
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    std::shared_ptr<DefaultSceneRenderer> m_scenePass;
    Vesk::Objects::AutoPtr<Vesk::Devices::GraphicScheme> m_lighting;
    Vesk::Objects::AutoPtr<Vesk::Devices::LightInstance> m_light;
    std::shared_ptr<ObjectInfoManager> m_objectInfoManager;
};

} // namespace orv
