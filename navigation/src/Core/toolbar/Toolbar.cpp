#include "svnavui/Core/toolbar/Toolbar.h"

#include <algorithm>
#include <cmath>

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/ToolbarObserver.h"

namespace Orbitra {

namespace {

constexpr double kBarPi = 3.14159265358979323846;
constexpr double kBarFadeDistanceFactor = 2.0;
constexpr double kBarOpacityThreshold = 0.01;
constexpr double kBarSlideSeconds = 0.2;
constexpr double kBarFadeSeconds = 0.5;

// 0 at or below a, 1 at or above b, a sine ramp between.
double BarRamp(double v, double a, double b) {
    if (v <= a)
        return 0.0;
    if (v >= b)
        return 1.0;
    return (std::sin(kBarPi * ((v - a) / (b - a) - 0.5)) + 1.0) / 2.0;
}

bool BarAnimating(AnimationSequence& s) {
    s.Evaluate();
    return s.IsRunning();
}

void StartBarAnimation(AnimationSequence& s, double from, double to, double seconds) {
    AnimationSequence fresh;
    fresh.Append(Animation(from, to, seconds, Animation::kLinear));
    s = fresh;
    s.Start();
}

bool IsBarPressedState(int state) {
    return state == 5 || state == 6;
}

} // namespace

const Toolbar::Colour Toolbar::kBackground = {225 / 255.0, 225 / 255.0, 225 / 255.0, 0.65};
const Toolbar::Colour Toolbar::kFrameDark = {0.0, 0.0, 0.0, 0.5};
const Toolbar::Colour Toolbar::kFrameLight = {1.0, 1.0, 1.0, 0.25};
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
        m_cornerIcons[4 + i] = ResourceIcon2D(ids[i]);
        m_cornerIcons[4 + i].SetSize(width, height);
    }
}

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
    m_redrawPending = false;
    if (m_texturesLoaded) {
        Layout();
        UpdateItemStates();
    }
}

void Toolbar::RequestRedraw() {
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    if (m_operations)
        m_operations->RequestApplicationUpdate();
}

bool Toolbar::AddObserver(ToolbarObserver* observer) {
    if (!observer)
        return false;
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
    m_horizontal = state == 1 || state == 3;
    NotifyDockStateChanged();
    RequestRedraw();
}

void Toolbar::SetVisible(bool visible) {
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
    for (const ToolbarItem& item : m_items)
        if (item.id == id)
            return item.checked;
    return false;
}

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

void Toolbar::TakeOver(ToolbarItem& flyout, const ToolbarItem& alternative) {
    flyout.id = alternative.id;
    flyout.tag = alternative.tag;
    flyout.tooltip = alternative.tooltip;
    const Vector2 centre = flyout.icon.Position();
    flyout.SetIcon(alternative.icon);
    flyout.icon.SetPosition(centre);
}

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

Box2 Toolbar::BarBox() {
    return Box2(Vector2(m_barX.Evaluate(), m_barY.Evaluate()),
                Vector2(m_barHalfWidth.Evaluate(), m_barHalfHeight.Evaluate()));
}

Box2 Toolbar::HotBox() {
    Box2 box = BarBox();
    box.halfSize = box.halfSize + Vector2(4, 4);
    return box;
}

// ---- Position, size, opacity ----

void Toolbar::SetPosition(double x, double y) {
    AnimationSequence* sequences[2] = {&m_barX, &m_barY};
    const double targets[2] = {x, y};
    const bool animate = m_animationsEnabled && m_animateNextPosition;
    for (int i = 0; i < 2; ++i) {
        AnimationSequence& s = *sequences[i];
        if (animate) {
            const double current = s.Evaluate();
            if (std::fabs(targets[i] - current) > kEpsilon && !s.IsRunning())
                StartBarAnimation(s, current, targets[i], kBarSlideSeconds);
            if (!BarAnimating(s))
                s.SetValue(targets[i]);
        } else {
            s.SetValue(targets[i]);
        }
    }
}

void Toolbar::SetSize(double halfWidth, double halfHeight) {
    AnimationSequence* sequences[2] = {&m_barHalfWidth, &m_barHalfHeight};
    const double targets[2] = {halfWidth, halfHeight};
    const bool animate = m_animationsEnabled && m_animateNextSize;
    for (int i = 0; i < 2; ++i) {
        AnimationSequence& s = *sequences[i];
        if (animate) {
            const double current = s.Evaluate();
            if (std::fabs(targets[i] - current) > kEpsilon && !s.IsRunning())
                StartBarAnimation(s, current, targets[i], kBarSlideSeconds);
            if (!BarAnimating(s))
                s.SetValue(targets[i]);
        } else {
            s.SetValue(targets[i]);
        }
    }
}

