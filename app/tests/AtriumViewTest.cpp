// The program's document and 3D view on a copy of the tiled sample city, opened through the
// program's own application and main window: the selection tools and their actions, the in-view
// tool strip, status bar and full-screen strip, and the draw toolbar with its recent styles.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "Application/AtriumDoc.h"
#include "FrameworkTestApp.h"
#include "MainWindow/AtriumMainToolbar.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/AtriumView.h"
#include "MainWindow/DrawToolbar.h"
#include "MainWindow/StatusBar.h"
#include "MainWindow/WindowedToggleGizmo.h"
#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svframework/CanvasToolbars.h"
#include "svframework/Commands/CommandActionMediator.h"
#include "svframework/Commands/ICommandActionTarget.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/NavToolBase.h"
#include "svframework/Tools/OrvLookAtTool.h"
#include "svframework/Tools/RectSelectionManipulator.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Tools/ToolManager.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/TileCacheRenderer/LODRenderer/TileCacheRenderer.h"
#include "townweaveui/StyleChooserDialog.h"

namespace atrium_view_test {

namespace fs = std::filesystem;
using orv::UiPrompt;

const char* const kCommands[] = {"Tool.Select", "Tool.SelectWindow", "Tool.SelectRectangle",
                                 "Tool.SelectPolygon", "Tool.SelectCircle"};

// Runs the event loop's pending work until the condition holds (about five seconds at most).
template <class F> bool Settle(F condition) {
    for (int i = 0; i < 500; ++i) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Executes the window's actions as the window's own handler would, and records every action
// that reached it.
class WindowStandIn : public orv::ICommandActionTarget {
public:
    std::vector<std::string> executed;
    bool UpdateCommandAction(QAction*) override { return false; }
    bool ExecuteCommandAction(QAction* action) override {
        executed.push_back(action->objectName().toStdString());
        auto* view =
            qobject_cast<AtriumView*>(orv::OrvApplication::Instance()->ActiveDocumentView());
        if (view && action->objectName() == "action_View_ShowDrawStrip")
            view->ShowDrawstrip(!view->IsDrawstripShown());
        return true;
    }
};

// The program's application with its main window, and a copy of the tiled sample city with the
// shipped style catalogues and draw-tool definitions in its styles folder, opened in a view.
struct Scene {
    explicit Scene(const std::string& name) {
        if (QCoreApplication::instance() &&
            !dynamic_cast<apptest::TestAtriumApp*>(QCoreApplication::instance()))
            svtest::DestroyWidgetApp();
        app = &apptest::App();
        orv::TileCacheRenderer::RegisterContextFactory();
        for (const char* key : {"MainToolstripX", "MainToolstripY", "DrawToolbarX", "DrawToolbarY"})
            app->UserSettings()->remove(key);
        for (const char* list : {"Mru.RoadStyles", "Mru.CityFurnitureStyles"})
            app->RemoveMRUList(list);
        if (!app->MainWindow()) {
            svtest::ScopedPrompt prompt;
            app->CreateMainWindow();
        }
        window = qobject_cast<AtriumMainWindow*>(app->MainWindow());
        EXPECT_NE(window, nullptr);
        window->resize(820, 480);
        window->show();

        const std::string folder = fwtest::Env().dir().sub("atrium_view/" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        model = folder + "/City.svdb";
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.svdb", model);
        const std::string files = folder + "/City.files";
        fs::copy(std::string(SV_TILED_SAMPLE) + "/sample.files", files,
                 fs::copy_options::recursive);
        // With a thumbnail, closing the view captures none.
        fs::copy_file(std::string(SV_TILED_SAMPLE) + "/sample.png", files + "/Thumbnail.png");
        fs::copy(std::string(SV_TOWNWEAVE_RESOURCES) + "/styles", files + "/styles",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);

        // Ahead of the window's own handlers, so that it sees the actions first.
        app->CommandActionTargets().prepend(standIn);
        document = app->OpenDocument(QString::fromStdString(model), QString());
        EXPECT_NE(document, nullptr);
        view = qobject_cast<AtriumView*>(app->ActiveDocumentView());
        EXPECT_NE(view, nullptr);
        gc = view ? view->GetGC() : nullptr;
        EXPECT_NE(gc, nullptr);
        if (view)
            view->stopAnimateTimer();
    }
    ~Scene() {
        app->CommandActionTargets().removeAll(standIn);
        if (document)
            app->CloseDocument(document);
    }

    // The view's canvas toolbars handle a left click at the view pixel, as a user's would.
    void click(float x, float y) {
        const QPoint at{int(x), int(y)};
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    }
    // The middle of a button of a group on the canvas.
    static QPointF centre(orv::ButtonGroupGizmo* group, int index) {
        orv::ButtonGizmo* b = group->Button(index);
        const orv::Vec<3, float> g = group->Position(), p = b->Position();
        return QPointF(g[0] + p[0] + b->Width() / 2, g[1] + p[1] + b->Height() / 2);
    }
    void click(orv::ButtonGroupGizmo* group, int index) {
        const QPointF at = centre(group, index);
        click(float(at.x()), float(at.y()));
    }
    void tick() { view->animate(0.02); }
    orv::Tool* current() const { return view->GetToolManager()->CurrentTool(); }

    apptest::TestAtriumApp* app = nullptr;
    AtriumMainWindow* window = nullptr;
    std::string model;
    orv::OrvDocument* document = nullptr;
    AtriumView* view = nullptr;
    orv::VeskGraphicsContext* gc = nullptr;
    std::shared_ptr<WindowStandIn> standIn = std::make_shared<WindowStandIn>();
};

// ---------------------------------------------------------------------------------------------
// The document and the view

// The steps of ToolsActionsAndTheInViewGizmos, in the order its one scene runs them.

void CommandsHaveTheirTools(Scene& s) {
    // The five commands and their tools; the point tool is the default.
    EXPECT_NE(qobject_cast<orv::NavToolBase*>(s.view->CommandTool("Tool.Select")), nullptr);
    EXPECT_NE(
        qobject_cast<orv::RectSelectionManipulator*>(s.view->CommandTool("Tool.SelectWindow")),
        nullptr);
    const std::pair<const char*, orv::SelectionUtil::SpatialShape> shapes[] = {
        {"Tool.SelectRectangle", orv::SelectionUtil::Rectangle},
        {"Tool.SelectPolygon", orv::SelectionUtil::Polygon},
        {"Tool.SelectCircle", orv::SelectionUtil::Circle}};
    for (const auto& shape : shapes) {
        auto* tool =
            qobject_cast<orv::SpatialSelectionManipulator*>(s.view->CommandTool(shape.first));
        ASSERT_NE(tool, nullptr) << shape.first;
        EXPECT_EQ(tool->Shape(), shape.second) << shape.first;
    }
    EXPECT_EQ(s.view->CommandTool("Tool.Other"), nullptr);
    orv::ToolManager* tools = s.view->GetToolManager();
    EXPECT_EQ(tools->DefaultTool(), s.view->CommandTool("Tool.Select"));
}

void ActionsRunTheirTools(Scene& s) {
    // Each command is bound to the main window's selection action of that name.
    for (const char* command : kCommands) {
        QAction* action = s.view->CommandAction(command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_EQ(action, s.window->SelectionToolAction(command)) << command;
        EXPECT_TRUE(orv::CommandActionMediator::Instance()->IsRegistered(action));
    }

    // Running an action makes its tool current and puts the check mark on its action only.
    QAction* polygon = s.view->CommandAction("Tool.SelectPolygon");
    EXPECT_TRUE(orv::CommandActionMediator::Instance()->ExecuteCommandAction(polygon));
    EXPECT_EQ(s.current(), s.view->CommandTool("Tool.SelectPolygon"));
    for (const char* command : kCommands) {
        QAction* action = s.view->CommandAction(command);
        action->setChecked(true);
        action->setEnabled(false);
        EXPECT_TRUE(s.view->UpdateCommandAction(action));
        EXPECT_EQ(action->isChecked(), std::string(command) == "Tool.SelectPolygon") << command;
        // The sample city has selectable classes: every action is enabled.
        EXPECT_TRUE(action->isEnabled()) << command;
    }
}

void OnlyThePointToolWithoutSelectableClasses(Scene& s) {
    // Without a selectable class only the point tool's action is enabled.
    auto selection = s.document->GetSelectionSet();
    ASSERT_TRUE(selection);
    std::vector<std::int16_t> classes;
    {
        struct Sink : orv::IEnumerate<std::int16_t> {
            std::vector<std::int16_t>* out;
            bool Enumerate(const std::int16_t& id) override {
                out->push_back(id);
                return true;
            }
        } sink;
        sink.out = &classes;
        selection->getSelectableClassIDs(sink);
    }
    ASSERT_FALSE(classes.empty());
    for (std::int16_t id : classes)
        selection->setSelectableClassID(id, false);
    for (const char* command : kCommands) {
        QAction* action = s.view->CommandAction(command);
        action->setEnabled(true);
        EXPECT_TRUE(s.view->UpdateCommandAction(action));
        EXPECT_EQ(action->isEnabled(), std::string(command) == "Tool.Select") << command;
    }
    for (std::int16_t id : classes)
        selection->setSelectableClassID(id, true);
}

void OnlyTheActiveViewRunsTheActions(Scene& s) {
    // Another action is not the view's.
    QAction other;
    EXPECT_FALSE(s.view->UpdateCommandAction(&other));
    EXPECT_FALSE(s.view->ExecuteCommandAction(&other));

    // A view that is not the active one neither enables nor runs the tool actions.
    s.window->orv::OrvMainWindow::SetActiveDocumentView(nullptr);
    QAction* window = s.view->CommandAction("Tool.SelectWindow");
    window->setEnabled(false);
    EXPECT_FALSE(s.view->UpdateCommandAction(window));
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(s.view->ExecuteCommandAction(window));
    EXPECT_EQ(s.current(), s.view->CommandTool("Tool.SelectPolygon"));
    s.window->SetActiveDocumentView(s.view);
    ASSERT_EQ(s.app->ActiveDocumentView(), s.view);
    EXPECT_TRUE(s.view->ExecuteCommandAction(window));
    EXPECT_EQ(s.current(), s.view->CommandTool("Tool.SelectWindow"));
}

// The tool strip and the status bar once each on the canvas; the strip hidden and shown
// again, twice each.
void ToolstripOnTheCanvas(Scene& s, const std::vector<orv::AGizmo2D*>& canvas,
                          AtriumMainToolbar* strip, StatusBar* bar) {
    EXPECT_TRUE(s.view->IsToolstripShown());
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), strip), 1);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), bar), 1);
    s.view->ShowToolstrip(false);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), strip), 0);
    s.view->ShowToolstrip(false);
    s.view->ShowToolstrip(true);
    s.view->ShowToolstrip(true);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), strip), 1);
}

