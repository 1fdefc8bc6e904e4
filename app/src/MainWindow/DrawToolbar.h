#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "svvisual/GraphicsContext/CanvasButtonGizmo.h"

class AtriumView;
class MruListButton;

namespace orv {
class DrawTool;
class DrawToolSettings;
class EditTool;
class Tool;
class DrawToolbar;
} // namespace orv

// A sketching button: starts the sketching tool of one kind of feature (one-shot) and carries
// the flyout of the styles most recently used for that kind.
class SubToolButtonGizmo : public orv::FlyoutButton {
public:
    SubToolButtonGizmo(orv::VeskGraphicsContext* gc, const std::shared_ptr<orv::IImage>& icon,
                       std::shared_ptr<orv::DrawTool> tool, orv::DrawToolbar* toolbar);
    ~SubToolButtonGizmo() override;
    // Builds a fresh recent-style flyout when none is open, then clicks as a flyout button.
    void OnClick(const orv::MouseEvent& e) override;
    void Activate(bool on) override;
    orv::DrawTool* Tool() const { return m_tool.get(); }

private:
    std::shared_ptr<orv::DrawTool> m_tool;
    orv::DrawToolbar* m_toolbar;
};

// The edit button: keeps the feature-editing tool on the view's tool stack while active.
class EditExistingButtonGizmo : public orv::FlyoutButton {
public:
    EditExistingButtonGizmo(orv::VeskGraphicsContext* gc, const std::shared_ptr<orv::IImage>& icon,
                            std::shared_ptr<orv::EditTool> tool, orv::DrawToolbar* toolbar);
    ~EditExistingButtonGizmo() override;
    void Activate(bool on) override;
    orv::EditTool* Tool() const { return m_tool.get(); }

private:
    std::shared_ptr<orv::EditTool> m_tool;
    orv::DrawToolbar* m_toolbar;
};

// The flyout of a sketching button: one button per recent style of the tool's kind (at most
// five, kept in the application's recent lists), then the style-catalogue button.
class MruListGizmo : public orv::ButtonGroupGizmo {
public:
    // Capacity of a recent-style list.
    static constexpr unsigned kMaxStyles = 5;

    MruListGizmo(orv::FlyoutButton* parent, orv::VeskGraphicsContext* gc, orv::DrawTool* tool);
    ~MruListGizmo() override;

    bool OnMouseButtonUp(const orv::MouseEvent& e) override;
    // Lets the user pick a style of the tool's class; the reference, empty when none.
    virtual std::wstring PickStyle();

    // The recent-style list of the tool's kind; throws std::runtime_error("Not supported
    // feature type") for a class of no listed kind.
    QString MruListName() const;
    // The button's reference goes to the front of its list.
    void AddToMruList(MruListButton* button);
    orv::DrawTool* Tool() const { return m_tool; }
    const std::vector<std::wstring>& References() const { return m_references; }

private:
    void RebuildButtons();
    MruListButton* CreateMruButton(const std::wstring& reference);

    std::map<int, std::wstring> m_buttonReferences;
    std::vector<std::wstring> m_references;
    orv::DrawTool* m_tool;
    float m_buttonWidth = 72.0f;
    float m_buttonHeight = 72.0f;
    bool m_cursorOverridden = false;
};

// A recent style: clicked, it goes to the front of its list and becomes the tool's style.
class MruListButton : public orv::ButtonGizmo {
public:
    MruListButton(orv::VeskGraphicsContext* gc, float width, float height,
                  const std::shared_ptr<orv::IImage>& icon, std::wstring reference);
    void OnClick(const orv::MouseEvent& e) override;
    const std::wstring& Reference() const { return m_reference; }

private:
    std::wstring m_reference;
};

// Opens the style catalogue's picker; never the active item by a click.
class StylePickButton : public orv::ButtonGizmo {
public:
    StylePickButton(orv::VeskGraphicsContext* gc, const std::shared_ptr<orv::IImage>& icon);
    void OnClick(const orv::MouseEvent& e) override;
    bool IsToggle() override { return false; }
};

namespace orv {

// The view's row of drawing tools: the edit button, then one sketching button for each of
// seven kinds of features, read from the draw-tool definitions in the open model's styles
// folder. Without all seven definitions it shows no buttons at all. It can be dragged by its
// grip; its position is kept in the user settings ("DrawToolbarX", "DrawToolbarY").
class DrawToolbar : public QObject, public ButtonGroupGizmo {
    Q_OBJECT
public:
    // Definitions by feature-class kind.
    using Definitions = std::map<int, std::shared_ptr<DrawToolSettings>>;

    explicit DrawToolbar(AtriumView* view);
    ~DrawToolbar() override;

    // Button 0, the edit button, becomes the active item.
    void ActivateFirstButton();
    void DeactivateButtons();

    AtriumView* View() const { return m_view; }
    const Definitions& LoadedDefinitions() const { return m_definitions; }

protected slots:
    void OnDrawToolFinished(Tool* pTool);

private:
    bool LoadDefinitions();
    void CreateButtons();

    Definitions m_definitions;
    AtriumView* m_view;
};

} // namespace orv