double Toolbar::ProximityOpacity() {
    if (m_itemPressed || m_cursorInBar)
        return m_maxOpacity;
    const Box2 bar = BarBox();
    const double d = kBarFadeDistanceFactor * std::min(bar.halfSize.x, bar.halfSize.y);
    const double left = bar.center.x - bar.halfSize.x - d;
    const double right = bar.center.x + bar.halfSize.x + d;
    const double bottom = bar.center.y - bar.halfSize.y - d;
    const double top = bar.center.y + bar.halfSize.y + d;
    double fx = 1.0, fy = 1.0;
    if (m_cursor.x < left)
        fx = BarRamp(m_cursor.x, left - 4.0 * d, left);
    else if (m_cursor.x > right)
        fx = 1.0 - BarRamp(m_cursor.x, right, right + 4.0 * d);
    if (m_cursor.y < bottom)
        fy = BarRamp(m_cursor.y, bottom - 4.0 * d, bottom);
    else if (m_cursor.y > top)
        fy = 1.0 - BarRamp(m_cursor.y, top, top + 4.0 * d);
    return m_minOpacity + (m_maxOpacity - m_minOpacity) * std::min(fx, fy);
}

bool Toolbar::UpdateOpacity() {
    if (m_fading && BarAnimating(m_opacity))
        return true;
    const bool continuous =
        m_operations && m_operations->GetApplicationParameters().continuousUpdate;
    const double target = (m_suspended || continuous) ? double(m_minOpacity) : ProximityOpacity();
    if (std::fabs(target - m_opacity.Evaluate()) > kBarOpacityThreshold) {
        m_opacity.SetValue(target);
        return true;
    }
    return false;
}

bool Toolbar::StepFade() {
    if (!m_fading)
        return false;
    if (!BarAnimating(m_opacity))
        m_fading = false;
    return true;
}

bool Toolbar::StepPosition(bool& finished) {
    finished = false;
    const bool running = BarAnimating(m_barX) | BarAnimating(m_barY);
    if (running) {
        m_positionAnimating = true;
        Layout();
        ClampOffset();
        return true;
    }
    if (!m_positionAnimating)
        return false;
    m_positionAnimating = false;
    Layout();
    ClampOffset();
    m_animateNextPosition = false;
    finished = true;
    return true;
}

bool Toolbar::StepSize() {
    const bool running = BarAnimating(m_barHalfWidth) | BarAnimating(m_barHalfHeight);
    if (running) {
        m_sizeAnimating = true;
        Layout();
        ClampOffset();
        return true;
    }
    if (!m_sizeAnimating)
        return false;
    m_sizeAnimating = false;
    Layout();
    ClampOffset();
    m_animateNextSize = false;
    return true;
}

// ---- Item states and input ----

bool Toolbar::UpdateItemState(int index) {
    ToolbarItem& item = m_items[size_t(index)];
    if (item.hidden || item.overflowed)
        return false;
    int state;
    if (!item.enabled || item.type == 7) {
        state = 0;
    } else {
        state = item.checked ? 2 : 1;
        if (m_visible) {
            if (m_leftDown && item.itemBox.Contains(m_press)) {
                m_hovering = true;
                m_hoveredIndex = index;
                if (item.itemBox.Contains(m_cursor))
                    state = (item.type == 1 && item.arrowBox.Contains(m_press)) ? 6 : 5;
                else
                    state = 3;
            } else if (!m_leftDown && item.itemBox.Contains(m_cursor)) {
                m_hovering = true;
                m_hoveredIndex = index;
                state = (item.type == 1 && (item.state == 6 || item.arrowBox.Contains(m_cursor)))
                            ? 4
                            : 3;
            }
        }
    }
    // A press the host's flyout menu swallowed leaves the state at 6; the next press must
    // still count, so a pressed state is taken whenever no press is recorded.
    if (IsBarPressedState(state) && m_pressedIndex < 0) {
        m_itemPressed = true;
        m_pressedIndex = index;
    } else if (!IsBarPressedState(state) && IsBarPressedState(item.state) && m_itemPressed &&
               !m_leftDown) {
        m_itemPressed = false;
        m_pressedIndex = -1;
    }
    const bool changed = item.state != state;
    item.state = state;
    return changed;
}

void Toolbar::UpdateItemStates() {
    bool changed = false;
    if (!m_dragging) {
        m_hovering = false;
        m_hoveredIndex = -1;
        for (int i = 0; i < int(m_items.size()); ++i)
            changed |= UpdateItemState(i);
    }
    bool inBar = false, nearBar = false;
    if (m_visible) {
        inBar = BarBox().Contains(m_cursor);
        nearBar = HotBox().Contains(m_cursor);
    }
    changed |= inBar != m_cursorInBar || nearBar != m_cursorNearBar;
    m_cursorInBar = inBar;
    m_cursorNearBar = nearBar;
    changed |= UpdateOpacity();
    if (m_visible && changed)
        RequestRedraw();
}

bool Toolbar::MouseMove(int x, int y) {
    m_cursor = Vector2(x, y);
    if (m_suspended)
        return false;
    if (m_dragging) {
        m_edgeOffset = m_dragStartOffset + (m_cursor - m_press);
        ClampOffset();
        Refresh();
        RequestRedraw();
        return true;
    }
    const int previous = m_hovering ? m_hoveredIndex : -1;
    UpdateItemStates();
    const int now = m_hovering ? m_hoveredIndex : -1;
    if (previous >= 0 && previous != now && previous < int(m_items.size()))
        NotifyItemLeft(m_items[size_t(previous)]);
    if (now >= 0 && now != previous)
        NotifyItemEntered(m_items[size_t(now)]);
    return m_itemPressed;
}

