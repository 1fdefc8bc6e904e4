/*
 * Puts a navigation bar between recorders, so that a test can act as the user and then read what
 * the application would have been told. A test calls Build first, because Bar, Item and CentreOf
 * all reach into the toolbar, which exists only once the bar is initialised. From then on input
 * goes to the bar, and its calls come back as entries in the observer's vectors and counters. The
 * observer also takes part in the building, since the application items in the middle of the bar
 * come from it.
 */
#pragma once

// The navigation bar as the application builds it: an observer that adds the pan, zoom,
// orbit and look-at items and records every call, and a fixture with the bar initialised
// over the recording renderer on a 1000 x 800 view.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "NavSupport.h"
#include "WidgetSupport.h"
#include "svnavui/Core/runtime/ToolbarItem.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/NavigationBarObserver.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/Core/toolbar/ToolbarObserver.h"

namespace navtest {

class ApplicationBarObserver : public Orbitra::NavigationBarObserver {
public:
    void OnItemClicked(int id) override { clicked.push_back(id); }
    bool OnItemContextMenu(int id, int, int) override {
        contextMenus.push_back(id);
        return true;
    }
    // The id comes in as the alternative now shown and goes out as the one chosen. With
    // chosenAlternative at 0 it stays as it was, which plays a user who picks the entry that is
    // already there.
    bool OnFlyoutMenu(int& id, int, int) override {
        ++flyoutMenus;
        if (chosenAlternative != 0)
            id = chosenAlternative;
        return true;
    }
    bool OnCustomizeMenu(int, int) override { return true; }
    void OnItemsBuilt() override { ++built; }
    int OnMoreControlsMenu(int, int) override { return 0; }
    void OnMoreControlsShown(bool shown) override { moreShown.push_back(shown); }
    void OnAddItems(std::vector<Orbitra::ToolbarItem>& items) override {
        auto button = [](int id, Orbitra::TextureID texture) {
            Orbitra::ToolbarItem item;
            item.id = id;
            item.width = item.height = 28;
            item.arrowWidth = 10;
            item.SetIcon(texture, 32, 32);
            return item;
        };
        // The first choice lends the flyout its id and icon and is also its first sub-item. The
        // choices 21, 27, 35, 37 therefore give one item found under id 21. The list must not be
        // empty, as its first entry is read unchecked.
        auto flyout = [&](std::vector<std::pair<int, Orbitra::TextureID>> choices) {
            Orbitra::ToolbarItem item = button(choices[0].first, choices[0].second);
            item.type = 1;
            for (const auto& choice : choices)
                item.subItems.push_back(button(choice.first, choice.second));
            return item;
        };
        items.push_back(button(19, 173));
        items.push_back(flyout({{21, 174}, {27, 177}, {35, 176}, {37, 175}}));
        items.push_back(flyout({{15, 171}, {16, 172}}));
        items.push_back(button(14, 170));
    }
    void OnLocationChanged(bool byDrag) override { locationChanges.push_back(byDrag); }

    std::vector<int> clicked;
    std::vector<int> contextMenus;
    int flyoutMenus = 0;
    int chosenAlternative = 0;
    int built = 0;
    std::vector<bool> moreShown;
    std::vector<bool> locationChanges;
};

// Counts the toolbar's overflow notices per item id.
class OverflowCounter : public Orbitra::ToolbarObserver {
public:
    using Orbitra::ToolbarObserver::ToolbarObserver;
    void OnItemClicked(Orbitra::ToolbarItem& item) override { clicked.push_back(item.id); }
    bool OnItemPressed(Orbitra::ToolbarItem&) override { return false; }
    void OnItemEntered(Orbitra::ToolbarItem&) override {}
    void OnItemLeft(Orbitra::ToolbarItem&) override {}
    bool OnFlyoutPressed(Orbitra::ToolbarItem&) override { return false; }
    bool OnItemContextMenu(Orbitra::ToolbarItem&) override { return false; }
    // The map creates a count of 0 at an item's first notice, so an id without an entry has had
    // none.
    void OnItemOverflowChanged(Orbitra::ToolbarItem& item) override { ++notices[item.id]; }
    void OnDockStateChanged() override {}
    void OnDragFinished() override {}

    std::map<int, int> notices;
    std::vector<int> clicked;
};

class NavigationBarFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 800;

    // The bar at a location (3: the right edge), initialised and laid out.
    void Build(int location) {
        App();
        time.Advance(1.0); // the stopwatches count from a non-zero tick
        bar.SetCameraOperations(&ops);
        bar.SetRenderer(&renderer);
        bar.AddObserver(&application);
        bar.SetLocation(location, Orbitra::Vector2());
        ASSERT_TRUE(bar.Initialize());
        bar.Resize(kWidth, kHeight);
    }
    Orbitra::Toolbar& Bar() { return *bar.GetToolbar(); }
    // An unknown id fails the test without stopping it and yields the first item, since a
    // reference has to refer to something.
    Orbitra::ToolbarItem& Item(int id) {
        for (Orbitra::ToolbarItem& item : Bar().Items())
            if (item.id == id)
                return item;
        ADD_FAILURE() << "no item " << id;
        return Bar().Items().front();
    }
    Orbitra::Vector2 CentreOf(int id) { return Item(id).itemBox.center; }

    // Members are destroyed in reverse order: the bar goes first, while the observer, renderer and
    // operations it was given still exist, and the manual clock goes last.
    ManualTime time;
    RecordingOperations ops;
    RecordingRenderer renderer;
    ApplicationBarObserver application;
    Orbitra::NavigationBar bar;
};

} // namespace navtest
