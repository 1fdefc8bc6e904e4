#pragma once

#include <set>
#include <string>
#include <vector>

#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/ResourceIds.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/Core/timing/Animation.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class Renderer;
class ToolbarObserver;

// A bar of square buttons drawn over the view: it measures and places its items along a
// horizontal or vertical strip docked at a view edge (dock states 0..3: left, top, right,
// bottom) or at a corner beside the orientation cube (4..7: top-left, top-right,
// bottom-right, bottom-left), moves what does not fit into a more-controls overflow, tracks
// hover and presses, slides and fades, lets the user drag it by its grip to another edge,
// and tells its observers of every action. What an item does is up to the observers.
// Pixels are view pixels with y up.
class SVNAVUI_EXPORT Toolbar {
public:
    struct Colour {
        double r, g, b, a;
    };

    Toolbar();
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;
    virtual ~Toolbar();

    virtual void ReloadTextures();
    virtual bool Initialize();
    virtual bool Shutdown();
    virtual void Refresh();
    virtual void Render();
    virtual bool MouseMove(int x, int y);
    virtual bool LeftButtonDown(int x, int y);
    virtual bool LeftButtonUp(int x, int y);
    virtual bool RightButtonDown(int x, int y);
    virtual bool RightButtonUp(int x, int y);
    virtual void NotifyItemClicked(ToolbarItem& item);
    virtual void NotifyItemPressed(ToolbarItem& item);
    virtual void NotifyItemEntered(ToolbarItem& item);
    virtual void NotifyItemLeft(ToolbarItem& item);
    virtual void NotifyFlyoutPressed(ToolbarItem& item);
    virtual void NotifyItemContextMenu(ToolbarItem& item);
    virtual void NotifyItemOverflowChanged(ToolbarItem& item);
    virtual void NotifyDockStateChanged();
    virtual void NotifyDragFinished();

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    void SetFlyoutIcon(TextureID texture, int width, int height);
    void SetGripIcon(int orientation, TextureID texture, int width, int height);
    void SetMoreIcon(int orientation, TextureID texture, int width, int height);
    void SetCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                        TextureID bottomRight, int width, int height);
    void SetHeaderCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                              TextureID bottomRight, int width, int height);

    void SetDockState(int state);
    int DockState() const { return m_dockState; }
    bool IsHorizontal() const { return m_horizontal; }
    Vector2& EdgeOffset() { return m_edgeOffset; }
    Vector2& CornerOffset() { return m_cornerOffset; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    void SetSuspended(bool suspended);
    bool IsSuspended() const { return m_suspended; }
    void SetViewSize(int width, int height);
    void SetReservedArea(int width, int height);
    void SetMaximumLengths(int horizontal, int vertical);
    void SetObstacle(const Box2& box) { m_obstacle = box; }
    void SetObstacleCorner(int corner) { m_obstacleCorner = corner; }
    bool ConvertToEdgeDocking();
    void SetAnimationsEnabled(bool enabled) { m_animationsEnabled = enabled; }

    bool AddObserver(ToolbarObserver* observer);
    void RemoveObserver(ToolbarObserver* observer);

    // The owner fills the list directly (appending, or inserting at the front).
    std::vector<ToolbarItem>& Items() { return m_items; }
    bool HasItem(int id) const;
    bool IsItemEnabled(int id) const;
    bool IsItemHidden(int id) const;
    bool IsItemOverflowed(int id) const;
    bool IsItemChecked(int id) const;
    bool SetItemEnabled(int id, bool enabled);
    bool SetItemHidden(int id, bool hidden);
    bool SetItemChecked(int id, bool checked);
    bool SelectItem(int id);

    std::wstring TooltipText() const;
    int HoveredItemId() const;
    bool Contains(int x, int y);
    bool IsCursorInBar() const { return m_cursorInBar; }
    bool IsCursorNearBar() const { return m_cursorNearBar; }
    bool IsItemPressed() const { return m_itemPressed; }
    bool IsDragging() const { return m_dragging; }

    // The current (possibly animated) outer rectangle and its hot margin.
    Box2 BarBox();
    Box2 HotBox();
    double CurrentOpacity() { return m_opacity.Evaluate(); }
    // The lengths the bar may take along the view edge.
    int AvailableHorizontalLength() const;
    int AvailableVerticalLength(int thickness) const;
    void Layout();
    void ClampOffset();

    static const Colour kBackground, kFrameDark, kFrameLight, kHoverFill, kPressedFill, kItemBorder,
        kCheckedFill, kHeaderFill, kSeparator;

private:
    void RequestRedraw();
    bool LoadTextures(bool releaseOnly);
    void SetPosition(double x, double y);
    void SetSize(double halfWidth, double halfHeight);
    void UpdateItemStates();
    bool UpdateItemState(int index);
    bool UpdateOpacity();
    double ProximityOpacity();
    bool StepFade();
    bool StepPosition(bool& finished);
    bool StepSize();
    void FinishDrag();
    // The steps of Layout: measure, move what does not fit to the overflow, place the bar, then
    // its items.
    void MeasureItems(double& L, double& M, int& close, int& customize, int& grip, int& more);
    void OverflowItems(double& length, double L, int customize, int& more);
    void PlaceBar(double L, double M);
    void PlaceItems(double length, int close, int grip, int more);
    ToolbarItem* FindHolder(int id);
    const ToolbarItem* FindHolder(int id) const;
    void TakeOver(ToolbarItem& flyout, const ToolbarItem& alternative);

    void DrawBackground();
    void DrawFrame();
    void DrawItem(ToolbarItem& item);
    void DrawRect(double left, double bottom, double right, double top, const Colour& colour,
                  int kind);
    void DrawLine(double x0, double y0, double x1, double y1, const Colour& colour);
    void DrawOutline(const Box2& box, const Colour& colour);
    bool HasHeader() const;
    int FirstShown(int type) const;

    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    ResourceIcon2D m_flyoutIcon;
    ResourceIcon2D m_gripIcons[2];   // horizontal, vertical
    ResourceIcon2D m_moreIcons[2];   // horizontal, vertical
    ResourceIcon2D m_cornerIcons[8]; // TL, TR, BL, BR, then the header variants
    int m_dockState = 2;
    bool m_horizontal = false;
    Vector2 m_cornerOffset;
    Vector2 m_edgeOffset;
    float m_minOpacity = 0.3f;
    float m_maxOpacity = 1.0f;
    int m_frameWidth = 2;
    int m_innerLineWidth = 1;
    int m_padding = 2;
    int m_headerGap = 5;
    int m_width = 0;
    int m_height = 0;
    int m_reservedWidth = 0;
    int m_reservedHeight = 0;
    int m_maxHorizontal = -1;
    int m_maxVertical = -1;
    Box2 m_obstacle;
    int m_obstacleCorner = 0;
    bool m_texturesLoaded = false;
    bool m_visible = false;
    bool m_suspended = false;
    bool m_redrawPending = false;
    AnimationSequence m_barX{0.0}, m_barY{0.0}, m_barHalfWidth{0.0}, m_barHalfHeight{0.0};
    AnimationSequence m_opacity{1.0};
    Vector2 m_cursor;
    Vector2 m_press;
    bool m_cursorInBar = false;
    bool m_cursorNearBar = false;
    bool m_leftDown = false;
    bool m_itemPressed = false;
    int m_pressedIndex = -1;
    bool m_hovering = false;
    int m_hoveredIndex = -1;
    bool m_dragging = false;
    Vector2 m_dragStartOffset;
    std::vector<ToolbarItem> m_items;
    std::vector<TextureID> m_loadedTextures;
    std::wstring m_tooltip;
    std::set<ToolbarObserver*> m_observers;
    bool m_positionAnimating = false;
    bool m_sizeAnimating = false;
    bool m_fading = false;
    bool m_animationsEnabled = false;
    bool m_animateNextPosition = false;
    bool m_animateNextSize = false;
    size_t m_laidOutCount = size_t(-1);
};

} // namespace Orbitra
