// The toolbar's layout and docking: the items measured, those that do not fit moved to the
// overflow, the bar placed at its edge or corner, and a dragged bar docked where it was dropped.

#include <algorithm>
#include <cmath>
#include <vector>

#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace Orbitra {

// Works out how large the bar is, which items fit, and where the bar and each item lie. Layout
// runs its steps in a fixed order, measure, overflow, place the bar, place the items, because each
// uses the lengths or flags left by the one before. Dock states 0 to 3 are the left, top, right
// and bottom edges and use m_edgeOffset; 4 to 7 are the corners clockwise from top left and use
// m_cornerOffset. ClampOffset keeps an edge offset within the window, and FinishDrag picks the
// edge nearest to a dropped bar and runs the layout again.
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
        // The obstacle costs length when it lies at the same edge as the bar, or when it is too
        // tall to clear the reserved height. In a window 800 wide, an obstacle 100 wide at the top
        // leaves a top bar 700, while a bottom bar normally keeps 800.
        if ((m_dockState == 1 && !touchesBottom) || (m_dockState == 3 && touchesBottom) ||
            m_height - m_reservedHeight < oh)
            return m_width - ow;
    }
    return m_width;
}

int Toolbar::AvailableVerticalLength(int thickness) const {
    const int ow = int(2.0 * m_obstacle.halfSize.x);
    const int oh = int(2.0 * m_obstacle.halfSize.y);
    // The corner codes read as 2 and 3 for left, 1 and 3 for bottom, so 0 is the top right.
    const bool left = m_obstacleCorner == 2 || m_obstacleCorner == 3;
    const bool bottom = m_obstacleCorner == 1 || m_obstacleCorner == 3;
    if (m_dockState == 0) {
        const int base = m_height - m_reservedHeight;
        if (left)
            return base - oh;
        // An obstacle on the other side matters only if the bar does not fit beside it. With a
        // width of 300 and an obstacle of 280, 20 remain, so a bar 40 thick has to give up the
        // obstacle's height.
        return m_width - ow >= thickness ? base : base - oh;
    }
    if (m_dockState == 2 || m_dockState == 6) {
        // With the obstacle on the right, its height is always lost. The reserved height goes as
        // well when the width beside the reserved area cannot take the bar, or the obstacle if
        // that is at the top.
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
        // The flags are kept for the comparison at the end and then cleared, so that every layout
        // decides the overflow afresh and items return once there is room.
        remembered[i] = m_items[i].overflowed;
        m_items[i].overflowed = false;
    }

    // Measure.
    const bool horizontal = m_horizontal;
    // L is the bar's width and M its height in both orientations; only the one that runs along the
    // bar changes with m_horizontal.
    double L = 0.0, M = 0.0;
    int close = -1, customize = -1, grip = -1, more = -1;
    MeasureItems(L, M, close, customize, grip, more);
    // This is a reference, so the gaps added here and the length taken off by OverflowItems reach
    // PlaceBar through L or M.
    double& length = horizontal ? L : M;
    if (grip >= 0 || close >= 0)
        length += m_headerGap;
    if (customize >= 0)
        length += m_headerGap;

    // Overflow.
    OverflowItems(length, L, customize, more);

    // Place the bar.
    PlaceBar(L, M);
    // The items are placed from the bar's box, so PlaceBar has to come first.
    PlaceItems(length, close, grip, more);

    // Hosts are told only after all boxes are set, and only if the number of items is the same as
    // at the last layout; after an addition or removal nothing is reported.
    if (count == m_laidOutCount)
        for (size_t i = 0; i < count; ++i)
            if (!m_items[i].hidden && m_items[i].overflowed != remembered[i])
                NotifyItemOverflowChanged(m_items[i]);
    m_laidOutCount = count;
}

