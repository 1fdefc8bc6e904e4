#include "MainWindow/AtriumMainToolbar.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>

#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/AtriumView.h"
#include "MainWindow/CanvasIcons.h"
#include "MainWindow/MainWindowActions.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/OrvApplication.h"
#include "svframework/Tools/OrvLookAtTool.h"
#include "svframework/Tools/ToolManager.h"

namespace {

constexpr float kStripSide = 56.0f;
constexpr float kStripFlyoutOpacity = 0.7f;
constexpr float kStripOpacity = 0.6f;
const wchar_t kStripIconFolder[] = L"/Visual_Assets/Icons/NavSelectToolbar/";
const char kStripXKey[] = "MainToolstripX";
const char kStripYKey[] = "MainToolstripY";

std::shared_ptr<orv::IImage> StripIcon(orv::VeskGraphicsContext* gc, const wchar_t* file) {
    return LoadCanvasIcon(gc, std::wstring(kStripIconFolder) + file);
}

std::wstring StripTip(const char* text) {
    return QCoreApplication::translate("AtriumMainToolbar", text).toStdWString();
}

QWidget* StripWindow() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return qobject_cast<AtriumMainWindow*>(app ? app->MainWindow() : nullptr);
}

QSettings* StripSettings() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

void StripExecute(QAction* action) {
    if (action)
        orv::CommandActionMediator::Instance()->ExecuteCommandAction(action);
}

} // namespace

// ---- ClickActionButton ----

ClickActionButton::ClickActionButton(orv::VeskGraphicsContext* gc, float width, float height,
                                     const std::shared_ptr<orv::IImage>& icon, float minOpacity,
                                     QAction* action, AtriumView* view)
    : orv::ButtonGizmo(gc, width, height, icon, false, minOpacity), m_action(action), m_view(view) {
}

void ClickActionButton::OnClick(const orv::MouseEvent&) {
    StripExecute(m_action);
}

// ---- ToggleActionButton ----

ToggleActionButton::ToggleActionButton(orv::VeskGraphicsContext* gc, float width, float height,
                                       const std::shared_ptr<orv::IImage>& icon, float minOpacity,
                                       QAction* onAction, QAction* offAction, AtriumView* view)
    : orv::ButtonGizmo(gc, width, height, icon, false, minOpacity), m_onAction(onAction),
      m_offAction(offAction), m_view(view) {}

void ToggleActionButton::Activate(bool on) {
    StripExecute(on ? m_onAction : m_offAction);
    orv::ButtonGizmo::Activate(on);
}

// ---- OrbitraToolButton ----

OrbitraToolButton::OrbitraToolButton(orv::VeskGraphicsContext* gc, float width, float height,
                                     const std::shared_ptr<orv::IImage>& icon, float minOpacity,
                                     AtriumView* view)
    : orv::ButtonGizmo(gc, width, height, icon, false, minOpacity), m_view(view),
      m_tool(std::make_shared<orv::OrvLookAtTool>(nullptr)) {}

OrbitraToolButton::~OrbitraToolButton() = default;

void OrbitraToolButton::Activate(bool on) {
    if (orv::ToolManager* tools = m_view ? m_view->GetToolManager() : nullptr) {
        orv::Tool* current = tools->CurrentTool();
        if (on && current != m_tool.get())
            tools->PushTool(m_tool.get(), false);
        else if (!on && current == m_tool.get())
            tools->PopTool();
    }
    orv::ButtonGizmo::Activate(on);
}

// ---- AtriumMainToolbar ----

