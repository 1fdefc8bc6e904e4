/*
 * Builds the overlay's toolbars: buttons with fading image layers, text labels used as tooltips,
 * groups that lay out, dock and drag their buttons, buttons that open a second group as a flyout,
 * and an image made of stacked frames. Mouse events enter at a group, which converts them to its
 * own coordinates and offers them to the open flyout, then its buttons, then its background.
 * Update also runs from group to children and drives layout, tooltips and fades. Groups own their
 * buttons, and buttons own their tooltip and flyout; parent pointers do not own.
 */
#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

#include <algorithm>
#include <cmath>

#include "Vesk/Buffers.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/Textures.h"
#include "svcore/runtime/Log.h"
#include "svvisual/GraphicsContext/FixedRenderList.h"
#include "svvisual/GraphicsContext/GizmoImageCreator.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/Renderer/ORVSolidEffect.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

namespace {

constexpr int kLeftButton = 1;
// These bits go through SetDock into m_dockState, which AGizmo2D tests with DockRight and
// DockBottom, so the values must agree with that enum.
constexpr int kDockRight = 2;
constexpr int kDockBottom = 8;
// Pixels between buttons and around them, and the grip of a draggable group.
constexpr float kSpacing = 3.0f;
constexpr float kGrip = 7.0f;
// Tooltips and flyouts keep this distance from their button.
constexpr float kPopupGap = 8.0f;
constexpr int kTooltipFontSize = 13;
constexpr int kTooltipStyle = 8;
// Seconds a button takes to fade across its whole range, and an animated image.
constexpr float kButtonFade = 0.15f;
constexpr float kFrameFade = 0.3f;

// Wraps a bare cursor position for the hit tests, which take a MouseEvent; the other fields stay
// at their initial values.
MouseEvent Synthetic(float x, float y) {
    MouseEvent e{};
    e.x = x;
    e.y = y;
    return e;
}

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
float RoundHalfUp(float v) {
    return std::floor(v + 0.5f);
}

Vesk::Objects::IWorld* WorldOf(vg::GroupNode* node) {
    return node ? node->World() : nullptr;
}

// Clearing the flag marks the cached box as stale; the second call then computes it at once
// instead of at the next request. Needed after the children of the node have changed.
void RefreshBounds(vg::GroupNode* node) {
    if (!node)
        return;
    node->SetFlags(vg::eNodeBoxValid, false);
    node->RealizeWorldBox();
}

} // namespace

// ---- CanvasGizmo ----

CanvasGizmo::CanvasGizmo(CanvasGizmo* parent, VeskGraphicsContext* context)
    : AGizmo2D(context), m_parent(parent) {}

CanvasGizmo::~CanvasGizmo() = default;

// A double click over the gizmo is reported as used, so that the caller need not pass it on to
// what lies beneath.
bool CanvasGizmo::OnMouseButtonDoubleClick(const MouseEvent& e) {
    return e.button == kLeftButton && IsMouseOver(e);
}

void CanvasGizmo::AddChildNode(vg::ARenderNode* node) {
    if (node && GetGroupNode())
        GetGroupNode()->AddChild(node);
}

void CanvasGizmo::RemoveChildNode(vg::ARenderNode* node) {
    if (node && GetGroupNode())
        GetGroupNode()->RemoveChild(node);
}

float CanvasGizmo::Width() const {
    return m_size[0];
}

float CanvasGizmo::Height() const {
    return m_size[1];
}

// Writes the size without calling OnGeomChanged, so the node keeps its old matrix until the next
// placement. SetSize does both.
void CanvasGizmo::SetWidth(float width) {
    m_size[0] = width;
}

void CanvasGizmo::SetHeight(float height) {
    m_size[1] = height;
}

// Converts from the parent's coordinates to the space in which the children of this gizmo are
// placed. A group at (100, 50) with size 1 turns (130, 60) into the pixel offset (30, 10); a gizmo
// 40 wide would turn the same x offset into 0.75. Rotation is not taken into account.
MouseEvent CanvasGizmo::RelativeMouse(const MouseEvent& e) const {
    MouseEvent local = e;
    const Vec<3, float> p = m_position;
    local.x = m_size[0] != 1.0f ? (e.x - p[0]) / m_size[0] : e.x - p[0];
    local.y = m_size[1] != 1.0f ? (e.y - p[1]) / m_size[1] : e.y - p[1];
    return local;
}

AutoPtr<vg::GeometryNode> CanvasGizmo::CreateImageQuad(float opacity,
                                                       const std::shared_ptr<IImage>& image) {
    vd::AVirtualDevice* device = GC() ? GC()->Device() : nullptr;
    AutoPtr<vd::ASimpleTexture> texture;
    // If the device or the image is missing the texture stays null, and the overload that takes a
    // texture still returns a usable quad.
    if (device && image)
        texture = VeskImageUtil::UploadMipmapTexture(*device, image);
    return CreateImageQuad(opacity, texture.Get());
}

AutoPtr<vg::GeometryNode> CanvasGizmo::CreateImageQuad(float opacity,
                                                       const std::wstring& textureFile) {
    vd::AVirtualDevice* device = GC() ? GC()->Device() : nullptr;
    AutoPtr<vd::ASimpleTexture> texture;
    if (device)
        texture =
            device->Caches().Textures().Acquire(Vesk::Objects::Intern(textureFile), 0, -1, 0, 1);
    return CreateImageQuad(opacity, texture.Get());
}

