#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/RenderList.h"
#include "Vesk/Stages.h"
#include "svcore/BBox.h"
#include "svcore/Ray.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/images/IImage.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svcore/sff/TileCoords.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/GraphicsContext.h"
#include "svvisual/SvVisualExport.h"
#include "svvisual/TileCacheRenderer/LODRenderer/ContextTileRenderer.h"

namespace orv {

class AGizmo;
class AGizmo2D;
class DebugConsole;
class AGizmo3D;
class EffectManager;
class FixedRenderList;
class GizmoRenderer;
class IHighlighting;
class MainRenderer;
class OverlayRenderer;
class TileSetRegion;
class VeskCamera;

// Receives the finished frames of a video export. It reads the target's pixels during the
// call; the target stays the context's. Never deleted through this interface.
class SVVISUAL_EXPORT ICaptureFrame {
public:
    virtual bool sendFrame(Vesk::Devices::ATarget* colorTarget) = 0;

protected:
    ~ICaptureFrame() = default;
};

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
    void SceneToScreen(const Vec<3, float>& scene, Vec<3, float>& screen) override;
    void ScreenToSceneRay(float x, float y, Vec<3, float>& direction) const override;
    void RayIntersection(const Vec<2, int>& pixel, bool selectionHint,
                         std::vector<IntersectionInfo>& hits) override;
    void Render() override;
    void Render(bool offline, bool noPresent, Vesk::Devices::IRenderCamera* camera);
    void RenderLater() override;
    void Resize(int width, int height) override;
    void AddGizmo(AGizmo* gizmo) override;
    void RemoveGizmo(AGizmo* gizmo) override;
    void LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                       const std::wstring& dataFolder,
                       const std::shared_ptr<const TileCacheSync>& sync,
                       const std::shared_ptr<ITileSource>& source) override;
    void UnloadTileCache(const wchar_t* cacheFolder, const wchar_t* namePrefix) override;
    void UnloadAllTileCaches() override;
    ICamera* Camera() override;
    double GetFPS() const override;
    void SetLodStrategyEnabled(bool enabled) override;
    bool GetLodStrategyEnabled() const override;
    void Clear() override;
    void ChangeSkyType(SkyType type, const std::wstring& path) override;
    // Control+Shift+C prints the camera; Control+Shift+K reads one debug command from standard
    // input (see SetConsoleInputEnabled).
    void OnKeyPressed(int key, KeyboardModifier modifiers) override;
    std::shared_ptr<ViewSync> getViewSync() override;
    void setLayerVisible(int64_t layer, bool visible) override;
    bool isLayerVisible(int64_t layer) override;
    void setLayerLODEnabled(int64_t layer, bool enabled) override;
    bool getLayerLODEnabled(int64_t layer) override;
    bool AddRenderCallback(IGraphicsContextRenderCallback* callback) override;
    void RemoveRenderCallback(IGraphicsContextRenderCallback* callback) override;
    bool TileCacheExtentInitialized() override;

    // Brackets a refresh of regenerated tiles: the loader pauses, and rendering is off while
    // the changed tiles are marked outdated.
    virtual void modificationBegin();
    virtual void tilesModified(const TileSetRegion* region, const std::set<TileCoords>* tiles,
                               const std::set<int64_t>* layers);
    virtual void modificationEnd();
    // False suspends frames; returns only once a running frame has ended. Never call it from a
    // render callback: it would wait for its own frame.
    virtual void enableRendering(bool enable);
    // False (and nothing changed) when a target of that size cannot be made or the rate is not
    // positive.
    virtual bool startVideoExport(const std::shared_ptr<ICaptureFrame>& receiver, int width,
                                  int height, double frameRate);
    virtual void renderNextVideoFrame();
    virtual void stopVideoExport();
    virtual void AddGizmo(AGizmo3D* gizmo);
    virtual void AddGizmo(AGizmo2D* gizmo);
    virtual void RemoveGizmo(AGizmo3D* gizmo);
    virtual void RemoveGizmo(AGizmo2D* gizmo);
    virtual void setHighlighting(const std::shared_ptr<IHighlighting>& highlighting);
    virtual void setGizmoHighlighting(const ObjectInfo& object, const Color4B& color);

    // The window's image rendered once with the camera (the view's camera when null).
    std::shared_ptr<IImage> screenShot(Vesk::Devices::IRenderCamera* camera);

    // ---- frames on demand ----
    // Whether a frame drawn now would show something the window's last frame did not: no frame
    // reached the window yet, or since then the camera, the window's size or the scene changed
    // (tile sets and tiles, highlighting, layers, options, sky, gizmos, edits, objects added or
    // removed, RenderLater), or the tile cache renderer has work under way. Animated effects
    // (water) alone do not count: they stand still while nothing else changes. GUI thread.
    bool NeedsFrame() const;
    // Whether the tile cache renderer still waits for tiles its last frame asked for (false
    // without one).
    bool TilesPending() const;
    // A view that draws no frames while nothing changes rests the frame clock meanwhile: the
    // time of the frames (the render callbacks', the animated effects') leaves out the rest,
    // so that what animates goes on after it from where it stood. The next frame ends a rest.
    void SetClockResting(bool resting);

    // ---- coordinates and ray queries ----
    void ScreenToScenePoint(float x, float y, float depth, Vec<3, float>& scene) const;
    void TileToScene(Vec<3, float>& scene, const Vec<3, double>& world) const;
    void SceneToTile(Vec<3, double>& world, const Vec<3, float>& scene) const;
    bool RayIntersectBVH(Vec<3, float>& hit, const Ray<3, float>& ray,
                         Vec<3, float>* normal = nullptr);
    bool RayIntersectBVH(Vec<3, float>& hit, const Vec<2, int>& pixel,
                         Vec<3, float>* normal = nullptr);
    bool RayIntersectBVH(Vec<3, float>& hit, const Vec<3, double>& worldOrigin,
                         const Vec<3, double>& worldDirection);
    // Puts the point on the ground tile sets below it (from 10000 units above); unchanged when
    // nothing is hit.
    void FindElevation(Vec<3, double>& point);
    BBox<3, float> worldExtent() const;
    BBox<3, float> getTileCacheExtent() const;
    Vec<3, double> SceneOrigin() const;

    // ---- tile sets being edited, shared models ----
    Vesk::Graphics::GroupNode* BeginEdit(const std::vector<ObjectInfo>& objects);
    void EndEdit();
    // The render list of a shared model file, loaded once; null when it cannot be loaded. The
    // context keeps the list.
    Vesk::Graphics::ARenderList* GetInstancedModel(const wchar_t* path);

    // ---- ID-buffer picking ----
    bool getIDAtPixel(const Vec<2, int>& pixel, ObjectInfo& out, bool wholeFeatures);
    void getIDsInRegion(const Vec<2, int>& from, const Vec<2, int>& to,
                        std::vector<TileSetSelection>& out, bool wholeFeatures);
    ObjectInfo RegisterGizmo(Vesk::Graphics::ARenderNode* node);
    void UnregisterGizmo(Vesk::Graphics::ARenderNode* node);

    // ---- debug console ----
    DebugConsole& Console() const;
    // Control+Shift+K blocks on the console's input until a line arrives, so it reads only
    // when the application turned this on with its testing options; off by default, so that a
    // terminal never freezes the program. input null means standard input.
    static void SetConsoleInputEnabled(bool enabled, std::istream* input = nullptr);
    static bool ConsoleInputEnabled();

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
    virtual void updateHighlighting(int64_t layer);
    virtual void updateHighlighting(const std::map<ObjectInfo, Color4B>& changes);
    virtual void clearHighlighting(int64_t layer);

private:
    // Counts a change of what the frames show, for NeedsFrame; any thread.
    void SceneChanged();
    void RegisterDebugCommands();
    void debug_enableSceneUpdates(bool enable);
    friend class AGizmo;
    // Every gizmo made on this context, shown or not, so that the context can tell each one
    // when it goes away first.
    void AttachGizmo(AGizmo* gizmo);
    void DetachGizmo(AGizmo* gizmo);

    struct Private;
    Private* d;
};

} // namespace orv