bool Toolbar::LeftButtonDown(int x, int y) {
    if (m_suspended)
        return false;
    m_cursor = m_press = Vector2(x, y);
    m_leftDown = true;
    m_itemPressed = false;
    m_pressedIndex = -1;
    m_dragging = false;
    UpdateItemStates();
    if (!m_itemPressed || m_pressedIndex < 0)
        return BarBox().Contains(m_cursor);
    ToolbarItem& item = m_items[size_t(m_pressedIndex)];
    if (item.type == 5) {
        ConvertToEdgeDocking();
        m_dragging = true;
        m_dragStartOffset = m_edgeOffset;
        m_animateNextPosition = false;
        if (m_renderer)
            m_renderer->SetCursor(3);
    } else if (item.state == 6) {
        NotifyFlyoutPressed(item);
    } else if (item.state == 5) {
        NotifyItemPressed(item);
    }
    return true;
}

bool Toolbar::LeftButtonUp(int x, int y) {
    m_cursor = Vector2(x, y);
    m_leftDown = false;
    if (m_suspended)
        return false;
    if (m_dragging) {
        FinishDrag();
        m_itemPressed = false;
        m_pressedIndex = -1;
        UpdateItemStates();
        return true;
    }
    const bool pressed = m_itemPressed && m_pressedIndex >= 0;
    const int index = m_pressedIndex;
    bool click = false;
    if (pressed) {
        const ToolbarItem& item = m_items[size_t(index)];
        click = item.itemBox.Contains(m_cursor) && IsBarPressedState(item.state);
    }
    UpdateItemStates();
    m_itemPressed = false;
    m_pressedIndex = -1;
    if (click)
        NotifyItemClicked(m_items[size_t(index)]);
    return pressed;
}

bool Toolbar::RightButtonDown(int x, int y) {
    if (m_suspended)
        return false;
    m_cursor = Vector2(x, y);
    UpdateItemStates();
    if (m_leftDown || !m_hovering || m_hoveredIndex < 0)
        return false;
    NotifyItemContextMenu(m_items[size_t(m_hoveredIndex)]);
    return true;
}

bool Toolbar::RightButtonUp(int x, int y) {
    if (m_suspended)
        return false;
    m_cursor = Vector2(x, y);
    return m_hovering && m_hoveredIndex >= 0 && !m_leftDown;
}

// ---- Layout and docking ----

int Toolbar::FirstShown(int type) const {
    for (int i = 0; i < int(m_items.size()); ++i) {
        const ToolbarItem& item = m_items[size_t(i)];
        if (item.type == type && !item.hidden && !item.overflowed)
            return i;
    }
    return -1;
}

int Toolbar::AvailableHorizontalLength() const {
    const int ow = int(2.0 * m_obstacle.halfSize.x);
    const int oh = int(2.0 * m_obstacle.halfSize.y);
    const bool touchesBottom = m_obstacle.center.y - m_obstacle.halfSize.y < kEpsilon;
    if (m_dockState == 1 || m_dockState == 3) {
        if ((m_dockState == 1 && !touchesBottom) || (m_dockState == 3 && touchesBottom) ||
            m_height - m_reservedHeight < oh)
            return m_width - ow;
    }
    return m_width;
}

int Toolbar::AvailableVerticalLength(int thickness) const {
    const int ow = int(2.0 * m_obstacle.halfSize.x);
    const int oh = int(2.0 * m_obstacle.halfSize.y);
    const bool left = m_obstacleCorner == 2 || m_obstacleCorner == 3;
    const bool bottom = m_obstacleCorner == 1 || m_obstacleCorner == 3;
    if (m_dockState == 0) {
        const int base = m_height - m_reservedHeight;
        if (left)
            return base - oh;
        return m_width - ow >= thickness ? base : base - oh;
    }
    if (m_dockState == 2 || m_dockState == 6) {
        if (!left) {
            const int length = m_height - oh;
            return m_width - m_reservedWidth >= (bottom ? thickness : ow)
                       ? length
                       : length - m_reservedHeight;
        }
        int base = m_height;
        if (m_width - m_reservedWidth < thickness)
            base -= m_reservedHeight;
        return m_width - ow >= thickness ? base : base - oh;
    }
    return m_height;
}