// The other two overloads end here. The quad covers the unit square, so the size of the owning
// gizmo stretches it to pixels through the group node's matrix. Texture coordinates equal the
// corner positions, which shows the image once over the whole quad. A null texture gives an
// untextured quad.
AutoPtr<vg::GeometryNode> CanvasGizmo::CreateImageQuad(float opacity, vd::ASimpleTexture* texture) {
    vd::AVirtualDevice* device = GC() ? GC()->Device() : nullptr;
    AutoPtr<vd::AVertexFormat> format =
        device ? vd::AcquireFormat(device, 0x10001)
               : AutoPtr<vd::AVertexFormat>(new vd::AVertexFormat(0x10001));
    vd::VertexBufferBuilder vertices(format, 4);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        vertices.AddPosition(Vesk::vec3<float>(c[0], c[1], 0));
        vertices.TexCoord(Vesk::vec2<float>(c[0], c[1]));
    }
    vd::IndexBufferBuilder indices(64);
    // Clockwise as seen through the overlay's y-down pixel camera, so that the default
    // back-face culling keeps both triangles.
    indices.AddTriangle(0, 1, 2);
    indices.AddTriangle(0, 2, 3);
    AutoPtr<vd::SimpleMesh> mesh(new vd::SimpleMesh(
        Vesk::Objects::eTriangleList, vertices.Build(device, 0, 0, 2),
        indices.Build(device, true, 0, 0, 2),
        Vesk::Objects::SBox3(Vesk::vec3<float>(0, 0, 0), Vesk::vec3<float>(1, 1, 0))));

    AutoPtr<ORVSolidEffect> effect(new ORVSolidEffect(device, false));
    // A new instance for each quad lets every layer have its own opacity. Callers keep a raw
    // pointer to it, taken from the node that is returned.
    AutoPtr<vd::EffectInstance> instance(effect->NewInstance());
    auto* solid = static_cast<ORVSolidEffectInstance*>(instance.Get());
    solid->Opacity(opacity);
    if (texture)
        solid->Texture(new vd::TextureInstance(AutoPtr<vd::IBaseRaster>(texture)));
    solid->TextureAlphaFlag(true);

    AutoPtr<vg::GeometryNode> node(new vg::GeometryNode);
    node->RenderGeometry(mesh.Get());
    node->EffectInst(instance.Get());
    return node;
}

// ---- ButtonGizmo ----

ButtonGizmo::ButtonGizmo(VeskGraphicsContext* context, float width, float height,
                         const std::shared_ptr<IImage>& icon, bool singleImage, float minOpacity)
    : CanvasGizmo(nullptr, context), m_minOpacity(minOpacity), m_singleImage(singleImage) {
    // Without an icon no layers are made and the size is left alone. LabelGizmo and a background
    // without an image rely on this; Update then returns early because m_normalInstance is null.
    // The qualified call names the version that runs in a constructor in any case.
    if (icon)
        ButtonGizmo::InitGraphics(icon, int(width), int(height), false);
}

ButtonGizmo::~ButtonGizmo() {
    // The group may be showing this label, so it has to let go of it before the label is destroyed
    // along with the button.
    if (m_tooltip)
        if (auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent))
            group->RemoveTooltip(m_tooltip.get());
}

// Builds the layers from scratch and can be called again with another icon. The size is set in
// whole pixels, since the images are created at exactly that size. With imageReady a single image
// is used as it stands, without passing through the image creator.
void ButtonGizmo::InitGraphics(const std::shared_ptr<IImage>& icon, int width, int height,
                               bool imageReady) {
    m_icon = icon;
    vg::GroupNode* group = GetGroupNode();
    if (m_normal || m_activeLayer || m_hover) {
        // This empties the whole group node, including nodes that others have added to it, not
        // just the layers of this button.
        if (WorldOf(group))
            WorldOf(group)->Clear();
        m_normal = nullptr;
        m_activeLayer = nullptr;
        m_hover = nullptr;
        // The instances are borrowed from the layer nodes, so the pointers must go when the layers
        // do.
        m_normalInstance = m_activeInstance = m_hoverInstance = nullptr;
    }
    SetSize(Vec<3, float>(float(width), float(height), 1.0f));

    GizmoImageCreator* creator = GizmoImageCreator::Instance();
    auto add = [&](const std::shared_ptr<IImage>& image, AutoPtr<vg::GeometryNode>& layer,
                   ORVSolidEffectInstance*& instance) {
        // Layers start invisible; the Update at the end of InitGraphics gives them their first
        // opacities.
        layer = CreateImageQuad(0.0f, image);
        instance = static_cast<ORVSolidEffectInstance*>(layer->EffectInst());
        AddChildNode(layer.Get());
    };
    if (m_singleImage) {
        std::shared_ptr<IImage> image = icon;
        if (!imageReady && creator)
            image = creator->CreateIconImage(icon, width, height, 1.5f, false, false);
        add(image, m_normal, m_normalInstance);
    } else {
        // Without an image creator all three stay null and the layers become untextured quads.
        std::shared_ptr<IImage> normal, hover, active;
        if (creator)
            creator->CreateButtonImages(icon, width, height, normal, hover, active);
        add(normal, m_normal, m_normalInstance);
        add(active, m_activeLayer, m_activeInstance);
        add(hover, m_hover, m_hoverInstance);
    }
    RefreshBounds(group);
    // Time 0 is stored as the last update. The first call with a real clock therefore sees a large
    // step, and the clamp in Update brings the opacity straight to its target.
    Update(0.0f, 0.0f, 0.0);
}