void StripsFollowTheSettings(Scene& s, StatusBar* bar) {
    // The window shows the strips and the status bar per its visibility settings.
    QSettings* settings = s.app->UserSettings();
    settings->setValue("MainWindow/Toolstrip/Visible", false);
    settings->setValue("MainWindow/Statusbar/Visible", false);
    s.window->ShowView(s.view);
    EXPECT_FALSE(s.view->IsToolstripShown());
    s.window->DocumentActivated(s.document);
    EXPECT_FALSE(bar->IsShown());
    settings->remove("MainWindow/Toolstrip");
    settings->remove("MainWindow/Statusbar");
    s.window->ShowView(s.view);
    s.window->DocumentActivated(s.document);
    EXPECT_TRUE(s.view->IsToolstripShown());
    EXPECT_TRUE(bar->IsShown());
    s.window->ShowViewToolbars(false);
    EXPECT_FALSE(s.view->IsToolstripShown());
    s.window->ShowViewToolbars(true);
    EXPECT_TRUE(s.view->IsToolstripShown());
}

void DrawStripOnTheCanvas(Scene& s, const std::vector<orv::AGizmo2D*>& canvas,
                          AtriumMainToolbar* strip) {
    // Hiding a draw strip that was never shown still takes the tool strip out of draw mode.
    strip->SyncDrawMode(true);
    ASSERT_TRUE(strip->Button(1)->IsActive());
    const std::size_t before = canvas.size();
    s.view->ShowDrawstrip(false);
    EXPECT_EQ(canvas.size(), before);
    EXPECT_EQ(s.view->Drawstrip(), nullptr);
    EXPECT_FALSE(strip->Button(1)->IsActive());

    // Showing the draw strip twice adds it once.
    s.view->ShowDrawstrip(true);
    s.view->ShowDrawstrip(true);
    orv::DrawToolbar* draw = s.view->Drawstrip();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(std::count(canvas.begin(), canvas.end(), draw), 1);
    EXPECT_TRUE(strip->Button(1)->IsActive());
}

