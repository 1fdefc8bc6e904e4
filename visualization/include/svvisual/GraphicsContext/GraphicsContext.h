#pragma once

#include <string>

#include "svvisual/Renderer/SkyNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class AGizmo;
class ICamera;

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
class SVVISUAL_EXPORT GraphicsContext {
public:
    virtual ~GraphicsContext();
    virtual void Initialize(IContextWindow* window, const wchar_t* resourcePath, double lodQuality,
                            bool useTileCacheRenderer) = 0;
    virtual int DeviceWidth() const = 0;
    virtual int DeviceHeight() const = 0;
    virtual void Render() = 0;
    virtual void RenderLater() = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void AddGizmo(AGizmo* gizmo) = 0;
    virtual void RemoveGizmo(AGizmo* gizmo) = 0;
    virtual ICamera* Camera() = 0;
    virtual double GetFPS() const = 0;
    virtual void SetLodStrategyEnabled(bool enabled) = 0;
    virtual bool GetLodStrategyEnabled() const = 0;
    virtual void Clear() = 0;
    virtual void ChangeSkyType(SkyType type, const std::wstring& path) = 0;
    virtual bool AddRenderCallback(IGraphicsContextRenderCallback* callback) = 0;
    virtual void RemoveRenderCallback(IGraphicsContextRenderCallback* callback) = 0;
};

} // namespace orv
