/*
 * Builds a toolbar with a fixed set of items for camera navigation, places it, and passes calls
 * and events between it and the application. Initialize needs the operations and the renderer,
 * creates and fills the toolbar and only then loads its textures; Shutdown undoes this. Location,
 * offset, visibility and the cube flags are also kept in the bar, so they can be set before a
 * toolbar exists. Toolbar events arrive through a small adapter observer, and the bar reports them
 * to its own observers.
 */
#include "svnavui/Core/toolbar/NavigationBar.h"

#include <vector>

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/Core/toolbar/NavigationBarObserver.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace Orbitra {

namespace {
// The corner beside a top-right cube, until the view manager docks the bar beside the cube.
constexpr int kCubeCornerDockState = 5;
} // namespace

namespace {

// The wheel alternatives of the flyout: id, texture, tooltip string, wheel type.
struct NavBarWheelChoice {
    int id;
    TextureID texture;
    int tooltip;
    int wheelType;
};

// The first row is what the flyout shows at the start: item 6 with wheel type 2. SetWheelType
// repeats the id and type pairs in its switch, so a change here has to be made there too.
const NavBarWheelChoice kNavBarWheelChoices[] = {
    {6, 163, 96, 2},   {7, 164, 97, 6},   {8, 165, 98, 4},  {9, 166, 99, 5},
    {10, 167, 100, 0}, {11, 168, 101, 1}, {12, 169, 102, 3}};

// Menu anchors: the right side and the bottom of the item.
int NavBarMenuX(const ToolbarItem& item) {
    // The cast drops the fraction. A box centred at (100, 50) with half size (14, 14) gives the
    // anchor (114, 36), as y grows upwards.
    return int(item.itemBox.center.x + item.itemBox.halfSize.x);
}

int NavBarMenuY(const Box2& box) {
    return int(box.center.y - box.halfSize.y);
}

} // namespace

NavigationBarObserver::~NavigationBarObserver() = default;

void NavigationBarToolbarObserver::OnItemClicked(ToolbarItem& item) {
    m_bar->OnToolbarItemClicked(item);
}

bool NavigationBarToolbarObserver::OnItemPressed(ToolbarItem& item) {
    return m_bar->OnToolbarItemPressed(item);
}

bool NavigationBarToolbarObserver::OnFlyoutPressed(ToolbarItem& item) {
    return m_bar->OnToolbarFlyoutPressed(item);
}

bool NavigationBarToolbarObserver::OnItemContextMenu(ToolbarItem& item) {
    return m_bar->OnToolbarItemContextMenu(item);
}

void NavigationBarToolbarObserver::OnItemOverflowChanged(ToolbarItem& item) {
    m_bar->OnToolbarItemOverflowChanged(item);
}

void NavigationBarToolbarObserver::OnDockStateChanged() {
    m_bar->NotifyLocationChanged(false);
}

void NavigationBarToolbarObserver::OnDragFinished() {
    m_bar->NotifyLocationChanged(true);
}

NavigationBar::NavigationBar() = default;

// The renderer may be gone by now: its texture uses are given back by Shutdown, not here.
NavigationBar::~NavigationBar() {
    if (m_toolbar && m_toolbarObserver)
        m_toolbar->RemoveObserver(m_toolbarObserver);
    delete m_toolbarObserver;
    delete m_toolbar;
}

Toolbar* NavigationBar::CreateToolbar() {
    return new Toolbar();
}

// Returns false if a toolbar exists already or if the operations or renderer are not set. When
// loading fails the toolbar stays, without an observer, and Shutdown has to run before a new
// attempt.
bool NavigationBar::Initialize() {
    if (m_toolbar || !m_operations || !m_renderer)
        return false;
    m_toolbar = CreateToolbar();
    if (!m_toolbar)
        return false;
    Toolbar& t = *m_toolbar;
    t.SetCameraOperations(m_operations);
    t.SetRenderer(m_renderer);
    t.SetFlyoutIcon(157, 8, 8);
    t.SetGripIcon(0, kNoTexture, 32, 4);
    t.SetGripIcon(1, kNoTexture, 4, 32);
    t.SetMoreIcon(0, 161, 8, 8);
    t.SetMoreIcon(1, 160, 8, 8);
    t.SetCornerIcons(179, 180, 181, 182, 8, 8);
    t.SetHeaderCornerIcons(183, 184, 185, 186, 8, 8);
    // A bar attached to the cube starts in a corner state: an edge state would read back as an
    // edge location, and the view manager re-docks only bars that read as attached.
    t.SetDockState(m_location >= 1 && m_location <= 4 ? m_location - 1 : kCubeCornerDockState);
    t.EdgeOffset() = m_locationOffset;
    t.SetVisible(m_visible);
    // The items, with those added by clients, must be in place before the toolbar initializes,
    // because it takes its texture references by walking the item list.
    BuildItems();
    const bool loaded = t.Initialize();
    if (loaded) {
        // Added only now, so the dock state set above does not reach the bar as a location change.
        m_toolbarObserver = new NavigationBarToolbarObserver(m_toolbar, this);
        t.AddObserver(m_toolbarObserver);
    }
    t.SetAnimationsEnabled(true);
    return loaded;
}

// The observer goes first, so nothing the toolbar reports while shutting down reaches the bar. The
// toolbar is deleted whatever its own Shutdown returns, which makes room for another Initialize.
bool NavigationBar::Shutdown() {
    if (!m_toolbar)
        return false;
    if (m_toolbarObserver) {
        m_toolbar->RemoveObserver(m_toolbarObserver);
        delete m_toolbarObserver;
        m_toolbarObserver = nullptr;
    }
    const bool result = m_toolbar->Shutdown();
    delete m_toolbar;
    m_toolbar = nullptr;
    return result;
}

// Fills the toolbar in the order cube, 1, 2, grip, wheel flyout, 44, client items, 45, 13 and 4.
// The order matters: SetItemHidden finds the client items by looking between 44 and 45.
void NavigationBar::BuildItems() {
    if (!m_toolbar || !m_renderer)
        return;
    std::vector<ToolbarItem>& items = m_toolbar->Items();
    auto make = [&](int id, int type, int width, int height, TextureID texture, int iconSize,
                    int tooltip) {
        ToolbarItem item;
        item.id = id;
        item.type = type;
        item.width = width;
        item.height = height;
        if (texture != kNoTexture)
            item.SetIcon(texture, iconSize, iconSize);
        if (tooltip >= 0)
            item.tooltip = m_renderer->LoadStringResource(tooltip);
        return item;
    };
    items.push_back(make(1, 3, 10, 10, 155, 8, 91));
    items.push_back(make(2, 4, 10, 10, 156, 8, 92));
    ToolbarItem grip = make(3, 5, 24, 12, kNoTexture, 0, 93);
    grip.hidden = m_location == 0;
    items.push_back(grip);
    ToolbarItem cube = make(5, 0, 28, 28, 162, 32, 95);
    cube.hidden = m_cubeItemHidden || m_cubeShown;
    items.insert(items.begin(), cube);

    ToolbarItem wheels = make(0, 1, 28, 28, kNoTexture, 0, -1);
    wheels.arrowWidth = 10;
    for (const NavBarWheelChoice& choice : kNavBarWheelChoices) {
        ToolbarItem alternative = make(choice.id, 0, 28, 28, choice.texture, 32, choice.tooltip);
        alternative.tag = choice.wheelType;
        wheels.subItems.push_back(alternative);
    }
    // The flyout has no identity of its own: it takes id, tag, tooltip and icon from the
    // alternative on show, here item 6, and Toolbar::TakeOver swaps them later.
    const ToolbarItem& first = wheels.subItems.front();
    wheels.id = first.id;
    wheels.tag = first.tag;
    wheels.tooltip = first.tooltip;
    wheels.SetIcon(first.icon);
    items.push_back(wheels);

    items.push_back(make(44, 7, 4, 4, kNoTexture, 0, -1));
    AddClientItems();
    std::vector<ToolbarItem>& after = m_toolbar->Items();
    after.push_back(make(45, 7, 4, 4, kNoTexture, 0, -1));
    after.push_back(make(13, 0, 28, 28, 178, 32, 103));
    ToolbarItem more = make(4, 6, 12, 12, kNoTexture, 0, 94);
    more.overflowed = true;
    after.push_back(more);
    NotifyItemsBuilt();
}

void NavigationBar::AddClientItems() {
    NotifyAddItems();
}

void NavigationBar::NotifyAddItems() {
    if (!m_toolbar)
        return;
    // Observers are called from a copy, so a callback may add or remove observers without breaking
    // the loop. One removed during the round is still called in it and must live until the round
    // ends.
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        observer->OnAddItems(m_toolbar->Items());
}

void NavigationBar::NotifyItemsBuilt() {
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        observer->OnItemsBuilt();
}

void NavigationBar::NotifyLocationChanged(bool byDrag) {
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        observer->OnLocationChanged(byDrag);
}

bool NavigationBar::AddObserver(NavigationBarObserver* observer) {
    if (!observer)
        return false;
    m_observers.insert(observer);
    return true;
}

void NavigationBar::RemoveObserver(NavigationBarObserver* observer) {
    m_observers.erase(observer);
}

// ---- Forwarding ----

void NavigationBar::Resize(int width, int height) {
    if (m_toolbar)
        m_toolbar->SetViewSize(width, height);
}

void NavigationBar::Render() {
    if (m_toolbar)
        m_toolbar->Render();
}

bool NavigationBar::MouseMove(int x, int y) {
    return m_toolbar && m_toolbar->MouseMove(x, y);
}

bool NavigationBar::LeftButtonDown(int x, int y) {
    return m_toolbar && m_toolbar->LeftButtonDown(x, y);
}

bool NavigationBar::LeftButtonUp(int x, int y) {
    return m_toolbar && m_toolbar->LeftButtonUp(x, y);
}

bool NavigationBar::RightButtonDown(int x, int y) {
    return m_toolbar && m_toolbar->RightButtonDown(x, y);
}

bool NavigationBar::RightButtonUp(int x, int y) {
    return m_toolbar && m_toolbar->RightButtonUp(x, y);
}

bool NavigationBar::SelectItem(int id) {
    return m_toolbar && m_toolbar->SelectItem(id);
}

bool NavigationBar::HasItem(int id) {
    return m_toolbar && m_toolbar->HasItem(id);
}

bool NavigationBar::SetItemEnabled(int id, bool enabled) {
    return m_toolbar && m_toolbar->SetItemEnabled(id, enabled);
}

bool NavigationBar::IsItemEnabled(int id) {
    return m_toolbar && m_toolbar->IsItemEnabled(id);
}

bool NavigationBar::SetItemChecked(int id, bool checked) {
    return m_toolbar && m_toolbar->SetItemChecked(id, checked);
}

bool NavigationBar::IsItemChecked(int id) {
    return m_toolbar && m_toolbar->IsItemChecked(id);
}

bool NavigationBar::IsCursorInBar() const {
    return m_toolbar && m_toolbar->IsCursorInBar();
}

bool NavigationBar::IsCursorNearBar() const {
    return m_toolbar && m_toolbar->IsCursorNearBar();
}

bool NavigationBar::IsItemPressed() const {
    return m_toolbar && m_toolbar->IsItemPressed();
}

bool NavigationBar::Contains(int x, int y) {
    return m_toolbar && m_toolbar->Contains(x, y);
}

std::wstring NavigationBar::TooltipText() const {
    return m_toolbar ? m_toolbar->TooltipText() : m_tooltip;
}

// ---- Location, visibility, item flags ----

void NavigationBar::SetLocation(int location, const Vector2& offset) {
    m_location = location;
    m_locationOffset = offset;
    if (m_toolbar) {
        // Location 0 picks the corner state only if the bar is docked at an edge; a bar already in
        // a corner state keeps the one it has.
        if (location >= 1 && location <= 4)
            m_toolbar->SetDockState(location - 1);
        else if (location == 0 && m_toolbar->DockState() <= 3)
            m_toolbar->SetDockState(kCubeCornerDockState);
        m_toolbar->EdgeOffset() = offset;
    }
    SetItemHidden(3, location == 0);
    if (m_operations)
        m_operations->RequestApplicationUpdate();
}

// Asks the toolbar first, as its dock state may have changed since SetLocation. States 0 to 3
// become locations 1 to 4 and are stored, so a location read before Shutdown is still known after
// it; the corner states read as 0.
int NavigationBar::Location() {
    if (!m_toolbar)
        return m_location;
    const int state = m_toolbar->DockState();
    if (state >= 0 && state <= 3) {
        m_location = state + 1;
        return m_location;
    }
    return 0;
}

Vector2 NavigationBar::LocationOffset() {
    if (m_toolbar)
        m_locationOffset = m_toolbar->EdgeOffset();
    return m_locationOffset;
}

void NavigationBar::SetVisible(bool visible) {
    m_visible = visible;
    if (m_toolbar)
        m_toolbar->SetVisible(visible);
}

bool NavigationBar::IsVisible() const {
    return m_toolbar ? m_toolbar->IsVisible() : m_visible;
}

bool NavigationBar::IsItemShown(int id) const {
    if (!m_toolbar || (id == 5 && m_cubeItemHidden))
        return false;
    return m_toolbar->IsItemOverflowed(id);
}

void NavigationBar::SetCubeShown(bool shown) {
    if (shown == m_cubeShown)
        return;
    m_cubeShown = shown;
    // Passes the stored request back in, so that SetItemHidden works out the item's state from
    // both flags. With no request to hide, shown true hides item 5 and shown false brings it back.
    SetItemHidden(5, m_cubeItemHidden);
}

void NavigationBar::SetLinkedToCube(bool linked) {
    if ((Location() == 0) == linked)
        return;
    if (linked) {
        m_location = 0;
        m_locationOffset = Vector2();
        if (m_toolbar) {
            // The offset is cleared before the dock state changes, because that change notifies
            // observers, who may read the location at once.
            m_toolbar->EdgeOffset() = Vector2();
            m_toolbar->SetDockState(kCubeCornerDockState);
        }
    } else if (m_toolbar) {
        m_toolbar->ConvertToEdgeDocking();
        // Called for what they store: both copy the position left by ConvertToEdgeDocking into the
        // bar's own fields.
        Location();
        LocationOffset();
    } else {
        m_location = 3;
        m_locationOffset = Vector2();
    }
    SetItemHidden(3, linked);
    if (m_operations)
        m_operations->RequestApplicationUpdate();
}

// Checks the item that stands for the wheel type; type 5, for example, checks item 9, and the
// toolbar puts that alternative on the flyout. Types missing from the switch, such as 7, are
// stored but change no item.
void NavigationBar::SetWheelType(int type) {
    if (type == m_wheelType)
        return;
    m_wheelType = type;
    switch (type) {
    case 0:
        SetItemChecked(10, true);
        break;
    case 1:
        SetItemChecked(11, true);
        break;
    case 2:
        SetItemChecked(6, true);
        break;
    case 3:
        SetItemChecked(12, true);
        break;
    case 4:
        SetItemChecked(8, true);
        break;
    case 5:
        SetItemChecked(9, true);
        break;
    case 6:
        SetItemChecked(7, true);
        break;
    case 8:
        SetItemChecked(6, false);
        break;
    default:
        break;
    }
}

// Hides or shows an item, then decides whether items 44 and 45, which frame the client items, are
// still needed. For item 5 the request is stored even without a toolbar, and the item is also
// hidden while the cube is shown. Returns false if the toolbar does not know the id or nothing
// changes; 44 and 45 are then left as they are.
bool NavigationBar::SetItemHidden(int id, bool hidden) {
    bool value = hidden;
    if (id == 5) {
        m_cubeItemHidden = hidden;
        value = hidden || m_cubeShown;
    }
    if (!m_toolbar || !m_toolbar->SetItemHidden(id, value))
        return false;
    Toolbar& t = *m_toolbar;
    const bool cubeAndWheel = t.IsItemHidden(5) && t.IsItemHidden(6);
    const bool stripHidden = t.IsItemHidden(13);
    bool hide44 = true, hide45 = true;
    if (!(cubeAndWheel && stripHidden)) {
        bool met44 = false, empty = true;
        for (const ToolbarItem& item : t.Items()) {
            if (!met44) {
                met44 = item.id == 44;
                continue;
            }
            if (item.id == 45)
                break;
            if (!item.hidden) {
                empty = false;
                break;
            }
        }
        // Each goes if nothing is visible on its outer side or between the two. With the cube and
        // wheel hidden, item 13 visible and one client item visible, 44 is hidden and 45 stays;
        // with no visible client item both are hidden.
        hide44 = cubeAndWheel || empty;
        hide45 = stripHidden || empty;
    }
    t.SetItemHidden(44, hide44);
    t.SetItemHidden(45, hide45);
    return true;
}

// For item 5 this answers what was asked for, not what is seen: it may be false while the item is
// hidden because the cube is shown.
bool NavigationBar::IsItemHidden(int id) {
    if (id == 5)
        return m_cubeItemHidden;
    return m_toolbar && m_toolbar->IsItemHidden(id);
}

// ---- Toolbar notifications ----

void NavigationBar::OnToolbarItemClicked(ToolbarItem& item) {
    // Copied because an observer may select another alternative, which rewrites the id of this
    // very item.
    const int id = item.id;
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        observer->OnItemClicked(id);
}

bool NavigationBar::OnToolbarItemPressed(ToolbarItem& item) {
    const std::set<NavigationBarObserver*> observers = m_observers;
    const int x = NavBarMenuX(item), y = NavBarMenuY(item.itemBox);
    if (item.id == 2) {
        for (NavigationBarObserver* observer : observers)
            if (observer->OnCustomizeMenu(x, y))
                return true;
        return false;
    }
    if (item.id == 4) {
        for (NavigationBarObserver* observer : observers) {
            // 0 means nothing was chosen and the next observer is asked. Otherwise the choice is
            // put on its flyout, if it belongs to one, and reported to all observers like a click.
            const int chosen = observer->OnMoreControlsMenu(x, y);
            if (chosen == 0)
                continue;
            SelectItem(chosen);
            const std::set<NavigationBarObserver*> all = m_observers;
            for (NavigationBarObserver* listener : all)
                listener->OnItemClicked(chosen);
            return true;
        }
    }
    return false;
}

bool NavigationBar::OnToolbarFlyoutPressed(ToolbarItem& item) {
    const int x = NavBarMenuX(item), y = NavBarMenuY(item.itemBox);
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers) {
        int id = item.id;
        // Only a different id counts as a choice. If the flyout shows 6 and an observer picks 9,
        // SelectItem rewrites the item, and the true sent back makes the toolbar report a click,
        // now with id 9.
        if (observer->OnFlyoutMenu(id, x, y) && id != item.id) {
            SelectItem(id);
            return true;
        }
    }
    return false;
}

bool NavigationBar::OnToolbarItemContextMenu(ToolbarItem& item) {
    // Items up to 3 and the two framing items offer no context menu; item 4 is not excluded.
    if (item.id <= 3 || item.id == 44 || item.id == 45)
        return false;
    const int x = NavBarMenuX(item);
    const int y = NavBarMenuY(item.type == 1 ? item.mainBox : item.itemBox);
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        if (observer->OnItemContextMenu(item.id, x, y))
            return true;
    return false;
}

// Only item 4 matters here; its overflow flag is reported turned around, so false becomes shown
// true.
void NavigationBar::OnToolbarItemOverflowChanged(ToolbarItem& item) {
    if (item.id != 4)
        return;
    const bool shown = !item.overflowed;
    const std::set<NavigationBarObserver*> observers = m_observers;
    for (NavigationBarObserver* observer : observers)
        observer->OnMoreControlsShown(shown);
}

} // namespace Orbitra