// Expects the cursor in the coordinates of the parent, as IsMouseOver does. The tooltip is handled
// first, so it also works for a button without layers. After that either the active layer is shown
// alone, or the normal and hover layers share one fading opacity.
bool ButtonGizmo::Update(float x, float y, double time) {
    const bool hover = IsMouseOver(Synthetic(x, y));
    if (m_parent) {
        // Mini icons have a flyout button as parent: only groups show tooltips.
        if (auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent)) {
            // A hovered button without a tooltip passes null, which makes the group take down the
            // label it is showing.
            if (hover)
                group->ShowTooltip(m_tooltip.get());
            else if (m_tooltip)
                group->RemoveTooltip(m_tooltip.get());
        }
    }
    if (!m_normalInstance) {
        m_lastUpdate = time;
        return true;
    }
    if (!m_singleImage && m_active) {
        m_normalInstance->Opacity(0.0f);
        if (m_activeInstance)
            m_activeInstance->Opacity(1.0f);
        if (m_hoverInstance)
            m_hoverInstance->Opacity(0.0f);
    } else {
        // The region is that of the whole toolbar, handed out by Layout, so all its buttons
        // brighten together as soon as the cursor enters it.
        const float target = m_activeRegion.contains(Vec<2, float>(x, y)) ? 1.0f : m_minOpacity;
        // Only one of the two layers carries the opacity at a time, so the larger value is the
        // current one. This lets the fade go on without a jump when hover changes.
        const float current = std::max(m_hoverInstance ? m_hoverInstance->Opacity() : 0.0f,
                                       m_normalInstance->Opacity());
        // Each step covers a share of the remaining distance. With a minimum of 0.3, a current
        // value of 0.3, a target of 1 and 0.05 seconds gone, v is 0.3 + 0.7 / 3, about 0.53.
        float v = current + (target - current) * float(time - m_lastUpdate) / kButtonFade;
        // The target is either 1 or m_minOpacity, so a step longer than the fade time, which would
        // overshoot, ends exactly on it.
        v = std::min(1.0f, std::max(m_minOpacity, v));
        if (m_singleImage) {
            m_normalInstance->Opacity(v);
        } else {
            m_normalInstance->Opacity(hover ? 0.0f : v);
            if (m_hoverInstance)
                m_hoverInstance->Opacity(hover ? v : 0.0f);
            if (m_activeInstance)
                m_activeInstance->Opacity(0.0f);
        }
    }
    m_lastUpdate = time;
    return true;
}

// Compares in the coordinates of the parent and counts the edges as inside. A button in a group
// therefore needs the event after RelativeMouse, not the original one.
bool ButtonGizmo::IsMouseOver(const MouseEvent& e) {
    const Vec<3, float> p = Position();
    const Vec<3, float> s = Size();
    return e.x >= p[0] && e.x <= p[0] + s[0] && e.y >= p[1] && e.y <= p[1] + s[1];
}

bool ButtonGizmo::OnMouseButtonDown(const MouseEvent& e) {
    if (e.button == kLeftButton && IsMouseOver(e)) {
        m_pressed = true;
        return true;
    }
    return false;
}

bool ButtonGizmo::OnMouseButtonUp(const MouseEvent& e) {
    if (e.button == kLeftButton && m_pressed) {
        m_pressed = false;
        return true;
    }
    return false;
}

void ButtonGizmo::OnClick(const MouseEvent&) {}

void ButtonGizmo::Activate(bool on) {
    // When the active layer goes away, the normal layer takes over at full opacity, so the button
    // fades down from there instead of starting at 0.
    if (m_active && !on && m_normalInstance) {
        m_normalInstance->Opacity(1.0f);
        if (m_activeInstance)
            m_activeInstance->Opacity(0.0f);
        if (m_hoverInstance)
            m_hoverInstance->Opacity(0.0f);
    }
    m_active = on;
}

// Replaces the whole label. The old one is taken out of the group before it is deleted, since the
// group may still point at it. The new one is not added to any node here; ShowTooltip does that.
void ButtonGizmo::SetTooltip(const std::wstring& text) {
    if (m_tooltip) {
        if (auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent))
            group->RemoveTooltip(m_tooltip.get());
        m_tooltip.reset();
    }
    m_tooltip.reset(new LabelGizmo(nullptr, GC()));
    m_tooltip->SetText(text, kTooltipFontSize, kTooltipStyle);
    // PositionTooltip finds the button to stand beside through this parent.
    m_tooltip->SetParent(this);
}

// This and the next two methods return -1 for a layer that does not exist, which cannot be
// confused with an opacity of 0.
float ButtonGizmo::NormalOpacity() const {
    return m_normalInstance ? m_normalInstance->Opacity() : -1.0f;
}

float ButtonGizmo::HoverOpacity() const {
    return m_hoverInstance ? m_hoverInstance->Opacity() : -1.0f;
}

float ButtonGizmo::ActiveOpacity() const {
    return m_activeInstance ? m_activeInstance->Opacity() : -1.0f;
}

// ---- LabelGizmo ----

LabelGizmo::LabelGizmo(CanvasGizmo* parent, VeskGraphicsContext* context)
    : ButtonGizmo(context, 1.0f, 1.0f, nullptr, true, 1.0f) {
    SetParent(parent);
}

LabelGizmo::~LabelGizmo() = default;

// A label never counts as hovered, so it takes no clicks from what it covers.
bool LabelGizmo::IsMouseOver(const MouseEvent&) {
    return false;
}

// The label takes its size in pixels from the rendered image. If there is no creator or no image,
// the text is stored but the previous picture and size remain.
void LabelGizmo::SetText(const std::wstring& text, int fontSize, int style) {
    m_text = text;
    GizmoImageCreator* creator = GizmoImageCreator::Instance();
    if (!creator)
        return;
    const std::shared_ptr<IImage> image = creator->CreateTextImage(text, float(fontSize), style);
    if (!image)
        return;
    InitGraphics(image, int(image->width()), int(image->height()), true);
}

