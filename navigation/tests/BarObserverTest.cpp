// The application's navigation bar observer on a real bar, view manager, wheel and cube: items
// executed, menus answered through a scripted prompt, settings in a test-owned store.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include "NavSupport.h"
#include "WheelSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/tools/Tool.h"
#include "svnavui/Core/view/ViewManager.h"
#include "svnavui/Core/wheel/Gyrodial.h"
#include "svnavui/OrvNavigationBarObserver.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

using namespace Orbitra;

namespace bar_observer_test {

// Refuses input and holds no resources, so a test can make it the current tool without side
// effects.
class IdleTool : public Tool {
public:
    bool MouseMove(int, int) override { return false; }
    bool MouseWheel(int, int, int) override { return false; }
    bool ButtonDown(int, int) override { return false; }
    bool ButtonUp(int, int) override { return false; }
    bool KeyDown(int) override { return false; }
    bool KeyUp(int) override { return false; }
    void AcquireResources() override {}
    void ReleaseResources() override {}
};

// Every action of a menu and its submenus with that text.
QAction* Find(QMenu* menu, const QString& text) {
    // Searches depth first and returns the first match. An action is compared before its submenu
    // is entered, so the title of a submenu can match as well.
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction* inner = Find(action->menu(), text))
                return inner;
    }
    return nullptr;
}

// Holds a complete bar setup for each test. SetUp() prepares an empty settings store, and the test
// calls Build() itself, which leaves room to write settings that the observer will load.
class BarObserver : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        // The path has to be redirected before the first QSettings object is made, or the clearing
        // below would hit the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.path()));
        QSettings().clear();
    }
    void Build() {
        time.Advance(1.0);
        renderer.PaintWheelMaps();
        ops.appCamera = navtest::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
        ops.GetCurrentCamera() = ops.appCamera;
        view = std::make_unique<QWidget>();
        view->resize(1000, 800);
        host = std::make_unique<orv::OrvOrbitraManager>(view.get(), nullptr);
        observer = std::make_unique<orv::OrvNavigationBarObserver>(&bar, &manager, host.get());
        // The settings are loaded before the manager is initialised, so a test that stores keys
        // has to do so before Build().
        observer->LoadSettings();
        bar.AddObserver(observer.get());
        manager.SetCameraOperations(&ops);
        manager.SetRenderer(&renderer);
        manager.SetNavigationBar(&bar);
        manager.SetGyrodial(&wheel);
        manager.SetFacetron(&cube);
        // Gives the pan and orbit items, 19 and 15, a tool to start.
        manager.AddTool(19, new IdleTool);
        manager.AddTool(15, new IdleTool);
        ASSERT_TRUE(manager.Initialize());
        manager.Resize(1000, 800);
    }
    void TearDown() override {
        // Both steps run before the members are destroyed. The observer is the first member to go,
        // so the bar must have let go of its pointer by then.
        manager.Shutdown();
        bar.RemoveObserver(observer.get());
    }
    // Answers the next menu by triggering the entry with that text (none: no pick), after
    // letting the check look at the menu.
    void Pick(const QString& text, std::function<void(QMenu*)> check = {}) {
        // The answer runs later, when a menu is opened, so text and check are captured by value;
        // references to the arguments of Pick() would be dead by then.
        prompt.answerDialog(0, [text, check](void* widget, const std::string&) {
            // The prompt passes the widget as a void pointer, so it is cast to QWidget first and
            // then down to QMenu.
            auto* menu = static_cast<QMenu*>(static_cast<QWidget*>(widget));
            if (check)
                check(menu);
            if (!text.isEmpty()) {
                QAction* action = Find(menu, text);
                // A failed assertion leaves this lambda alone and the test goes on, but the null
                // action is not triggered.
                ASSERT_NE(action, nullptr) << text.toStdString();
                action->trigger();
            }
        });
    }

    svtest::TempDir dir;
    svtest::ScopedPrompt scoped;
    // Refers into the member above, so it has to be declared after it.
    svtest::ScriptedPrompt& prompt = *scoped;
    navtest::ManualTime time;
    navtest::RecordingOperations ops;
    navtest::MapRenderer renderer;
    Gyrodial wheel;
    Facetron cube;
    NavigationBar bar;
    ViewManager manager;
    std::unique_ptr<QWidget> view;
    std::unique_ptr<orv::OrvOrbitraManager> host;
    // Declared last and so destroyed first, ahead of the bar, manager and host it was given.
    std::unique_ptr<orv::OrvNavigationBarObserver> observer;
};

