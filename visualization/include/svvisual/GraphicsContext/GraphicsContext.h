#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "svcore/Vec.h"
#include "svcore/runtime/ObjectInfo.h"
#include "svvisual/Renderer/SkyNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class AGizmo;
class ICamera;
class ITileSource;
class TileCacheSync;
class TileSetInfo;
class ViewSync;

// The window a context draws for: the view widget in the program, a plain object in tests.
class SVVISUAL_EXPORT IContextWindow {
public:
    virtual ~IContextWindow();
    // The client area in pixels.
    virtual void ClientSize(int& width, int& height) const = 0;
    // Invalidates the whole client area without erasing it; the repaint renders a frame.
    virtual void RequestRepaint() = 0;
    // The native surface handed to the graphics system; null draws off-screen only.
    virtual void* Surface() const = 0;
};

// Hooks of a frame: before anything is drawn, and after the scene and gizmos while the window
// targets are bound again. offline frames (video, screenshots) want no on-screen overlays.
class SVVISUAL_EXPORT IGraphicsContextRenderCallback {
public:
    virtual ~IGraphicsContextRenderCallback();
    virtual void BeforeRenderWorld(double time, bool offline) = 0;
    virtual void AfterRenderWorld(double time, bool offline) = 0;
};

// One 3D view that the graphics system draws into one window.
//
// Three coordinate systems meet here: world coordinates (double, the model's data and tiles),
// scene coordinates (float, world minus the scene origin, which the last loaded tile set sets)
// and screen coordinates (pixels from the top-left corner, y down, depth 0 near to 1 far).
class SVVISUAL_EXPORT GraphicsContext {
public:
    // Modifier bits handed to OnKeyPressed (those of the view's key events).
    enum KeyboardModifier : int {
        NoModifier = 0,
        ShiftModifier = 0x02000000,
        ControlModifier = 0x04000000,
        AltModifier = 0x08000000,
    };

    // One surface met by a ray through a pixel.
    struct IntersectionInfo {
        Vec<3, float> position{0.0f, 0.0f, 0.0f};
        // (0, 0, 0) when the picking path knows no normal.
        Vec<3, float> normal{0.0f, 0.0f, 0.0f};
        ObjectInfo object;
    };

    virtual ~GraphicsContext();
    virtual void Initialize(IContextWindow* window, const wchar_t* resourcePath, double lodQuality,
                            bool useTileCacheRenderer) = 0;
    virtual int DeviceWidth() const = 0;
    virtual int DeviceHeight() const = 0;
    // Through the view and projection of the last frame.
    virtual void SceneToScreen(const Vec<3, float>& scene, Vec<3, float>& screen) = 0;
    // The unit direction of the ray from the camera through a pixel (current camera).
    virtual void ScreenToSceneRay(float x, float y, Vec<3, float>& direction) const = 0;
    // Appends the surfaces under the pixel.
    virtual void RayIntersection(const Vec<2, int>& pixel, bool selectionHint,
                                 std::vector<IntersectionInfo>& hits) = 0;
    virtual void Render() = 0;
    virtual void RenderLater() = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void AddGizmo(AGizmo* gizmo) = 0;
    virtual void RemoveGizmo(AGizmo* gizmo) = 0;
    // Shows a tile set; its origin becomes the scene origin. An empty source makes one over
    // the tile set's cache folder.
    virtual void LoadTileCache(const std::shared_ptr<const TileSetInfo>& tileSet,
                               const std::wstring& dataFolder,
                               const std::shared_ptr<const TileCacheSync>& sync,
                               const std::shared_ptr<ITileSource>& source) = 0;
    virtual void UnloadTileCache(const wchar_t* cacheFolder, const wchar_t* namePrefix) = 0;
    virtual void UnloadAllTileCaches() = 0;
    virtual ICamera* Camera() = 0;
    virtual double GetFPS() const = 0;
    virtual void SetLodStrategyEnabled(bool enabled) = 0;
    virtual bool GetLodStrategyEnabled() const = 0;
    virtual void Clear() = 0;
    virtual void ChangeSkyType(SkyType type, const std::wstring& path) = 0;
    virtual void OnKeyPressed(int key, KeyboardModifier modifiers) = 0;
    virtual std::shared_ptr<ViewSync> getViewSync() = 0;
    virtual void setLayerVisible(int64_t layer, bool visible) = 0;
    virtual bool isLayerVisible(int64_t layer) = 0;
    virtual void setLayerLODEnabled(int64_t layer, bool enabled) = 0;
    virtual bool getLayerLODEnabled(int64_t layer) = 0;
    virtual bool AddRenderCallback(IGraphicsContextRenderCallback* callback) = 0;
    virtual void RemoveRenderCallback(IGraphicsContextRenderCallback* callback) = 0;
    virtual bool TileCacheExtentInitialized() = 0;
};

} // namespace orv
