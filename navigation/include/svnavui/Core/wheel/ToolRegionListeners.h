#pragma once

#include <memory>

#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CenterTool;
class DynamicIcon2D;
class Gyrodial;
class LookTool;
class OrbitTool;
class PanTool;
class RectZoomTool;
class Tool;
class ZoomTool;

// Wheel regions that run a mouse tool for the duration of a press. The tool borrows the menu's
// camera operations and renderer and the wheel's rewind history; the menu is hidden while the
// tool works.
class SVNAVUI_EXPORT ToolRegionListener : public RegionListener {
public:
    ToolRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
        : RegionListener(owner), wheel(gyrodial) {}
    ~ToolRegionListener() override;

    Gyrodial* wheel;

protected:
    void Lend(Tool& tool);
    void ShowMenu(bool show);
    bool ShowsHUDMessages() const;
    bool OnBasicWheel() const;
};

class SVNAVUI_EXPORT OrbitRegionListener : public ToolRegionListener {
public:
    OrbitRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel, int hintString,
                        bool alwaysUpright);
    ~OrbitRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;
    OrbitTool& GetTool() { return *tool; }

    int ballLabelId;
    int hintStringId;
    DynamicIcon2D* hintIcon = nullptr;
    bool alwaysUpright;
    std::unique_ptr<OrbitTool> tool;
};

class SVNAVUI_EXPORT PanRegionListener : public ToolRegionListener {
public:
    PanRegionListener(TrackMenu* owner, Gyrodial* gyrodial);
    ~PanRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;

    std::unique_ptr<PanTool> tool;
};

class SVNAVUI_EXPORT LookRegionListener : public ToolRegionListener {
public:
    LookRegionListener(TrackMenu* owner, Gyrodial* gyrodial);
    ~LookRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;

    std::unique_ptr<LookTool> tool;
};

class SVNAVUI_EXPORT CenterRegionListener : public ToolRegionListener {
public:
    CenterRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel);
    ~CenterRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void Render() override;
    void SetActive(bool active) override;

    int hintStringId = 32; // "Click or drag on model to set Pivot"
    DynamicIcon2D* hintIcon = nullptr;
    std::unique_ptr<CenterTool> tool;
};

// Zooms by dragging or clicking; with Shift held (where allowed) draws a zoom window instead.
class SVNAVUI_EXPORT ZoomRegionListener : public ToolRegionListener {
public:
    ZoomRegionListener(TrackMenu* owner, Gyrodial* gyrodial, int ballLabel, int zoomInLimit,
                       int zoomOutLimit, bool limitToScene, bool zoomWindowAllowed);
    ~ZoomRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void Render() override;
    void SetActive(bool active) override;
    ZoomTool& GetZoomTool() { return *zoomTool; }
    RectZoomTool& GetRectZoomTool() { return *rectTool; }
    int Mode() const { return mode; }

    std::unique_ptr<ZoomTool> zoomTool;
    int ballLabelId;
    int zoomInLimitString;
    DynamicIcon2D* zoomInLimitIcon = nullptr;
    int zoomOutLimitString;
    DynamicIcon2D* zoomOutLimitIcon = nullptr;
    DynamicIcon2D* zoomLabelIcon = nullptr; // string 56
    bool zoomWindowAllowed;
    std::unique_ptr<RectZoomTool> rectTool;
    int mode = 0;                                 // 0 zoom, 1 zoom window
    DynamicIcon2D* zoomWindowLabelIcon = nullptr; // string 57

private:
    bool ToolsHandled() const;
};

} // namespace Orbitra
