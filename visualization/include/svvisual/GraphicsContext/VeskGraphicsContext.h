#pragma once

#include <memory>
#include <string>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "svcore/ObjectInfo.h"
#include "svvisual/GraphicsContext/ContextTileRenderer.h"
#include "svvisual/GraphicsContext/GraphicsContext.h"
#include "svvisual/GraphicsContext/VisOptions.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class AGizmo;
class AGizmo2D;
class AGizmo3D;
class EffectManager;
class FixedRenderList;
class GizmoRenderer;
class MainRenderer;
class OverlayRenderer;
class VeskCamera;

// The one implementation of a 3D view: camera, window targets, lights, pass chain, gizmo and
// overlay passes, and (in a view that shows tile caches) a tile cache renderer, all drawing with
// the device the graphics share hands to every view.
class SVVISUAL_EXPORT VeskGraphicsContext : public GraphicsContext {
public:
    // The process clock in seconds.
    using Clock = double (*)();

    VeskGraphicsContext();
    ~VeskGraphicsContext() override;
    VeskGraphicsContext(const VeskGraphicsContext&) = delete;
    VeskGraphicsContext& operator=(const VeskGraphicsContext&) = delete;

    // Throws orv::wexception when the shared device cannot be made.
    void Initialize(IContextWindow* window, const wchar_t* resourcePath, double lodQuality,
                    bool useTileCacheRenderer) override;
    int DeviceWidth() const override;
    int DeviceHeight() const override;
    void Render() override;
    void Render(bool offline, bool noPresent, Vesk::Devices::IRenderCamera* camera);
    void RenderLater() override;
    void Resize(int width, int height) override;
    void AddGizmo(AGizmo* gizmo) override;
    void RemoveGizmo(AGizmo* gizmo) override;
    ICamera* Camera() override;
    double GetFPS() const override;
    void SetLodStrategyEnabled(bool enabled) override;
    bool GetLodStrategyEnabled() const override;
    void Clear() override;
    void ChangeSkyType(SkyType type, const std::wstring& path) override;
    bool AddRenderCallback(IGraphicsContextRenderCallback* callback) override;
    void RemoveRenderCallback(IGraphicsContextRenderCallback* callback) override;

    // False suspends frames; returns only once a running frame has ended. Never call it from a
    // render callback: it would wait for its own frame.
    virtual void enableRendering(bool enable);
    virtual void AddGizmo(AGizmo3D* gizmo);
    virtual void AddGizmo(AGizmo2D* gizmo);
    virtual void RemoveGizmo(AGizmo3D* gizmo);
    virtual void RemoveGizmo(AGizmo2D* gizmo);

    // The view's gizmo identities for ID-buffer picking (an invalid one when the node cannot
    // get one); forgetting an unknown node changes nothing.
    ObjectInfo RegisterGizmo(Vesk::Graphics::ARenderNode* node);
    void UnregisterGizmo(Vesk::Graphics::ARenderNode* node);
    // Resources every 3D gizmo of the view shares, made on first use and kept while the context
    // lives; borrowed (callers that keep one take their own reference).
    Vesk::Devices::SimpleMesh* GetCubeMesh();
    Vesk::Devices::SimpleMesh* GetConeMesh();
    Vesk::Devices::ARenderEffect* GetGizmoEffect();

    void setClearColor(const Vesk::vec4<float>& color);
    Vesk::vec4<float> clearColor() const;
    // Applies the options; false when the multisampling was corrected to off (in o as well).
    bool setVisOptions(VisOptions& o);
    const VisOptions& getVisOptions() const;

    Vesk::Devices::GraphicScheme* GetSceneLighting() const;
    const std::shared_ptr<EffectManager>& effectManager() const;
    Vesk::Devices::AVirtualDevice* Device() const;
    Vesk::Graphics::ARenderList* WorldRenderList() const;
    Vesk::Graphics::StandardObjectManager* ObjectManager() const;
    const wchar_t* ResourcePath() const;
    IContextWindow* Handle() const;
    bool IsUsingDx9() const;

    // The 3D and 2D gizmo worlds, the pass chain and the window targets (for tests and tools).
    Vesk::Graphics::ARenderList* GizmoRenderList() const;
    FixedRenderList* OverlayRenderList() const;
    std::shared_ptr<MainRenderer> GetMainRenderer() const;
    Vesk::Devices::ATarget* WindowColorTarget() const;
    Vesk::Devices::ATarget* WindowDepthTarget() const;
    const Vesk::Objects::ADevMatrix& ViewProjection() const;
    bool UsesTileCacheRenderer() const;
    // The frame clock (TimingTool by default); for tests and video timing.
    void SetClock(Clock clock);
    // Makes the tile cache renderer of contexts initialised with tile caches from now on;
    // without one such contexts draw without tile caches.
    static void SetTileRendererFactory(ContextTileRendererFactory factory);

protected:
    void RenderInternal(bool offline, bool noPresent, Vesk::Devices::IRenderCamera* camera);
    void UpdateDefaultTargets();
    void SetTargets(Vesk::Devices::ATarget* color, Vesk::Devices::ATarget* depth);
    void SetStageOutputs(Vesk::Devices::ATarget* color, Vesk::Devices::ATarget* depth);
    void ConstructOverlayRenderer();
    void ConstructLights();
    void UpdateLights(Vesk::Devices::IRenderCamera* camera);
    void UpdateCameraProjection(Vesk::Devices::IRenderCamera* camera,
                                Vesk::Objects::ADevMatrix* viewProjection);

private:
    friend class AGizmo;
    // Every gizmo made on this context, shown or not, so that the context can tell each one
    // when it goes away first.
    void AttachGizmo(AGizmo* gizmo);
    void DetachGizmo(AGizmo* gizmo);

    struct Private;
    Private* d;
};

} // namespace orv
