/*
 * Lets a press on a wheel region drive a camera tool such as orbit, pan, look, zoom or walk. The
 * menu calls a listener through the RegionListener interface, and the concrete classes here
 * override the pointer handlers and Render around tools they own by unique_ptr. The shared base
 * supplies the helpers that equip a tool and show or hide the menu. Listeners with string icons
 * also override SetActive, and those that react to keys override KeyDown and KeyUp. Zoom and
 * look-move each hold two tools and an int mode that tells which one is in use.
 */
#pragma once

#include <memory>

#include "svnavui/Core/wheel/RegionListener.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// Declarations suffice because the classes below hold these types only by pointer, reference or
// unique_ptr. Deleting through a unique_ptr needs the complete type, so the constructors and
// destructors of the listeners that own tools must stay out of line, where the tool headers are
// included.
class CenterTool;
class DynamicIcon2D;
class Gyrodial;
class LookAtTool;
class LookMoveTool;
class LookTool;
class WalkTool;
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
    // The listeners in OperationRegionListeners.h inherit this constructor with a using
    // declaration, so a change to its parameters changes theirs too.
    ToolRegionListener(TrackMenu* owner, Gyrodial* gyrodial)
        : RegionListener(owner), wheel(gyrodial) {}
    ~ToolRegionListener() override;

    // Plain back pointer: the wheel holds its menus by unique_ptr and a menu owns its listeners,
    // so a listener must not delete it.
    Gyrodial* wheel;

protected:
    // Takes the Tool base so that one routine serves different tools. A caller needs the concrete
    // tool's full definition for the conversion.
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
    // Starts null. Under the base class's SetActive rule it is a renderer resource, taken on true
    // and given back on false, so drawing code has to allow for null.
    DynamicIcon2D* hintIcon = nullptr;
    bool alwaysUpright;
    std::unique_ptr<OrbitTool> tool;
};

// Has no string icons, so it leaves SetActive to the base, as LookRegionListener does.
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

    // ForwardRegionListener's target hint uses string 32 as well, so a new wording for that string
    // shows up in both places.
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

    // Members are initialised in declaration order, so this tool is built before ballLabelId and
    // the limit strings are set. Its initialiser must read the constructor's parameters, not those
    // members.
    std::unique_ptr<ZoomTool> zoomTool;
    int ballLabelId;
    int zoomInLimitString;
    DynamicIcon2D* zoomInLimitIcon = nullptr;
    int zoomOutLimitString;
    DynamicIcon2D* zoomOutLimitIcon = nullptr;
    DynamicIcon2D* zoomLabelIcon = nullptr; // string 56
    bool zoomWindowAllowed;
    std::unique_ptr<RectZoomTool> rectTool;
    // Both tools are members whatever the mode, so a switch only changes which one is addressed
    // and constructs nothing.
    int mode = 0;                                 // 0 zoom, 1 zoom window
    DynamicIcon2D* zoomWindowLabelIcon = nullptr; // string 57

private:
    bool ToolsHandled() const;
};

// Walks; Shift held switches the region to up/down, the plus key speeds up while walking.
class SVNAVUI_EXPORT WalkRegionListener : public ToolRegionListener {
public:
    WalkRegionListener(TrackMenu* owner, Gyrodial* gyrodial);
    ~WalkRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void Render() override;
    void SetActive(bool active) override;
    WalkTool& GetTool() { return *tool; }

    std::unique_ptr<WalkTool> tool;
    // Position 0, 0 is also a valid pointer position, so this flag, not savedX and savedY, has to
    // tell whether a restore is due.
    bool restorePointerPending = false;
    int savedX = 0, savedY = 0;
    bool walkHintArmed = true;
    bool walkHintShown = true;
    bool heightHintArmed = true;
    double savedSpeedFactor = -1.0;
    DynamicIcon2D* walkHint = nullptr;     // string 35
    DynamicIcon2D* warningLabel = nullptr; // string 37
    DynamicIcon2D* heightHint = nullptr;   // string 39

private:
    void UpdateHints();
};

// Looks around and slides with the arrow keys; with Shift (where switched on) looks at a face.
class SVNAVUI_EXPORT LookMoveRegionListener : public ToolRegionListener {
public:
    LookMoveRegionListener(TrackMenu* owner, Gyrodial* gyrodial);
    ~LookMoveRegionListener() override;
    void MouseMove(int x, int y) override;
    void ButtonDown(int x, int y) override;
    void ButtonUp(int x, int y) override;
    void KeyDown(int key) override;
    void KeyUp(int key) override;
    void Render() override;
    void SetActive(bool active) override;
    int Mode() const { return mode; }
    LookMoveTool& GetLookMoveTool() { return *lookMoveTool; }
    LookAtTool& GetLookAtTool() { return *lookAtTool; }

    int mode = 0;                       // 0 look and move, 1 look at
    DynamicIcon2D* arrowHint = nullptr; // string 29
    // Starts on and has no constructor parameter, unlike zoomWindowAllowed, so a caller that wants
    // no look-at mode clears this public member after construction.
    bool lookAtAllowed = true;
    std::unique_ptr<LookMoveTool> lookMoveTool;
    DynamicIcon2D* lookLabel = nullptr; // string 50
    std::unique_ptr<LookAtTool> lookAtTool;
    DynamicIcon2D* lookAtLabel = nullptr; // string 58

private:
    bool ToolsHandled() const;
};

} // namespace Orbitra