// The bar's length L and thickness M (along and across its edge) with every shown item, and the
// first item of each kind that counts once (close, customize, grip, more); later ones are hidden.
void Toolbar::MeasureItems(double& L, double& M, int& close, int& customize, int& grip, int& more) {
    const size_t count = m_items.size();
    const bool horizontal = m_horizontal;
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
            // Layout clears the overflow flags but not this one, so a duplicate stays hidden in
            // later layouts too.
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
                    // Close and customize count as one width, the larger, in whichever order they
                    // come. A close button of 16 followed by a customize button of 20 adds 16 and
                    // then 4. Their heights are summed, as the bar must be tall enough for both.
                    L += std::max(0, item.width - o.width);
                    M = std::max(M, double(item.height + o.height));
                } else {
                    L += item.width;
                    M = std::max(M, double(item.height));
                }
            } else if (t == 5) {
                // The grip's sizes are given for a vertical bar, so in a horizontal one its height
                // counts along the bar and its width across.
                L += item.height;
                M = std::max(M, double(item.width));
            } else if (t == 6) {
                // The more button adds only to the thickness here. Its length is added by
                // OverflowItems, once it is known to be needed.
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
    // In a vertical bar close and grip share the header, so the grip's height is taken out again:
    // 16 for close and 8 for the grip make 24, then 16. This waits for the end of the loop because
    // the two can come in either order.
    if (!horizontal && close >= 0 && grip >= 0)
        M -= m_items[size_t(grip)].height;
    L += 2 * m_frameWidth + 2 * m_padding;
    M += 2 * m_frameWidth + 2 * m_padding;
}

// The items that do not fit the available length move to the overflow, last first; the more
// button shows only then.
void Toolbar::OverflowItems(double& length, double L, int customize, int& more) {
    const size_t count = m_items.size();
    const bool horizontal = m_horizontal;
    int available = horizontal ? AvailableHorizontalLength() : AvailableVerticalLength(int(L));
    const int cap = horizontal ? m_maxHorizontal : m_maxVertical;
    // A negative maximum means no limit.
    if (cap >= 0 && available >= cap)
        available = cap;
    if (available < length) {
        // The more button now has to fit as well, so its size is added before any item is moved,
        // and that may push out one item more.
        if (more >= 0)
            length += horizontal ? m_items[size_t(more)].width : m_items[size_t(more)].height;
        if (customize >= 0) {
            m_items[size_t(customize)].overflowed = true;
            if (!horizontal)
                length -= m_items[size_t(customize)].height;
        }
        // With 250 available, a length of 300 and a more button of 20, the loop starts at 320; two
        // items of 40 bring it to 280 and 240, and it stops. Close, grip and more are never moved,
        // so the bar can remain too long when nothing else is left.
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
        // Marking the button as overflowed hides it from drawing and input. The index goes back to
        // -1 so that PlaceItems keeps no room for it beside customize.
        m_items[size_t(more)].overflowed = true;
        more = -1;
    }
}

