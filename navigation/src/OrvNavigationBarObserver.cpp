/*
 * Connects a navigation bar to its view: it acts on button clicks, builds and runs the bar's popup
 * menus, contributes the pan, zoom, orbit and look-at buttons, and keeps the bar's state in
 * QSettings. Each menu entry carries an integer as its action data, and ExecMenuAt returns the
 * integer of the picked entry, or 0. For the customize and controls menus, DecodeMenuResult splits
 * that integer into a command and an item id, and ApplyMenuResult carries the command out.
 * Placement and visibility are restored in LoadSettings, while the list of removed buttons is
 * applied in OnItemsBuilt.
 */
#include "svnavui/OrvNavigationBarObserver.h"

#include <cstdint>

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QPoint>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include "svcore/runtime/UiPrompt.h"
#include "svnavui/Core/animation/Storyboard.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/math/Vector.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvOrbitraManager.h"

namespace orv {

namespace {

const char* const kLocationKey = "Orbitra/NavigationBar/location";
const char* const kOffsetKey = "Orbitra/NavigationBar/locationOffset";
const char* const kVisibleKey = "Orbitra/NavigationBar/visible";
const char* const kExcludedKey = "Orbitra/NavigationBar/excludedItems";

// The buttons the settings can name as removed, in the order they are written.
struct NamedItem {
    const char* name;
    int id;
};
// The names are stored in the settings by SaveSettings and matched again in OnItemsBuilt, so
// renaming one makes an already stored removal stop matching. They are separate from the
// translated menu texts, as "LookAt" against "Look At" shows.
const NamedItem kNamedItems[] = {{"Facetron", 5}, {"Gyrodials", 6}, {"Pan", 19},      {"Zoom", 21},
                                 {"Orbit", 15},   {"LookAt", 14},   {"Flythread", 13}};

// Wheel items and the wheel types they open.
int WheelTypeOfItem(int id) {
    // The fallback is -1 rather than 0 because 0 is a real wheel type, the one item 10 opens.
    // Callers therefore test for >= 0.
    switch (id) {
    case 6:
        return 2;
    case 7:
        return 6;
    case 8:
        return 4;
    case 9:
        return 5;
    case 10:
        return 0;
    case 11:
        return 1;
    case 12:
        return 3;
    default:
        return -1;
    }
}

int ItemOfWheelType(int type) {
    // Inverse of WheelTypeOfItem, indexed by wheel type: type 2 gives item 6, and item 6 maps back
    // to type 2. The two tables must change together. A type outside 0 to 6 gives 0, which callers
    // can treat as "no item".
    static const int kItems[] = {10, 11, 6, 12, 8, 9, 7};
    return type >= 0 && type < 7 ? kItems[type] : 0;
}

bool IsToolItem(int id) {
    // Items 27 and 35 are left out because OnItemClicked runs them as one-time fits instead of
    // switching them on and off as tools.
    return id == 14 || id == 15 || id == 16 || id == 19 || id == 21 || id == 37;
}

// Textures of the contributed buttons.
constexpr Orbitra::TextureID kLookAtTexture = 170;
constexpr Orbitra::TextureID kOrbitTexture = 171;
constexpr Orbitra::TextureID kOrbitConstrainedTexture = 172;
constexpr Orbitra::TextureID kPanTexture = 173;
constexpr Orbitra::TextureID kZoomTexture = 174;
constexpr Orbitra::TextureID kZoomWindowTexture = 175;
constexpr Orbitra::TextureID kZoomSelectedTexture = 176;
constexpr Orbitra::TextureID kZoomAllTexture = 177;

} // namespace

QAction* OrvNavigationBarMenuManager::AddEntry(QMenu* menu, const char* text, int data) {
    QAction* action = menu->addAction(tr(text));
    // Moves ownership from the menu to this manager, which deletes the action when it is itself
    // destroyed. The action still stays listed in the menu.
    action->setParent(this);
    action->setData(data);
    return action;
}

void OrvNavigationBarMenuManager::BuildCustomizeMenu(QMenu* menu,
                                                     Orbitra::ViewManager* viewManager) {
    // Adding kTogglePresence to the item id keeps these entries apart from the ones that carry a
    // bare id. Pan, for example, is stored as kTogglePresence + 19 and decodes to command 3 with
    // item 19. The tick shows that the item is not hidden now, and picking the entry flips that.
    auto presence = [&](const char* text, int id) {
        QAction* action = AddEntry(menu, text, OrvNavigationBarObserver::kTogglePresence + id);
        action->setCheckable(true);
        action->setChecked(m_bar && !m_bar->IsItemHidden(id));
        return action;
    };
    // This entry can be picked only while the Facetron is not visible, and it is greyed out when
    // there is no view manager.
    presence("Facetron", 5)->setEnabled(viewManager && !viewManager->IsFacetronVisible());
    presence("Gyrodials", 6);
    presence("Pan", 19);
    presence("Zoom", 21);
    presence("Orbit", 15);
    presence("Look At", 14);
    presence("Flythread", 13);
    menu->addSeparator();
    QMenu* docking = menu->addMenu(tr("Docking positions"));
    // Location 0 is the linked state. The corner entries below are enabled and ticked only in that
    // state, since they move the cube and not the bar.
    const bool linked = m_bar && m_bar->Location() == 0;
    QAction* link = AddEntry(docking, "Link to Facetron", OrvNavigationBarObserver::kLinkToCube);
    link->setCheckable(true);
    link->setChecked(linked);
    docking->addSeparator();
    Orbitra::Facetron* cube = viewManager ? viewManager->GetFacetron() : nullptr;
    // Without a cube, -1 equals none of the corner locations 0 to 3, so no corner is ticked.
    const int cubeLocation = cube ? cube->Parameters().screenLocation : -1;
    auto corner = [&](const char* text, int data, int location) {
        QAction* action = AddEntry(docking, text, data);
        action->setCheckable(true);
        action->setEnabled(linked);
        action->setChecked(linked && cubeLocation == location);
    };
    // The data -5 to -8 decodes to commands 5 to 8, and the last argument is the cube location for
    // that corner. The same locations, in the same order, stand in kCubeLocations in
    // ApplyMenuResult.
    corner("Top Left", -5, 2);
    corner("Top Right", -6, 0);
    corner("Bottom Left", -7, 3);
    corner("Bottom Right", -8, 1);
}

void OrvNavigationBarMenuManager::BuildWheelMenu(QMenu* menu, int current) {
    auto entry = [&](const char* text, int id) {
        // Entries carry the bare item id, which is handed back to the caller as the new choice. A
        // current value of 0 matches no entry and leaves all of them unticked.
        QAction* action = AddEntry(menu, text, id);
        action->setCheckable(true);
        action->setChecked(id == current);
    };
    entry("Full Navigation Wheel", 6);
    entry("Mini Full Navigation Wheel", 7);
    entry("Mini View Object Wheel", 8);
    entry("Mini Tour Building Wheel", 9);
    menu->addSeparator();
    entry("Basic View Object Wheel", 10);
    entry("Basic Tour Building Wheel", 11);
    menu->addSeparator();
    entry("2D Wheel", 12);
}

void OrvNavigationBarMenuManager::BuildOrbitMenu(QMenu* menu, int current) {
    for (const auto& e : {std::make_pair("Orbit", 15), std::make_pair("Orbit (Constrained)", 16)}) {
        QAction* action = AddEntry(menu, e.first, e.second);
        action->setCheckable(true);
        action->setChecked(e.second == current);
    }
}

void OrvNavigationBarMenuManager::BuildZoomMenu(QMenu* menu, int current) {
    for (const auto& e :
         {std::make_pair("Zoom", 21), std::make_pair("Zoom (Fit All)", 27),
          std::make_pair("Zoom (Selected)", 35), std::make_pair("Zoom (Window)", 37)}) {
        QAction* action = AddEntry(menu, e.first, e.second);
        action->setCheckable(true);
        action->setChecked(e.second == current);
    }
}

OrvNavigationBarObserver::OrvNavigationBarObserver(Orbitra::NavigationBar* bar,
                                                   Orbitra::ViewManager* viewManager,
                                                   OrvOrbitraManager* manager)
    : m_bar(bar), m_viewManager(viewManager), m_manager(manager) {}

OrvNavigationBarObserver::~OrvNavigationBarObserver() = default;

void OrvNavigationBarObserver::LoadSettings() {
    if (!m_bar)
        return;
    QSettings settings;
    // With nothing stored, the bar starts at location 0 with no offset and hidden.
    const int location = settings.value(kLocationKey, 0).toInt();
    const QPoint offset = settings.value(kOffsetKey, QPoint(0, 0)).toPoint();
    const bool visible = settings.value(kVisibleKey, false).toBool();
    m_bar->SetLocation(location, Orbitra::Vector2(offset.x(), offset.y()));
    m_bar->SetVisible(visible);
}

void OrvNavigationBarObserver::SaveSettings() {
    if (!m_bar)
        return;
    QSettings settings;
    const Orbitra::Vector2 offset = m_bar->LocationOffset();
    settings.setValue(kLocationKey, m_bar->Location());
    // The offset is stored in whole units, cut towards zero, so 12.7 is saved as 12.
    settings.setValue(kOffsetKey, QPoint(int(offset.x), int(offset.y)));
    settings.setValue(kVisibleKey, m_bar->IsVisible());
    QStringList removed;
    for (const NamedItem& item : kNamedItems)
        if (m_bar->IsItemHidden(item.id))
            removed << QString::fromLatin1(item.name);
    // Written even when the list is empty, so that a button shown again is cleared from an earlier
    // stored list.
    settings.setValue(kExcludedKey, removed);
}

void OrvNavigationBarObserver::OnItemClicked(int id) {
    if (!m_viewManager)
        return;
    if (id == 1) {
        m_viewManager->SetNavigationBarVisible(false);
    } else if (id == 5) {
        m_viewManager->SetFacetronVisible(true);
    } else if (const int type = WheelTypeOfItem(id); type >= 0) {
        // Clicking the wheel that is already current passes 8, which lies outside the types 0 to
        // 6, instead of asking for the same wheel again.
        if (Orbitra::Gyrodial* wheel = m_viewManager->GetGyrodial())
            wheel->ShowWheel(wheel->CurrentWheelIndex() == type ? 8 : type);
    } else if (id == 13) {
        if (Orbitra::Storyboard* storyboard = m_viewManager->GetStoryboard()) {
            storyboard->SetVisible(!storyboard->IsVisible());
            m_viewManager->UpdateLayout();
        }
    } else if (IsToolItem(id)) {
        // A second click on the active tool drops back to tool 0: with tool 19 current, clicking
        // 19 sets 0, while clicking 21 sets 21.
        m_viewManager->SetCurrentTool(m_viewManager->CurrentToolId() == id ? 0 : id);
    } else if (id == 27) {
        // Any active tool is dropped before the fit, so the fit buttons do not leave a tool
        // switched on.
        m_viewManager->SetCurrentTool(0);
        m_viewManager->FitAll();
    } else if (id == 35) {
        m_viewManager->SetCurrentTool(0);
        m_viewManager->FitSelection();
    }
}

int OrvNavigationBarObserver::ExecMenuAt(QMenu* menu, int x, int y, const char* className) {
    QWidget* view = m_manager ? m_manager->view() : nullptr;
    // Incoming y counts up from the bottom of the view, while Qt counts down from the top. In a
    // view 600 high, y = 0 becomes 599 and y = 599 becomes 0. Without a view the point is used
    // unchanged.
    QPoint at(x, y);
    if (view)
        at = view->mapToGlobal(QPoint(x, view->height() - y - 1));
    // Shifts the menu left by its own width so that its right edge meets the given point.
    at.rx() -= menu->sizeHint().width();
    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    QObject::connect(menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    const std::intptr_t chosen =
        orv::UiPrompt::Current()->dialog({static_cast<QWidget*>(menu), className, at.x(), at.y()});
    // The answer is read as a QAction pointer only when the signal reported nothing, so a prompt
    // that ran the menu may return any value.
    if (!picked && chosen)
        picked = reinterpret_cast<QAction*>(chosen);
    // 0 means that nothing was picked, so no entry may use 0 as its data.
    return picked ? picked->data().toInt() : 0;
}

bool OrvNavigationBarObserver::OnItemContextMenu(int id, int x, int y) {
    if (!m_bar)
        return false;
    OrvNavigationBarMenuManager menus(m_bar);
    QMenu menu(m_manager ? m_manager->view() : nullptr);
    // The values 1 and 2 have meaning only inside this method; they do not pass through
    // DecodeMenuResult.
    menus.AddEntry(&menu, "Remove from navigation bar", 1);
    menus.AddEntry(&menu, "Close navigation bar", 2);
    const int chosen = ExecMenuAt(&menu, x, y, "orv::OrvNavigationBarMenuManager");
    if (chosen == 1)
        m_bar->SetItemHidden(id, true);
    else if (chosen == 2 && m_viewManager)
        m_viewManager->SetNavigationBarVisible(false);
    return false;
}

bool OrvNavigationBarObserver::OnFlyoutMenu(int& id, int x, int y) {
    OrvNavigationBarMenuManager menus(m_bar);
    QMenu menu(m_manager ? m_manager->view() : nullptr);
    // The id decides which family of alternatives is offered, with the current one ticked. An id
    // outside the wheel, orbit and zoom families shows no menu.
    if (WheelTypeOfItem(id) >= 0)
        menus.BuildWheelMenu(&menu, id);
    else if (id == 15 || id == 16)
        menus.BuildOrbitMenu(&menu, id);
    else if (id == 21 || id == 27 || id == 35 || id == 37)
        menus.BuildZoomMenu(&menu, id);
    else
        return false;
    const int chosen = ExecMenuAt(&menu, x, y, "orv::OrvNavigationBarMenuManager");
    if (chosen == 0)
        return false;
    // The id is overwritten only on a pick, for example from 15 to 16 when the constrained orbit
    // is chosen. On a false return the caller's id is unchanged.
    id = chosen;
    return true;
}

int OrvNavigationBarObserver::DecodeMenuResult(int data, int& item) {
    item = 0;
    // Negative data is a command with its sign removed, so -6 gives command 6 and item 0. An entry
    // with data -3 would be taken for a presence toggle, so that number has to stay free.
    if (data < 0)
        return -data;
    if (data > kTogglePresence) {
        item = data - kTogglePresence;
        return 3;
    }
    // Command 0 means there is nothing to apply. The item is then a plain id such as 21, or 0
    // after a dismissed menu.
    item = data;
    return 0;
}

void OrvNavigationBarObserver::ApplyMenuResult(int command, int item) {
    if (command == 3 && m_bar) {
        m_bar->SetItemHidden(item, !m_bar->IsItemHidden(item));
    } else if (command == 4 && m_viewManager) {
        m_viewManager->SetNavigationBarLinked(!m_viewManager->IsNavigationBarLinked());
    } else if (command >= 5 && command <= 8 && m_viewManager) {
        // Indexed by command - 5 in the order of the corner entries: command 6, "Top Right", reads
        // index 1 and gives location 0.
        static const int kCubeLocations[] = {2, 0, 3, 1};
        if (Orbitra::Facetron* cube = m_viewManager->GetFacetron()) {
            // Writes directly into the cube's own parameters; the layout update follows so that it
            // works with the new corner.
            cube->Parameters().screenLocation = kCubeLocations[command - 5];
            m_viewManager->UpdateLayout();
        }
    }
}

bool OrvNavigationBarObserver::OnCustomizeMenu(int x, int y) {
    OrvNavigationBarMenuManager menus(m_bar);
    QMenu menu(m_manager ? m_manager->view() : nullptr);
    menus.BuildCustomizeMenu(&menu, m_viewManager);
    int item = 0;
    const int command =
        DecodeMenuResult(ExecMenuAt(&menu, x, y, "orv::OrvNavigationBarMenuManager"), item);
    // A dismissed menu decodes to command 0 and changes nothing, yet the method still returns
    // true.
    if (command != 0)
        ApplyMenuResult(command, item);
    return true;
}

int OrvNavigationBarObserver::ExecControlsMenu(int x, int y) {
    if (!m_bar)
        return 0;
    OrvNavigationBarMenuManager menus(m_bar);
    QMenu menu(m_manager ? m_manager->view() : nullptr);
    // This is 0 when the bar's wheel type is outside 0 to 6, in which case no wheel entry is
    // ticked.
    const int wheelItem = ItemOfWheelType(m_bar->WheelType());
    // Returns the first checked id of a family, or the given fallback. If no zoom item is checked,
    // the result is 21 and the plain "Zoom" entry gets the tick.
    auto selected = [&](int first, std::initializer_list<int> ids) {
        for (int id : ids)
            if (m_bar->IsItemChecked(id))
                return id;
        return first;
    };
    if (m_bar->IsItemShown(5))
        menus.AddEntry(&menu, "Facetron", 5);
    if (m_bar->IsItemShown(6) || m_bar->IsItemShown(wheelItem))
        menus.BuildWheelMenu(menu.addMenu(OrvNavigationBarMenuManager::tr("Gyrodials")), wheelItem);
    if (m_bar->IsItemShown(19)) {
        QAction* pan = menus.AddEntry(&menu, "Pan", 19);
        pan->setCheckable(true);
        pan->setChecked(m_bar->IsItemChecked(19));
    }
    if (m_bar->IsItemShown(21))
        menus.BuildZoomMenu(menu.addMenu(OrvNavigationBarMenuManager::tr("Zoom")),
                            selected(21, {21, 27, 35, 37}));
    if (m_bar->IsItemShown(15))
        menus.BuildOrbitMenu(menu.addMenu(OrvNavigationBarMenuManager::tr("Orbit")),
                             selected(15, {15, 16}));
    if (m_bar->IsItemShown(14)) {
        QAction* look = menus.AddEntry(&menu, "Look At", 14);
        look->setCheckable(true);
        look->setChecked(m_bar->IsItemChecked(14));
    }
    // Follows the enabled state of the bar's own button, which OnItemsBuilt switches off when
    // there is no storyboard.
    if (m_bar->IsItemShown(13))
        menus.AddEntry(&menu, "Flythread", 13)->setEnabled(m_bar->IsItemEnabled(13));
    menu.addSeparator();
    menus.BuildCustomizeMenu(menu.addMenu(OrvNavigationBarMenuManager::tr("Customize")),
                             m_viewManager);
    int item = 0;
    const int command =
        DecodeMenuResult(ExecMenuAt(&menu, x, y, "orv::OrvNavigationBarMenuManager"), item);
    // Customize commands are finished here and reported as 0, so the caller acts only on a real
    // item id, such as 21 for "Zoom".
    if (command != 0) {
        ApplyMenuResult(command, item);
        return 0;
    }
    return item;
}

int OrvNavigationBarObserver::OnMoreControlsMenu(int x, int y) {
    return ExecControlsMenu(x, y);
}

void OrvNavigationBarObserver::OnMoreControlsShown(bool shown) {
    qDebug("more controls visible = %s", shown ? "true" : "false");
}

void OrvNavigationBarObserver::OnItemsBuilt() {
    if (!m_bar || !m_viewManager)
        return;
    if (!m_viewManager->GetStoryboard())
        m_bar->SetItemEnabled(13, false);
    // Preselects the button of the default wheel type; a type without an item gives 0 and leaves
    // the selection alone.
    if (Orbitra::Gyrodial* wheel = m_viewManager->GetGyrodial())
        if (const int item = ItemOfWheelType(wheel->DefaultWheelType()))
            m_bar->SelectItem(item);
    QSettings settings;
    const QStringList excluded = settings.value(kExcludedKey).toStringList();
    // Sets the hidden state both ways for each named item, so the stored list overrides whatever
    // the bar held. With no stored list, all of the named items are shown.
    for (const NamedItem& item : kNamedItems)
        m_bar->SetItemHidden(item.id, excluded.contains(QString::fromLatin1(item.name)));
}

void OrvNavigationBarObserver::OnAddItems(std::vector<Orbitra::ToolbarItem>& items) {
    auto button = [](int id, Orbitra::TextureID texture, const char* text) {
        Orbitra::ToolbarItem item;
        item.id = id;
        item.width = item.height = 28;
        item.arrowWidth = 10;
        item.SetIcon(texture, 32, 32);
        item.tooltip = OrvNavigationBarMenuManager::tr(text).toStdWString();
        return item;
    };
    auto group = [&](std::vector<Orbitra::ToolbarItem> members) {
        // The group takes its id, icon and tooltip from its first member, so the zoom group
        // answers to 21 and the orbit group to 15, the ids used for hiding them. The copy must be
        // made before the members are moved away, and the list must not be empty.
        Orbitra::ToolbarItem item = members.front();
        item.type = 1;
        item.subItems = std::move(members);
        return item;
    };
    items.push_back(button(19, kPanTexture, "Pan"));
    items.push_back(
        group({button(21, kZoomTexture, "Zoom"), button(27, kZoomAllTexture, "Zoom (Fit All)"),
               button(35, kZoomSelectedTexture, "Zoom (Selected)"),
               button(37, kZoomWindowTexture, "Zoom (Window)")}));
    items.push_back(group({button(15, kOrbitTexture, "Orbit"),
                           button(16, kOrbitConstrainedTexture, "Orbit (Constrained)")}));
    items.push_back(button(14, kLookAtTexture, "Look At"));
}

// Nothing has to be recorded here, because SaveSettings reads the location and offset from the bar
// itself.
void OrvNavigationBarObserver::OnLocationChanged(bool) {}

} // namespace orv
