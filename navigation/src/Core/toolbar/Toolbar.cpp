/*
 * Holds the items, icons, observers and display state of a toolbar and answers questions about
 * them. Setters store a change and ask for a redraw; the request is passed on once and stays
 * pending until Refresh, which lays the bar out and updates item states, but only while textures
 * are loaded. Events go out through the notify methods to a copy of the observer set. A flyout is
 * an item with alternatives in its sub-items, and it carries the id of the one on show.
 */
#include "svnavui/Core/toolbar/Toolbar.h"

#include <set>

#include "ToolbarPrivate.h"
#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/ToolbarObserver.h"

namespace Orbitra {

using namespace toolbarmotion;

const Toolbar::Colour Toolbar::kBackground = {225 / 255.0, 225 / 255.0, 225 / 255.0, 0.65};
const Toolbar::Colour Toolbar::kFrameDark = {0.0, 0.0, 0.0, 0.5};
const Toolbar::Colour Toolbar::kFrameLight = {1.0, 1.0, 1.0, 0.25};
// double(0.71f) keeps the rounding of the float, which is not quite the double 0.71.
const Toolbar::Colour Toolbar::kHoverFill = {double(0.71f), double(0.84f), double(0.95f), 1.0};
const Toolbar::Colour Toolbar::kPressedFill = {184 / 255.0, 214 / 255.0, 242 / 255.0, 1.0};
const Toolbar::Colour Toolbar::kItemBorder = {1 / 255.0, 96 / 255.0, 191 / 255.0, 1.0};
const Toolbar::Colour Toolbar::kCheckedFill = {185 / 255.0, 215 / 255.0, 243 / 255.0, 1.0};
const Toolbar::Colour Toolbar::kHeaderFill = {187 / 255.0, 187 / 255.0, 187 / 255.0, 1.0};
const Toolbar::Colour Toolbar::kSeparator = {0.0, 0.0, 0.0, 0.2};

ToolbarObserver::~ToolbarObserver() = default;

Toolbar::Toolbar() = default;

Toolbar::~Toolbar() = default;

// ---- Icons, textures, observers ----

void Toolbar::SetFlyoutIcon(TextureID texture, int width, int height) {
    m_flyoutIcon = ResourceIcon2D(texture);
    m_flyoutIcon.SetSize(width, height);
}

void Toolbar::SetGripIcon(int orientation, TextureID texture, int width, int height) {
    // Orientation 1 uses slot 0 and anything else slot 1. The more icons follow the same rule.
    ResourceIcon2D& icon = m_gripIcons[orientation == 1 ? 0 : 1];
    icon = ResourceIcon2D(texture);
    icon.SetSize(width, height);
}

void Toolbar::SetMoreIcon(int orientation, TextureID texture, int width, int height) {
    ResourceIcon2D& icon = m_moreIcons[orientation == 1 ? 0 : 1];
    icon = ResourceIcon2D(texture);
    icon.SetSize(width, height);
}

void Toolbar::SetCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                             TextureID bottomRight, int width, int height) {
    const TextureID ids[4] = {topLeft, topRight, bottomLeft, bottomRight};
    for (int i = 0; i < 4; ++i) {
        m_cornerIcons[i] = ResourceIcon2D(ids[i]);
        m_cornerIcons[i].SetSize(width, height);
    }
}

void Toolbar::SetHeaderCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                                   TextureID bottomRight, int width, int height) {
    const TextureID ids[4] = {topLeft, topRight, bottomLeft, bottomRight};
    for (int i = 0; i < 4; ++i) {
        // The header icons take slots 4 to 7, after the four corners of the bar.
        m_cornerIcons[4 + i] = ResourceIcon2D(ids[i]);
        m_cornerIcons[4 + i].SetSize(width, height);
    }
}

// Gives back the references of the previous load, then takes new ones for the items, their
// alternatives and the bar's own icons. The stored list, not the current items, says what to give
// back, so items may change in between; an id listed twice is taken twice and given back twice.
// With releaseOnly the list stays empty and nothing new is taken. Returns false without a
// renderer.
bool Toolbar::LoadTextures(bool releaseOnly) {
    if (m_renderer)
        for (TextureID id : m_loadedTextures)
            m_renderer->RemoveTextureReference(id);
    m_loadedTextures.clear();
    if (!releaseOnly) {
        for (const ToolbarItem& item : m_items) {
            m_loadedTextures.push_back(item.icon.texture);
            for (const ToolbarItem& sub : item.subItems)
                m_loadedTextures.push_back(sub.icon.texture);
        }
        m_loadedTextures.push_back(m_flyoutIcon.texture);
        for (const ResourceIcon2D& icon : m_gripIcons)
            m_loadedTextures.push_back(icon.texture);
        for (const ResourceIcon2D& icon : m_moreIcons)
            m_loadedTextures.push_back(icon.texture);
        for (const ResourceIcon2D& icon : m_cornerIcons)
            m_loadedTextures.push_back(icon.texture);
    }
    if (!m_renderer)
        return false;
    for (TextureID id : m_loadedTextures)
        m_renderer->AddTextureReference(id);
    m_renderer->UpdateResources();
    return true;
}