TEST_F(BarObserver, NoStoredKeysGiveLinkedHiddenBar) {
    Build();
    // Location 0 is the linked state; unlinking gives another value in
    // CustomizeMenuCornersFollowTheLink.
    EXPECT_EQ(bar.Location(), 0);
    EXPECT_EQ(bar.LocationOffset().x, 0.0);
    EXPECT_EQ(bar.LocationOffset().y, 0.0);
    EXPECT_FALSE(bar.IsVisible());
    // The contributed buttons are on the bar.
    for (int id : {19, 21, 15, 14})
        EXPECT_TRUE(bar.HasItem(id)) << id;
    // Maps an item with a flyout to the ids of its members in order. The item itself is listed
    // first in its own group.
    std::map<int, std::vector<int>> groups;
    for (const ToolbarItem& item : bar.GetToolbar()->Items())
        for (const ToolbarItem& member : item.subItems)
            groups[item.id].push_back(member.id);
    EXPECT_EQ(groups[21], (std::vector<int>{21, 27, 35, 37}));
    EXPECT_EQ(groups[15], (std::vector<int>{15, 16}));
}

TEST_F(BarObserver, ExcludedItemsAreLeftOut) {
    // Stored by name, not by id: Pan is item 19 and Zoom is item 21.
    QSettings().setValue("Orbitra/NavigationBar/excludedItems", QStringList{"Pan", "Zoom"});
    Build();
    EXPECT_TRUE(bar.IsItemHidden(19));
    EXPECT_TRUE(bar.IsItemHidden(21));
    // The items that were not named stay visible.
    for (int id : {5, 6, 15, 14, 13})
        EXPECT_FALSE(bar.IsItemHidden(id)) << id;
}

TEST_F(BarObserver, WheelItemTogglesAndToolItemEndsTheCurrentTool) {
    Build();
    // Item 6 switches to wheel 8 and on the second click back to the wheel shown before. Starting
    // from 2 proves that the earlier wheel is remembered.
    wheel.ShowWheel(2);
    ASSERT_EQ(wheel.CurrentWheelIndex(), 2);
    observer->OnItemClicked(6);
    EXPECT_EQ(wheel.CurrentWheelIndex(), 8);
    observer->OnItemClicked(6);
    EXPECT_EQ(wheel.CurrentWheelIndex(), 2);

    observer->OnItemClicked(19);
    EXPECT_EQ(manager.CurrentToolId(), 19);
    // A second click on the item of the current tool ends it, and 0 stands for no tool.
    observer->OnItemClicked(19);
    EXPECT_EQ(manager.CurrentToolId(), 0);
}

TEST_F(BarObserver, CustomizeMenuCornersFollowTheLink) {
    Build();
    ASSERT_TRUE(manager.IsFacetronVisible());
    // The answer has to be queued before the menu is opened, because the call that opens it also
    // waits for the result.
    Pick("Bottom Right", [](QMenu* menu) {
        EXPECT_TRUE(Find(menu, "Link to Facetron")->isChecked());
        EXPECT_TRUE(Find(menu, "Top Left")->isEnabled());
        EXPECT_FALSE(Find(menu, "Facetron")->isEnabled()); // the cube shows
    });
    EXPECT_TRUE(observer->OnCustomizeMenu(900, 700));
    // While the bar is linked, picking a corner moves the cube.
    EXPECT_EQ(cube.Parameters().screenLocation, 1);

    manager.SetNavigationBarLinked(false);
    ASSERT_NE(bar.Location(), 0);
    // An empty text picks nothing, so this answer just inspects the menu.
    Pick("", [](QMenu* menu) {
        EXPECT_FALSE(Find(menu, "Link to Facetron")->isChecked());
        for (const char* corner : {"Top Left", "Top Right", "Bottom Left", "Bottom Right"}) {
            EXPECT_FALSE(Find(menu, corner)->isEnabled()) << corner;
            EXPECT_FALSE(Find(menu, corner)->isChecked()) << corner;
        }
    });
    observer->OnCustomizeMenu(900, 700);
    // Shows that both menus were really opened. Otherwise the checks inside the answers could be
    // skipped without a failure.
    EXPECT_EQ(prompt.pending(), 0u);
}