void Toolbar::Layout() {
    const size_t count = m_items.size();
    std::vector<bool> remembered(count);
    for (size_t i = 0; i < count; ++i) {
        remembered[i] = m_items[i].overflowed;
        m_items[i].overflowed = false;
    }

    // Measure.
    const bool horizontal = m_horizontal;
    double L = 0.0, M = 0.0;
    int close = -1, customize = -1, grip = -1, more = -1;
    for (size_t i = 0; i < count; ++i) {
        ToolbarItem& item = m_items[i];
        if (item.hidden)
            continue;
        const int t = item.type;
        int* first = t == 3   ? &close
                     : t == 4 ? &customize
                     : t == 5 ? &grip
                     : t == 6 ? &more
                              : nullptr;
        if (first) {
            if (*first >= 0) {
                item.hidden = true; // only the first of its kind counts
                continue;
            }
            *first = int(i);
        }
        const int along = item.type == 1 ? (horizontal ? item.width : item.height) + item.arrowWidth
                                         : (horizontal ? item.width : item.height);
        if (horizontal) {
            if (t == 3 || t == 4) {
                const int other = t == 3 ? customize : close;
                if (other >= 0) {
                    const ToolbarItem& o = m_items[size_t(other)];
                    L += std::max(0, item.width - o.width);
                    M = std::max(M, double(item.height + o.height));
                } else {
                    L += item.width;
                    M = std::max(M, double(item.height));
                }
            } else if (t == 5) {
                L += item.height;
                M = std::max(M, double(item.width));
            } else if (t == 6) {
                M = std::max(M, double(item.height));
            } else {
                L += along;
                M = std::max(M, double(item.height));
            }
        } else {
            if (t == 3 || t == 4 || t == 5) {
                L = std::max(L, double(item.width));
                M += item.height;
            } else if (t == 6) {
                L = std::max(L, double(item.width));
            } else {
                L = std::max(L, double(item.width));
                M += along;
            }
        }
    }
    if (!horizontal && close >= 0 && grip >= 0)
        M -= m_items[size_t(grip)].height;
    L += 2 * m_frameWidth + 2 * m_padding;
    M += 2 * m_frameWidth + 2 * m_padding;
    double& length = horizontal ? L : M;
    if (grip >= 0 || close >= 0)
        length += m_headerGap;
    if (customize >= 0)
        length += m_headerGap;

    // Overflow.
    int available = horizontal ? AvailableHorizontalLength() : AvailableVerticalLength(int(L));
    const int cap = horizontal ? m_maxHorizontal : m_maxVertical;
    if (cap >= 0 && available >= cap)
        available = cap;
    if (available < length) {
        if (more >= 0)
            length += horizontal ? m_items[size_t(more)].width : m_items[size_t(more)].height;
        if (customize >= 0) {
            m_items[size_t(customize)].overflowed = true;
            if (!horizontal)
                length -= m_items[size_t(customize)].height;
        }
        for (int i = int(count) - 1; i >= 0 && available < length; --i) {
            ToolbarItem& item = m_items[size_t(i)];
            if (item.hidden)
                continue;
            const int extent = horizontal ? item.width : item.height;
            if (item.type == 0 || item.type == 2 || item.type == 7) {
                item.overflowed = true;
                length -= extent;
            } else if (item.type == 1) {
                item.overflowed = true;
                length -= extent + item.arrowWidth;
            }
        }
    } else if (more >= 0) {
        m_items[size_t(more)].overflowed = true;
        more = -1;
    }

    // Place the bar.
    const double W = m_width, H = m_height;
    const double ox = m_edgeOffset.x, oy = m_edgeOffset.y;
    const double fx = m_cornerOffset.x, fy = m_cornerOffset.y;
    double x = 0.0, y = 0.0;
    switch (m_dockState) {
    case 0:
        x = L / 2 + ox, y = std::floor(H / 2 + oy);
        break;
    case 1:
        x = std::floor(W / 2 + ox), y = H - M / 2 + oy;
        break;
    case 2:
        x = W - L / 2 + ox, y = std::floor(H / 2 + oy);
        break;
    case 3:
        x = std::floor(W / 2 + ox), y = M / 2 + oy;
        break;
    case 4:
        x = L / 2 + fx, y = H - M / 2 - fy;
        break;
    case 5:
        x = W - L / 2 - fx, y = H - M / 2 - fy;
        break;
    case 6:
        x = W - L / 2 - fx, y = M / 2 + fy;
        break;
    default:
        x = L / 2 + fx, y = M / 2 + fy;
        break;
    }
    SetPosition(x, y);
    SetSize(L / 2, M / 2);
    PlaceItems(length, close, grip, more);

    if (count == m_laidOutCount)
        for (size_t i = 0; i < count; ++i)
            if (!m_items[i].hidden && m_items[i].overflowed != remembered[i])
                NotifyItemOverflowChanged(m_items[i]);
    m_laidOutCount = count;
}