void Toolbar::ReloadTextures() {
    if (!m_texturesLoaded)
        return;
    LoadTextures(true);
    m_texturesLoaded = LoadTextures(false);
    Refresh();
}

bool Toolbar::Initialize() {
    if (!m_texturesLoaded)
        m_texturesLoaded = LoadTextures(false);
    return m_texturesLoaded;
}

bool Toolbar::Shutdown() {
    if (!m_texturesLoaded)
        return false;
    LoadTextures(true);
    m_texturesLoaded = false;
    return true;
}

void Toolbar::Refresh() {
    // Cleared first, so a change made during the layout can ask for another update.
    m_redrawPending = false;
    if (m_texturesLoaded) {
        Layout();
        UpdateItemStates();
    }
}

void Toolbar::RequestRedraw() {
    // Several changes before the next Refresh lead to one update request.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    if (m_operations)
        m_operations->RequestApplicationUpdate();
}

bool Toolbar::AddObserver(ToolbarObserver* observer) {
    if (!observer)
        return false;
    // The set drops duplicates and sorts by address, so observers are not called in the order they
    // were added.
    m_observers.insert(observer);
    return true;
}

void Toolbar::RemoveObserver(ToolbarObserver* observer) {
    m_observers.erase(observer);
}

void Toolbar::NotifyItemClicked(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnItemClicked(item);
}

// The first observer to return true ends the round, and the others are not asked.
void Toolbar::NotifyItemPressed(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        if (observer->OnItemPressed(item)) {
            RequestRedraw();
            return;
        }
}

void Toolbar::NotifyItemEntered(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnItemEntered(item);
}

void Toolbar::NotifyItemLeft(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnItemLeft(item);
}

void Toolbar::NotifyFlyoutPressed(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        if (observer->OnFlyoutPressed(item)) {
            RequestRedraw();
            // The handler may have put another alternative on the flyout by now, so the click
            // carries the new id.
            NotifyItemClicked(item);
            return;
        }
}

void Toolbar::NotifyItemContextMenu(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        if (observer->OnItemContextMenu(item)) {
            RequestRedraw();
            return;
        }
}

void Toolbar::NotifyItemOverflowChanged(ToolbarItem& item) {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnItemOverflowChanged(item);
}

void Toolbar::NotifyDockStateChanged() {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnDockStateChanged();
}

void Toolbar::NotifyDragFinished() {
    const std::set<ToolbarObserver*> observers = m_observers;
    for (ToolbarObserver* observer : observers)
        observer->OnDragFinished();
}

// ---- State setters ----

void Toolbar::SetDockState(int state) {
    if (state == m_dockState || state < 0 || state > 7)
        return;
    m_dockState = state;
    // States 1 and 3 lay the bar out horizontally; this is set before observers are told, so they
    // see state and direction agree.
    m_horizontal = state == 1 || state == 3;
    NotifyDockStateChanged();
    RequestRedraw();
}

void Toolbar::SetVisible(bool visible) {
    // A running fade is stopped at the opacity it has reached, so a new one can start from there.
    // Hiding a bar caught at 0.4 fades from 0.4 to 0, while showing starts at 0.
    if (m_fading) {
        m_opacity.SetValue(m_opacity.Evaluate());
        m_fading = false;
    }
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_animationsEnabled) {
        const double from = visible ? 0.0 : m_opacity.Evaluate();
        const double to = visible ? ProximityOpacity() : 0.0;
        StartBarAnimation(m_opacity, from, to, kBarFadeSeconds);
        m_fading = true;
    }
    RequestRedraw();
}

void Toolbar::SetSuspended(bool suspended) {
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    // Updating the item states can change the hovered item. -1 stands for none, so if hovering
    // ends on index 2, observers hear that it was left and no item was entered; when it moves,
    // leaving is reported before entering.
    const int previous = m_hovering ? m_hoveredIndex : -1;
    UpdateItemStates();
    const int now = m_hovering ? m_hoveredIndex : -1;
    if (previous >= 0 && previous != now)
        NotifyItemLeft(m_items[size_t(previous)]);
    if (now >= 0 && now != previous)
        NotifyItemEntered(m_items[size_t(now)]);
}

void Toolbar::SetViewSize(int width, int height) {
    m_width = width;
    m_height = height;
    ClampOffset();
    Refresh();
}

void Toolbar::SetReservedArea(int width, int height) {
    m_reservedWidth = width;
    m_reservedHeight = height;
    RequestRedraw();
}

void Toolbar::SetMaximumLengths(int horizontal, int vertical) {
    if (horizontal == m_maxHorizontal && vertical == m_maxVertical)
        return;
    m_maxHorizontal = horizontal;
    m_maxVertical = vertical;
    RequestRedraw();
}

// ---- Items ----

