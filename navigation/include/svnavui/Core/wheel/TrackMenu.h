#pragma once

#include <vector>

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/Core/timing/Stopwatch.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class DynamicIcon2D;
class PixelIcon2D;
class RegionListener;
class Renderer;
class ResourceIcon2D;

// One region of a wheel menu, copied by value. Its colour key is the flat colour the region is
// painted in on the menu's colour map.
struct SVNAVUI_EXPORT MenuRegion {
    double color[3] = {0.0, 0.0, 0.0};
    RegionListener* listener = nullptr;      // owned by the menu once added
    ResourceIcon2D* highlightIcon = nullptr; // owned
    ResourceIcon2D* wordsIcon = nullptr;     // owned; may be null
    int labelStringId = kNoString;
    int tooltipStringId = kNoString;
    int cursorTextStringId = kNoString;
    DynamicIcon2D* labelIcon = nullptr; // the renderer's shared string icons while loaded
    DynamicIcon2D* tooltipIcon = nullptr;
    DynamicIcon2D* cursorTextIcon = nullptr;
    CursorID cursor = kArrowCursor;
    bool sticky = false; // read on the first region only: three-pixel hover hysteresis
    bool enabled = true;
    bool wrapsPointer = true;
    int id = -1;
};

// A picture-based circular menu that follows the pointer. The region under the pointer is found
// by the colour of the colour map there, not by geometry; the region's behaviour gets the
// pointer and key events while its region is hovered or pressed.
class SVNAVUI_EXPORT TrackMenu {
public:
    TrackMenu();
    TrackMenu(const TrackMenu&) = delete;
    TrackMenu& operator=(const TrackMenu&) = delete;
    virtual ~TrackMenu();

    virtual void SetCameraOperations(CameraOperations* operations) {
        cameraOperations = operations;
    }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual bool Create();
    virtual bool Destroy();
    virtual void Render();
    virtual void MouseMove(int x, int y);
    virtual void ButtonDown(int x, int y);
    virtual void ButtonUp(int x, int y);
    virtual bool KeyDown(int key);
    virtual bool KeyUp(int key);
    virtual void Resize(int width, int height);
    virtual void MoveTo(int x, int y);
    virtual bool ShowContextMenu();
    virtual bool AddRegion(MenuRegion region);
    virtual bool SetDefaultRegion(MenuRegion region);
    virtual bool LoadColorMap(TextureID texture);
    virtual bool LoadAlternateColorMap(TextureID texture);
    virtual void UseAlternateColorMap(bool alternate);
    virtual bool SetMenuID(MenuID id);
    virtual MenuRegion* GetRegion(int index);
    virtual void SetCurrentRegion(const MenuRegion& region) { currentRegion = region; }
    virtual MenuRegion* GetCurrentRegion() { return &currentRegion; }
    virtual PixelIcon2D* GetColorMap() { return colorMap; }
    virtual void SetSize(int width, int height);
    virtual void SetOpacity(float value);
    virtual void Draw();
    virtual void Update();

    void SetShown(bool shown);
    void SetResourcesLoaded(bool loaded);
    void SetInteractive(bool on);
    // True when the hovered picture changed.
    bool UpdateHover();
    // True when the menu moved.
    bool UpdatePosition();
    // True when the tooltip's visibility changed.
    bool UpdateTooltipVisibility();
    // The point of the wheel nearest target on the segment from centre: target itself when it
    // lies on the wheel.
    Vector2 FindEdgePoint(const Vector2& centre, const Vector2& target) const;
    void SetFixedPosition(bool fixed) { fixedPosition = fixed; }
    // Pointers to the wheel settings showToolTips, showHUDMessages, showToolCursorText; a null
    // switch counts as on.
    void SetDisplaySwitches(const bool* toolTips, const bool* hudMessages, const bool* cursorText);
    bool ShowsToolTips() const { return !showToolTips || *showToolTips; }
    bool ShowsHUDMessages() const { return !showHUDMessages || *showHUDMessages; }
    bool ShowsToolCursorText() const { return !showToolCursorText || *showToolCursorText; }

    CameraOperations* GetCameraOperations() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    int GetViewWidth() const { return viewWidth; }
    int GetViewHeight() const { return viewHeight; }
    bool IsPressed() const { return pressed; }
    bool IsShiftDown() const { return shiftDown; }
    bool IsCtrlDown() const { return ctrlDown; }
    bool IsShown() const { return shown; }
    bool IsInteractive() const { return interactive; }
    bool AreResourcesLoaded() const { return resourcesLoaded; }
    int RegionCount() const { return static_cast<int>(regions.size()); }
    MenuRegion& DefaultRegion() { return defaultRegion; }
    MenuID GetMenuID() const { return menuId; }
    int Width() const { return width; }
    int Height() const { return height; }
    float GetOpacity() const { return opacity; }
    const Stopwatch& TooltipStopwatch() const { return tooltipStopwatch; }

    PixelIcon2D* colorMap = nullptr;
    PixelIcon2D* primaryColorMap = nullptr;
    PixelIcon2D* alternateColorMap = nullptr;
    std::vector<MenuRegion> regions;
    MenuRegion currentRegion;
    MenuRegion defaultRegion;
    MenuID menuId = 0;
    bool interactive = true;
    int viewWidth = 0, viewHeight = 0;
    int pointerX = 0, pointerY = 0;
    int dragOffsetX = 0, dragOffsetY = 0;
    bool pressed = false;
    bool shiftDown = false;
    bool ctrlDown = false;
    bool shown = false;
    bool resourcesLoaded = false;
    bool fixedPosition = false;
    bool showingContextMenu = false;
    bool locked = false; // no hover update, pointer moves or following
    bool busy = false;   // no hover update while a region's tool runs
    bool showsOverlayImage = false;
    ResourceIcon2D* overlayImage = nullptr; // not owned
    int width = 128, height = 128;
    float opacity = 1.0f;
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    Stopwatch tooltipStopwatch;
    bool sizeFixed = true;
    CursorID shownCursor = kArrowCursor;

private:
    void RequestUpdate();
    bool LoadMap(TextureID texture, PixelIcon2D*& map);
    // The highlight, words and label icons of every region and of the default region take the
    // colour map's position.
    void PlaceIcons();
    void LoadRegion(MenuRegion& region, bool load, bool withStrings);

    const bool* showToolTips = nullptr;
    const bool* showHUDMessages = nullptr;
    const bool* showToolCursorText = nullptr;
};

} // namespace Orbitra