// ---- ButtonGroupGizmo ----

ButtonGroupGizmo::ButtonGroupGizmo(CanvasGizmo* parent, VeskGraphicsContext* context, float x,
                                   float y, bool horizontal, bool draggable, int defaultIndex)
    : CanvasGizmo(parent, context), m_horizontal(horizontal), m_draggable(draggable),
      m_dragAnchor(0.0f, 0.0f, 0.0f), m_defaultIndex(defaultIndex) {
    SetPosition(Vec<3, float>(x, y, 0.0f));
}

ButtonGroupGizmo::~ButtonGroupGizmo() {
    // The buttons go first and must not call back into a group that is being taken apart.
    m_openFlyout = nullptr;
    m_shownTooltip = nullptr;
    m_pressedButton = nullptr;
    // Without a parent, the destructors of the buttons skip their RemoveTooltip and RemoveFlyout
    // calls.
    for (auto& b : m_buttons)
        b->SetParent(nullptr);
    m_buttons.clear();
    m_background.reset();
}

// The group takes ownership of the button. The position is not set here but by the next Layout,
// which Update runs once m_layoutNeeded is set. The activate flag has an effect only for the first
// button.
void ButtonGroupGizmo::AddButton(ButtonGizmo* button, bool activate) {
    if (!button)
        return;
    m_buttons.emplace_back(button);
    button->SetParent(this);
    if (button->IsActive())
        ORV_LOG_ERROR(L"Button was active when it shouldn't have been");
    if (activate && m_buttons.size() == 1) {
        m_activeIndex = 0;
        button->Activate(true);
    }
    AddChildNode(button->GetRenderNode());
    m_layoutNeeded = true;
}

// Returns null for an index out of range, so callers can probe without checking ButtonCount.
ButtonGizmo* ButtonGroupGizmo::Button(int index) const {
    if (index < 0 || std::size_t(index) >= m_buttons.size())
        return nullptr;
    return m_buttons[std::size_t(index)].get();
}

ButtonGizmo* ButtonGroupGizmo::ActiveButton() const {
    if (m_activeIndex < 0 || m_activeIndex >= int(m_buttons.size()))
        return nullptr;
    return m_buttons[std::size_t(m_activeIndex)].get();
}

void ButtonGroupGizmo::DeactivateAll() {
    m_activeIndex = -1;
    for (auto& b : m_buttons)
        b->Activate(false);
    // A flyout button closes its own flyout when it is deactivated; this catches one that is still
    // open after the loop.
    if (m_openFlyout)
        RemoveFlyout(m_openFlyout);
}

// Works like a set of radio buttons with a fallback. With default 0 and button 2 active, a click
// on 2 turns it off and turns 0 on. If there is no default, or the default itself is clicked, the
// active button stays active.
void ButtonGroupGizmo::ActivateItem(ButtonGizmo* item) {
    bool restoreDefault = false;
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        ButtonGizmo* b = m_buttons[std::size_t(i)].get();
        if (b == item) {
            if (!b->IsActive()) {
                b->Activate(true);
                m_activeIndex = i;
            } else if (m_defaultIndex != -1 && m_defaultIndex != m_activeIndex) {
                b->Activate(false);
                restoreDefault = true;
            }
        } else if (b->IsActive()) {
            b->Activate(false);
        }
    }
    // Done after the loop, so that the default button is not switched off again by a later pass.
    if (restoreDefault && m_defaultIndex != m_activeIndex && m_defaultIndex >= 0 &&
        m_defaultIndex < int(m_buttons.size())) {
        m_activeIndex = m_defaultIndex;
        m_buttons[std::size_t(m_defaultIndex)]->Activate(true);
    }
}

// Places the buttons in a row or column and derives the size of the group from them. Three buttons
// of 32 by 32 in a draggable row stand at x 10, 45 and 80; the width is 3 * 35 + 7 + 3 = 115 and
// the height 32 + 6 = 38. An empty group returns at once and leaves m_layoutNeeded as it was.
void ButtonGroupGizmo::Layout() {
    if (m_buttons.empty())
        return;
    // The grip takes its room at the start of the row or column, ahead of the first button.
    const float grip = m_draggable ? kGrip : 0.0f;
    m_width = 0.0f;
    m_height = 0.0f;
    float cx = m_horizontal ? grip + kSpacing : kSpacing;
    float cy = m_horizontal ? kSpacing : grip + kSpacing;
    for (auto& b : m_buttons) {
        b->SetPosition(Vec<3, float>(cx, cy, 0.0f));
        if (m_horizontal) {
            cx += b->Width() + kSpacing;
            m_width += b->Width() + kSpacing;
            m_height = std::max(m_height, b->Height());
        } else {
            cy += b->Height() + kSpacing;
            m_height += b->Height() + kSpacing;
            m_width = std::max(m_width, b->Width());
        }
    }
    if (m_horizontal) {
        m_height += 2 * kSpacing;
        m_width += grip + kSpacing;
    } else {
        m_width += 2 * kSpacing;
        m_height += grip + kSpacing;
    }
    const BBox<2, float> region(Vec<2, float>(0.0f, 0.0f), Vec<2, float>(m_width, m_height));
    m_activeRegion = region;
    for (auto& b : m_buttons)
        b->SetActiveRegion(region);

    if (m_background) {
        // The old node must leave the group before a new background is made, or it would stay
        // among the children.
        RemoveChildNode(m_background->GetRenderNode());
        m_background.reset();
    }
    std::shared_ptr<IImage> image;
    if (GizmoImageCreator* creator = GizmoImageCreator::Instance())
        image = creator->CreateToolbarBackground(int(m_width), int(m_height), grip, m_horizontal);
    if (image) {
        m_background.reset(
            new ButtonGizmo(GC(), m_width, m_height, image, true, m_backgroundMinOpacity));
    } else {
        // The background is created even without an image, because it also catches clicks between
        // the buttons and starts drags.
        m_background.reset(
            new ButtonGizmo(GC(), m_width, m_height, nullptr, true, m_backgroundMinOpacity));
    }
    AddChildNode(m_background->GetRenderNode());
    // The constructor sets a size only if it has an image, and then in whole pixels, so the exact
    // size is given here for both cases.
    m_background->SetSize(Vec<3, float>(m_width, m_height, 1.0f));
    m_background->SetPosition(Vec<3, float>(0.0f, 0.0f, 0.0f));
    m_background->SetActiveRegion(region);

    RefreshBounds(GetGroupNode());
    // Both popups stand relative to a button, so they are placed once the buttons have their new
    // positions.
    PositionFlyout();
    PositionTooltip();
    m_layoutNeeded = false;
    OnGeomChanged();
}