void SecondSetUpReplacesTheStrips(Scene& s) {
    // A second set-up replaces the strip and the status bar and drops the draw strip.
    s.view->PostInitialize();
    s.view->stopAnimateTimer();
    const std::vector<orv::AGizmo2D*>& again = s.view->canvasToolbars()->Gizmos();
    EXPECT_EQ(s.view->Drawstrip(), nullptr);
    EXPECT_FALSE(s.view->IsDrawstripShown());
    ASSERT_NE(s.view->Toolstrip(), nullptr);
    ASSERT_NE(s.view->GetStatusBar(), nullptr);
    EXPECT_EQ(std::count(again.begin(), again.end(), s.view->Toolstrip()), 1);
    EXPECT_EQ(std::count(again.begin(), again.end(), s.view->GetStatusBar()), 1);
    EXPECT_EQ(again.size(), 2u);
}

void DrawToolbarNeedsItsDefinitions(Scene& s) {
    // Without one of the seven definitions the draw toolbar has no buttons, and says why.
    fs::remove(fs::path(s.model).parent_path() /
               "City.files/styles/draw_tools/orv_railway_tool.xml");
    svtest::LogCapture log;
    {
        orv::DrawToolbar empty(s.view);
        EXPECT_EQ(empty.ButtonCount(), 0);
    }
    EXPECT_EQ(log.warnings().size(), 1u);
}

void OnlyAWatchedViewSlowsDown(Scene& s) {
    // A view behind the user's work (its window not the active one) draws twice a second.
    // A headless run has nobody in front of it, and no window manager that gives the
    // activation back to the main window when a window of its own closes (a long
    // generation's progress): its views never slow down.
    EXPECT_TRUE(s.view->isSlowDownEnabled());
    const struct {
        const char* headless; // null: unset
        bool slowsDown;
    } modes[] = {{nullptr, true}, {"0", true}, {"1", false}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.headless ? mode.headless : "unset");
        if (mode.headless)
            setenv("STRATAVO_HEADLESS", mode.headless, 1);
        else
            unsetenv("STRATAVO_HEADLESS");
        const AtriumView view;
        EXPECT_EQ(view.isSlowDownEnabled(), mode.slowsDown);
    }
    unsetenv("STRATAVO_HEADLESS");
}

TEST(AtriumView, ToolsActionsAndTheInViewGizmos) {
    fwtest::RunIsolated([] {
        Scene s("tools");
        ASSERT_NE(s.view, nullptr);
        EXPECT_STREQ(s.document->metaObject()->className(), "AtriumDoc");
        EXPECT_STREQ(s.view->metaObject()->className(), "AtriumView");
        ASSERT_NO_FATAL_FAILURE(CommandsHaveTheirTools(s));
        ASSERT_NO_FATAL_FAILURE(ActionsRunTheirTools(s));
        ASSERT_NO_FATAL_FAILURE(OnlyThePointToolWithoutSelectableClasses(s));
        ASSERT_NO_FATAL_FAILURE(OnlyTheActiveViewRunsTheActions(s));

        // The graphics set-up put the tool strip and the status bar on the canvas.
        const std::vector<orv::AGizmo2D*>& canvas = s.view->canvasToolbars()->Gizmos();
        AtriumMainToolbar* strip = s.view->Toolstrip();
        StatusBar* bar = s.view->GetStatusBar();
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(bar, nullptr);
        ASSERT_NO_FATAL_FAILURE(ToolstripOnTheCanvas(s, canvas, strip, bar));
        ASSERT_NO_FATAL_FAILURE(StripsFollowTheSettings(s, bar));
        ASSERT_NO_FATAL_FAILURE(DrawStripOnTheCanvas(s, canvas, strip));
        ASSERT_NO_FATAL_FAILURE(SecondSetUpReplacesTheStrips(s));
        ASSERT_NO_FATAL_FAILURE(DrawToolbarNeedsItsDefinitions(s));
        ASSERT_NO_FATAL_FAILURE(OnlyAWatchedViewSlowsDown(s));
    });
}