void Toolbar::PlaceItems(double length, int close, int grip, int more) {
    const bool horizontal = m_horizontal;
    const double inset = m_frameWidth + m_padding;
    const Box2 bar = BarBox();
    const double left = bar.center.x - bar.halfSize.x + inset;
    const double right = bar.center.x + bar.halfSize.x - inset;
    const double bottom = bar.center.y - bar.halfSize.y + inset;
    const double top = bar.center.y + bar.halfSize.y - inset;
    const double thickness = horizontal ? top - bottom : right - left;
    double R = length - 2 * inset;
    if (grip >= 0)
        R -= m_items[size_t(grip)].height;
    if (!horizontal && close >= 0)
        R -= m_items[size_t(close)].height;
    const bool shiftRight = horizontal && close >= 0 && grip < 0;
    const bool shiftUp = !horizontal && close >= 0 && grip >= 0;

    for (ToolbarItem& item : m_items) {
        if (item.hidden || item.overflowed)
            continue;
        Box2 box;
        switch (item.type) {
        case 3:
            box.halfSize = Vector2(item.width / 2.0, item.height / 2.0);
            box.center = horizontal ? Vector2(left + item.width / 2.0 - m_padding,
                                              top - item.height / 2.0 + (m_padding - 1))
                                    : Vector2(right - item.width / 2.0 + 1,
                                              top - item.height / 2.0 + m_padding);
            break;
        case 4:
            box.halfSize = Vector2(item.width / 2.0, item.height / 2.0);
            box.center = Vector2(right - item.width / 2.0 + 1, bottom + item.height / 2.0 - 1);
            if (more >= 0) {
                if (horizontal)
                    box.center.x -= m_items[size_t(more)].width;
                else
                    box.center.y += m_items[size_t(more)].height;
            }
            break;
        case 5:
            if (horizontal) {
                box.halfSize = Vector2(item.height / 2.0, thickness / 2.0);
                box.center = Vector2(left + item.height / 2.0 - 1, (bottom + top) / 2.0);
            } else {
                box.halfSize = Vector2(thickness / 2.0, item.height / 2.0);
                box.center = Vector2((left + right) / 2.0, top - item.height / 2.0 + 1);
            }
            break;
        case 6:
            if (horizontal) {
                box.halfSize = Vector2(item.width / 2.0, thickness / 2.0);
                box.center = Vector2(right - item.width / 2.0, (bottom + top) / 2.0);
            } else {
                box.halfSize = Vector2(thickness / 2.0, item.height / 2.0);
                box.center = Vector2((left + right) / 2.0, bottom + item.height / 2.0);
            }
            break;
        default: {
            const double along =
                (horizontal ? item.width : item.height) + (item.type == 1 ? item.arrowWidth : 0);
            if (horizontal) {
                double cx = right - R + along / 2.0 + m_headerGap;
                if (shiftRight)
                    cx += m_items[size_t(close)].width;
                box =
                    Box2(Vector2(cx, (bottom + top) / 2.0), Vector2(along / 2.0, thickness / 2.0));
            } else {
                double cy = bottom + R - along / 2.0 - m_headerGap;
                if (shiftUp)
                    cy += m_items[size_t(grip)].height;
                box =
                    Box2(Vector2((left + right) / 2.0, cy), Vector2(thickness / 2.0, along / 2.0));
            }
            R -= along;
            break;
        }
        }
        item.itemBox = box;
        if (item.type == 1) {
            const double a = item.arrowWidth;
            if (horizontal) {
                const double end = box.center.x + box.halfSize.x;
                item.arrowBox =
                    Box2(Vector2(end - a / 2.0, box.center.y), Vector2(a / 2.0, box.halfSize.y));
                item.mainBox = Box2(Vector2(box.center.x - a / 2.0, box.center.y),
                                    Vector2(box.halfSize.x - a / 2.0, box.halfSize.y));
            } else {
                const double end = box.center.y - box.halfSize.y;
                item.arrowBox =
                    Box2(Vector2(box.center.x, end + a / 2.0), Vector2(box.halfSize.x, a / 2.0));
                item.mainBox = Box2(Vector2(box.center.x, box.center.y + a / 2.0),
                                    Vector2(box.halfSize.x, box.halfSize.y - a / 2.0));
            }
            item.icon.SetPosition(item.mainBox.center);
        } else {
            item.icon.SetPosition(box.center);
        }
    }
}

void Toolbar::ClampOffset() {
    const double W = m_width, H = m_height;
    const double hw = m_barHalfWidth.Evaluate(), hh = m_barHalfHeight.Evaluate();
    double oxLo = 0, oxHi = 0, oyLo = 0, oyHi = 0;
    switch (m_dockState) {
    case 0:
        oxLo = 0, oxHi = W - 2 * hw, oyLo = -(H / 2 - hh), oyHi = H / 2 - hh;
        break;
    case 1:
        oxLo = -(W / 2 - hw), oxHi = W / 2 - hw, oyLo = 2 * hh - H, oyHi = 0;
        break;
    case 2:
        oxLo = 2 * hw - W, oxHi = 0, oyLo = -(H / 2 - hh), oyHi = H / 2 - hh;
        break;
    case 3:
        oxLo = -(W / 2 - hw), oxHi = W / 2 - hw, oyLo = 0, oyHi = H - 2 * hh;
        break;
    default:
        break;
    }
    Vector2& o = m_edgeOffset;
    o.x = std::min(std::max(o.x, oxLo), oxHi);
    const int ow = int(2.0 * m_obstacle.halfSize.x);
    const int oh = int(2.0 * m_obstacle.halfSize.y);
    const bool touchesBottom = m_obstacle.center.y - m_obstacle.halfSize.y < kEpsilon;
    if (m_reservedWidth > 0 && m_reservedHeight > 0) {
        const double e = m_reservedWidth + (touchesBottom ? 0 : ow);
        const bool wide = 2 * hw >= W - e;
        bool drop = false;
        if (m_dockState == 0)
            drop = wide || o.x <= m_reservedWidth;
        else if (m_dockState == 2)
            drop = wide || o.x <= 2 * hw + m_reservedWidth - W;
        else if (m_dockState == 1 || m_dockState == 3)
            drop = wide || W / 2 + o.x - hw <= m_reservedWidth;
        if (drop)
            oyHi -= m_reservedHeight;
    }
    if (!m_leftDown && m_dockState <= 3) {
        const double bx = m_barX.Evaluate(), by = m_barY.Evaluate();
        const bool overlap =
            std::fabs(std::floor(m_obstacle.center.x - bx)) <= m_obstacle.halfSize.x + hw &&
            std::fabs(std::floor(m_obstacle.center.y - by)) <= m_obstacle.halfSize.y + hh;
        if (overlap && (ow > 0 || oh > 0)) {
            const bool atBottom = m_obstacleCorner == 1 || m_obstacleCorner == 3;
            const bool onLeft = m_obstacleCorner == 2 || m_obstacleCorner == 3;
            if (m_dockState == 0 || m_dockState == 2) {
                if (atBottom) {
                    oyLo += oh;
                    if (oyLo > oyHi)
                        oyHi = oyLo;
                } else {
                    oyHi -= oh;
                    if (oyHi < oyLo)
                        oyLo = oyHi;
                }
            } else {
                if (onLeft) {
                    oxLo += ow;
                    if (oxLo > oxHi)
                        oxHi = oxLo;
                } else {
                    oxHi -= ow;
                    if (oxHi < oxLo)
                        oxLo = oxHi;
                }
            }
        }
    }
    o.x = std::min(std::max(o.x, oxLo), oxHi);
    o.y = std::min(std::max(o.y, oyLo), oyHi);
    if (!m_dragging) {
        if (m_dockState == 0)
            o.x = oxLo;
        else if (m_dockState == 2)
            o.x = oxHi;
        else if (m_dockState == 1)
            o.y = oyHi;
        else if (m_dockState == 3)
            o.y = oyLo;
    }
}