// The event comes in the coordinates of the group's parent. The flyout is asked separately,
// because it can lie outside the background.
bool ButtonGroupGizmo::IsMouseOver(const MouseEvent& e) {
    const MouseEvent local = RelativeMouse(e);
    for (auto& b : m_buttons)
        if (b->IsMouseOver(local))
            return true;
    if (m_openFlyout && m_openFlyout->IsMouseOver(local))
        return true;
    return m_background && m_background->IsMouseOver(local);
}

bool ButtonGroupGizmo::OnMouseButtonDown(const MouseEvent& e) {
    const MouseEvent local = RelativeMouse(e);
    // The open flyout comes first, as it may overlap the toolbar. The background comes last, since
    // it covers the area of all the buttons and would take their clicks.
    if (m_openFlyout && m_openFlyout->OnMouseButtonDown(local))
        return true;
    for (auto& b : m_buttons)
        if (b->OnMouseButtonDown(local)) {
            m_pressedButton = b.get();
            return true;
        }
    if (m_background && m_background->OnMouseButtonDown(local)) {
        if (m_draggable) {
            m_dragging = true;
            // The anchor is the grabbed point within the group. Pressed at (104, 60) with the
            // group at (100, 50), it is (4, 10); a cursor at (204, 160) then moves the group to
            // (200, 150), so the point stays under the cursor.
            m_dragAnchor = Vec<3, float>(local.x, local.y, 0.0f);
        }
        return true;
    }
    return false;
}

bool ButtonGroupGizmo::OnMousePosition(const MouseEvent& e) {
    if (!m_dragging)
        return false;
    SetPositionAndDock(
        Vec<3, float>(e.x - m_dragAnchor[0], e.y - m_dragAnchor[1], -m_dragAnchor[2]));
    return true;
}

bool ButtonGroupGizmo::OnMouseButtonUp(const MouseEvent& e) {
    // The release that ends a drag goes no further and clicks nothing.
    if (m_dragging) {
        m_dragging = false;
        return true;
    }
    const MouseEvent local = RelativeMouse(e);
    if (m_openFlyout && m_openFlyout->OnMouseButtonUp(local)) {
        // A choice made in the flyout closes it through its owner, which then also updates the
        // small icon and its own open flag.
        if (auto* owner = dynamic_cast<FlyoutButton*>(m_openFlyout->Parent()))
            owner->ToggleFlyout(false);
        return true;
    }
    for (auto& b : m_buttons) {
        ButtonGizmo* button = b.get();
        if (!button->OnMouseButtonUp(local))
            continue;
        if (button == m_pressedButton) {
            // Cleared before OnClick, so the handler runs with no press pending in the group.
            m_pressedButton = nullptr;
            // OnClick comes before ActivateItem, so a handler still sees the state from before
            // this click. FlyoutButton depends on that.
            button->OnClick(local);
            if (button->IsToggle())
                ActivateItem(button);
        }
        m_pressedButton = nullptr;
        return true;
    }
    if (m_pressedButton) {
        m_pressedButton = nullptr;
        return true;
    }
    return false;
}

bool ButtonGroupGizmo::Update(float x, float y, double time) {
    if (m_layoutNeeded)
        Layout();
    // Run on every tick so that a docked group follows a change of the view size. It may change
    // m_position, which RelativeMouse reads next. An unchanged matrix does not report a scene
    // change.
    OnGeomChanged();
    const MouseEvent local = RelativeMouse(Synthetic(x, y));
    for (auto& b : m_buttons)
        b->Update(local.x, local.y, time);
    if (m_openFlyout)
        m_openFlyout->Update(local.x, local.y, time);
    if (m_background)
        m_background->Update(local.x, local.y, time);
    return true;
}

// One tooltip is shown at a time. The previous one goes even if the label is null or a drag is
// under way, so either case leaves none. A hovered button calls this on each update.
void ButtonGroupGizmo::ShowTooltip(CanvasGizmo* label) {
    if (m_shownTooltip)
        RemoveTooltip(m_shownTooltip);
    if (!label || m_dragging)
        return;
    m_shownTooltip = label;
    PositionTooltip();
    if (Vesk::Objects::IWorld* world = WorldOf(GetGroupNode())) {
        // Index 0 puts the label ahead of the buttons and the background already in the list.
        world->Insert(label->GetRenderNode(), 0);
        GetGroupNode()->SetFlags(vg::eNodeBoxValid, false);
    }
}