// ---------------------------------------------------------------------------------------------
// Tool strip, status bar and full-screen strip

// The status bar with a frame rate the test sets; counts the labels attached again while they
// were attached (from the first detach on: the constructor's attach is the base class's own).
class RateBar : public StatusBar {
public:
    using StatusBar::StatusBar;
    double rate = 0.0;
    int attachedAgain = 0;

protected:
    double FrameRate() const override { return rate; }
    void AddChildNode(Vesk::Graphics::ARenderNode* node) override {
        attachedAgain += !m_attached.insert(node).second;
        StatusBar::AddChildNode(node);
    }
    void RemoveChildNode(Vesk::Graphics::ARenderNode* node) override {
        m_attached.erase(node);
        StatusBar::RemoveChildNode(node);
    }

private:
    std::set<Vesk::Graphics::ARenderNode*> m_attached;
};

// The three numbers of a coordinate label.
bool ReadCoordinates(const std::wstring& text, double& x, double& y, double& z) {
    return std::swscanf(text.c_str(), L"X: %lf Y: %lf Z: %lf", &x, &y, &z) == 3;
}

// The steps of ToolStripStatusBarAndFullScreenStrip, in the order its one scene runs them.

void StripButtonsAndFlyout(Scene& s, AtriumMainToolbar* strip) {
    // Four buttons in a column at (0, 100); "Explore Model" and "Point Select" active.
    EXPECT_EQ(strip->Position()[0], 0.0f);
    EXPECT_EQ(strip->Position()[1], 100.0f);
    EXPECT_FALSE(strip->IsHorizontal());
    ASSERT_EQ(strip->ButtonCount(), 4);
    EXPECT_EQ(strip->ActiveIndex(), 0);
    const wchar_t* tips[] = {L"Explore Model", L"Create/Edit Features", L"Look At",
                             L"Show/Hide Flythread Panel..."};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(strip->Button(i)->Tooltip()->Text(), tips[i]);
        EXPECT_EQ(strip->Button(i)->Width(), 56.0f);
    }
    orv::ButtonGroupGizmo* flyout = strip->SelectionFlyout();
    ASSERT_NE(flyout, nullptr);
    ASSERT_EQ(flyout->ButtonCount(), 5);
    EXPECT_EQ(flyout->ActiveIndex(), 0);
    EXPECT_EQ(flyout->Button(1)->Tooltip()->Text(), L"Window Select");
    EXPECT_EQ(flyout->Button(4)->Tooltip()->Text(), L"Distance Select");
}

void FlyoutItemAndLookAtTool(Scene& s, AtriumMainToolbar* strip) {
    // "Window Select" from the opened flyout runs its action and becomes the item.
    orv::ButtonGroupGizmo* flyout = strip->SelectionFlyout();
    s.click(strip, 0);
    ASSERT_EQ(strip->OpenFlyout(), flyout);
    s.click(strip->Position()[0] + flyout->Position()[0] + flyout->Button(1)->Position()[0] + 28,
            strip->Position()[1] + flyout->Position()[1] + flyout->Button(1)->Position()[1] + 28);
    EXPECT_EQ(flyout->ActiveIndex(), 1);
    EXPECT_EQ(strip->OpenFlyout(), nullptr);
    EXPECT_EQ(s.current(), s.view->CommandTool("Tool.SelectWindow"));

    // The look-at button pushes its tool; "Explore Model" clicked while inactive pops it
    // and runs the flyout's item again.
    s.view->GetToolManager()->ActivateTool(s.view->CommandTool("Tool.Select"));
    s.click(strip, 2);
    EXPECT_EQ(strip->ActiveIndex(), 2);
    EXPECT_NE(qobject_cast<orv::OrvLookAtTool*>(s.current()), nullptr);
    s.click(strip, 0);
    EXPECT_EQ(strip->ActiveIndex(), 0);
    EXPECT_EQ(s.current(), s.view->CommandTool("Tool.SelectWindow"));
}

void FlythreadButton(Scene& s, AtriumMainToolbar* strip) {
    // The flythread button runs the window's action (which shows or hides the flythread)
    // and never becomes the item.
    orv::OrvOrbitraManager* orbitra = s.view->orbitraManager();
    ASSERT_NE(orbitra, nullptr);
    const bool flythread = orbitra->isFlythreadVisible();
    s.click(strip, 3);
    EXPECT_NE(orbitra->isFlythreadVisible(), flythread);
    EXPECT_EQ(strip->ActiveIndex(), 0);
    s.click(strip, 3);
    EXPECT_EQ(orbitra->isFlythreadVisible(), flythread);
}

void DrawModeButton(Scene& s, AtriumMainToolbar* strip) {
    // Draw mode: button 1 active (through the window's draw-strip action), the look-at tool
    // popped; and back.
    s.click(strip, 2);
    ASSERT_NE(qobject_cast<orv::OrvLookAtTool*>(s.current()), nullptr);
    s.click(strip, 1);
    EXPECT_TRUE(s.view->IsDrawstripShown());
    EXPECT_EQ(strip->ActiveIndex(), 1);
    EXPECT_TRUE(strip->Button(1)->IsActive());
    EXPECT_FALSE(strip->Button(2)->IsActive());
    auto* lookAt = static_cast<OrbitraToolButton*>(strip->Button(2))->Tool();
    EXPECT_FALSE(s.view->GetToolManager()->ContainsTool(lookAt));
    EXPECT_EQ(s.current(),
              static_cast<EditExistingButtonGizmo*>(s.view->Drawstrip()->Button(0))->Tool());
}