// The bar's centre by its dock state, and its half size.
void Toolbar::PlaceBar(double L, double M) {
    const double W = m_width, H = m_height;
    const double ox = m_edgeOffset.x, oy = m_edgeOffset.y;
    const double fx = m_cornerOffset.x, fy = m_cornerOffset.y;
    double x = 0.0, y = 0.0;
    // Edge offsets are signed and added, while corner offsets count inwards from the corner. In a
    // window 1000 wide, a bar 40 wide is centred at 975 on the right edge with an offset of -5,
    // and in a right corner with an offset of 5. Along an edge the centre is rounded down to a
    // whole unit.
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
    // R is the length still to be filled, counted back from the far end of the bar. It shrinks by
    // each ordinary item placed, so these follow the order of m_items, left to right or top to
    // bottom.
    double R = length - 2 * inset;
    if (grip >= 0)
        R -= m_items[size_t(grip)].height;
    if (!horizontal && close >= 0)
        R -= m_items[size_t(close)].height;
    // R still includes the close button in a horizontal bar, so without a grip the items must be
    // moved past it, or the first would lie on top of it.
    const bool shiftRight = horizontal && close >= 0 && grip < 0;
    // MeasureItems counted close and grip as one, but R has lost both, so the grip's height is
    // given back. With close 16, grip 8, gap 4 and items of 100 in total, the inner length is 120
    // and R is 96; the first item's top comes to 96 - 4 + 8 = 100, which is 20 below the inner
    // top.
    const bool shiftUp = !horizontal && close >= 0 && grip >= 0;

    for (ToolbarItem& item : m_items) {
        if (item.hidden || item.overflowed)
            continue;
        Box2 box;
        switch (item.type) {
        case 3:
            box.halfSize = Vector2(item.width / 2.0, item.height / 2.0);
            // Giving back the padding sets the button against the frame, which is where
            // DrawBackground begins the header fill.
            box.center = horizontal ? Vector2(left + item.width / 2.0 - m_padding,
                                              top - item.height / 2.0 + (m_padding - 1))
                                    : Vector2(right - item.width / 2.0 + 1,
                                              top - item.height / 2.0 + m_padding);
            break;
        case 4:
            box.halfSize = Vector2(item.width / 2.0, item.height / 2.0);
            box.center = Vector2(right - item.width / 2.0 + 1, bottom + item.height / 2.0 - 1);
            // The more button takes the far end of the bar when shown, so customize moves inwards
            // by its size.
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
                // The length already counts a shown more button, so the items end before it and
                // leave the far end free.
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
            // The arrow takes the far end of the box, right or bottom, and the main part the rest.
            // A box from 30 to 70 with an arrow of 10 gives a main part from 30 to 60, centred at
            // 45, and an arrow from 60 to 70, centred at 65.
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
    // The ranges keep the whole bar in the window. At a width of 1000 and a half width of 20, a
    // left bar may move from 0 to 960 and a right bar from -960 to 0. In the corner states all
    // bounds stay 0, which resets the edge offset.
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
    // The tests below work out the bar's left edge from this offset, so it must be in range first.
    // If the bar is larger than the window the bounds cross, and the outer min lets the upper one
    // win.
    o.x = std::min(std::max(o.x, oxLo), oxHi);
    const int ow = int(2.0 * m_obstacle.halfSize.x);
    const int oh = int(2.0 * m_obstacle.halfSize.y);
    const bool touchesBottom = m_obstacle.center.y - m_obstacle.halfSize.y < kEpsilon;
    // The reserved area is at the top left. A bar whose left edge reaches into it, or that is too
    // wide to fit beside it, has to stay below, so its upper limit drops by the reserved height.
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
    // The obstacle is ignored while the button is down, so a dragged bar can pass over it; it is
    // avoided only once the bar is dropped.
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
                    // When the obstacle leaves no range, both bounds meet at the value that clears
                    // it. Bounds of -50 and 50 with an obstacle 120 high at the bottom give a
                    // lower bound of 70, so the upper one becomes 70 too.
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
    // The bounds may have narrowed since the first clamp, so x is clamped again.
    o.x = std::min(std::max(o.x, oxLo), oxHi);
    o.y = std::min(std::max(o.y, oyLo), oyHi);
    // Only a drag may hold the bar away from its edge. Otherwise the offset across the edge snaps
    // to the bound nearest to it, which already allows for the reserved area under a top bar.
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
    // The offset is chosen so that the bar does not jump. At a height of 600, a half height of 100
    // and a corner offset of 10, a top corner gives 190, and 300 + 190 is the same centre as 600 -
    // 100 - 10. The old dock state is needed here, so it is replaced only afterwards.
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
    // G, R, B and F are the distances from the bar's centre to the left, right, bottom and top
    // edges.
    const double G = std::floor((left + right + 1) / 2);
    const double R = m_width - G;
    const double B = std::floor((bottom + top + 1) / 2);
    double F = m_height - B;
    // A bar reaching into the reserved width cannot dock above the reserved area's lower side, so
    // the distance to the top is measured from there.
    if (left <= m_reservedWidth)
        F -= m_reservedHeight;
    int state;
    // A single nearest edge wins. In a tie between a side and the top or bottom, the bar stays at
    // the top or bottom if it was docked there and otherwise takes the side. With distances of 100
    // to both left and top, it goes left unless it was already at the top.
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
        // The place along the edge is kept as an offset from the window's middle, the reverse of
        // what PlaceBar adds, while the offset across the edge starts at zero.
        m_edgeOffset = Vector2(bar.center.x - m_width / 2.0, 0.0);
    } else {
        m_horizontal = false;
        m_edgeOffset = Vector2(0.0, bar.center.y - m_height / 2.0);
    }
    const Vector2 dropped = bar.center;
    // The first layout runs without animation because ClampOffset reads the bar's current size and
    // position, and these must be those of the new dock and orientation.
    m_animateNextPosition = false;
    Layout();
    ClampOffset();
    m_dragging = false;
    NotifyDragFinished();
    // The bar is put back where it was dropped, so the second layout, with animation on, lets it
    // glide from there to its dock.
    m_barX.SetValue(dropped.x);
    m_barY.SetValue(dropped.y);
    m_animateNextPosition = true;
    Layout();
    if (m_renderer)
        m_renderer->SetCursor(kArrowCursor);
    RequestRedraw();
}

} // namespace Orbitra