ToolbarItem* Toolbar::FindHolder(int id) {
    // Top-level ids go first, then alternatives, for which the flyout holding them is returned.
    // With a flyout that shows 6 and also offers 9, both ids find it. The pointer is good only
    // until the item list changes.
    for (ToolbarItem& item : m_items)
        if (item.id == id)
            return &item;
    for (ToolbarItem& item : m_items)
        for (const ToolbarItem& sub : item.subItems)
            if (sub.id == id)
                return &item;
    return nullptr;
}

const ToolbarItem* Toolbar::FindHolder(int id) const {
    return const_cast<Toolbar*>(this)->FindHolder(id);
}

bool Toolbar::HasItem(int id) const {
    // Only ids on the bar now count: with a flyout showing 6, asking for its alternative 9 gives
    // false.
    for (const ToolbarItem& item : m_items)
        if (item.id == id)
            return true;
    return false;
}

bool Toolbar::IsItemEnabled(int id) const {
    const ToolbarItem* item = FindHolder(id);
    return item && item->enabled;
}

bool Toolbar::IsItemHidden(int id) const {
    const ToolbarItem* item = FindHolder(id);
    return item && item->hidden;
}

bool Toolbar::IsItemOverflowed(int id) const {
    const ToolbarItem* item = FindHolder(id);
    return item && item->overflowed;
}

bool Toolbar::IsItemChecked(int id) const {
    // A checked flyout answers only for the alternative on show; the others read as unchecked.
    for (const ToolbarItem& item : m_items)
        if (item.id == id)
            return item.checked;
    return false;
}

// False means an unknown id or no change. The id of an alternative switches the whole flyout.
bool Toolbar::SetItemEnabled(int id, bool enabled) {
    ToolbarItem* item = FindHolder(id);
    if (!item || item->enabled == enabled)
        return false;
    item->enabled = enabled;
    RequestRedraw();
    return true;
}

bool Toolbar::SetItemHidden(int id, bool hidden) {
    ToolbarItem* item = FindHolder(id);
    if (!item || item->hidden == hidden)
        return false;
    item->hidden = hidden;
    m_animateNextSize = true;
    RequestRedraw();
    return true;
}

// Only id, tag, tooltip and icon change; the checked, enabled and hidden flags and the list of
// alternatives stay with the flyout.
void Toolbar::TakeOver(ToolbarItem& flyout, const ToolbarItem& alternative) {
    flyout.id = alternative.id;
    flyout.tag = alternative.tag;
    flyout.tooltip = alternative.tooltip;
    // The new icon may bring its own position, so the flyout's is kept and put back.
    const Vector2 centre = flyout.icon.Position();
    flyout.SetIcon(alternative.icon);
    flyout.icon.SetPosition(centre);
}

// Unlike SetItemChecked this leaves the checked flag alone, and it returns true even if the
// alternative is on show already.
bool Toolbar::SelectItem(int id) {
    for (ToolbarItem& item : m_items) {
        if (item.type != 1)
            continue;
        for (const ToolbarItem& sub : item.subItems)
            if (sub.id == id) {
                TakeOver(item, sub);
                RequestRedraw();
                return true;
            }
    }
    return false;
}

// An id on the bar is set directly, and false is returned if nothing changes. Otherwise the id is
// looked for among the alternatives. With a flyout showing 6, checking 9 puts 9 on show and checks
// the flyout; unchecking 6 after that still clears the flag, because 6 is found as an alternative.
bool Toolbar::SetItemChecked(int id, bool checked) {
    for (ToolbarItem& item : m_items)
        if (item.id == id) {
            if (item.checked == checked)
                return false;
            item.checked = checked;
            RequestRedraw();
            return true;
        }
    for (ToolbarItem& item : m_items) {
        for (const ToolbarItem& sub : item.subItems) {
            if (sub.id != id)
                continue;
            if (!checked) {
                if (!item.checked)
                    break; // the search goes on
                item.checked = false;
                RequestRedraw();
                return true;
            }
            TakeOver(item, sub);
            item.checked = true;
            RequestRedraw();
            return true;
        }
    }
    return false;
}

std::wstring Toolbar::TooltipText() const {
    // While the left button is down the hovered item's text gives way to the bar's own tooltip.
    if (m_hovering && m_hoveredIndex >= 0 && !m_leftDown)
        return m_items[size_t(m_hoveredIndex)].tooltip;
    return m_tooltip;
}

int Toolbar::HoveredItemId() const {
    if (m_hovering && m_hoveredIndex >= 0 && !m_leftDown)
        return m_items[size_t(m_hoveredIndex)].id;
    return 0;
}

bool Toolbar::Contains(int x, int y) {
    return BarBox().Contains(Vector2(x, y));
}

// Evaluates the animated values, so the box follows the bar as it moves or grows, and Contains
// tests against where it is now.
Box2 Toolbar::BarBox() {
    return Box2(Vector2(m_barX.Evaluate(), m_barY.Evaluate()),
                Vector2(m_barHalfWidth.Evaluate(), m_barHalfHeight.Evaluate()));
}

Box2 Toolbar::HotBox() {
    // Adds 4 on each side: a half size of (50, 14) becomes (54, 18).
    Box2 box = BarBox();
    box.halfSize = box.halfSize + Vector2(4, 4);
    return box;
}

} // namespace Orbitra