void StripsInThePicture(Scene& s, AtriumMainToolbar* strip) {
    // Pixels: the strips at their places, told apart by their icons' colours.
    s.view->ShowWindowedToggle(true);
    s.view->canvasToolbars()->SetCursorPosition(700.0f, 400.0f);
    s.tick();
    s.gc->Render();
    Vesk::Devices::ATarget* target = s.gc->WindowColorTarget();
    ASSERT_NE(target, nullptr);
    const std::vector<uint8_t>& pixels = target->PresentedPixels();
    const int width = int(target->Width());
    auto rgb = [&](QPointF at) {
        const std::size_t i = (std::size_t(at.y()) * std::size_t(width) + std::size_t(at.x())) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };
    // The icons' own colours, near the corners of their signs.
    const QPointF corner(-12, -12);
    const std::vector<int> pointer = rgb(Scene::centre(strip, 0) + corner);
    EXPECT_GT(pointer[2], pointer[0] + 40) << "blue pointer icon";
    const std::vector<int> pencil = rgb(Scene::centre(strip, 1) + corner);
    EXPECT_GT(pencil[0], pencil[2] + 40) << "orange draw-tools icon";
    const std::vector<int> eyeIcon = rgb(Scene::centre(strip, 2) + corner);
    EXPECT_GT(eyeIcon[1], eyeIcon[0] + 40) << "green look-at icon";
    const std::vector<int> edit = rgb(Scene::centre(s.view->Drawstrip(), 0) + corner);
    EXPECT_GT(edit[0], edit[2] + 40) << "yellow edit icon";
    EXPECT_GT(edit[1], edit[2] + 40) << "yellow edit icon";
    const std::vector<int> minimize = rgb(Scene::centre(s.view->WindowedToggle(), 0) + corner);
    EXPECT_GT(minimize[0], minimize[1] + 40) << "red full-screen icon";
    EXPECT_GT(minimize[0], minimize[2] + 40) << "red full-screen icon";
    // No strip in the middle of the view, where the town's tiles are not drawn yet: the
    // sample city (as make_sample_city writes it) opens under the program's default sky,
    // which from above shows its ground (120, 115, 105) there; the renderer's plain navy
    // background (0.04, 0.04, 0.2) shows nowhere.
    const std::vector<int> sky = rgb(QPointF(400, 300));
    EXPECT_NEAR(sky[0], 120, 3) << "the sky's ground in the middle of the view";
    EXPECT_NEAR(sky[1], 115, 3) << "the sky's ground in the middle of the view";
    EXPECT_NEAR(sky[2], 105, 3) << "the sky's ground in the middle of the view";
    int background = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        background += std::abs(pixels[i] - 10) <= 3 && std::abs(pixels[i + 1] - 10) <= 3 &&
                      std::abs(pixels[i + 2] - 51) <= 3;
    EXPECT_EQ(background, 0) << "pixels of the plain background";
}

void LeavesDrawMode(Scene& s, AtriumMainToolbar* strip) {
    // Out of draw mode through "Explore Model".
    s.click(strip, 0);
    EXPECT_FALSE(s.view->IsDrawstripShown());
    EXPECT_FALSE(strip->Button(1)->IsActive());
    EXPECT_TRUE(strip->Button(0)->IsActive());
    EXPECT_EQ(strip->ActiveIndex(), 0);
}

void FullScreenStrip(Scene& s) {
    // Full-screen strip: it reacts only within the top 80 pixels of the view; its button
    // runs the full-screen action.
    WindowedToggleGizmo* fullScreen = s.view->WindowedToggle();
    ASSERT_NE(fullScreen, nullptr);
    EXPECT_EQ(fullScreen->Button(0)->Tooltip()->Text(), L"Exit Full Screen");
    orv::ButtonGizmo* exit = fullScreen->Button(0);
    const auto shown = [exit] { return std::max(exit->NormalOpacity(), exit->HoverOpacity()); };
    fullScreen->Update(300.0f, 70.0f, 1000.0);
    EXPECT_FLOAT_EQ(shown(), 1.0f);
    fullScreen->Update(300.0f, 90.0f, 1001.0);
    EXPECT_FLOAT_EQ(shown(), 0.6f);
    // The window's full-screen action: full screen without the menu bar, and back.
    const bool full = s.window->IsFullScreen();
    s.click(fullScreen, 0);
    EXPECT_NE(s.window->IsFullScreen(), full);
    s.click(fullScreen, 0);
    EXPECT_EQ(s.window->IsFullScreen(), full);
    s.view->ShowWindowedToggle(false);
    s.view->ShowWindowedToggle(true);
    EXPECT_EQ(s.view->WindowedToggle(), fullScreen);
}