void ButtonGroupGizmo::RemoveTooltip(CanvasGizmo* label) {
    // Buttons that are not hovered call this on every update; the comparison keeps them from
    // removing the label of another button.
    if (!label || label != m_shownTooltip)
        return;
    RemoveChildNode(label->GetRenderNode());
    m_shownTooltip = nullptr;
}

// Works in the coordinates of the group. A row puts the label below the button, or above it when
// docked at the bottom; a column puts it to the right, or to the left when docked on the right.
void ButtonGroupGizmo::PositionTooltip() {
    if (!m_shownTooltip || !m_shownTooltip->Parent())
        return;
    CanvasGizmo* button = m_shownTooltip->Parent();
    const Vec<3, float> b = button->Position();
    const Vec<3, float> bs = button->Size();
    const Vec<3, float> ls = m_shownTooltip->Size();
    float x, y;
    if (m_horizontal) {
        x = b[0] + (bs[0] - ls[0]) * 0.5f;
        y = (Dock() & kDockBottom) ? b[1] - ls[1] - kPopupGap : b[1] + bs[1] + kPopupGap;
    } else {
        x = (Dock() & kDockRight) ? b[0] - ls[0] - kPopupGap : b[0] + bs[0] + kPopupGap;
        y = b[1] + (bs[1] - ls[1]) * 0.5f;
    }
    // Centring can give half pixels: a label 61 wide on a button 32 wide at x 45 comes to 30.5 and
    // is placed at 31.
    m_shownTooltip->SetPosition(Vec<3, float>(RoundHalfUp(x), RoundHalfUp(y), b[2]));
}

// Keeps at most one flyout open. Another open one is closed first, including the small icon and
// open flag of its owner. Passing null closes the other flyout and opens nothing.
void ButtonGroupGizmo::ShowFlyout(ButtonGroupGizmo* flyout) {
    if (m_openFlyout && m_openFlyout != flyout) {
        ButtonGroupGizmo* other = m_openFlyout;
        auto* owner = dynamic_cast<FlyoutButton*>(other->Parent());
        if (owner) {
            if (auto* ownerGroup = dynamic_cast<ButtonGroupGizmo*>(owner->Parent()))
                ownerGroup->RemoveFlyout(other);
            owner->UpdateSubIcon();
            owner->m_flyoutOpen = false;
        } else {
            RemoveFlyout(other);
        }
    }
    if (!flyout)
        return;
    // PositionFlyout needs the flyout's size, so its layout has to come first.
    flyout->Layout();
    m_openFlyout = flyout;
    PositionFlyout();
    AddChildNode(flyout->GetRenderNode());
}

// Only detaches the node and forgets the pointer. The flyout itself stays with its FlyoutButton
// and can be shown again.
void ButtonGroupGizmo::RemoveFlyout(ButtonGroupGizmo* flyout) {
    if (!flyout || flyout != m_openFlyout)
        return;
    RemoveChildNode(flyout->GetRenderNode());
    m_openFlyout = nullptr;
}

void ButtonGroupGizmo::PositionFlyout() {
    if (!m_openFlyout || !m_openFlyout->Parent())
        return;
    CanvasGizmo* owner = m_openFlyout->Parent();
    const Vec<3, float> b = owner->Position();
    const Vec<3, float> bs = owner->Size();
    const float fw = m_openFlyout->Width(), fh = m_openFlyout->Height();
    const float W = GC() ? float(GC()->DeviceWidth()) : 0.0f;
    // The popup position is relative to the group, so the test against the view's right edge has
    // to add the group's own x.
    const float gx = Position()[0];
    float x, y;
    if (m_horizontal) {
        x = b[0] + bs[0] * 0.5f;
        y = (Dock() & kDockBottom) ? b[1] - fh - kPopupGap : b[1] + bs[1] + kPopupGap;
    } else {
        x = (Dock() & kDockRight) ? b[0] - fw - kPopupGap : b[0] + bs[0] + kPopupGap;
        y = b[1] + (bs[1] - fh) * 0.5f;
    }
    // A row shifts the flyout left until it ends at the edge; a column flips it to the other side
    // of the button. In a view 800 wide with the group at 600, x 150 and a flyout width of 80
    // reach 830, so a row uses x 120.
    if (gx + x + fw > W)
        x = m_horizontal ? W - fw - gx : b[0] - fw - kPopupGap;
    m_openFlyout->SetPosition(Vec<3, float>(x, y, b[2]));
}

// Keeps the group inside the view and turns it to suit the edge it touches: a column at the left
// or right, a row at the top. The top is tested last, so a row wins in the upper corners. The
// bottom edge leaves the direction alone.
void ButtonGroupGizmo::SetPositionAndDock(const Vec<3, float>& position) {
    // The tests below use m_width and m_height, which a pending layout would still change.
    if (m_layoutNeeded)
        Layout();
    Vec<3, float> p = position;
    const float W = GC() ? float(GC()->DeviceWidth()) : 0.0f;
    const float H = GC() ? float(GC()->DeviceHeight()) : 0.0f;
    int dock = Dock();
    // In a view 600 high, a group 38 high snaps to 562 as soon as its y reaches that value. Left
    // and top need no dock bit, because coordinate 0 stays right when the view is resized.
    if (p[1] >= H - m_height) {
        p[1] = H - m_height;
        dock |= kDockBottom;
    } else {
        dock &= ~kDockBottom;
    }
    if (p[0] >= W - m_width) {
        p[0] = W - m_width;
        dock |= kDockRight;
        if (m_horizontal) {
            m_horizontal = false;
            m_layoutNeeded = true;
        }
    } else {
        dock &= ~kDockRight;
    }
    if (p[0] <= 0.0f) {
        p[0] = 0.0f;
        if (m_horizontal) {
            m_horizontal = false;
            m_layoutNeeded = true;
        }
    }
    if (p[1] <= 0.0f) {
        p[1] = 0.0f;
        if (!m_horizontal) {
            m_horizontal = true;
            m_layoutNeeded = true;
        }
    }
    // The dock state must be set before the position. With the old bits still set, OnGeomChanged
    // would pull the new position back to the edge and a group could not be dragged away from it.
    SetDock(dock);
    SetPosition(p);
    if (m_layoutNeeded) {
        // Layout places the popups itself and ends in OnGeomChanged, which docks the group again
        // after a turn.
        Layout();
    } else {
        PositionFlyout();
        PositionTooltip();
    }
}

