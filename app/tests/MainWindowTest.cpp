#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <QApplication>
#include <QDockWidget>
#include <QMoveEvent>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolBar>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DataSources/DataSourceExplorer.h"
#include "MainWindow/AtriumMainWindow.h"
#include "MainWindow/DockWidget.h"
#include "MainWindow/ZeroDocView.h"
#include "NamedModel.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/ProposalDialog.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace main_window_test {

using apptest::App;

// A window of the test's own (not the application's), shown offscreen, with the document
// stand-in cleared again at the end.
struct WindowFixture {
    WindowFixture() {
        App();
        window = std::make_unique<AtriumMainWindow>();
        window->show();
    }
    ~WindowFixture() {
        App().active = nullptr;
        App().documents = -1;
    }
    QDockWidget* dock(const char* name) const {
        return window->findChild<QDockWidget*>(QString::fromLatin1(name));
    }
    std::unique_ptr<AtriumMainWindow> window;
};

TEST(MainWindow, StartsOnTheStartPageWithTheToolbar) {
    WindowFixture f;
    QStackedWidget* stack = f.window->findChild<QStackedWidget*>("ViewsWidget");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget(), f.window->GetZeroDocView());
    EXPECT_NE(qobject_cast<orv::ZeroDocView*>(stack->currentWidget()), nullptr);
    QToolBar* toolbar = f.window->findChild<QToolBar*>("toolBarLeftMainWindow");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_TRUE(f.window->findChildren<QDockWidget*>().isEmpty()); // no dock before it is asked
}

// Docks come on first request, once; the model panels need an active document, also to hide.
TEST(MainWindow, DocksAreMadeOnFirstRequestAndModelDocksNeedADocument) {
    WindowFixture f;
    f.window->ShowModelExplorerDock(true);
    f.window->ShowThemingDock(true);
    f.window->ShowDataSourceExplorerDock(true);
    EXPECT_TRUE(f.window->findChildren<QDockWidget*>().isEmpty());

    f.window->ShowPropertiesDock(true);
    QDockWidget* properties = f.dock("PropertiesDock");
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->isVisible());
    EXPECT_EQ(properties->windowTitle(), "Properties");
    f.window->ShowPropertiesDock(false);
    EXPECT_FALSE(properties->isVisible());
    f.window->ShowPropertiesDock(true);
    EXPECT_EQ(f.window->findChildren<QDockWidget*>("PropertiesDock").size(), 1);
    EXPECT_TRUE(properties->isVisible());

    orv::OrvDocument document;
    App().active = &document;
    f.window->ShowModelExplorerDock(true);
    f.window->ShowDataSourceExplorerDock(true);
    ASSERT_NE(f.dock("ModelExplorerDock"), nullptr);
    EXPECT_TRUE(f.dock("ModelExplorerDock")->isVisible());
    ASSERT_NE(f.window->GetDataSourceExplorer(), nullptr);
    EXPECT_NE(qobject_cast<orv::DataSourceExplorer*>(f.window->GetDataSourceExplorer()), nullptr);
    App().active = nullptr;
    f.window->ShowModelExplorerDock(false); // no document: not even hidden
    EXPECT_TRUE(f.dock("ModelExplorerDock")->isVisible());
}