void DraggedStripKeepsItsPlace(Scene& s, AtriumMainToolbar* strip) {
    // A dragged strip keeps its place for the next view.
    const QPointF grip(strip->Position()[0] + 20, strip->Position()[1] + 3);
    QTest::mousePress(s.view, Qt::LeftButton, Qt::NoModifier, grip.toPoint());
    QMouseEvent move(QEvent::MouseMove, grip + QPointF(40, 40), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(s.view, &move);
    QTest::mouseRelease(s.view, Qt::LeftButton, Qt::NoModifier, (grip + QPointF(40, 40)).toPoint());
    EXPECT_EQ(strip->Position()[0], 40.0f);
    EXPECT_EQ(strip->Position()[1], 140.0f);
    s.view->PostInitialize();
    s.view->stopAnimateTimer();
    EXPECT_EQ(s.app->UserSettings()->value("MainToolstripX").toInt(), 40);
    EXPECT_EQ(s.app->UserSettings()->value("MainToolstripY").toInt(), 140);
    EXPECT_EQ(s.view->Toolstrip()->Position()[0], 40.0f);
    EXPECT_EQ(s.view->Toolstrip()->Position()[1], 140.0f);
}

void StatusBarCoordinates(Scene& s) {
    // Status bar: the point under the cursor, straight down on the middle of the town.
    StatusBar* bar = s.view->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->CoordinateLabel()->Text(), L"X: ? Y: ? Z: ?");
    orv::Vec<3, float> eye, target3;
    s.gc->TileToScene(eye, orv::Vec<3, double>(501500, 5401200, 1500));
    s.gc->TileToScene(target3, orv::Vec<3, double>(501500, 5401201, 0));
    s.gc->Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target3, orv::Vec<3, float>(0, 0, 1)));
    double x = 0, y = 0, z = 0;
    // The cursor rests in the middle of the view as the window has laid it out.
    EXPECT_TRUE(Settle([&] {
        const QPoint middle(s.view->width() / 2, s.view->height() / 2);
        QMouseEvent over(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(s.view, &over);
        s.gc->Render();
        bar->Update(0, 0, 0);
        return ReadCoordinates(bar->CoordinateLabel()->Text(), x, y, z);
    })) << "the tiles under the cursor arrive";
    // A pixel of this view spans about two and a half metres at that height.
    EXPECT_NEAR(x, 501500.0, 5.0);
    EXPECT_NEAR(y, 5401200.0, 5.0);
    const double metres = z;
    s.app->SetLengthUnit(orv::Feet);
    bar->Update(0, 0, 0);
    ASSERT_TRUE(ReadCoordinates(bar->CoordinateLabel()->Text(), x, y, z));
    EXPECT_NEAR(z, metres / 0.3048, 1e-3);
    s.app->SetLengthUnit(orv::Meters);

    // Over the sky: a single space.
    s.gc->TileToScene(target3, orv::Vec<3, double>(501500, 5401201, 3000));
    s.gc->Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target3, orv::Vec<3, float>(0, 0, 1)));
    s.gc->Render();
    bar->Update(0, 0, 0);
    EXPECT_EQ(bar->CoordinateLabel()->Text(), L" ");
}

void FrameRateLabel(Scene& s) {
    // The frame rate: 0 to 60 shows 6 after one tick and approaches 60; switched on while
    // the bar is hidden, its label is attached at once and keeps its text.
    RateBar rates(s.view);
    auto* group = rates.GetGroupNode();
    const auto children = [&] { return group->ChildCount(); };
    EXPECT_EQ(children(), 1u);
    rates.ToggleFps();
    EXPECT_EQ(children(), 2u);
    rates.Update(0, 0, 0);
    EXPECT_EQ(rates.FpsLabel()->Text(), L"0 fps");
    rates.rate = 60.0;
    rates.Update(0, 0, 0);
    EXPECT_EQ(rates.FpsLabel()->Text(), L"6 fps");
    for (int i = 0; i < 60; ++i)
        rates.Update(0, 0, 0);
    EXPECT_EQ(rates.FpsLabel()->Text(), L"59 fps");
    rates.ToggleFps();
    rates.SetShown(false);
    EXPECT_EQ(children(), 0u);
    rates.rate = 0.0;
    rates.ToggleFps();
    EXPECT_EQ(children(), 1u);
    rates.Update(0, 0, 0);
    EXPECT_EQ(rates.FpsLabel()->Text(), L"59 fps");
    rates.SetShown(true);
    EXPECT_EQ(children(), 2u);
    EXPECT_EQ(rates.attachedAgain, 0);
}

TEST(AtriumViewStrips, ToolStripStatusBarAndFullScreenStrip) {
    fwtest::RunIsolated([] {
        Scene s("strips");
        ASSERT_NE(s.view, nullptr);
        AtriumMainToolbar* strip = s.view->Toolstrip();
        ASSERT_NE(strip, nullptr);
        ASSERT_NO_FATAL_FAILURE(StripButtonsAndFlyout(s, strip));
        ASSERT_NO_FATAL_FAILURE(FlyoutItemAndLookAtTool(s, strip));
        ASSERT_NO_FATAL_FAILURE(FlythreadButton(s, strip));
        ASSERT_NO_FATAL_FAILURE(DrawModeButton(s, strip));
        ASSERT_NO_FATAL_FAILURE(StripsInThePicture(s, strip));
        ASSERT_NO_FATAL_FAILURE(LeavesDrawMode(s, strip));
        ASSERT_NO_FATAL_FAILURE(FullScreenStrip(s));
        ASSERT_NO_FATAL_FAILURE(DraggedStripKeepsItsPlace(s, strip));
        ASSERT_NO_FATAL_FAILURE(StatusBarCoordinates(s));
        ASSERT_NO_FATAL_FAILURE(FrameRateLabel(s));
    });
}

// ---------------------------------------------------------------------------------------------
// Draw toolbar

// Answers the style picker with a reference (or a cancel for an empty one).
void AnswerPicker(svtest::ScriptedPrompt& prompt, const QString& reference) {
    prompt.answerDialog(reference.isEmpty() ? 0 : 1, [reference](void* widget, const std::string&) {
        if (reference.isEmpty())
            return;
        auto* dialog = static_cast<orv::StyleChooserDialog*>(widget);
        EXPECT_TRUE(dialog->selectReference(reference)) << reference.toStdString();
    });
}