// ---- FlyoutButton ----

FlyoutButton::FlyoutButton(VeskGraphicsContext* context, float width, float height,
                           const std::shared_ptr<IImage>& icon, bool singleImage, float minOpacity)
    : ButtonGizmo(context, width, height, icon, singleImage, minOpacity) {}

FlyoutButton::~FlyoutButton() {
    // The group may hold this flyout as its open one, so it has to drop the pointer before the
    // flyout is deleted.
    if (m_flyout)
        if (auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent))
            group->RemoveFlyout(m_flyout.get());
    DestroyFlyout(false);
}

// Takes ownership of the flyout and makes a small icon for each button it holds by then. Null
// removes the present flyout.
void FlyoutButton::SetFlyout(ButtonGroupGizmo* flyout) {
    if (m_flyout) {
        if (auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent))
            group->RemoveFlyout(m_flyout.get());
        UpdateSubIcon();
        m_flyoutOpen = false;
    }
    if (flyout == m_flyout.get()) {
        // Setting the same flyout again only rebuilds the small icons; resetting here would delete
        // the very object that was passed in.
        DestroyFlyout(true);
    } else {
        DestroyFlyout(false);
        m_flyout.reset(flyout);
    }
    if (!flyout)
        return;
    flyout->SetParent(this);
    for (int i = 0; i < flyout->ButtonCount(); ++i)
        CreateMiniIcon(flyout->Button(i));
    UpdateSubIcon();
}

// Makes a reduced picture of a flyout item for the corner of this button. It is kept in
// m_miniIcons under the item, and the returned pointer does not own it.
ButtonGizmo* FlyoutButton::CreateMiniIcon(ButtonGizmo* item) {
    if (!item)
        return nullptr;
    // The picture is rendered in pixels, rounded to the nearest: 32 * 0.4 + 0.5 is 13.3, which
    // gives 13.
    const int w = int(item->Width() * 0.4f + 0.5f);
    const int h = int(item->Height() * 0.4f + 0.5f);
    std::shared_ptr<IImage> image;
    if (GizmoImageCreator* creator = GizmoImageCreator::Instance())
        image = creator->CreateIconImage(item->Icon(), w, h, 0.0f, false, true);
    std::unique_ptr<ButtonGizmo> mini(new ButtonGizmo(GC(), 1.0f, 1.0f, nullptr, true, 0.6f));
    mini->InitGraphics(image, w, h, true);
    mini->SetParent(this);
    // Position and size are fractions, since this button's matrix scales its children. For an item
    // 32 wide, x is 0.6 - 0.125 = 0.475 and the icon ends at 0.875, which leaves 4 pixels to the
    // right edge.
    mini->SetPosition(
        Vec<3, float>(0.6f - 4.0f / item->Width(), 0.6f - 4.0f / item->Height(), 0.0f));
    // InitGraphics has set the size in pixels, so the fraction must be set after it.
    mini->SetSize(Vec<3, float>(0.4f, 0.4f, 1.0f));
    mini->SetActiveRegion(m_activeRegion);
    ButtonGizmo* result = mini.get();
    m_miniIcons[item] = std::move(mini);
    return result;
}

ButtonGizmo* FlyoutButton::MiniIcon(ButtonGizmo* item) const {
    const auto it = m_miniIcons.find(item);
    return it == m_miniIcons.end() ? nullptr : it->second.get();
}

// Expects the previous icon to have been removed already, as both UpdateSubIcon versions do;
// otherwise its node would stay in the group.
void FlyoutButton::ShowMiniIcon(ButtonGizmo* icon) {
    m_currentMiniIcon = icon;
    if (!icon)
        return;
    if (Vesk::Objects::IWorld* world = WorldOf(GetGroupNode())) {
        world->Insert(icon->GetRenderNode(), 0);
        GetGroupNode()->SetFlags(vg::eNodeBoxValid, false);
    }
}

// Shows the icon of the flyout's active button, or none if no button is active.
void FlyoutButton::UpdateSubIcon() {
    if (m_currentMiniIcon)
        RemoveChildNode(m_currentMiniIcon->GetRenderNode());
    m_currentMiniIcon = nullptr;
    if (m_flyout && m_flyout->ActiveButton())
        ShowMiniIcon(MiniIcon(m_flyout->ActiveButton()));
}

void FlyoutButton::UpdateSubIcon(ButtonGizmo* item) {
    if (m_currentMiniIcon)
        RemoveChildNode(m_currentMiniIcon->GetRenderNode());
    m_currentMiniIcon = nullptr;
    if (!item)
        return;
    // An item added to the flyout after SetFlyout has no icon yet, so it gets one here on first
    // use.
    ButtonGizmo* icon = MiniIcon(item);
    if (!icon)
        icon = CreateMiniIcon(item);
    ShowMiniIcon(icon);
}

