#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vesk/SceneNodes.h"
#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/images/IImage.h"
#include "svvisual/GraphicsContext/AGizmo.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class ASimpleTexture;
}
} // namespace Vesk

namespace orv {

class ORVSolidEffectInstance;
class LabelGizmo;
class ButtonGroupGizmo;

// A 2D widget over the view made of textured unit quads under the gizmo's group node: its
// position is its top-left corner in pixels (in its container's coordinates when it has one)
// and its size scales the quads to pixels.
//
// Canvas gizmos own other gizmos (groups their buttons, buttons their tooltips, flyout buttons
// their flyouts), so they cannot be copied.
class SVVISUAL_EXPORT CanvasGizmo : public AGizmo2D {
public:
    CanvasGizmo(CanvasGizmo* parent, VeskGraphicsContext* context);
    ~CanvasGizmo() override;
    CanvasGizmo(const CanvasGizmo&) = delete;
    CanvasGizmo& operator=(const CanvasGizmo&) = delete;

    bool OnMouseButtonDoubleClick(const MouseEvent& e) override;

    virtual void AddChildNode(Vesk::Graphics::ARenderNode* node);
    virtual void RemoveChildNode(Vesk::Graphics::ARenderNode* node);

    void SetActiveRegion(const BBox<2, float>& region) { m_activeRegion = region; }
    const BBox<2, float>& ActiveRegion() const { return m_activeRegion; }
    CanvasGizmo* Parent() const { return m_parent; }
    void SetParent(CanvasGizmo* parent) { m_parent = parent; }

    float Width() const;
    float Height() const;
    // Change the size without a new world matrix; the next geometry change applies them.
    void SetWidth(float width);
    void SetHeight(float height);

    // A new unit quad showing the image (or the texture file) at the given opacity; the caller
    // adds it to a group node.
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>
    CreateImageQuad(float opacity, const std::shared_ptr<IImage>& image);
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>
    CreateImageQuad(float opacity, const std::wstring& textureFile);

protected:
    // The event in this gizmo's own coordinates.
    MouseEvent RelativeMouse(const MouseEvent& e) const;

    BBox<2, float> m_activeRegion;
    CanvasGizmo* m_parent;

private:
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>
    CreateImageQuad(float opacity, Vesk::Devices::ASimpleTexture* texture);
};

// An image button: a normal layer, and in three-image mode a hover and an active layer, that
// fade between the button's minimum opacity and full opacity.
class SVVISUAL_EXPORT ButtonGizmo : public CanvasGizmo {
public:
    ButtonGizmo(VeskGraphicsContext* context, float width, float height,
                const std::shared_ptr<IImage>& icon, bool singleImage, float minOpacity);
    ~ButtonGizmo() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool IsMouseOver(const MouseEvent& e) override;
    bool Update(float x, float y, double time) override;

    virtual void OnClick(const MouseEvent& e);
    virtual void Activate(bool on);
    virtual void InitGraphics(const std::shared_ptr<IImage>& icon, int width, int height,
                              bool imageReady);
    virtual bool IsToggle() { return true; }

    bool IsActive() const { return m_active; }
    void SetActiveState(bool on) { m_active = on; }
    bool IsPressed() const { return m_pressed; }
    void SetMinOpacity(float opacity) { m_minOpacity = opacity; }
    float MinOpacity() const { return m_minOpacity; }
    const std::shared_ptr<IImage>& Icon() const { return m_icon; }
    void SetTag(int tag) { m_tag = tag; }
    int Tag() const { return m_tag; }
    void SetTooltip(const std::wstring& text);
    LabelGizmo* Tooltip() const { return m_tooltip.get(); }

    // Opacities of the three layers (-1 for a layer the button does not have).
    float NormalOpacity() const;
    float HoverOpacity() const;
    float ActiveOpacity() const;

protected:
    Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode> m_normal, m_activeLayer, m_hover;
    ORVSolidEffectInstance* m_normalInstance = nullptr;
    ORVSolidEffectInstance* m_activeInstance = nullptr;
    ORVSolidEffectInstance* m_hoverInstance = nullptr;
    double m_lastUpdate = 0.0;
    float m_minOpacity;
    bool m_active = false;
    bool m_pressed = false;
    bool m_singleImage;
    int m_tag = 0;
    std::shared_ptr<IImage> m_icon;
    std::unique_ptr<LabelGizmo> m_tooltip;
};

// Rendered text on one layer; never reports the mouse over it.
class SVVISUAL_EXPORT LabelGizmo : public ButtonGizmo {
public:
    LabelGizmo(CanvasGizmo* parent, VeskGraphicsContext* context);
    ~LabelGizmo() override;

    bool IsMouseOver(const MouseEvent& e) override;
    void SetText(const std::wstring& text, int fontSize, int style);
    // The text last set.
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

// A toolbar: buttons laid out in a row or a column on a rounded background, docking to the
// right and bottom view edges, optionally dragged by its grip, with at most one open flyout
// and one shown tooltip.
class SVVISUAL_EXPORT ButtonGroupGizmo : public CanvasGizmo {
public:
    ButtonGroupGizmo(CanvasGizmo* parent, VeskGraphicsContext* context, float x, float y,
                     bool horizontal, bool draggable, int defaultIndex);
    ~ButtonGroupGizmo() override;