TEST_F(BarObserver, WithoutStoryboardFlythreadIsDisabled) {
    Build();
    EXPECT_FALSE(bar.IsItemEnabled(13));
    // Only the buttons that do not fit on the bar get an entry of the controls menu: a low
    // view pushes the flythread button there.
    manager.Resize(1000, 120);
    // The case below depends on the low view having pushed the button off the bar, so the test
    // stops here if it has not.
    ASSERT_TRUE(bar.IsItemShown(13));
    // The controls menu's own entry, not the customize submenu's.
    auto entryEnabled = [this] {
        int seen = 0;
        bool enabled = true;
        // Capturing by reference works here because the menu is opened, and the answer used,
        // before these locals go out of scope.
        prompt.answerDialog(0, [&](void* widget, const std::string&) {
            for (QAction* action : static_cast<QMenu*>(static_cast<QWidget*>(widget))->actions())
                if (!action->menu() && action->text() == "Flythread") {
                    ++seen;
                    enabled = action->isEnabled();
                }
        });
        EXPECT_EQ(observer->OnMoreControlsMenu(900, 700), 0);
        // Needed because enabled starts as true: a missing entry would otherwise look like an
        // enabled one.
        EXPECT_EQ(seen, 1);
        return enabled;
    };
    EXPECT_FALSE(entryEnabled());
    // Enabling the item on the bar has to show in the next menu that is opened.
    bar.SetItemEnabled(13, true);
    EXPECT_TRUE(entryEnabled());
    EXPECT_EQ(prompt.pending(), 0u);
}

TEST_F(BarObserver, RemovedOrbitComesBackFromTheCustomizeMenu) {
    Build();
    Pick("Remove from navigation bar");
    EXPECT_FALSE(observer->OnItemContextMenu(15, 500, 100));
    EXPECT_TRUE(bar.IsItemHidden(15));
    // A hidden item appears unchecked in the customize menu, and picking it brings it back.
    Pick("Orbit", [](QMenu* menu) { EXPECT_FALSE(Find(menu, "Orbit")->isChecked()); });
    observer->OnCustomizeMenu(900, 700);
    EXPECT_FALSE(bar.IsItemHidden(15));
}

TEST_F(BarObserver, FlyoutPickReplacesTheItem) {
    Build();
    int id = 21;
    Pick("Zoom (Window)", [](QMenu* menu) { EXPECT_TRUE(Find(menu, "Zoom")->isChecked()); });
    // The id goes in as the item clicked and comes back as the one picked, here from 21 to 37.
    EXPECT_TRUE(observer->OnFlyoutMenu(id, 500, 100));
    EXPECT_EQ(id, 37);
    // Closing the flyout without a pick has to return false and leave the id alone.
    Pick("");
    id = 15;
    EXPECT_FALSE(observer->OnFlyoutMenu(id, 500, 100));
    EXPECT_EQ(id, 15);
    // No answer is queued for this item, as no flyout is expected.
    id = 19;
    EXPECT_FALSE(observer->OnFlyoutMenu(id, 500, 100));
    EXPECT_EQ(prompt.pending(), 0u);
}

TEST_F(BarObserver, SavingWritesTheFourKeys) {
    Build();
    // Hidden items are written under their names, 19 as Pan and 14 as LookAt, and the order of the
    // list is compared too.
    bar.SetItemHidden(19, true);
    bar.SetItemHidden(14, true);
    bar.SetVisible(true);
    observer->SaveSettings();
    QSettings settings;
    EXPECT_EQ(settings.value("Orbitra/NavigationBar/location").toInt(), 0);
    EXPECT_EQ(settings.value("Orbitra/NavigationBar/locationOffset").toPoint(), QPoint(0, 0));
    EXPECT_TRUE(settings.value("Orbitra/NavigationBar/visible").toBool());
    EXPECT_EQ(settings.value("Orbitra/NavigationBar/excludedItems").toStringList(),
              (QStringList{"Pan", "LookAt"}));
}

TEST(BarMenuResult, Decoding) {
    struct Case {
        // A negative number is a command with its sign turned, so -4 gives command 4 and item 0.
        // With 0x8000 set the command is 3 and the rest is the item: 0x800F gives 15. A plain 27
        // is an item without a command, and 0 is neither.
        int data, command, item;
    } cases[] = {{-4, 4, 0}, {-8, 8, 0}, {0x8005, 3, 5}, {0x800F, 3, 15}, {27, 0, 27}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so the decoder has to write the item even when
        // it is 0.
        int item = -1;
        EXPECT_EQ(orv::OrvNavigationBarObserver::DecodeMenuResult(c.data, item), c.command)
            << c.data;
        EXPECT_EQ(item, c.item) << c.data;
    }
}

} // namespace bar_observer_test