// The group does the showing, because it allows one flyout at a time and decides where it goes.
// Without a parent group only the flag changes, and the small icon when closing.
void FlyoutButton::ToggleFlyout(bool open) {
    if (!m_flyout)
        return;
    auto* group = dynamic_cast<ButtonGroupGizmo*>(m_parent);
    if (open) {
        if (group)
            group->ShowFlyout(m_flyout.get());
    } else {
        if (group)
            group->RemoveFlyout(m_flyout.get());
        // The choice in the flyout may have changed while it was open, so the icon is brought up
        // to date on closing.
        UpdateSubIcon();
    }
    m_flyoutOpen = open;
}

// The group calls this before ActivateItem, so the first click on an inactive button only
// activates it. A click on a button that is already active toggles the flyout.
void FlyoutButton::OnClick(const MouseEvent&) {
    if (IsActive())
        ToggleFlyout(!m_flyoutOpen);
}

void FlyoutButton::Activate(bool on) {
    ButtonGizmo::Activate(on);
    if (!m_flyout)
        return;
    if (on && !m_flyoutOpen) {
        // Activating the button with its flyout closed runs the click of the item chosen there, so
        // the button stands in for that item.
        if (ButtonGizmo* item = m_flyout->ActiveButton())
            item->OnClick(MouseEvent{});
    } else if (!on && m_flyoutOpen) {
        ToggleFlyout(false);
    }
}

bool FlyoutButton::Update(float x, float y, double time) {
    if (m_currentMiniIcon) {
        if (IsActive() && m_activeRegion.isValid()) {
            // The centre lies inside the active region, so the icon of an active button fades to
            // full opacity wherever the cursor is.
            const Vec<2, float> c = m_activeRegion.center();
            m_currentMiniIcon->Update(c[0], c[1], time);
        } else {
            m_currentMiniIcon->Update(x, y, time);
        }
    }
    return ButtonGizmo::Update(x, y, time);
}

void FlyoutButton::DestroyFlyout(bool keepFlyout) {
    if (m_currentMiniIcon)
        RemoveChildNode(m_currentMiniIcon->GetRenderNode());
    // The pointer refers to an icon owned by the map, so it is cleared before the map is emptied.
    m_currentMiniIcon = nullptr;
    m_miniIcons.clear();
    if (!keepFlyout)
        m_flyout.reset();
}

// ---- AnimatedImageGizmo ----

AnimatedImageGizmo::AnimatedImageGizmo(VeskGraphicsContext* context, float x, float y, float width,
                                       float height, const std::vector<std::wstring>& frameFiles)
    : CanvasGizmo(nullptr, context) {
    for (const std::wstring& file : frameFiles) {
        // The frames lie on top of each other in the same unit square, so their opacities alone
        // decide which one is seen.
        AutoPtr<vg::GeometryNode> quad = CreateImageQuad(0.0f, file);
        auto* instance = static_cast<ORVSolidEffectInstance*>(quad->EffectInst());
        instance->Opacity(0.0f);
        m_frames.push_back(quad);
        // The instance belongs to the quad's node, which m_frames keeps for as long as the pointer
        // is in use.
        m_frameInstances.push_back(instance);
        AddChildNode(quad.Get());
    }
    RefreshBounds(GetGroupNode());
    SetPosition(Vec<3, float>(x, y, 0.0f));
    SetSize(Vec<3, float>(width, height, 1.0f));
}

AnimatedImageGizmo::~AnimatedImageGizmo() = default;

// Zero, negative and NaN values fail the comparison and leave the previous delay in force.
void AnimatedImageGizmo::setAnimateDelay(float seconds) {
    if (seconds > 0.0f)
        m_frameDelay = seconds;
}

bool AnimatedImageGizmo::HitTest(float x, float y) {
    const Vec<3, float> p = Position();
    const Vec<3, float> s = Size();
    const BBox<2, float> box(Vec<2, float>(p[0], p[1]), Vec<2, float>(p[0] + s[0], p[1] + s[1]));
    return box.contains(Vec<2, float>(x, y));
}

bool AnimatedImageGizmo::IsMouseOver(float x, float y) {
    return HitTest(x, y);
}

// Returns -1 for a frame index out of range.
float AnimatedImageGizmo::FrameOpacity(int frame) const {
    if (frame < 0 || frame >= int(m_frameInstances.size()))
        return -1.0f;
    return m_frameInstances[std::size_t(frame)]->Opacity();
}

bool AnimatedImageGizmo::Update(float x, float y, double time) {
    if (m_frameInstances.empty())
        return true;
    // Read before a possible change of frame, so the next frame goes on from the opacity of the
    // old one.
    const float o = m_frameInstances[std::size_t(m_currentFrame)]->Opacity();
    double dt = time - m_lastUpdate;
    // Written as a negation so that NaN is caught along with a clock that stands still or runs
    // backwards; the opacity then gets no step.
    if (!(dt > 0.0))
        dt = 0.0;
    if (dt > m_frameDelay) {
        m_frameInstances[std::size_t(m_currentFrame)]->Opacity(0.0f);
        m_currentFrame = (m_currentFrame + 1) % int(m_frameInstances.size());
    }
    // The image rests at half opacity and aims for full opacity under the cursor. From 1 towards
    // 0.5, a step of 0.06 seconds covers a fifth of the distance and gives 0.9.
    const float target = !m_visible ? 0.0f : IsMouseOver(x, y) ? 1.0f : 0.5f;
    float v = o + (target - o) * float(dt) / kFrameFade;
    if (v < 0.05f)
        v = 0.0f;
    else if (v > 0.95f)
        v = 1.0f;
    m_frameInstances[std::size_t(m_currentFrame)]->Opacity(v);
    m_lastUpdate = time;
    return true;
}

} // namespace orv
