// The toolbar's pointer input: the state of each item under the pointer, presses, clicks,
// context menus and the grip's drag.

#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace Orbitra {

namespace {

// Turns pointer events into item states, notifications and drags. Each handler stores the pointer
// position and has UpdateItemStates work out every item's state from m_cursor, m_press and
// m_leftDown; that pass also records the hovered and the pressed item, which the handlers then
// read to decide what to report. A press on the grip starts a drag instead, during which MouseMove
// shifts the edge offset until LeftButtonUp docks the bar. While m_suspended is set, the handlers
// report nothing.
bool IsBarPressedState(int state) {
    return state == 5 || state == 6;
}

} // namespace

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
            // The item that took the press stays the hovered one until release, wherever the
            // pointer goes. Outside the box it falls back to state 3, and sliding back in presses
            // it again.
            if (m_leftDown && item.itemBox.Contains(m_press)) {
                m_hovering = true;
                m_hoveredIndex = index;
                // The pressed part follows from where the press began, not from the pointer, so
                // sliding from the arrow to the main part keeps state 6.
                if (item.itemBox.Contains(m_cursor))
                    state = (item.type == 1 && item.arrowBox.Contains(m_press)) ? 6 : 5;
                else
                    state = 3;
            } else if (!m_leftDown && item.itemBox.Contains(m_cursor)) {
                m_hovering = true;
                m_hoveredIndex = index;
                // The first update after an arrow press ends still counts as arrow hover, even if
                // the pointer is now over the main part.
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
    // The old state is read several times above, so the new one is stored last.
    item.state = state;
    return changed;
}

void Toolbar::UpdateItemStates() {
    bool changed = false;
    // Item states are frozen during a drag, so the grip stays pressed while the bar moves under
    // the pointer.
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
        // The offset is worked out from the start of the drag rather than step by step, so
        // clamping loses nothing. Starting at 10, a move of 30 gives 40; if that is clamped to 25,
        // coming back to a move of 10 gives 20 at once.
        m_edgeOffset = m_dragStartOffset + (m_cursor - m_press);
        ClampOffset();
        Refresh();
        RequestRedraw();
        return true;
    }
    const int previous = m_hovering ? m_hoveredIndex : -1;
    UpdateItemStates();
    const int now = m_hovering ? m_hoveredIndex : -1;
    // The previous index comes from an earlier call and the item list may have shrunk since, hence
    // the check against its size.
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
    // The old press has to be cleared first, because UpdateItemState claims a new one only while
    // m_pressedIndex is negative.
    m_itemPressed = false;
    m_pressedIndex = -1;
    m_dragging = false;
    UpdateItemStates();
    // A press on padding or on a disabled item is still reported as handled, as it lies within the
    // bar.
    if (!m_itemPressed || m_pressedIndex < 0)
        return BarBox().Contains(m_cursor);
    ToolbarItem& item = m_items[size_t(m_pressedIndex)];
    if (item.type == 5) {
        // A corner dock ignores m_edgeOffset, which is what a drag changes, so the bar goes over
        // to an edge dock before the start offset is read.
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
    // The button is released even while suspended, or it would seem held down afterwards.
    // FinishDrag also depends on this, since ClampOffset avoids the obstacle only with the button
    // up.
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
        // The click has to be decided before UpdateItemStates, which moves the item out of its
        // pressed state now that the button is up.
        click = item.itemBox.Contains(m_cursor) && IsBarPressedState(item.state);
    }
    UpdateItemStates();
    // The press is cleared before the notification, so the click handler finds no press in
    // progress.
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
    // Hover is not worked out again here; the answer rests on the item found by the last update.
    return m_hovering && m_hoveredIndex >= 0 && !m_leftDown;
}

} // namespace Orbitra