// Tab-joining docks join a visible dock of their area; Properties and Proposals do not.
TEST(MainWindow, TabJoiningDocksJoinAVisibleDockOfTheirArea) {
    WindowFixture f;
    f.window->ShowLogViewDock(true);
    f.window->ShowDataTableDock(true);
    EXPECT_EQ(f.window->tabifiedDockWidgets(f.dock("DataTableDock")),
              QList<QDockWidget*>{f.dock("LogViewDock")});
    EXPECT_EQ(f.dock("DataTableDock")->widget()->objectName(), "DataTableView");

    f.window->ShowStylizationDock(true);
    f.window->ShowRuleExplorerDock(true);
    EXPECT_EQ(f.window->tabifiedDockWidgets(f.dock("RuleExplorerDock")),
              QList<QDockWidget*>{f.dock("StyleExplorerDock")});

    f.window->ShowPropertiesDock(true);
    f.window->ShowProposalDock(true);
    EXPECT_TRUE(f.window->tabifiedDockWidgets(f.dock("ProposalDock")).isEmpty());
    EXPECT_TRUE(f.window->tabifiedDockWidgets(f.dock("PropertiesDock")).isEmpty());
    EXPECT_EQ(f.window->dockWidgetArea(f.dock("ProposalDock")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(f.dock("ProposalDock")->widget()->objectName(), "ProposalDock");
    EXPECT_NE(qobject_cast<orv::ProposalDialog*>(f.dock("ProposalDock")->widget()), nullptr)
        << "the Proposals dock holds the proposals panel";
}

// Every panel opened on a window that fills the screen: the docks share the window's space,
// which stays on the screen, however tall or wide their contents would like to be.
TEST(MainWindow, OpeningEveryPanelKeepsTheWindowOnTheScreen) {
    WindowFixture f;
    orv::OrvDocument document;
    App().active = &document;
    AtriumMainWindow* w = f.window.get();
    const QRect screen = w->screen()->availableGeometry();
    w->setGeometry(screen);
    QCoreApplication::processEvents();
    for (auto show :
         {&AtriumMainWindow::ShowModelExplorerDock, &AtriumMainWindow::ShowThemingDock,
          &AtriumMainWindow::ShowDataSourceExplorerDock, &AtriumMainWindow::ShowStylizationDock,
          &AtriumMainWindow::ShowRuleExplorerDock, &AtriumMainWindow::ShowPropertiesDock,
          &AtriumMainWindow::ShowProposalDock, &AtriumMainWindow::ShowDataTableDock,
          &AtriumMainWindow::ShowVisualEffectsDock, &AtriumMainWindow::ShowLogViewDock,
          &AtriumMainWindow::ShowScriptingDock}) {
        (w->*show)(true);
        QCoreApplication::processEvents();
        EXPECT_LE(w->width(), screen.width());
        EXPECT_LE(w->height(), screen.height());
    }
    const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
    EXPECT_LE(least.width(), screen.width());
    EXPECT_LE(least.height(), screen.height());
    for (DockWidget* dock : w->findChildren<DockWidget*>())
        EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
}

TEST(MainWindow, EachShowOfVisualEffectsMakesAFreshPanel) {
    WindowFixture f;
    f.window->ShowVisualEffectsDock(true);
    QDockWidget* dock = f.dock("VisualEffectsDock");
    ASSERT_NE(dock, nullptr);
    QWidget* first = dock->widget();
    f.window->ShowVisualEffectsDock(true);
    EXPECT_NE(dock->widget(), first);
    EXPECT_TRUE(dock->isVisible());
}

// The last document going hides the nine model and style panels, leaves the log and the
// scripting panels, and brings the start page back.
TEST(MainWindow, RemovingTheLastDocumentHidesNinePanels) {
    WindowFixture f;
    orv::OrvDocument document;
    App().active = &document;
    AtriumMainWindow* w = f.window.get();
    for (auto show :
         {&AtriumMainWindow::ShowModelExplorerDock, &AtriumMainWindow::ShowThemingDock,
          &AtriumMainWindow::ShowDataSourceExplorerDock, &AtriumMainWindow::ShowStylizationDock,
          &AtriumMainWindow::ShowRuleExplorerDock, &AtriumMainWindow::ShowPropertiesDock,
          &AtriumMainWindow::ShowProposalDock, &AtriumMainWindow::ShowDataTableDock,
          &AtriumMainWindow::ShowVisualEffectsDock, &AtriumMainWindow::ShowLogViewDock,
          &AtriumMainWindow::ShowScriptingDock})
        (w->*show)(true);
    ASSERT_EQ(w->findChildren<DockWidget*>().size(), 11);
    QWidget other;
    w->findChild<QStackedWidget*>("ViewsWidget")->addWidget(&other);
    w->findChild<QStackedWidget*>("ViewsWidget")->setCurrentWidget(&other);

    App().documents = 2;
    w->DocumentWillBeRemoved(&document);
    EXPECT_TRUE(f.dock("PropertiesDock")->isVisible());
    App().documents = 1;
    w->DocumentWillBeRemoved(&document);
    std::set<std::string> visible;
    for (DockWidget* dock : w->findChildren<DockWidget*>())
        if (dock->isVisible())
            visible.insert(dock->objectName().toStdString());
    EXPECT_EQ(visible, (std::set<std::string>{"LogViewDock", "ScriptingDock"}));
    EXPECT_EQ(w->findChild<QStackedWidget*>("ViewsWidget")->currentWidget(), w->GetZeroDocView());
    w->findChild<QStackedWidget*>("ViewsWidget")->removeWidget(&other);
}

// The window's refresh after a thumbnail rebuilds the start page while it is shown; a hidden
// page is left until it is shown again, which rebuilds it from the model as it is then.
TEST(MainWindow, TheStartPageIsRebuiltWhileShownAndWhenShownAgain) {
    svtest::TempDir dir("mainwindow-recent");
    const std::string model = dir.sub("recent.sqlite");
    apptest::MakeNamedModel(model, "Before");
    App().RemoveMRUList("Mru.Cities");
    App().UpdateMRUList("Mru.Cities", QString::fromStdString(model), 5, false);
    const std::shared_ptr<void> forget(nullptr, [](void*) { App().RemoveMRUList("Mru.Cities"); });
    WindowFixture f;
    QStringList pages;
    QObject::connect(f.window.get(), &orv::OrvMainWindow::FillZeroDocViewContent,
                     [&pages](QString& text) { pages << text; });
    f.window->RefreshStartPage();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages.back().contains("<p class=\"mru-filename\">Before</p>"));

    QWidget other;
    QStackedWidget* stack = f.window->findChild<QStackedWidget*>("ViewsWidget");
    stack->addWidget(&other);
    stack->setCurrentWidget(&other);
    ASSERT_FALSE(f.window->GetZeroDocView()->isVisible());
    apptest::SetModelName(model, "After");
    f.window->RefreshStartPage();
    EXPECT_EQ(pages.size(), 1);

    stack->setCurrentWidget(f.window->GetZeroDocView());
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages.back().contains("<p class=\"mru-filename\">After</p>"))
        << pages.back().toStdString();
    stack->removeWidget(&other);
}

