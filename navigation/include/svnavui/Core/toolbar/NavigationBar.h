/*
 * Puts a navigation-specific layer over the general Toolbar. Mouse input enters through the bar,
 * and the toolbar reports what happened to NavigationBarToolbarObserver, which hands it to the
 * bar's OnToolbar methods; from there it goes out to the registered NavigationBarObserver objects,
 * which carry out the action. Items come from the bar itself and from observers asked to add their
 * own. The renderer, camera operations and toolbar pointers start null, so they have to be in
 * place before code that uses them runs.
 */
#pragma once

#include <set>
#include <string>

#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/toolbar/ToolbarObserver.h"
#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class CameraOperations;
class NavigationBar;
class NavigationBarObserver;
class Renderer;
class Toolbar;
class ToolbarItem;

// Hands the toolbar's notifications on to the navigation bar.
class SVNAVUI_EXPORT NavigationBarToolbarObserver : public ToolbarObserver {
public:
    // The bar is held as a raw pointer without ownership, so it has to outlive this observer.
    NavigationBarToolbarObserver(Toolbar* toolbar, NavigationBar* bar)
        : ToolbarObserver(toolbar), m_bar(bar) {}
    void OnItemClicked(ToolbarItem& item) override;
    bool OnItemPressed(ToolbarItem& item) override;
    // The bar has no handler for entering or leaving an item, so both notifications end here.
    void OnItemEntered(ToolbarItem&) override {}
    void OnItemLeft(ToolbarItem&) override {}
    bool OnFlyoutPressed(ToolbarItem& item) override;
    bool OnItemContextMenu(ToolbarItem& item) override;
    void OnItemOverflowChanged(ToolbarItem& item) override;
    void OnDockStateChanged() override;
    void OnDragFinished() override;

private:
    NavigationBar* m_bar;
};

// The navigation bar over the view: an on-screen toolbar holding the orientation-cube item,
// the navigation-wheel flyout, close, customize, grip and more-controls items, the
// camera-animation strip item and whatever the application adds (pan, zoom, orbit, look
// at). It keeps the bar's location (0 attached to the cube, 1..4 the left, top, right and
// bottom edges), visibility and item flags, and relays item actions to its observers.
class SVNAVUI_EXPORT NavigationBar {
public:
    NavigationBar();
    NavigationBar(const NavigationBar&) = delete;
    NavigationBar& operator=(const NavigationBar&) = delete;
    virtual ~NavigationBar();

    virtual void Resize(int width, int height);
    virtual void SetCubeShown(bool shown);
    virtual void SetLinkedToCube(bool linked);
    virtual void SetWheelType(int type);
    virtual bool Initialize();
    virtual bool Shutdown();
    virtual void Render();
    virtual bool MouseMove(int x, int y);
    virtual bool LeftButtonDown(int x, int y);
    virtual bool LeftButtonUp(int x, int y);
    virtual bool RightButtonDown(int x, int y);
    virtual bool RightButtonUp(int x, int y);
    virtual bool SelectItem(int id);
    virtual bool HasItem(int id);
    virtual bool SetItemEnabled(int id, bool enabled);
    virtual bool IsItemEnabled(int id);
    virtual bool SetItemHidden(int id, bool hidden);
    virtual bool IsItemHidden(int id);
    virtual bool SetItemChecked(int id, bool checked);
    virtual bool IsItemChecked(int id);
    // An override is not reached by a virtual call from the base constructor, so a subclass's
    // toolbar can only be made once construction is over.
    virtual Toolbar* CreateToolbar();
    virtual void BuildItems();
    virtual void AddClientItems();
    // Items live by value in the toolbar's vector, so a handler that adds or rebuilds items can
    // leave this reference dangling. Copy the id before doing so.
    virtual void OnToolbarItemClicked(ToolbarItem& item);
    virtual bool OnToolbarItemPressed(ToolbarItem& item);
    // The item is passed as non-const: NavigationBarObserver::OnFlyoutMenu may replace the id with
    // the alternative the user chose.
    virtual bool OnToolbarFlyoutPressed(ToolbarItem& item);
    virtual bool OnToolbarItemContextMenu(ToolbarItem& item);
    virtual void OnToolbarItemOverflowChanged(ToolbarItem& item);
    virtual void NotifyItemsBuilt();
    virtual void NotifyAddItems();
    virtual void NotifyLocationChanged(bool byDrag);

    void SetCameraOperations(CameraOperations* operations) { m_operations = operations; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    // These numbers are not the toolbar's dock states, which count the edges from 0 and use 4 to 7
    // for the cube corners. The top edge, for example, is location 2 here but dock state 1 there.
    void SetLocation(int location, const Vector2& offset);
    int Location();
    Vector2 LocationOffset();
    void SetVisible(bool visible);
    bool IsVisible() const;
    bool IsItemShown(int id) const;
    std::wstring TooltipText() const;
    bool AddObserver(NavigationBarObserver* observer);
    void RemoveObserver(NavigationBarObserver* observer);
    bool IsCursorInBar() const;
    bool IsCursorNearBar() const;
    bool IsItemPressed() const;
    bool Contains(int x, int y);
    int WheelType() const { return m_wheelType; }
    Toolbar* GetToolbar() const { return m_toolbar; }

private:
    CameraOperations* m_operations = nullptr;
    Renderer* m_renderer = nullptr;
    Toolbar* m_toolbar = nullptr;
    NavigationBarToolbarObserver* m_toolbarObserver = nullptr;
    int m_location = 0;
    Vector2 m_locationOffset;
    bool m_visible = true;
    bool m_cubeShown = false;
    bool m_cubeItemHidden = false;
    int m_wheelType = 8;
    std::wstring m_tooltip;
    // Being a set of pointers, it holds an observer once however often it is added, and iterates
    // by pointer order rather than by registration. The observers are not owned, so each must be
    // removed before it is destroyed.
    std::set<NavigationBarObserver*> m_observers;
};

} // namespace Orbitra