// The steps of SketchingButtonsRecentStylesAndPosition, in the order its one scene runs them.

// Eight buttons in a row at (150, 0), each with its tooltip.
void ButtonsAndTheirTips(orv::DrawToolbar* bar) {
    EXPECT_EQ(bar->Position()[0], 150.0f);
    EXPECT_EQ(bar->Position()[1], 0.0f);
    ASSERT_EQ(bar->ButtonCount(), 8);
    const wchar_t* tips[] = {L"Edit Existing Features",   L"Create Roads",
                             L"Create Railways",          L"Create Tree Groups",
                             L"Create Water Areas",       L"Create Buildings",
                             L"Create Coverage Polygons", L"Insert City Furniture"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bar->Button(i)->Tooltip()->Text(), tips[i]);
}

// The road button draws roads; the edit button is the active one, and stays so when
// clicked again.
void EditIsTheActiveButton(Scene& s, orv::DrawToolbar* bar, EditExistingButtonGizmo* edit,
                           SubToolButtonGizmo* roads) {
    EXPECT_EQ(roads->Tool()->Settings()->className(), L"Roads");
    EXPECT_EQ(bar->ActiveIndex(), 0);
    EXPECT_EQ(s.current(), edit->Tool());
    // Clicking the active edit button again changes nothing: the group has no default.
    s.click(bar, 0);
    EXPECT_EQ(bar->ActiveIndex(), 0);
    EXPECT_TRUE(edit->IsActive());
    EXPECT_EQ(s.current(), edit->Tool());
}

void FirstRoadClickAsksThePicker(Scene& s, orv::DrawToolbar* bar, SubToolButtonGizmo* roads) {
    // The first click on "Create Roads" with an empty list pushes the road tool and asks
    // the picker; a cancel applies nothing.
    {
        svtest::ScopedPrompt prompt;
        AnswerPicker(*prompt, QString());
        s.click(bar, 1);
        EXPECT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(s.current(), roads->Tool());
        EXPECT_EQ(bar->ActiveIndex(), 1);
        auto* flyout = dynamic_cast<MruListGizmo*>(roads->Flyout());
        ASSERT_NE(flyout, nullptr);
        ASSERT_EQ(flyout->ButtonCount(), 1);
        EXPECT_NE(dynamic_cast<StylePickButton*>(flyout->Button(0)), nullptr);
        EXPECT_TRUE(s.app->GetMRUStringList("Mru.RoadStyles").isEmpty());
    }
}

void PicksFillTheRecentList(Scene& s, orv::DrawToolbar* bar, SubToolButtonGizmo* roads,
                            const QString (&picks)[6]) {
    for (int i = 0; i < 6; ++i) {
        svtest::ScopedPrompt prompt;
        AnswerPicker(*prompt, picks[i]);
        // Clicked again, the active button opens a flyout built anew from the list: the
        // recent styles, newest first, then the catalogue button.
        s.click(bar, 1);
        ASSERT_TRUE(roads->IsFlyoutOpen()) << i;
        auto* flyout = dynamic_cast<MruListGizmo*>(roads->Flyout());
        ASSERT_NE(flyout, nullptr);
        const int recent = std::min(i, 5);
        ASSERT_EQ(flyout->ButtonCount(), recent + 1) << i;
        ASSERT_NE(dynamic_cast<StylePickButton*>(flyout->Button(recent)), nullptr);
        if (i > 0)
            EXPECT_EQ(dynamic_cast<MruListButton*>(flyout->Button(0))->Reference(),
                      picks[i - 1].toStdWString());
        EXPECT_TRUE(prompt->requests().empty()) << "opening applies nothing";
        s.click(bar->Position()[0] + flyout->Position()[0] + flyout->Button(recent)->Position()[0] +
                    36,
                bar->Position()[1] + flyout->Position()[1] + flyout->Button(recent)->Position()[1] +
                    36);
        EXPECT_EQ(prompt->requests().size(), 1u) << i;
        ASSERT_EQ(flyout->ButtonCount(), recent + 2);
        auto* added = dynamic_cast<MruListButton*>(flyout->Button(recent + 1));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Reference(), picks[i].toStdWString());
        EXPECT_EQ(flyout->ActiveButton(), added);
        EXPECT_EQ(s.app->GetMRUStringList("Mru.RoadStyles").first(), picks[i]);
        EXPECT_FALSE(roads->IsFlyoutOpen());
    }
    EXPECT_EQ(s.app->GetMRUStringList("Mru.RoadStyles"),
              (QStringList{picks[5], picks[4], picks[3], picks[2], picks[1]}));
}

void SketchEndsBackAtEditing(Scene& s, orv::DrawToolbar* bar, EditExistingButtonGizmo* edit,
                             SubToolButtonGizmo* roads, const QString (&picks)[6]) {
    // Sketch finished, and cancelled: back to the edit button and the editing tool.
    for (bool finish : {true, false}) {
        s.click(bar, 0);
        {
            svtest::ScopedPrompt prompt; // the newest style is applied at once: no question
            s.click(bar, 1);
            EXPECT_TRUE(prompt->requests().empty());
        }
        ASSERT_EQ(s.current(), roads->Tool());
        auto* rebuilt = dynamic_cast<MruListGizmo*>(roads->Flyout());
        ASSERT_NE(rebuilt, nullptr);
        ASSERT_EQ(rebuilt->ButtonCount(), 6);
        EXPECT_NE(dynamic_cast<StylePickButton*>(rebuilt->Button(5)), nullptr);
        EXPECT_EQ(dynamic_cast<MruListButton*>(rebuilt->Button(0))->Reference(),
                  picks[5].toStdWString());
        if (finish)
            emit roads->Tool()->actionFinished(roads->Tool());
        else
            emit roads->Tool()->actionCanceled(roads->Tool());
        EXPECT_EQ(bar->ActiveIndex(), 0);
        EXPECT_EQ(s.current(), edit->Tool());
        EXPECT_FALSE(roads->IsActive());
    }
}

