/*
 * Gives a host one object to pass a 3D view's input, size changes and drawing to, and the small
 * adapters through which the view's widgets report back to it. Widgets are attached through
 * setters and held as plain pointers, while the three shortcut tools and the adapters belong to
 * the manager through unique pointers. The wheel, storyboard and cube adapters each hold a pointer
 * back to the manager; the fourth holds the rewind history instead and reacts to the end of a
 * shot. Cursor position, button and modifier flags, and the flags for running shortcuts are shared
 * state that lasts from one event to the next.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "svnavui/Core/animation/Shot.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/facetron/FacetronObserver.h"
#include "svnavui/Core/math/Box2.h"
#include "svnavui/Core/math/OrientedBox.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

// These types are used below only through pointers, so their names are enough here. The adapters'
// base classes do need their full definitions, which is why those headers are included.
class Cam3DController;
class CameraOperations;
class Facetron;
class MouseWheelZoomTool;
class NavigationBar;
class OrbitTool;
class PanTool;
class PivotBall;
class Renderer;
class Tool;
class Toolbar;
class ViewManager;

// A wheel that opens takes over from the current tool.
class SVNAVUI_EXPORT ViewManagerGyrodialObserver : public GyrodialObserver {
public:
    // Stores the pointer without owning the manager, so the manager must outlive the adapter.
    // Keeping the adapter in one of the manager's own members ties the two lifetimes together.
    explicit ViewManagerGyrodialObserver(ViewManager* manager) : m_manager(manager) {}
    void OnWheelShown(int index) override;
    void OnWheelClosed() override;

private:
    ViewManager* m_manager;
};

// Playback makes the widgets inert; showing or hiding the strip moves them.
class SVNAVUI_EXPORT ViewManagerStoryboardObserver : public StoryboardObserver {
public:
    explicit ViewManagerStoryboardObserver(ViewManager* manager) : m_manager(manager) {}
    void OnShown(int presentationMode) override;
    void OnHidden() override;
    // Playback can begin as a story, a sequence, a single shot or a preview, and each has its own
    // callback. A change to what happens at the start of playback has to cover all four, and
    // resuming as well.
    void OnStoryPlaybackStarted(Story* story) override;
    void OnSequencePlaybackStarted(Sequence* sequence) override;
    void OnShotPlaybackStarted(ShotData* shot) override;
    void OnShotPreviewStarted(ShotData* shot, bool loop) override;
    // A pause arrives here too, told apart from a real stop by the flag, and may be followed by
    // OnPlaybackResumed.
    void OnPlaybackStopped(bool paused) override;
    void OnPlaybackResumed() override;

private:
    ViewManager* m_manager;
};

// The cube moving to another corner moves everything laid out around it.
class SVNAVUI_EXPORT ViewManagerFacetronObserver : public FacetronObserver {
public:
    explicit ViewManagerFacetronObserver(ViewManager* manager) : m_manager(manager) {}
    // Clicks and drags on the cube need no answer from the manager, so these three bodies are
    // empty; only a change of corner has an effect.
    void OnRegionClicked(int) override {}
    void OnDragStarted(int) override {}
    void OnDragEnded() override {}
    void OnScreenLocationChanged(int location) override;

private:
    ViewManager* m_manager;
};

// Completes the rewind capture of a camera action when the shot it started ends.
class SVNAVUI_EXPORT ViewManagerRewindShotObserver : public ShotObserver {
public:
    // The history is fixed at construction and there is no setter, so a different history needs a
    // new adapter.
    explicit ViewManagerRewindShotObserver(RewindShot* history) : m_history(history) {}
    void OnShotEnd(Shot* shot, const CameraParameters& camera) override;

private:
    RewindShot* m_history;
};

// The hub of one 3D view's navigation input: routes every event to the first widget that takes
// it, runs the middle-button and mouse-wheel shortcuts, lays the widgets out and draws them.
// Positions are view pixels with the origin at the bottom left.
class SVNAVUI_EXPORT ViewManager {
public:
    ViewManager();
    // A copy could not work: the adapters point back to the manager they were made for, and the
    // owned tools have a single owner.
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;
    // The body must be compiled where the orbit, pan and wheel-zoom tools are complete types,
    // because destroying the unique pointers deletes them. Defaulting it in this header would
    // break that.
    virtual ~ViewManager();

    virtual void SetCameraOperations(CameraOperations* operations);
    virtual void SetRenderer(Renderer* renderer);
    virtual void SetCam3DController(Cam3DController* controller);
    virtual void SetNavigationBar(NavigationBar* bar);
    // The wheel, storyboard and cube report back through an adapter, so replacing one also means
    // moving its adapter. Left registered on the old widget, the adapter would go on driving this
    // manager.
    virtual bool SetGyrodial(Gyrodial* wheel);
    virtual bool SetStoryboard(Storyboard* storyboard);
    virtual bool SetFacetron(Facetron* cube);
    virtual bool AddToolbar(Toolbar* toolbar);
    virtual bool RemoveToolbar(Toolbar* toolbar);
    virtual bool Initialize();
    virtual bool Shutdown();
    virtual void Resize(int width, int height);
    virtual void UpdateLayout();
    virtual void Render(bool full);
    virtual void Render3D();
    virtual void RenderOverlay();
    virtual void RefreshCursor();
    virtual bool MouseMove(int x, int y);
    // One notch is 120 units, which the shortcut zoom tool counts as 4 pixels of travel. A delta
    // of 240 is therefore two notches, or 8 pixels.
    virtual bool MouseWheel(int x, int y, int delta);
    virtual bool LeftButtonDown(int x, int y);
    virtual bool LeftButtonUp(int x, int y);
    virtual bool MiddleButtonDown(int x, int y);
    virtual bool MiddleButtonUp(int x, int y);
    virtual bool RightButtonDown(int x, int y);
    virtual bool RightButtonUp(int x, int y);
    // The tools use the same codes: 0 is Shift, 1 is Control, and 3 to 6 are the up, down, right
    // and left arrows. Renumbering them here would break the tools' key handling.
    virtual bool KeyDown(int code);
    virtual bool KeyUp(int code);
    virtual bool FitSphere(const Vector3& center, double radius);
    virtual bool FitAll();
    virtual bool FitBox(const Vector3& center, const OrientedBox& box);
    virtual bool FitSelection();
    virtual bool FitToView();
    virtual bool LevelCamera();
    virtual bool CenterOn(const Vector3& point);
    virtual bool SetFacetronVisible(bool visible);
    virtual bool IsFacetronVisible();
    virtual bool SetNavigationBarVisible(bool visible);
    virtual bool IsNavigationBarVisible();
    virtual bool SetNavigationBarLinked(bool linked);
    virtual bool IsNavigationBarLinked();
    virtual bool SetReservedCornerEnabled(bool enabled);
    virtual bool IsReservedCornerActive();
    virtual bool SetReservedCornerSize(int width, int height);
    virtual int ReservedCornerWidth();
    virtual int ReservedCornerHeight();
    virtual bool AddTool(int id, Tool* tool);
    virtual Tool* RemoveTool(int id);
    virtual bool SetCurrentTool(int id);
    virtual int CurrentToolId();
    virtual void SetPresentation(bool on);
    virtual void BeginPlayback();
    virtual void EndPlayback();
    virtual bool CanToolTakeInput();
    virtual bool Is3DMouseAllowed();
    virtual bool CanStartShortcut();
    virtual bool CanUseWheelMenus();
    virtual bool IsGyrodialShown();
    virtual bool IsFacetronActive();
    virtual bool StartMouseShortcut();
    virtual bool EndMouseShortcut();
    virtual bool StartMouseOrbit();
    virtual bool EndMouseOrbit();
    virtual bool StartMousePan();
    virtual bool EndMousePan();
    // A wheel has no release event, so the gesture ends by time, half a second after the last
    // notch. Notches at 0.0 and 0.3 seconds form one gesture that ends at about 0.8 seconds.
    virtual bool StartWheelZoom();
    virtual bool EndWheelZoom();
    // A derived manager can override this to supply its own ball, but a call made from this
    // class's constructor would still run this class's version.
    virtual PivotBall* CreatePivotBall();
    virtual void DeleteTools();
    virtual bool IsInReservedCorner();
    virtual bool IsCursorOverToolbar();
    virtual void LinkNavigationBar();

    // The result refers to a string the caller does not own, so copy the text before keeping it.
    const std::wstring& GetTooltipText() const;

    // Read by the host after every button press: while set, it wraps the cursor at the view edges.
    bool WantsCursorWrap() const { return m_wrapCursor; }
    bool IsPresentation() const { return m_presentation; }
    bool IsPlayback() const { return m_playback; }
    bool IsMouseOrbitRunning() const { return m_mouseOrbit; }
    bool IsMousePanRunning() const { return m_mousePan; }
    bool IsWheelZoomRunning() const { return m_wheelZoom; }
    int ViewWidth() const { return m_width; }
    int ViewHeight() const { return m_height; }
    PivotBall* GetPivotBall() const { return m_pivotBall; }
    CameraOperations* GetCameraOperations() const { return m_operations; }
    Gyrodial* GetGyrodial() const { return m_wheel; }
    Facetron* GetFacetron() const { return m_cube; }
    NavigationBar* GetNavigationBar() const { return m_bar; }
    Storyboard* GetStoryboard() const { return m_storyboard; }
    Cam3DController* GetCam3DController() const { return m_controller; }
    Tool* CurrentTool() const { return m_currentTool; }
    // These three getters lend the tools out; ownership stays with the manager, so callers must
    // not delete them.
    OrbitTool* ShortcutOrbitTool() const { return m_orbitTool.get(); }
    PanTool* ShortcutPanTool() const { return m_panTool.get(); }
    MouseWheelZoomTool* ShortcutZoomTool() const { return m_zoomTool.get(); }
    // The cube's footprint rectangle in the view (zero size without a visible cube).
    Box2 FacetronFootprint() const;

private:
    void FacetronFootprintSize(int& w, int& h) const;
    bool StoryboardUnderCursor() const;
    bool StoryboardScrolling() const;
    bool StoryboardPlaying() const;
    bool IsCursorOverBar() const;
    void TellController(bool enabled);
    void ClearContinuousUpdate();
    void HideWheelForShortcut();
    // As a template, its body must be visible wherever it is instantiated, so callers belong in
    // the source file that defines it.
    template <class Action> bool CameraAction(Action action);

    // The widget pointers start as null and are filled in one by one, so code that uses one must
    // allow for it not being attached yet.
    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    Cam3DController* m_controller = nullptr;
    NavigationBar* m_bar = nullptr;
    Gyrodial* m_wheel = nullptr;
    Storyboard* m_storyboard = nullptr;
    Facetron* m_cube = nullptr;
    std::vector<Toolbar*> m_toolbars;
    // The map holds at most one tool per id.
    std::map<int, Tool*> m_tools;
    // The id starts at 0 while the tool pointer starts as null, so an id of 0 alone does not prove
    // that a tool is current.
    int m_currentToolId = 0;
    Tool* m_currentTool = nullptr;
    std::unique_ptr<OrbitTool> m_orbitTool;
    std::unique_ptr<PanTool> m_panTool;
    std::unique_ptr<MouseWheelZoomTool> m_zoomTool;
    PivotBall* m_pivotBall = nullptr;
    // The adapters are destroyed with the manager. A widget that lives longer must no longer have
    // its adapter registered by then, or it would call a destroyed object.
    std::unique_ptr<ViewManagerGyrodialObserver> m_wheelObserver;
    std::unique_ptr<ViewManagerStoryboardObserver> m_storyboardObserver;
    std::unique_ptr<ViewManagerFacetronObserver> m_cubeObserver;
    std::unique_ptr<ViewManagerRewindShotObserver> m_rewindObserver;
    // Both are 0 until a size is set, so code that divides by them, for an aspect ratio for
    // example, must check first.
    int m_width = 0, m_height = 0;
    // View pixels start at 0, so -1 cannot be mistaken for a real position before the first
    // pointer event.
    int m_cursorX = -1, m_cursorY = -1;
    int m_wheelDelta = 0;
    int m_leftPressX = 0, m_leftPressY = 0;
    bool m_left = false, m_middle = false, m_right = false;
    bool m_shift = false, m_ctrl = false;
    bool m_leftPressSeen = false;
    bool m_middleStartedShortcut = false;
    bool m_rightTaken = false;
    bool m_wrapCursor = false;
    bool m_pivotShown = false;
    bool m_cursorLeftCube = false;
    bool m_mouseOrbit = false, m_mousePan = false, m_wheelZoom = false;
    int m_wheelOffsetX = 0, m_wheelOffsetY = 0;
    // The size is kept apart from the enabled flag, so it can be set while the corner is off.
    int m_reservedWidth = 0, m_reservedHeight = 0;
    bool m_reservedEnabled = false;
    bool m_presentation = false;
    bool m_playback = false;
    std::wstring m_emptyText;
    // Mutable so that a const member such as GetTooltipText can store text here and return a
    // reference that stays valid after the call.
    mutable std::wstring m_tooltip;
};

} // namespace Orbitra