bool Toolbar::ConvertToEdgeDocking() {
    if (m_dockState < 4 || m_dockState > 7)
        return false;
    const double hh = m_barHalfHeight.Evaluate();
    const double H = m_height;
    if (m_dockState == 4 || m_dockState == 5)
        m_edgeOffset.y = H / 2 - (hh + m_cornerOffset.y);
    else
        m_edgeOffset.y = (hh + m_cornerOffset.y) - H / 2;
    if (m_dockState == 4 || m_dockState == 7) {
        m_dockState = 0;
        m_edgeOffset.x = m_cornerOffset.x;
    } else {
        m_dockState = 2;
        m_edgeOffset.x = -m_cornerOffset.x;
    }
    m_horizontal = false;
    return true;
}

void Toolbar::FinishDrag() {
    const Box2 bar = BarBox();
    const double left = bar.center.x - bar.halfSize.x, right = bar.center.x + bar.halfSize.x;
    const double bottom = bar.center.y - bar.halfSize.y, top = bar.center.y + bar.halfSize.y;
    const double G = std::floor((left + right + 1) / 2);
    const double R = m_width - G;
    const double B = std::floor((bottom + top + 1) / 2);
    double F = m_height - B;
    if (left <= m_reservedWidth)
        F -= m_reservedHeight;
    int state;
    if (G < F && G < R && G < B)
        state = 0;
    else if (F < G && F < R && F < B)
        state = 1;
    else if (R < G && R < F && R < B)
        state = 2;
    else if (B < G && B < F && B < R)
        state = 3;
    else if (F == G)
        state = m_dockState == 1 ? 1 : 0;
    else if (R == G)
        state = 2;
    else if (G == B)
        state = m_dockState == 3 ? 3 : 0;
    else if (F == R)
        state = m_dockState == 1 ? 1 : 2;
    else if (F == B)
        state = 1;
    else
        state = m_dockState == 3 ? 3 : 2;
    m_dockState = state;
    if (state == 1 || state == 3) {
        m_horizontal = true;
        m_edgeOffset = Vector2(bar.center.x - m_width / 2.0, 0.0);
    } else {
        m_horizontal = false;
        m_edgeOffset = Vector2(0.0, bar.center.y - m_height / 2.0);
    }
    const Vector2 dropped = bar.center;
    m_animateNextPosition = false;
    Layout();
    ClampOffset();
    m_dragging = false;
    NotifyDragFinished();
    m_barX.SetValue(dropped.x);
    m_barY.SetValue(dropped.y);
    m_animateNextPosition = true;
    Layout();
    if (m_renderer)
        m_renderer->SetCursor(kArrowCursor);
    RequestRedraw();
}

// ---- Drawing ----

bool Toolbar::HasHeader() const {
    return FirstShown(5) >= 0 && FirstShown(3) >= 0 && m_items[size_t(FirstShown(5))].enabled &&
           m_items[size_t(FirstShown(3))].enabled;
}

void Toolbar::DrawRect(double left, double bottom, double right, double top, const Colour& colour,
                       int kind) {
    if (right <= left || top <= bottom)
        return;
    const Box2 box(Vector2((left + right) / 2, (bottom + top) / 2),
                   Vector2((right - left) / 2, (top - bottom) / 2));
    float corners[12];
    box.GetCorners(0.0f, corners);
    Renderer::MaterialParams material;
    material.color[0] = float(colour.r);
    material.color[1] = float(colour.g);
    material.color[2] = float(colour.b);
    material.color[3] = float(colour.a * m_opacity.Evaluate());
    material.texture = kNoTexture;
    material.drawMode = Renderer::DrawMode(kind);
    material.lineWidth = 1.0f;
    m_renderer->RenderGeometry(4, corners, nullptr, &material);
}