// A floating dock comes back where it was after the window (and its settings) went.
TEST(MainWindow, FloatingDockGeometrySurvivesARestart) {
    QRect placed;
    {
        WindowFixture f;
        f.window->ShowPropertiesDock(true);
        QDockWidget* dock = f.dock("PropertiesDock");
        dock->setFloating(true);
        dock->setGeometry(QRect(120, 80, 260, 330));
        QApplication::processEvents();
        placed = dock->geometry();
        f.window->WriteSettings();
    }
    WindowFixture again;
    again.window->ShowPropertiesDock(true);
    QDockWidget* dock = again.dock("PropertiesDock");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->geometry(), placed);
    dock->setFloating(false);
    again.window->WriteSettings();
}

// Closing is refused while the pool runs a task, with a warning and no MainWindowClosing.
TEST(MainWindow, CloseIsRefusedWhileAPoolTaskRuns) {
    WindowFixture f;
    QSignalSpy closing(f.window.get(), &AtriumMainWindow::MainWindowClosing);
    QSemaphore started, release;
    QThreadPool::globalInstance()->start([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    {
        svtest::ScopedPrompt prompt;
        prompt->answerMessage(orv::UiPrompt::Ok);
        EXPECT_FALSE(f.window->close());
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Application Shutdown");
    }
    EXPECT_EQ(closing.count(), 0);
    EXPECT_TRUE(f.window->isVisible());
    release.release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(f.window->close());
    EXPECT_EQ(closing.count(), 1);
}

struct SnapCase {
    QPoint from, to, expected;
};

// A floating dock being dragged near a screen edge (the offscreen screen: 800 by 600 at the
// origin) snaps to it; elsewhere it goes where it is dragged.
TEST(DockWidget, SnapsToTheScreenEdgesItNears) {
    App();
    QMainWindow window;
    DockWidget dock("Snap", "SnapDock", Qt::AllDockWidgetAreas, Qt::LeftDockWidgetArea, false,
                    &window);
    dock.setFloating(true);
    dock.resize(200, 100);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 800, 600));
    const SnapCase cases[] = {
        {{300, 200}, {300, 30}, {300, 0}},    // up near the top edge
        {{300, 200}, {300, 560}, {300, 499}}, // down near the bottom: flush with it
        {{300, 200}, {760, 200}, {599, 200}}, // right near the right edge
        {{300, 200}, {-160, 200}, {0, 200}},  // left past the left edge
        {{300, 200}, {310, 210}, {310, 210}}, // nowhere near an edge
        {{300, 30}, {300, 60}, {300, 60}},    // near the top but moving down: no snap
        {{10, 10}, {-20, -30}, {-20, -30}},   // both above and left of the screen: left alone
    };
    for (const SnapCase& c : cases) {
        dock.move(c.to);
        QMoveEvent move(c.to, c.from);
        QApplication::sendEvent(&dock, &move);
        EXPECT_EQ(dock.pos(), c.expected)
            << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y();
    }
}

} // namespace main_window_test