void RecentListsByKind(Scene& s) {
    // Barriers and city furniture share one list; another kind has none.
    auto listOf = [&](const wchar_t* className) {
        orv::MarkupStyle style;
        style.assetType = className;
        auto definition = std::make_shared<orv::DrawToolSettings>(
            style, L"none.png", FdoGeometryType_LineString, 0, 0.0);
        orv::DrawTool tool(definition);
        orv::FlyoutButton owner(s.gc, 56, 56, nullptr, true, 0.7f);
        MruListGizmo list(&owner, s.gc, &tool);
        return list.MruListName().toStdString();
    };
    EXPECT_EQ(listOf(L"Barriers"), "Mru.CityFurnitureStyles");
    EXPECT_EQ(listOf(L"CityFurniture"), "Mru.CityFurnitureStyles");
    EXPECT_EQ(listOf(L"Roads"), "Mru.RoadStyles");
    {
        // A class of no listed kind: the flyout offers the catalogue only, with one warning.
        svtest::LogCapture log;
        EXPECT_THROW(listOf(L"TerrainSurfaces"), std::runtime_error);
        orv::MarkupStyle style;
        style.assetType = L"TerrainSurfaces";
        orv::DrawTool tool(std::make_shared<orv::DrawToolSettings>(
            style, L"none.png", FdoGeometryType_Polygon, 0, 0.0));
        orv::FlyoutButton owner(s.gc, 56, 56, nullptr, true, 0.7f);
        const std::size_t before = log.warnings().size();
        MruListGizmo list(&owner, s.gc, &tool);
        EXPECT_EQ(list.ButtonCount(), 1);
        EXPECT_NE(dynamic_cast<StylePickButton*>(list.Button(0)), nullptr);
        EXPECT_EQ(log.warnings().size(), before + 1);
    }
}

void DraggedToolbarKeepsItsPlace(Scene& s, orv::DrawToolbar* bar) {
    // The dragged toolbar keeps its place for the next view.
    const QPointF grip(bar->Position()[0] + 3, bar->Position()[1] + 20);
    QTest::mousePress(s.view, Qt::LeftButton, Qt::NoModifier, grip.toPoint());
    QMouseEvent move(QEvent::MouseMove, grip + QPointF(30, 50), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(s.view, &move);
    QTest::mouseRelease(s.view, Qt::LeftButton, Qt::NoModifier, (grip + QPointF(30, 50)).toPoint());
    const orv::Vec<3, float> moved = bar->Position();
    EXPECT_EQ(moved[0], 180.0f);
    EXPECT_EQ(moved[1], 50.0f);
    s.view->PostInitialize();
    s.view->stopAnimateTimer();
    EXPECT_EQ(s.app->UserSettings()->value("DrawToolbarX").toInt(), 180);
    EXPECT_EQ(s.app->UserSettings()->value("DrawToolbarY").toInt(), 50);
    s.view->ShowDrawstrip(true);
    EXPECT_EQ(s.view->Drawstrip()->Position()[0], 180.0f);
    EXPECT_EQ(s.view->Drawstrip()->Position()[1], 50.0f);
}

TEST(DrawToolbar, SketchingButtonsRecentStylesAndPosition) {
    fwtest::RunIsolated([] {
        Scene s("draw");
        ASSERT_NE(s.view, nullptr);
        // The catalogues load in the background.
        std::shared_ptr<orv::StyleModel> styles = s.document->GetStyleModel();
        ASSERT_TRUE(Settle([&] {
            return styles
                ->styleIndex(Townweave::APIStyles::Catalogue_Street, "Deutschland:Autobahn")
                .isValid();
        }));

        s.view->ShowDrawstrip(true);
        orv::DrawToolbar* bar = s.view->Drawstrip();
        ASSERT_NE(bar, nullptr);
        ASSERT_NO_FATAL_FAILURE(ButtonsAndTheirTips(bar));
        auto* edit = dynamic_cast<EditExistingButtonGizmo*>(bar->Button(0));
        auto* roads = dynamic_cast<SubToolButtonGizmo*>(bar->Button(1));
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(roads, nullptr);
        ASSERT_NO_FATAL_FAILURE(EditIsTheActiveButton(s, bar, edit, roads));
        ASSERT_NO_FATAL_FAILURE(FirstRoadClickAsksThePicker(s, bar, roads));

        // Picked through the catalogue button: applied, added after it and put first in the
        // list. Six picks keep the last five.
        const QString picks[] = {"Deutschland:Autobahn",
                                 "Deutschland:Bundesstrassen",
                                 "Deutschland:Hauptstrassen",
                                 "Deutschland:Nebenstrassen_Klasse_03",
                                 "Deutschland:Nebenstrassen_Klasse_04",
                                 "Deutschland:Nebenstrassen_Klasse_05"};
        ASSERT_NO_FATAL_FAILURE(PicksFillTheRecentList(s, bar, roads, picks));
        ASSERT_NO_FATAL_FAILURE(SketchEndsBackAtEditing(s, bar, edit, roads, picks));
        ASSERT_NO_FATAL_FAILURE(RecentListsByKind(s));
        ASSERT_NO_FATAL_FAILURE(DraggedToolbarKeepsItsPlace(s, bar));
    });
}

} // namespace atrium_view_test