AtriumMainToolbar::AtriumMainToolbar(AtriumView* view)
    : orv::ButtonGroupGizmo(nullptr, view ? view->GetGC() : nullptr, 0.0f, 100.0f, false, true, -1),
      m_view(view) {
    orv::VeskGraphicsContext* gc = GC();
    QWidget* window = StripWindow();

    auto* explore = new orv::FlyoutButton(
        gc, kStripSide, kStripSide, StripIcon(gc, L"pointer_32.png"), false, kStripFlyoutOpacity);
    explore->SetTooltip(StripTip("Explore Model"));
    AddButton(explore, true);

    QAction* drawStrip =
        FindOrMakeWindowAction(window, QStringLiteral("action_View_ShowDrawStrip"));
    auto* draw =
        new ToggleActionButton(gc, kStripSide, kStripSide, StripIcon(gc, L"drawtools_32.png"),
                               kStripOpacity, drawStrip, drawStrip, view);
    draw->SetTooltip(StripTip("Create/Edit Features"));
    AddButton(draw, true);

    auto* lookAt = new OrbitraToolButton(
        gc, kStripSide, kStripSide, StripIcon(gc, L"NavBarLookAt_32.png"), kStripOpacity, view);
    lookAt->SetTooltip(StripTip("Look At"));
    AddButton(lookAt, true);

    auto* flythread = new FlythreadButton(
        gc, kStripSide, kStripSide, StripIcon(gc, L"flythread_32.png"), kStripOpacity,
        FindOrMakeWindowAction(window, QStringLiteral("action_View_Flythread")), view);
    flythread->SetTooltip(StripTip("Show/Hide Flythread Panel..."));
    AddButton(flythread, true);

    struct Item {
        const wchar_t* icon;
        const char* tooltip;
        const char* command;
    };
    static const Item kItems[] = {
        {L"pointer_32.png", "Point Select", AtriumView::kSelect},
        {L"select_window.png", "Window Select", AtriumView::kSelectWindow},
        {L"select_spatial_rectangle_32.png", "Rectangle Select", AtriumView::kSelectRectangle},
        {L"select_spatial_polygon.png", "Polygon Select", AtriumView::kSelectPolygon},
        {L"select_radius_32.png", "Distance Select", AtriumView::kSelectCircle},
    };
    auto* flyout = new orv::ButtonGroupGizmo(explore, gc, 0.0f, 0.0f, true, false, 0);
    for (const Item& item : kItems) {
        auto* button = new ClickActionButton(
            gc, kStripSide, kStripSide, StripIcon(gc, item.icon), kStripOpacity,
            view ? view->CommandAction(QLatin1String(item.command)) : nullptr, view);
        button->SetTooltip(StripTip(item.tooltip));
        flyout->AddButton(button, true);
    }
    explore->SetFlyout(flyout);

    int x = 0, y = 100;
    if (QSettings* settings = StripSettings()) {
        x = settings->value(QLatin1String(kStripXKey), 0).toInt();
        y = settings->value(QLatin1String(kStripYKey), 100).toInt();
    }
    SetPositionAndDock(orv::Vec<3, float>(float(x), float(y), 0.0f));
}

AtriumMainToolbar::~AtriumMainToolbar() {
    if (QSettings* settings = StripSettings()) {
        const orv::Vec<3, float> p = Position();
        settings->setValue(QLatin1String(kStripXKey), int(p[0]));
        settings->setValue(QLatin1String(kStripYKey), int(p[1]));
    }
}

orv::ButtonGroupGizmo* AtriumMainToolbar::SelectionFlyout() const {
    auto* explore = ButtonCount() > 0 ? dynamic_cast<orv::FlyoutButton*>(Button(0)) : nullptr;
    return explore ? explore->Flyout() : nullptr;
}

void AtriumMainToolbar::SyncDrawMode(bool on) {
    if (ButtonCount() < 3)
        return;
    orv::ButtonGizmo* explore = Button(0);
    orv::ButtonGizmo* draw = Button(1);
    orv::ButtonGizmo* lookAt = Button(2);
    // The base activation only: the buttons' own actions must not run again here.
    if (on) {
        explore->orv::ButtonGizmo::Activate(false);
        draw->orv::ButtonGizmo::Activate(true);
        lookAt->Activate(false);
        m_activeIndex = 1;
    } else {
        explore->orv::ButtonGizmo::Activate(m_activeIndex == 0);
        draw->orv::ButtonGizmo::Activate(false);
        if (m_activeIndex == 2)
            lookAt->Activate(true);
    }
}
