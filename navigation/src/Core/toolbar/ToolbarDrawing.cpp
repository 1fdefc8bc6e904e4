// The toolbar drawn: its background, corners and frame, and each item in its state.

#include <cmath>

#include "svnavui/Core/operations/CameraOperations.h"
#include "svnavui/Core/runtime/Renderer.h"
#include "svnavui/Core/toolbar/Toolbar.h"

namespace Orbitra {

// Paints the toolbar and moves its animations on. Render refreshes a pending layout, opens a
// screen pass, has DrawBackground lay down corners, fills and frame, and then draws the items over
// them, so the order of calls decides what covers what. The fills and the frame both ask
// HasHeader, which holds only while a grip (type 5) and a close button (type 3) are shown and
// enabled, so the two agree on where the header ends. All colours are scaled by the shared
// m_opacity, and y grows upwards.
bool Toolbar::HasHeader() const {
    return FirstShown(5) >= 0 && FirstShown(3) >= 0 && m_items[size_t(FirstShown(5))].enabled &&
           m_items[size_t(FirstShown(3))].enabled;
}

void Toolbar::DrawRect(double left, double bottom, double right, double top, const Colour& colour,
                       int kind) {
    // Empty and inverted rectangles end here, which lets DrawBackground pass spans that can
    // vanish, such as the header strip when the corner icon is wider than the header.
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
    // Scaling alpha here makes the whole bar fade together: a colour with alpha 0.8 at toolbar
    // opacity 0.5 is drawn at 0.4.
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
    // Half a unit comes off each side so that the one-unit line lies inside the box. A box from 10
    // to 30 gets its lines at 10.5 and 29.5, covering 10 to 11 and 29 to 30.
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
    // The centre is rounded down so the bar does not sit at a fractional position while it moves.
    // DrawFrame rounds in the same way; if only one of them did, frame and fills could drift apart
    // by up to a unit.
    const double cx = std::floor(bar.center.x), cy = std::floor(bar.center.y);
    const double left = cx - bar.halfSize.x, right = cx + bar.halfSize.x;
    const double bottom = cy - bar.halfSize.y, top = cy + bar.halfSize.y;
    const bool horizontal = m_horizontal;
    // The header lies at the left end of a horizontal bar and at the top of a vertical one. Icon 4
    // therefore serves the top left corner in both cases, icon 6 the bottom left of a horizontal
    // bar and icon 5 the top right of a vertical one.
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
    // The fills and the frame lines take every corner to be as large as icon 0, so the header
    // variants need the same size to meet them without a gap or an overlap.
    const double cw = m_cornerIcons[0].Width(), ch = m_cornerIcons[0].Height();
    const int close = FirstShown(3);
    const double closeW = close >= 0 ? m_items[size_t(close)].width : 0.0;
    const double closeH = close >= 0 ? m_items[size_t(close)].height : 0.0;
    if (horizontal) {
        // The extra 1 makes room for the separator. With left at 100, a frame of 2 and a close
        // button 16 wide, the header ends at 119 and DrawFrame puts its line at 118.5, in the last
        // unit of the header.
        const double headerEnd = left + fw + closeW + 1;
        // The area is tiled without overlap, since translucent fills laid over each other would
        // show darker: a middle piece over the full inner height, then a strip at each end that
        // stops short of the corner icons.
        DrawRect(header ? headerEnd : left + cw, bottom + fw, right - cw, top - fw, kBackground, 5);
        DrawRect(left + fw, bottom + ch, left + cw, top - ch, header ? kHeaderFill : kBackground,
                 header ? 0 : 5);
        DrawRect(right - cw, bottom + ch, right - fw, top - ch, kBackground, 5);
        if (header)
            DrawRect(left + cw, bottom + fw, headerEnd, top - fw, kHeaderFill, 0);
    } else {
        // The vertical bar mirrors this from the top down. The main fill stops at the header, and
        // the piece between header end and corner height is filled separately below.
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
        // HasHeader has just found a shown close button, so FirstShown(3) cannot be -1 here.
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
        // The two rows lie at 0.5 and 1.5 from the edge, the middles of the two outermost units,
        // so the one-unit lines fill a band two units deep.
        const double d = row + 0.5;
        DrawLine(left + cw, bottom + d, right - cw + 0.1, bottom + d, kFrameDark);
        DrawLine(left + cw, top - d, right - cw + 0.1, top - d, kFrameDark);
        DrawLine(left + d, bottom + ch, left + d, top - ch + 0.1, kFrameDark);
        DrawLine(right - d, bottom + ch, right - d, top - ch + 0.1, kFrameDark);
    }
    // The light line is centred in its own width just inside the frame: a frame of 2 and an inner
    // line of 1 give 2.5.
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
        // An item of type 1 has a main part and an arrow part. States 2, 3 and 4 fill both alike;
        // a press darkens only the pressed part, 5 for main and 6 for arrow, and leaves the other
        // in the hover colour.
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
            // One flyout icon is shared by all items of type 1, so it has to be placed and
            // rendered for each item before the next one moves it.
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
        // A copy is drawn because the opacity is multiplied into the icon's own. With 0.8 for the
        // icon, 0.5 for the bar and 0.5 for a disabled item the result is 0.2; stored back, it
        // would shrink again at each frame.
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
            // Rounding down and adding a half centres the line in one unit column, so a centre of
            // 40.7 gives 40.5.
            const double x = std::floor(box.center.x) + 0.5;
            DrawLine(x, box.center.y - box.halfSize.y + 1, x, box.center.y + box.halfSize.y - 1,
                     kSeparator);
        } else {
            const double y = std::floor(box.center.y) + 0.5;
            DrawLine(box.center.x - box.halfSize.x + 1, y, box.center.x + box.halfSize.x - 1, y,
                     kSeparator);
        }
    }

    // Hovered and pressed items get a border. A merely checked item (state 2) has only its fill,
    // and the grip has neither.
    if (state >= 3 && state <= 6 && item.type != 5) {
        DrawOutline(box, kItemBorder);
        if (item.type == 1)
            DrawOutline(item.arrowBox, kItemBorder);
    }
}

void Toolbar::Render() {
    if (m_width <= 0 || m_height <= 0 || !m_operations || !m_renderer)
        return;
    // The layout must be current before anything is drawn, as the drawing reads the boxes it
    // leaves in the items.
    if (m_redrawPending)
        Refresh();
    // A hidden toolbar is still drawn while it fades.
    if (!(m_visible || m_fading) || m_items.empty())
        return;
    if (m_operations->GetApplicationParameters().continuousUpdate)
        UpdateOpacity();
    const Box2 whole(Vector2(m_width / 2.0, m_height / 2.0),
                     Vector2(m_width / 2.0, m_height / 2.0));
    if (m_renderer->BeginRender(whole, m_operations->GetCurrentCamera(),
                                Renderer::RenderModeScreen)) {
        DrawBackground();
        // Items are left out while the bar moves and changes size at once; either animation alone
        // keeps them visible.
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
    // The three steps are stored first because joining the calls with || would skip the later
    // ones, and those animations would stand still for a frame.
    const bool fade = StepFade();
    const bool position = StepPosition(finished);
    const bool size = StepSize();
    if (fade || position || size)
        m_operations->RequestApplicationUpdate();
    // Once the bar has come to rest, other items may lie under a pointer that never moved, so the
    // last position is replayed to update hover.
    if (finished)
        MouseMove(int(m_cursor.x), int(m_cursor.y));
}

} // namespace Orbitra
