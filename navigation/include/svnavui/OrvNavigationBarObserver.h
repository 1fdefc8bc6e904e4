#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "svnavui/Core/toolbar/NavigationBarObserver.h"
#include "svnavui/SvNavUiExport.h"

class QAction;
class QMenu;

namespace Orbitra {
class NavigationBar;
class ToolbarItem;
class ViewManager;
} // namespace Orbitra

namespace orv {

class OrvOrbitraManager;

// Builds the navigation bar's pop-up menus; their texts are translated in its context.
class SVNAVUI_EXPORT OrvNavigationBarMenuManager : public QObject {
    Q_OBJECT
public:
    explicit OrvNavigationBarMenuManager(Orbitra::NavigationBar* bar) : m_bar(bar) {}

    void BuildCustomizeMenu(QMenu* menu, Orbitra::ViewManager* viewManager);
    void BuildWheelMenu(QMenu* menu, int current);
    void BuildOrbitMenu(QMenu* menu, int current);
    void BuildZoomMenu(QMenu* menu, int current);
    QAction* AddEntry(QMenu* menu, const char* text, int data);

private:
    Orbitra::NavigationBar* m_bar;
};

// The application's side of the navigation bar: runs its items on the view manager, shows
// its menus, adds the pan, zoom, orbit and look-at buttons and keeps its place, visibility
// and removed buttons in the settings.
class SVNAVUI_EXPORT OrvNavigationBarObserver : public Orbitra::NavigationBarObserver {
public:
    // Menu entry data beyond item ids.
    static constexpr int kTogglePresence = 0x8000;
    static constexpr int kLinkToCube = -4;

    OrvNavigationBarObserver(Orbitra::NavigationBar* bar, Orbitra::ViewManager* viewManager,
                             OrvOrbitraManager* manager);
    ~OrvNavigationBarObserver() override;

    void LoadSettings();
    void SaveSettings();

    void OnItemClicked(int id) override;
    bool OnItemContextMenu(int id, int x, int y) override;
    bool OnFlyoutMenu(int& id, int x, int y) override;
    bool OnCustomizeMenu(int x, int y) override;
    void OnItemsBuilt() override;
    int OnMoreControlsMenu(int x, int y) override;
    void OnMoreControlsShown(bool shown) override;
    void OnAddItems(std::vector<Orbitra::ToolbarItem>& items) override;
    void OnLocationChanged(bool byDrag) override;

    // Decodes a customize or controls menu entry's data: the command (3 toggle presence,
    // 4 link, 5-8 docking) and its item, or command 0 with the item to execute.
    static int DecodeMenuResult(int data, int& item);
    void ApplyMenuResult(int command, int item);

private:
    // Runs the menu with its top-right corner at a bar point (y up from the view's bottom);
    // the chosen entry's data, or 0.
    int ExecMenuAt(QMenu* menu, int x, int y, const char* className);
    int ExecControlsMenu(int x, int y);

    Orbitra::NavigationBar* m_bar;
    Orbitra::ViewManager* m_viewManager;
    OrvOrbitraManager* m_manager;
};

} // namespace orv