    bool OnMouseButtonDown(const MouseEvent& e) override;
    bool OnMousePosition(const MouseEvent& e) override;
    bool OnMouseButtonUp(const MouseEvent& e) override;
    bool IsMouseOver(const MouseEvent& e) override;
    bool Update(float x, float y, double time) override;
    float DockWidth() const override { return m_width; }
    float DockHeight() const override { return m_height; }

    virtual void ShowFlyout(ButtonGroupGizmo* flyout);
    virtual void RemoveFlyout(ButtonGroupGizmo* flyout);
    virtual void ShowTooltip(CanvasGizmo* label);
    virtual void RemoveTooltip(CanvasGizmo* label);
    virtual void ActivateItem(ButtonGizmo* item);
    virtual void SetPositionAndDock(const Vec<3, float>& p);

    // Takes ownership of the button.
    void AddButton(ButtonGizmo* button, bool activate);
    // Null for an index outside 0 .. ButtonCount() - 1.
    ButtonGizmo* Button(int index) const;
    int ButtonCount() const { return int(m_buttons.size()); }
    int ActiveIndex() const { return m_activeIndex; }
    ButtonGizmo* ActiveButton() const;
    void DeactivateAll();
    float Width() const { return m_width; }
    float Height() const { return m_height; }
    bool IsHorizontal() const { return m_horizontal; }
    bool IsDragging() const { return m_dragging; }
    ButtonGroupGizmo* OpenFlyout() const { return m_openFlyout; }
    CanvasGizmo* ShownTooltip() const { return m_shownTooltip; }
    ButtonGizmo* Background() const { return m_background.get(); }
    bool LayoutNeeded() const { return m_layoutNeeded; }

protected:
    virtual void Layout();
    void PositionFlyout();
    void PositionTooltip();

    std::vector<std::unique_ptr<ButtonGizmo>> m_buttons;
    ButtonGizmo* m_pressedButton = nullptr;
    ButtonGroupGizmo* m_openFlyout = nullptr;
    CanvasGizmo* m_shownTooltip = nullptr;
    std::unique_ptr<ButtonGizmo> m_background;
    int m_activeIndex = -1;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_backgroundMinOpacity = 0.6f;
    bool m_layoutNeeded = false;
    bool m_horizontal;
    bool m_draggable;
    bool m_dragging = false;
    Vec<3, float> m_dragAnchor;
    int m_defaultIndex;
};

// A button that opens a flyout toolbar of alternatives; a small copy of the flyout's active
// item is shown in its corner.
class SVVISUAL_EXPORT FlyoutButton : public ButtonGizmo {
public:
    FlyoutButton(VeskGraphicsContext* context, float width, float height,
                 const std::shared_ptr<IImage>& icon, bool singleImage, float minOpacity);
    ~FlyoutButton() override;

    bool Update(float x, float y, double time) override;
    void OnClick(const MouseEvent& e) override;
    void Activate(bool on) override;

    // Takes ownership of the flyout.
    void SetFlyout(ButtonGroupGizmo* flyout);
    ButtonGroupGizmo* Flyout() const { return m_flyout.get(); }
    bool IsFlyoutOpen() const { return m_flyoutOpen; }
    void ToggleFlyout(bool open);
    void UpdateSubIcon();
    void UpdateSubIcon(ButtonGizmo* item);
    ButtonGizmo* CurrentMiniIcon() const { return m_currentMiniIcon; }
    ButtonGizmo* MiniIcon(ButtonGizmo* item) const;

protected:
    void DestroyFlyout(bool keepFlyout);
    ButtonGizmo* CreateMiniIcon(ButtonGizmo* item);

private:
    friend class ButtonGroupGizmo;
    void ShowMiniIcon(ButtonGizmo* icon);

    bool m_flyoutOpen = false;
    std::unique_ptr<ButtonGroupGizmo> m_flyout;
    std::map<ButtonGizmo*, std::unique_ptr<ButtonGizmo>> m_miniIcons;
    ButtonGizmo* m_currentMiniIcon = nullptr;
};

// A busy indicator: one quad per frame, shown one at a time, fading with the mouse.
class SVVISUAL_EXPORT AnimatedImageGizmo : public CanvasGizmo {
public:
    AnimatedImageGizmo(VeskGraphicsContext* context, float x, float y, float width, float height,
                       const std::vector<std::wstring>& frameFiles);
    ~AnimatedImageGizmo() override;

    bool Update(float x, float y, double time) override;

    virtual bool HitTest(float x, float y);
    virtual bool IsMouseOver(float x, float y);
    using CanvasGizmo::IsMouseOver;

    void setVisible(bool visible) { m_visible = visible; }
    bool visible() const { return m_visible; }
    void setAnimateDelay(float seconds);
    float animateDelay() const { return m_frameDelay; }
    float width() const { return Width(); }
    float height() const { return Height(); }
    int CurrentFrame() const { return m_currentFrame; }
    float FrameOpacity(int frame) const;
    int FrameCount() const { return int(m_frames.size()); }

private:
    bool m_visible = true;
    float m_frameDelay = 0.025f;
    int m_currentFrame = 0;
    double m_lastUpdate = 0.0;
    std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>> m_frames;
    std::vector<ORVSolidEffectInstance*> m_frameInstances;
};

} // namespace orv