void Toolbar::DrawLine(double x0, double y0, double x1, double y1, const Colour& colour) {
    const float line[6] = {float(x0), float(y0), 0.0f, float(x1), float(y1), 0.0f};
    Renderer::MaterialParams material;
    material.color[0] = float(colour.r);
    material.color[1] = float(colour.g);
    material.color[2] = float(colour.b);
    material.color[3] = float(colour.a * m_opacity.Evaluate());
    material.texture = kNoTexture;
    material.drawMode = Renderer::DrawWireOnTop;
    material.lineWidth = 1.0f;
    m_renderer->RenderGeometry(2, line, nullptr, &material);
}

void Toolbar::DrawOutline(const Box2& box, const Colour& colour) {
    Box2 inner = box;
    inner.halfSize = inner.halfSize - Vector2(0.5, 0.5);
    float corners[12];
    inner.GetCorners(0.0f, corners);
    Renderer::MaterialParams material;
    material.color[0] = float(colour.r);
    material.color[1] = float(colour.g);
    material.color[2] = float(colour.b);
    material.color[3] = float(colour.a * m_opacity.Evaluate());
    material.texture = kNoTexture;
    material.drawMode = Renderer::DrawWireOnTop;
    material.lineWidth = 1.0f;
    m_renderer->RenderGeometry(4, corners, nullptr, &material);
}

void Toolbar::DrawBackground() {
    const bool header = HasHeader();
    const double opacity = m_opacity.Evaluate();
    for (ResourceIcon2D& icon : m_cornerIcons)
        icon.SetOpacity(opacity);
    const Box2 bar = BarBox();
    const double cx = std::floor(bar.center.x), cy = std::floor(bar.center.y);
    const double left = cx - bar.halfSize.x, right = cx + bar.halfSize.x;
    const double bottom = cy - bar.halfSize.y, top = cy + bar.halfSize.y;
    const bool horizontal = m_horizontal;
    ResourceIcon2D* tl = &m_cornerIcons[header ? 4 : 0];
    ResourceIcon2D* tr = &m_cornerIcons[header && !horizontal ? 5 : 1];
    ResourceIcon2D* bl = &m_cornerIcons[header && horizontal ? 6 : 2];
    ResourceIcon2D* br = &m_cornerIcons[3];
    tl->SetPosition(Vector2(left + tl->Width() / 2, top - tl->Height() / 2));
    tr->SetPosition(Vector2(right - tr->Width() / 2, top - tr->Height() / 2));
    bl->SetPosition(Vector2(left + bl->Width() / 2, bottom + bl->Height() / 2));
    br->SetPosition(Vector2(right - br->Width() / 2, bottom + br->Height() / 2));
    for (ResourceIcon2D* icon : {tl, tr, bl, br})
        if (icon->texture != kNoTexture)
            m_renderer->Render(icon);

    const double fw = m_frameWidth;
    const double cw = m_cornerIcons[0].Width(), ch = m_cornerIcons[0].Height();
    const int close = FirstShown(3);
    const double closeW = close >= 0 ? m_items[size_t(close)].width : 0.0;
    const double closeH = close >= 0 ? m_items[size_t(close)].height : 0.0;
    if (horizontal) {
        const double headerEnd = left + fw + closeW + 1;
        DrawRect(header ? headerEnd : left + cw, bottom + fw, right - cw, top - fw, kBackground, 5);
        DrawRect(left + fw, bottom + ch, left + cw, top - ch, header ? kHeaderFill : kBackground,
                 header ? 0 : 5);
        DrawRect(right - cw, bottom + ch, right - fw, top - ch, kBackground, 5);
        if (header)
            DrawRect(left + cw, bottom + fw, headerEnd, top - fw, kHeaderFill, 0);
    } else {
        const double headerEnd = top - fw - closeH - 1;
        DrawRect(left + fw, bottom + ch, right - fw, header ? headerEnd : top - ch, kBackground, 5);
        DrawRect(left + cw, top - ch, right - cw, top - fw, header ? kHeaderFill : kBackground,
                 header ? 0 : 5);
        DrawRect(left + cw, bottom + fw, right - cw, bottom + ch, kBackground, 5);
        if (header)
            DrawRect(left + fw, headerEnd, right - fw, top - ch, kHeaderFill, 0);
    }
    DrawFrame();
}

void Toolbar::DrawFrame() {
    const Box2 bar = BarBox();
    const double cx = std::floor(bar.center.x), cy = std::floor(bar.center.y);
    const double left = cx - bar.halfSize.x, right = cx + bar.halfSize.x;
    const double bottom = cy - bar.halfSize.y, top = cy + bar.halfSize.y;
    const double fw = m_frameWidth;
    if (HasHeader()) {
        const ToolbarItem& close = m_items[size_t(FirstShown(3))];
        if (m_horizontal) {
            const double x = left + fw + close.width + 0.5;
            DrawLine(x, bottom + fw, x, top - fw, kSeparator);
        } else {
            const double y = top - fw - close.height - 0.5;
            DrawLine(left + fw, y, right - fw, y, kSeparator);
        }
    }
    const double cw = m_cornerIcons[0].Width(), ch = m_cornerIcons[0].Height();
    // Bottom, top, left and right: the dark frame band, then the light line inside it.
    for (int row = 0; row < 2; ++row) {
        const double d = row + 0.5;
        DrawLine(left + cw, bottom + d, right - cw + 0.1, bottom + d, kFrameDark);
        DrawLine(left + cw, top - d, right - cw + 0.1, top - d, kFrameDark);
        DrawLine(left + d, bottom + ch, left + d, top - ch + 0.1, kFrameDark);
        DrawLine(right - d, bottom + ch, right - d, top - ch + 0.1, kFrameDark);
    }
    const double d = fw + m_innerLineWidth * 0.5;
    DrawLine(left + cw, bottom + d, right - cw + 0.1, bottom + d, kFrameLight);
    DrawLine(left + cw, top - d, right - cw + 0.1, top - d, kFrameLight);
    DrawLine(left + d, bottom + ch, left + d, top - ch + 0.1, kFrameLight);
    DrawLine(right - d, bottom + ch, right - d, top - ch + 0.1, kFrameLight);
}

void Toolbar::DrawItem(ToolbarItem& item) {
    const double opacity = m_opacity.Evaluate();
    const int state = item.state;
    const Box2& box = item.itemBox;
    auto fill = [&](const Box2& b, const Colour& colour) {
        DrawRect(b.center.x - b.halfSize.x, b.center.y - b.halfSize.y, b.center.x + b.halfSize.x,
                 b.center.y + b.halfSize.y, colour, 0);
    };
    if (item.type == 1) {
        if (state == 2 || state == 3 || state == 4) {
            fill(box, kHoverFill);
        } else if (state == 5) {
            fill(item.mainBox, kPressedFill);
            fill(item.arrowBox, kHoverFill);
        } else if (state == 6) {
            fill(item.mainBox, kHoverFill);
            fill(item.arrowBox, kPressedFill);
        }
        if (m_flyoutIcon.texture != kNoTexture) {
            m_flyoutIcon.SetPosition(item.arrowBox.center - Vector2(0.5, 0.0));
            m_flyoutIcon.SetOpacity(opacity);
            m_renderer->Render(&m_flyoutIcon);
        }
    } else if (item.type != 5) {
        if (state == 5)
            fill(box, kPressedFill);
        else if (state == 3)
            fill(box, kHoverFill);
        else if (state == 2)
            fill(box, kCheckedFill);
    }

    if (item.icon.texture != kNoTexture) {
        ResourceIcon2D copy = item.icon;
        copy.SetOpacity(copy.Opacity() * opacity * (state == 0 ? 0.5 : 1.0));
        m_renderer->Render(&copy);
    } else if (item.type == 5 || item.type == 6) {
        ResourceIcon2D& icon =
            item.type == 5 ? m_gripIcons[m_horizontal ? 0 : 1] : m_moreIcons[m_horizontal ? 0 : 1];
        if (icon.texture != kNoTexture) {
            icon.SetPosition(box.center);
            icon.SetOpacity(opacity);
            m_renderer->Render(&icon);
        }
    } else if (item.type == 7) {
        if (m_horizontal) {
            const double x = std::floor(box.center.x) + 0.5;
            DrawLine(x, box.center.y - box.halfSize.y + 1, x, box.center.y + box.halfSize.y - 1,
                     kSeparator);
        } else {
            const double y = std::floor(box.center.y) + 0.5;
            DrawLine(box.center.x - box.halfSize.x + 1, y, box.center.x + box.halfSize.x - 1, y,
                     kSeparator);
        }
    }

    if (state >= 3 && state <= 6 && item.type != 5) {
        DrawOutline(box, kItemBorder);
        if (item.type == 1)
            DrawOutline(item.arrowBox, kItemBorder);
    }
}

void Toolbar::Render() {
    if (m_width <= 0 || m_height <= 0 || !m_operations || !m_renderer)
        return;
    if (m_redrawPending)
        Refresh();
    if (!(m_visible || m_fading) || m_items.empty())
        return;
    if (m_operations->GetApplicationParameters().continuousUpdate)
        UpdateOpacity();
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    if (m_renderer->BeginRender(whole, m_operations->GetCurrentCamera(),
                                Renderer::RenderModeScreen)) {
        DrawBackground();
        if (!(m_positionAnimating && m_sizeAnimating))
            for (ToolbarItem& item : m_items)
                if (!item.hidden && !item.overflowed)
                    DrawItem(item);
        m_renderer->EndRender();
    }
    if (m_dragging)
        m_renderer->SetCursor(3);
    else if (m_cursorNearBar && (!m_leftDown || m_itemPressed))
        m_renderer->SetCursor(kArrowCursor);
    bool finished = false;
    const bool fade = StepFade();
    const bool position = StepPosition(finished);
    const bool size = StepSize();
    if (fade || position || size)
        m_operations->RequestApplicationUpdate();
    if (finished)
        MouseMove(int(m_cursor.x), int(m_cursor.y));
}

} // namespace Orbitra
