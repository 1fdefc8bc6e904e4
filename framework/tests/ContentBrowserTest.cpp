// The content browser widget over content-library folders made by the tests and over the
// shipped read-only library: its form, its document binding and view styles, the enabling of
// its commands, and the commands themselves, with every box answered by a scripted prompt. Each
// test runs in a process of its own (fwtest::RunIsolated).

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include "DocumentApp.h"
#include "FrameworkTestApp.h"
#include "svframework/Content/ContentBrowser.h"
#include "svframework/Content/ContentColumnView.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModel.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Content/ContentTreeView.h"
#include "svframework/Widgets/AddressBar.h"
#include "svframework/Widgets/ButtonSlider.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "svtest/LogCapture.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"
#include "townweave/content/ContentManager.h"
#include "townweave/content/ContentTypes.h"

namespace content_browser_test {

using fwtest::CityDocument;
using fwtest::DocumentApp;
using orv::Content;
using orv::ContentBrowser;
using orv::ContentManager;
using orv::ContentModel;
using orv::UiPrompt;
using Kind = orv::UiPrompt::Kind;

// The protected parts the tests look at.
class Browser : public ContentBrowser {
public:
    using ContentBrowser::ContentBrowser;
    using ContentBrowser::indexOfParentForInsert;
    using ContentBrowser::itemView;
    using ContentBrowser::selectedIndexes;
    using ContentBrowser::selectionModel;

    // Null when no descendant has both this type and this name. Several callers use the result
    // without a check, so a renamed object crashes the isolated test instead of failing an
    // expectation.
    template <class T> T* child(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }
    // This and the next two find their object by type alone, which relies on the browser holding
    // one of each.
    orv::ContentTreeView* tree() const { return findChild<orv::ContentTreeView*>(); }
    orv::ContentListView* list() const { return findChild<orv::ContentListView*>(); }
    // Looked up on every call, since the proxy comes and goes with the model: it is null once the
    // browser has been emptied.
    orv::ContentModelSortFilter* proxy() const { return findChild<orv::ContentModelSortFilter*>(); }
    QMenu* menuOf(const char* button) const { return child<QToolButton>(button)->menu(); }
    // The text must match exactly, including the ampersand of the mnemonic, as in "Cu&t". Submenus
    // are not searched, and the result is null when nothing matches.
    QAction* action(const char* button, const QString& text) const {
        for (QAction* a : menuOf(button)->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Clearing comes first because the Select flag adds to what is already selected. An empty list
    // therefore leaves nothing selected.
    void select(const QStringList& ids) {
        selectionModel()->clearSelection();
        for (const QString& id : ids)
            selectItem(id, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// A writable content library: libraries A, A:Inner and B, the Barrier A:Wall and the Coverage
// B:Grass.
struct Library {
    // Parents are created before the libraries and contents placed in them. An id spells out its
    // place, so "A:Inner" is the library Inner inside A.
    explicit Library(const std::wstring& sub = L"lib") {
        manager = std::make_unique<ContentManager>(dir.wpath() + L"/" + sub);
        EXPECT_TRUE(manager->createLibrary(L"A"));
        EXPECT_TRUE(manager->createLibrary(L"A:Inner"));
        EXPECT_TRUE(manager->createLibrary(L"B"));
        EXPECT_TRUE(manager->saveContent(orv::BarrierStyle(L"A:Wall", L"Wall")));
        EXPECT_TRUE(manager->saveContent(orv::CoverageStyle(L"B:Grass", L"Grass")));
    }
    // Kept apart from the constructor so that a test can change the library first and have the
    // model built over the finished state.
    void makeModel() { model = std::make_unique<ContentModel>(manager.get()); }
    // Returns a fresh, ordered snapshot, so a later change needs another call, and begin() is a
    // predictable pick.
    std::set<std::wstring> contents(const std::wstring& library) {
        orv::IContentManager::IdSet ids;
        manager->enumerateContent(ids, library, false);
        return ids;
    }
    std::set<std::wstring> libraries(const std::wstring& library) {
        orv::IContentManager::IdSet ids;
        manager->enumerateLibraries(ids, library);
        return ids;
    }
    // Members are destroyed in reverse order: the model goes before the manager it points to, and
    // the folder goes last. Moving this line down would remove the files while the manager still
    // exists.
    svtest::TempDir dir{"content-browser"};
    std::unique_ptr<ContentManager> manager;
    std::unique_ptr<ContentModel> model;
};

// Qt allows one application object per process, so one of another type has to be destroyed before
// a DocumentApp can be made. The dynamic_cast tells the two apart.
DocumentApp& App() {
    // An isolated body may start in a process that already made the plain test application.
    if (QCoreApplication::instance() && !dynamic_cast<DocumentApp*>(QCoreApplication::instance()))
        svtest::DestroyWidgetApp();
    return svtest::WidgetApp<DocumentApp>();
}

std::wstring W(const char* text) {
    return svtest::WidenUtf8(text);
}

// Separators become "-", so a single list comparison covers texts, order and grouping. A submenu
// adds its own entry only; its actions are not descended into.
QStringList Texts(const QList<QAction*>& actions, bool statusTips = false) {
    QStringList out;
    for (QAction* a : actions) {
        if (a->isSeparator())
            out << "-";
        else
            out << (statusTips ? a->statusTip() : a->text());
    }
    return out;
}

// The browser is not shown here, so the sizes and hidden flags are those that its construction
// set.
TEST(ContentBrowserForm, ObjectsTextsSizesAndLayout) {
    fwtest::RunIsolated([] {
        App();
        Browser browser;
        EXPECT_EQ(browser.objectName(), "ContentBrowser");
        EXPECT_EQ(browser.windowTitle(), "Content Browser");
        EXPECT_EQ(browser.size(), QSize(309, 602));

        auto* top = browser.child<QVBoxLayout>("verticalLayoutContentBrowser");
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->spacing(), 0);
        EXPECT_EQ(top->contentsMargins(), QMargins(4, 4, 4, 4));
        // Asserted rather than expected, because the lines below index into the layout and would
        // dereference null if an item were missing.
        ASSERT_EQ(top->count(), 3);
        EXPECT_EQ(top->itemAt(0)->layout()->objectName(), "horizontalLayoutFilter");
        EXPECT_EQ(top->itemAt(1)->widget(), browser.findChild<orv::AddressBar*>());
        EXPECT_EQ(top->itemAt(2)->widget(), browser.child<QSplitter>("splitterMain"));
        // With this stretch the splitter takes the spare height, while the filter row and the
        // address bar keep theirs.
        EXPECT_EQ(top->stretch(2), 1);
        EXPECT_EQ(browser.child<QHBoxLayout>("horizontalLayoutFilter")->contentsMargins().bottom(),
                  4);
        auto* placeHolder = browser.child<QHBoxLayout>("horizontalLayoutSearchPlaceHolder");
        EXPECT_EQ(placeHolder->spacing(), 0);
        EXPECT_EQ(placeHolder->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(browser.child<QHBoxLayout>("horizontalLayoutSearch")->spacing(), 0);
        // Only the second item is identified: the search widget sits behind whatever occupies the
        // first place.
        ASSERT_EQ(placeHolder->count(), 2);
        EXPECT_EQ(placeHolder->itemAt(1)->widget(), browser.findChild<orv::QuickSearchWidget*>());
        EXPECT_EQ(browser.child<QVBoxLayout>("verticalLayoutContentView")->contentsMargins(),
                  QMargins(0, 4, 0, 4));
        EXPECT_EQ(browser.child<QVBoxLayout>("verticalLayoutMRU")->contentsMargins(),
                  QMargins(0, 4, 0, 0));

        EXPECT_EQ(browser.child<QComboBox>("comboBoxContentFilter")->toolTip(),
                  "Filter the content displayed.");
        auto* splitter = browser.child<QSplitter>("splitterMain");
        EXPECT_EQ(splitter->orientation(), Qt::Vertical);
        EXPECT_EQ(splitter->handleWidth(), 5);
        EXPECT_FALSE(splitter->childrenCollapsible());
        ASSERT_EQ(splitter->count(), 2);
        EXPECT_EQ(splitter->widget(0)->objectName(), "verticalLayoutWidget");
        EXPECT_EQ(splitter->widget(1)->objectName(), "widgetMRU");

        struct {
            const char* name;
            const char* text;
            const char* tip;
            bool menu;
        } const buttons[] = {
            {"toolButtonToParent", "Up", "Display the parent library", false},
            {"toolButtonNew", "New", "Create and add a new content", true},
            {"toolButtonManage", "Manage", "Manage this library and its content", true},
            {"toolButtonView", "View", "Change the view", true},
        };
        for (const auto& b : buttons) {
            SCOPED_TRACE(b.name);
            auto* button = browser.child<QToolButton>(b.name);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), b.text);
            EXPECT_EQ(button->toolTip(), b.tip);
            EXPECT_TRUE(button->autoRaise());
            // The Up button has no menu, so the checks of popup mode and button style do not apply
            // to it.
            if (b.menu) {
                EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
                EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
                EXPECT_NE(button->menu(), nullptr);
            }
        }
        auto* up = browser.child<QToolButton>("toolButtonToParent");
        // isHidden is asked because the browser itself is not shown: isVisible would be false for
        // every child, whereas isHidden is true just for those not meant to appear with their
        // parent.
        EXPECT_TRUE(up->isHidden());
        EXPECT_FALSE(up->icon().isNull());
        EXPECT_TRUE(browser.findChild<orv::AddressBar*>()->isHidden());
        EXPECT_EQ(browser.findChild<orv::AddressBar*>()->includeRole(),
                  ContentModel::IsLibraryRole);

        // The page order is tree, columns, list, with the tree in front at the start. The casts
        // check each page's type as well as its presence.
        auto* stack = browser.child<QStackedWidget>("stackedWidgetContent");
        ASSERT_EQ(stack->count(), 3);
        EXPECT_NE(qobject_cast<orv::ContentTreeView*>(stack->widget(0)), nullptr);
        EXPECT_NE(qobject_cast<orv::ContentColumnView*>(stack->widget(1)), nullptr);
        EXPECT_NE(qobject_cast<orv::ContentListView*>(stack->widget(2)), nullptr);
        EXPECT_EQ(stack->currentIndex(), 0);

        EXPECT_EQ(browser.child<QLabel>("labelMRU")->text(), "Most Recently Used");
        auto* mru = browser.child<QListWidget>("listWidgetMRU");
        EXPECT_EQ(mru->viewMode(), QListView::IconMode);
        EXPECT_TRUE(mru->isWrapping());
        EXPECT_FALSE(mru->showDropIndicator());
        EXPECT_EQ(mru->minimumSize(), QSize(0, 64));
        // No taller than its minimum height.
        EXPECT_EQ(mru->height(), 64);
        EXPECT_EQ(mru->count(), 0);
    });
}

TEST(ContentBrowserForm, FilterEntriesSearchTypesAndSliderStops) {
    fwtest::RunIsolated([] {
        App();
        Browser browser;
        auto* combo = browser.child<QComboBox>("comboBoxContentFilter");
        struct {
            const char* text; // "-" is the separator
            // Each single filter is a separate bit, from 1 for Styles up to 32 for In-Use in
            // Model, and All is 255, which covers them. The separator carries no filter, so its -1
            // is not compared.
            int filter;
            bool icon;
        } const entries[] = {
            {"All", 255, false},     {"Styles", 1, false},          {"Textures", 2, false},
            {"Colors", 4, false},    {"Models", 8, false},          {"-", -1, false},
            {"Favorites", 16, true}, {"In-Use in Model", 32, true},
        };
        // The loop reads exactly these eight rows, so a different count has to stop the test here.
        ASSERT_EQ(combo->count(), 8);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            if (QString(entries[i].text) == "-") {
                // The separator must hold no value that could be taken for a filter.
                EXPECT_FALSE(combo->itemData(i, Qt::UserRole).isValid());
                EXPECT_EQ(browser.contentFilter(), ContentModel::AllFilter);
                continue;
            }
            EXPECT_EQ(combo->itemText(i), entries[i].text);
            EXPECT_EQ(combo->itemData(i, Qt::UserRole).toInt(), entries[i].filter);
            EXPECT_EQ(!combo->itemIcon(i).isNull(), entries[i].icon);
        }
        EXPECT_EQ(combo->currentIndex(), 0);

        auto* search = browser.findChild<orv::QuickSearchWidget*>();
        EXPECT_EQ(search->searchTypes(),
                  (QStringList{"Literal", "Wildcard", "Regular Expression"}));
        EXPECT_EQ(search->activeSearchType(), "Literal");

        auto* slider = browser.findChild<orv::ButtonSlider*>();
        ASSERT_NE(slider, nullptr);
        // The three interpolated buttons are the icon sizes, between which the slider can rest on
        // other values; the three fixed ones are List, Details and Tree.
        EXPECT_EQ(slider->buttonCount(orv::ButtonSlider::InterpolatedButton), 3);
        EXPECT_EQ(slider->buttonCount(orv::ButtonSlider::FixedButton), 3);
        // Maps a button id to its text and value. Positive values are icon sizes in pixels, so 128
        // gives icons of 128 by 128; the negative ones select a view without a size.
        const std::map<int, std::pair<const char*, int>> stops = {
            {1, {"Large Icons", 128}}, {2, {"Medium Icons", 64}}, {3, {"Small Icons", 32}},
            {4, {"List", -1}},         {5, {"Details", -2}},      {6, {"Tree", -3}}};
        QStringList texts;
        // The texts are gathered into one list and only searched, so the order in which the
        // buttons were created does not matter.
        for (QAbstractButton* b : slider->findChildren<QAbstractButton*>())
            texts << b->text();
        for (const auto& stop : stops) {
            EXPECT_EQ(slider->buttonValue(stop.first), stop.second.second) << stop.first;
            EXPECT_TRUE(texts.contains(stop.second.first)) << stop.second.first;
        }
    });
}

// Actions are compared as whole ordered lists, so a moved, added or dropped entry fails as surely
// as a changed text. Ampersands are part of the texts, as they mark the mnemonics.
TEST(ContentBrowserForm, MenusInOrderWithStatusTipsAndNoShortcuts) {
    fwtest::RunIsolated([] {
        App();
        Browser browser;
        QMenu* newMenu = browser.menuOf("toolButtonNew");
        EXPECT_EQ(Texts(newMenu->actions()),
                  (QStringList{"&Library", "&Style", "&Texture", "&Color", "&Model"}));
        // The empty string belongs to Style, which opens a submenu and has no status tip of its
        // own.
        EXPECT_EQ(Texts(newMenu->actions(), true),
                  (QStringList{"Create a new, empty Library", "", "Create a new Texture",
                               "Create a new Color", "Add a Model"}));
        QMenu* styles = newMenu->actions()[1]->menu();
        ASSERT_NE(styles, nullptr);
        EXPECT_EQ(Texts(styles->actions()),
                  (QStringList{"Barrier", "Coverage", "Facade", "Pipe Connector", "Pipeline",
                               "Railway", "Road"}));
        EXPECT_EQ(Texts(styles->actions(), true),
                  (QStringList{"Create a new Barrier style", "Create a new Coverage style",
                               "Create a new Facade style", "Create a new Pipe Connector style",
                               "Create a new Pipeline style", "Create a new Railway style",
                               "Create a new Road style"}));

        QMenu* manage = browser.menuOf("toolButtonManage");
        EXPECT_EQ(
            Texts(manage->actions()),
            (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Rename", "-", "Import Library...",
                         "Export Library...", "-", "Properties...", "-", "Testing"}));
        EXPECT_EQ(Texts(manage->actions(), true),
                  (QStringList{"Cuts the selected items to the clipboard",
                               "Copies the selected items to the clipboard",
                               "Pastes the items in the clipboard", "Deletes the selected items",
                               "Renames the selected item", "-",
                               "Imports a library into the current library", "Exports a library",
                               "-", "Display the property editor of an item", "-", ""}));
        // Testing is the last entry of the Manage menu, and its menu is found by that position. A
        // new entry behind it would make this pointer null or wrong.
        QMenu* testing = manage->actions().back()->menu();
        ASSERT_NE(testing, nullptr);
        EXPECT_EQ(Texts(testing->actions()),
                  (QStringList{"Legacy (r/o) Content Manager", "Test (r/w) Content Manager"}));
        EXPECT_EQ(Texts(testing->actions(), true),
                  (QStringList{"View legacy content manager", "View test content manager"}));

        QMenu* view = browser.menuOf("toolButtonView");
        EXPECT_EQ(view->title(), "");
        ASSERT_EQ(view->actions().size(), 1);

        // findChildren goes through all levels, so the actions of submenus are covered too. Only a
        // widget action may carry an icon.
        for (QAction* a : browser.findChildren<QAction*>()) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(a->icon().isNull() || qobject_cast<QWidgetAction*>(a))
                << a->text().toStdString();
        }

        // The context menu: the Manage menu's own actions, without the testing entries.
        svtest::ScopedPrompt prompt;
        QStringList shown;
        // Queued before the event is sent, because the menu asks for its answer while the event is
        // being handled. The texts are copied inside the callback, while the menu is sure to
        // exist.
        prompt->answerDialog(0, [&shown](void* widget, const std::string& className) {
            EXPECT_EQ(className, "QMenu");
            shown = Texts(static_cast<QMenu*>(static_cast<QWidget*>(widget))->actions());
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
        // sendEvent delivers at once, so the list has been filled by the time it returns. A posted
        // event would still be waiting in the queue.
        QApplication::sendEvent(&browser, &event);
        EXPECT_EQ(shown,
                  (QStringList{"Cu&t", "&Copy", "&Paste", "&Delete", "Rename", "-",
                               "Import Library...", "Export Library...", "-", "Properties..."}));
    });
}

// Without an application object the browser binds to nothing and shows what it is given.
TEST(ContentBrowser, WithoutAnApplicationItShowsWhatItIsGiven) {
    // A new run of the program: a forked child would inherit the application of earlier tests.
    fwtest::RunIsolatedBySpawn([] {
        // A plain QApplication gives Qt what it needs for widgets while leaving the framework's
        // own application instance null, as the next line confirms.
        svtest::WidgetApp<QApplication>();
        ASSERT_EQ(orv::OrvApplication::Instance(), nullptr);
        Library lib;
        lib.makeModel();
        Browser browser;
        EXPECT_EQ(browser.contentModel(), nullptr);
        browser.setContentModel(lib.model.get());
        EXPECT_EQ(browser.contentModel(), lib.model.get());
        // Giving the browser a model by hand also takes it off the documents' model.
        EXPECT_FALSE(browser.isUsingDocumentContentModel());
        EXPECT_EQ(browser.tree()->model(), browser.proxy());
        // Going back to the documents drops the given model at once. There is no application to
        // name a document, so the browser ends up with none.
        browser.setUsingDocumentContentModel(true);
        EXPECT_EQ(browser.contentModel(), nullptr);
    });
}

// Separators and the Testing submenu are passed over, so the answer concerns the plain commands
// alone.
bool AllActionsEnabled(const Browser& browser) {
    for (QAction* a : browser.menuOf("toolButtonManage")->actions())
        if (!a->isSeparator() && !a->menu() && !a->isEnabled())
            return false;
    return true;
}

TEST(ContentBrowser, FollowsTheApplicationsDocuments) {
    fwtest::RunIsolated([] {
        DocumentApp& app = App();
        CityDocument one;
        CityDocument two;
        Browser browser;
        EXPECT_TRUE(browser.isUsingDocumentContentModel());
        EXPECT_EQ(browser.contentModel(), nullptr);
        EXPECT_FALSE(browser.child<QToolButton>("toolButtonNew")->isEnabled());
        // The menu's actions start out enabled even without a model. Their state is worked out
        // when the menu is about to open, which the next line imitates by emitting the signal
        // without a popup.
        EXPECT_TRUE(AllActionsEnabled(browser));
        emit browser.menuOf("toolButtonManage")->aboutToShow();
        EXPECT_FALSE(AllActionsEnabled(browser));

        // The signal alone drives the browser here: app.active is left unset, so the model must
        // come from handling the activation.
        emit app.DocumentActivated(&one);
        ContentModel* legacy = browser.contentModel();
        ASSERT_NE(legacy, nullptr);
        EXPECT_TRUE(legacy->isReadOnly());
        const orv::ContentModelSortFilter* proxy = browser.proxy();
        emit app.DocumentActivated(&one);
        // An unchanged pointer shows that activating the same document again does not rebuild the
        // proxy under the views.
        EXPECT_EQ(browser.proxy(), proxy);
        emit app.DocumentActivated(&two);
        // Both documents lead to the same read-only model, so switching between them changes
        // nothing in the browser.
        EXPECT_EQ(browser.contentModel(), legacy);
        // Switching the list's mode keeps the read-only library's views closed to drops.
        browser.viewStyleChanged(32, 3);
        EXPECT_FALSE(browser.list()->acceptDrops());
        browser.viewStyleChanged(-1, 4);
        EXPECT_FALSE(browser.list()->acceptDrops());
        // Dragging out stays possible, as it does not write to the library; only drops are
        // refused.
        EXPECT_TRUE(browser.list()->dragEnabled());

        // Closing any document empties the browser, even with another one still active.
        emit app.DocumentWillBeClosed(&one);
        EXPECT_EQ(browser.contentModel(), nullptr);
        EXPECT_EQ(browser.proxy(), nullptr);
        emit app.DocumentActivated(&two);
        EXPECT_EQ(browser.contentModel(), legacy);

        // A browser made while a document is active shows it at once.
        app.active = &one;
        Browser later;
        EXPECT_NE(later.contentModel(), nullptr);
        // The documents are locals of this body, so the application must let go of the pointer
        // before they are destroyed.
        app.active = nullptr;
    });
}

TEST(ContentBrowser, FilterIsShownAtOnceAndAppliedAtTheNextActivation) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        // A second model over the same manager. It is declared before the browser and so outlives
        // it, and handing it over below is what brings the pending filter into effect.
        ContentModel other(lib.manager.get());
        Browser browser;
        browser.setContentModel(lib.model.get());
        auto* combo = browser.child<QComboBox>("comboBoxContentFilter");
        // The value 3 combines Styles (1) and Textures (2). No entry of the box holds that value,
        // so the box stays on its first entry.
        browser.setContentFilter(static_cast<ContentModel::ContentFilter>(3));
        EXPECT_EQ(combo->currentIndex(), 0);
        browser.setContentFilter(ContentModel::ColorsFilter);
        EXPECT_EQ(combo->currentText(), "Colors");
        EXPECT_EQ(browser.contentFilter(), ContentModel::ColorsFilter);
        // The browser and its box already report Colors while the proxy still lets everything
        // through. Applying the filter waits for the next model.
        EXPECT_EQ(browser.proxy()->contentFilter(), ContentModel::AllFilter);
        browser.setContentModel(&other);
        EXPECT_EQ(browser.proxy()->contentFilter(), ContentModel::ColorsFilter);
        // A pick of the user applies at once.
        combo->setCurrentIndex(1);
        // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the test
        // sends the signal itself.
        emit combo->activated(1);
        EXPECT_EQ(browser.proxy()->contentFilter(), ContentModel::StylesFilter);
    });
}

// Covers the three ways to change the view (the button, the slider's stops and a direct call),
// then how the list's root moves through the libraries.
TEST(ContentBrowser, ViewStylesSizesAndNavigation) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        Browser browser;
        browser.setContentModel(lib.model.get());
        auto* up = browser.child<QToolButton>("toolButtonToParent");
        auto* bar = browser.findChild<orv::AddressBar*>();
        auto* slider = browser.findChild<orv::ButtonSlider*>();
        orv::ContentListView* list = browser.list();

        EXPECT_EQ(browser.contentViewStyle(), ContentBrowser::TreeStyle);
        // Each press of the button steps on from Tree to Details to List and back to Tree. Up and
        // the address bar appear with List and vanish again with Tree.
        browser.clickedViewButton();
        EXPECT_EQ(browser.contentViewStyle(), ContentBrowser::DetailsStyle);
        browser.clickedViewButton();
        EXPECT_EQ(browser.contentViewStyle(), ContentBrowser::ListStyle);
        EXPECT_FALSE(up->isHidden());
        EXPECT_FALSE(bar->isHidden());
        browser.clickedViewButton();
        EXPECT_EQ(browser.contentViewStyle(), ContentBrowser::TreeStyle);
        EXPECT_TRUE(up->isHidden());
        EXPECT_TRUE(bar->isHidden());

        // The larger icons get a cell 10 wider and 12 higher than the icon: 128 gives 138 by 140,
        // and 100 gives 110 by 112. At 32 the cell is 64 by 64 instead of 42 by 44. The negative
        // values all leave 16 by 16 for both. The value 100 belongs to no stop, so its slider
        // position is not checked.
        struct {
            int value;
            int id;
            ContentBrowser::ContentViewStyle style;
            QListView::ViewMode mode;
            QSize icon;
            QSize grid;
            int sliderValue; // what the View menu shows afterwards (0: between two stops)
        } const stops[] = {
            {32, 3, ContentBrowser::ListStyle, QListView::IconMode, {32, 32}, {64, 64}, 32},
            {128, 1, ContentBrowser::ListStyle, QListView::IconMode, {128, 128}, {138, 140}, 128},
            {64, 2, ContentBrowser::ListStyle, QListView::IconMode, {64, 64}, {74, 76}, 64},
            {100, 2, ContentBrowser::ListStyle, QListView::IconMode, {100, 100}, {110, 112}, 0},
            {-1, 4, ContentBrowser::ListStyle, QListView::ListMode, {16, 16}, {16, 16}, -1},
            {-2, 5, ContentBrowser::DetailsStyle, QListView::ListMode, {16, 16}, {16, 16}, -2},
            {-3, 6, ContentBrowser::TreeStyle, QListView::ListMode, {16, 16}, {16, 16}, -3},
        };
        for (const auto& s : stops) {
            SCOPED_TRACE(s.id);
            // The value carries the icon size or the negative marker, and the id names the slider
            // button, so 100 with id 2 is a size near Medium Icons.
            browser.viewStyleChanged(s.value, s.id);
            EXPECT_EQ(browser.contentViewStyle(), s.style);
            // Read from the list even when Details or Tree is in front: the list page keeps or
            // takes list mode with small icons while it is not shown.
            EXPECT_EQ(list->viewMode(), s.mode);
            EXPECT_EQ(list->iconSize(), s.icon);
            EXPECT_EQ(list->gridSize(), s.grid);
            // The slider is brought into line with the view at this call, so it has to come before
            // the value is read.
            browser.updateViewMenu();
            if (s.sliderValue != 0) {
                EXPECT_EQ(slider->value(), s.sliderValue);
            }
        }

        // Either mode of the list drags, and takes drops over this writable library.
        for (int id : {3, 4}) {
            // The size is the same in both rounds, so the id alone makes the difference: 3 is an
            // icon stop and 4 is the plain list.
            browser.viewStyleChanged(32, id);
            EXPECT_TRUE(list->dragEnabled()) << id;
            EXPECT_TRUE(list->acceptDrops()) << id;
        }

        // List style: into a library and back; the top level is the end.
        browser.viewStyleChanged(32, 3);
        EXPECT_FALSE(up->isEnabled());
        // Three key combinations and the button's slot all ask for the parent. At the top level,
        // where the root index is invalid, each of them must do nothing.
        QTest::keyClick(&browser, Qt::Key_Backspace);
        QTest::keyClick(&browser, Qt::Key_Up, Qt::AltModifier);
        QTest::keyClick(&browser, Qt::Key_Left, Qt::AltModifier);
        browser.clickedToParent();
        EXPECT_FALSE(list->rootIndex().isValid());
        EXPECT_FALSE(up->isEnabled());

        // The views work on the proxy, so an index found in the source model has to be mapped
        // before it is handed to the browser. A source index would belong to the wrong model.
        const QModelIndex a = browser.proxy()->mapFromSource(lib.model->index(QStringLiteral("A")));
        browser.activatedItem(a);
        EXPECT_EQ(list->rootIndex(), a);
        EXPECT_TRUE(up->isEnabled());
        // The address bar follows the root of the list, so the two are checked together after each
        // move.
        EXPECT_EQ(bar->item(), a);
        const QModelIndex inner =
            browser.proxy()->mapFromSource(lib.model->index(QStringLiteral("A:Inner")));
        browser.activatedItem(inner);
        EXPECT_EQ(list->rootIndex(), inner);

        // Another style and back keeps the root.
        browser.setContentViewStyle(ContentBrowser::TreeStyle);
        browser.setContentViewStyle(ContentBrowser::ListStyle);
        EXPECT_EQ(list->rootIndex(), inner);
        EXPECT_EQ(bar->item(), inner);

        // From A:Inner the first step up shows A, with Up still enabled. The second reaches the
        // top level, where the root and the address bar's item are both invalid and Up is
        // disabled.
        browser.clickedToParent();
        EXPECT_EQ(list->rootIndex(), a);
        EXPECT_TRUE(up->isEnabled());
        browser.clickedToParent();
        EXPECT_FALSE(list->rootIndex().isValid());
        EXPECT_FALSE(up->isEnabled());
        EXPECT_FALSE(bar->item().isValid());

        // The address bar's choice becomes the root.
        browser.addressBarChanged(inner);
        EXPECT_EQ(list->rootIndex(), inner);
        // Up only acts in list style.
        browser.setContentViewStyle(ContentBrowser::TreeStyle);
        browser.clickedToParent();
        EXPECT_EQ(list->rootIndex(), inner);
    });
}

// Each row selects some items and reads back the enabled state of nine commands, with the model
// writable and the clipboard empty.
TEST(ContentBrowser, CommandsAreEnabledBySelectionAndWritability) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        // The system clipboard may hold something from before. Emptied first, it makes Paste
        // disabled in every row.
        QApplication::clipboard()->clear();
        Browser browser;
        browser.setContentModel(lib.model.get());
        // With one item or none selected, New and Import stay open; Export is closed to a content,
        // since it needs a library. As soon as two items are selected, only Cut, Copy and Delete
        // remain.
        struct {
            const char* name;
            QStringList ids;
            // New, Cut, Copy, Paste, Delete, Rename, Import, Export, Properties
            std::vector<bool> enabled;
        } const rows[] = {
            {"nothing", {}, {true, false, false, false, false, false, true, true, false}},
            {"one library", {"A"}, {true, true, true, false, true, true, true, true, true}},
            {"one content", {"A:Wall"}, {true, true, true, false, true, true, true, false, true}},
            {"library and content",
             {"A", "B:Grass"},
             {false, true, true, false, true, false, false, false, false}},
            {"two contents",
             {"A:Wall", "B:Grass"},
             {false, true, true, false, true, false, false, false, false}},
        };
        // The order has to match the columns of the table behind New, because the results are
        // compared by position. New is a tool button and is read separately.
        const QStringList actions = {"Cu&t",
                                     "&Copy",
                                     "&Paste",
                                     "&Delete",
                                     "Rename",
                                     "Import Library...",
                                     "Export Library...",
                                     "Properties..."};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            browser.select(row.ids);
            std::vector<bool> got = {browser.child<QToolButton>("toolButtonNew")->isEnabled()};
            for (const QString& text : actions)
                got.push_back(browser.action("toolButtonManage", text)->isEnabled());
            EXPECT_EQ(got, row.enabled);
        }
        // Paste follows the clipboard.
        browser.select({"A:Wall"});
        browser.editCopy();
        // Copying leaves the selection as it was, so the menu is updated by hand before Paste is
        // read.
        browser.updateManageMenu();
        EXPECT_TRUE(browser.action("toolButtonManage", "&Paste")->isEnabled());
        // A press on empty space clears the selection and with it the commands.
        browser.resize(400, 600);
        // The click needs real geometry: the viewport's size and the positions of the rows are
        // settled once the widget is shown.
        browser.show();
        orv::ContentTreeView* tree = browser.tree();
        const QPoint empty(tree->viewport()->width() - 2, tree->viewport()->height() - 2);
        // The point lies two pixels inside the lower right corner. If rows ever reached that far,
        // the click would select one of them, so the test stops here instead.
        ASSERT_FALSE(tree->indexAt(empty).isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
        EXPECT_TRUE(browser.selectedIndexes().isEmpty());
        EXPECT_FALSE(browser.action("toolButtonManage", "Properties...")->isEnabled());
    });
}

TEST(ContentBrowserCommands, NewLibraryGoesBesideAContentOrIntoALibrary) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        Browser browser;
        browser.setContentModel(lib.model.get());
        // The cases share one library and run in order. The fourth depends on the second:
        // A:Library exists by then, so the next free id is A:Library-0. With nothing selected the
        // library goes to the top level and its id has no prefix.
        struct {
            const char* name;
            QStringList selected;
            const char* listRoot; // list style with this library shown, when set
            const char* created;
        } const cases[] = {
            {"beside a content", {"B:Grass"}, nullptr, "B:Library"},
            {"inside a library", {"A"}, nullptr, "A:Library"},
            {"nothing selected", {}, nullptr, "Library"},
            {"two of one library", {"A:Wall", "A:Library"}, nullptr, "A:Library-0"},
            {"shown library in list style", {"A:Wall"}, "A:Inner", "A:Inner:Library"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // List style is left on afterwards, which is harmless because this is the last case.
            // It shows that the library on display wins over the selected A:Wall, which lies in A.
            if (c.listRoot) {
                browser.viewStyleChanged(32, 3);
                browser.activatedItem(
                    browser.proxy()->mapFromSource(lib.model->index(QString(c.listRoot))));
            }
            browser.select(c.selected);
            browser.newLibrary();
            EXPECT_TRUE(lib.manager->libraryExists(W(c.created)));
            // The new library is the selection.
            ASSERT_EQ(browser.selectedIndexes().size(), 1);
            EXPECT_EQ(browser.selectedIndexes().front().data(ContentModel::IdRole).toString(),
                      c.created);
        }
    });
}

TEST(ContentBrowserCommands, NewStylesColoursAndModels) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        Browser browser;
        browser.setContentModel(lib.model.get());
        svtest::ScopedPrompt prompt;

        browser.select({"B"});
        browser.newStyleBarrier();
        browser.select({"B"});
        // B:Barrier is taken by the first call, so this one gets the suffix -0. Numbering starts
        // at 0, not 1, and the names must differ as well as the ids.
        browser.newStyleBarrier();
        EXPECT_EQ(lib.contents(L"B"),
                  (std::set<std::wstring>{L"B:Barrier", L"B:Barrier-0", L"B:Grass"}));
        EXPECT_NE(lib.manager->getContent(L"B:Barrier")->name,
                  lib.manager->getContent(L"B:Barrier-0")->name);
        EXPECT_EQ(lib.manager->getContent(L"B:Barrier")->type, Content::BarrierType);

        // Colour: cancelled, then opaque white.
        browser.select({"A:Inner"});
        // Answers are queued before the command that asks for them. False stands for a cancelled
        // dialog, and nothing may be stored then.
        prompt->answerColor(false, 0);
        browser.newColor();
        EXPECT_TRUE(lib.contents(L"A:Inner").empty());
        // The value has full alpha, red, green and blue. It is stored as text, an x followed by
        // eight hexadecimal digits.
        prompt->answerColor(true, 0xFFFFFFFFu);
        browser.newColor();
        ASSERT_EQ(lib.contents(L"A:Inner").size(), 1u);
        // The temporary set lives until the end of the full expression, so the id taken from it
        // stays valid during the getContent call. The cast gives null if the content is of another
        // type.
        const auto* colour = dynamic_cast<const orv::Material*>(
            lib.manager->getContent(*lib.contents(L"A:Inner").begin()));
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->name, L"Color");
        EXPECT_EQ(colour->colorOrTexture, L"xFFFFFFFF");

        // Model: cancelled, then a file.
        browser.select({"A:Inner"});
        // An empty list of files stands for a cancelled file dialog, and the library keeps its
        // single colour.
        prompt->answerFile(Kind::OpenFile, {});
        browser.newModel();
        EXPECT_EQ(lib.contents(L"A:Inner").size(), 1u);
        prompt->answerFile(Kind::OpenFile, {L"/models/tower.sff"});
        browser.newModel();
        ASSERT_EQ(lib.contents(L"A:Inner").size(), 2u);
        const auto* model = dynamic_cast<const orv::InstancedModelContent*>(
            lib.manager->getContent(L"A:Inner:InstancedModel"));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->modelFile, L"/models/tower.sff");

        const auto requests = prompt->requests();
        // Two colour and two file dialogs, the cancelled ones included. Indexes 0 and 2 are the
        // first of each pair.
        ASSERT_EQ(requests.size(), 4u);
        EXPECT_EQ(requests[0].kind, Kind::Color);
        EXPECT_EQ(requests[0].title, L"Select A Color");
        EXPECT_EQ(requests[2].kind, Kind::OpenFile);
        EXPECT_EQ(requests[2].title, L"Add Model Content");
        EXPECT_EQ(requests[2].filter, L"Model Files (*.sff)");
        EXPECT_EQ(requests[2].text, App().GetUserDataPath().toStdWString());
    });
}

TEST(ContentBrowserCommands, FailuresWhenIdsRunOutAreShownAsErrors) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        ASSERT_TRUE(lib.manager->createLibrary(L"Full"));
        ASSERT_TRUE(lib.manager->saveContent(orv::BarrierStyle(L"Full:Barrier", L"b")));
        ASSERT_TRUE(lib.manager->createLibrary(L"Full:Library"));
        // The other 999 of each are laid beside them on disk: storing each through the library
        // would take far longer.
        const std::filesystem::path full = std::filesystem::path(lib.dir.path()) / "lib" / "Full";
        // The plain name plus the suffixes -0 to -998 makes 1000 ids, which uses up what the
        // browser will try for a barrier and for a library.
        for (int i = 0; i <= 998; ++i) {
            const std::string n = std::to_string(i);
            std::filesystem::copy_file(full / "Barrier.content",
                                       full / ("Barrier-" + n + ".content"));
            std::filesystem::create_directory(full / ("Library-" + n));
        }
        // The files were added without the manager's knowledge, so its cached view of the folder
        // has to go before the model is built on it.
        lib.manager->clearCache();
        lib.makeModel();
        Browser browser;
        browser.setContentModel(lib.model.get());
        svtest::ScopedPrompt prompt;
        // One answer for each of the two error boxes expected below.
        prompt->answerMessage(UiPrompt::Ok);
        prompt->answerMessage(UiPrompt::Ok);
        browser.select({"Full"});
        browser.newStyleBarrier();
        browser.select({"Full"});
        browser.newLibrary();
        const auto requests = prompt->requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& r : requests) {
            EXPECT_EQ(r.title, L"Error");
            EXPECT_EQ(r.icon, UiPrompt::Icon::Warning);
            EXPECT_EQ(r.buttons, UiPrompt::Ok);
        }
        EXPECT_EQ(requests[0].text, L"Unable to generate a unique Id for the new content.");
        EXPECT_EQ(requests[1].text, L"Unable to generate a unique name for the new library.");
        // Both counts stay at 1000: a failed command leaves nothing half made behind.
        EXPECT_EQ(lib.contents(L"Full").size(), 1000u);
        EXPECT_EQ(lib.libraries(L"Full").size(), 1000u);
    });
}

// The steps build on each other: the paste adds a second content to B, the delete takes the first
// one away, and the later steps work on the copy that is left.
TEST(ContentBrowserCommands, ClipboardDeleteRenameAndProperties) {
    fwtest::RunIsolated([] {
        App();
        Library lib;
        lib.makeModel();
        Browser browser;
        browser.setContentModel(lib.model.get());
        browser.resize(400, 600);
        // Shown because the rename at the end looks for an editor that is visible, which a child
        // of a hidden window would not be.
        browser.show();
        svtest::ScopedPrompt prompt;

        // Cut only says it cannot.
        browser.select({"A:Wall"});
        prompt->answerMessage(UiPrompt::Close);
        browser.editCut();
        // The content is still there although Cut was called, so the command must not remove
        // anything after its message.
        EXPECT_EQ(lib.contents(L"A"), std::set<std::wstring>{L"A:Wall"});

        // Copy, then paste into B.
        browser.editCopy();
        browser.select({"B"});
        browser.editPaste();
        EXPECT_EQ(lib.contents(L"A"), std::set<std::wstring>{L"A:Wall"});
        // The id given to the copy is not pinned down here, only that it sits beside B:Grass.
        ASSERT_EQ(lib.contents(L"B").size(), 2u);

        // Delete asks once; No keeps everything.
        browser.select({"A:Wall", "B:Grass"});
        prompt->answerMessage(UiPrompt::No);
        browser.editDelete();
        EXPECT_EQ(lib.contents(L"A"), std::set<std::wstring>{L"A:Wall"});
        // Refusing keeps the selection, so the second call asks about the same two items without
        // selecting them again.
        prompt->answerMessage(UiPrompt::Yes);
        browser.editDelete();
        EXPECT_TRUE(lib.contents(L"A").empty());
        // Two contents minus B:Grass leaves the pasted copy, which was not part of the selection.
        EXPECT_EQ(lib.contents(L"B").size(), 1u);

        // Properties of one item; activating a content ends there too.
        browser.select({"A:Inner"});
        prompt->answerMessage(UiPrompt::Ok);
        browser.editProperties();
        // Takes whatever content is left in B, so the test does not rely on the id that pasting
        // chose. After the deletion that is the pasted copy, despite the variable's name.
        const QModelIndex grass = browser.proxy()->mapFromSource(
            lib.model->index(*lib.contents(L"B").begin() == L"B:Grass"
                                 ? QStringLiteral("B:Grass")
                                 : QString::fromStdWString(*lib.contents(L"B").begin())));
        prompt->answerMessage(UiPrompt::Ok);
        browser.activatedItem(grass);

        const auto requests = prompt->requests();
        // One box for Cut, two for Delete and two for the properties. Copy and Paste ask nothing.
        ASSERT_EQ(requests.size(), 5u);
        EXPECT_EQ(requests[0].title, L"Edit Cut");
        EXPECT_EQ(requests[0].text, L"This operation is not supported at the moment.");
        EXPECT_EQ(requests[0].buttons, UiPrompt::Close);
        for (int i : {1, 2}) {
            EXPECT_EQ(requests[i].title, L"Deleting Content");
            EXPECT_EQ(requests[i].text, L"Delete the selected content?");
            EXPECT_EQ(requests[i].buttons, UiPrompt::Yes | UiPrompt::No);
        }
        EXPECT_EQ(requests[3].title, L"Edit Content");
        EXPECT_EQ(requests[3].text, L"Placeholder for content editor.\nId = A:Inner");
        EXPECT_EQ(requests[3].buttons, UiPrompt::Ok);
        // The first 37 characters are the fixed part up to and including "Id = ". What follows is
        // the id of the pasted copy, which is left open.
        EXPECT_EQ(requests[4].text.substr(0, 37), L"Placeholder for content editor.\nId = ");

        // The favourite column toggles the mark instead.
        const std::wstring left = *lib.contents(L"B").begin();
        const QModelIndex item =
            browser.proxy()->mapFromSource(lib.model->index(QString::fromStdWString(left)));
        // Column 1 of the same row is the favourite mark. The first activation adds the property
        // and the second removes it, so an unmarked content has no such entry at all.
        browser.activatedItem(item.sibling(item.row(), 1));
        EXPECT_EQ(lib.manager->getContent(left)->properties.count(L"favorite"), 1u);
        browser.activatedItem(item.sibling(item.row(), 1));
        EXPECT_EQ(lib.manager->getContent(left)->properties.count(L"favorite"), 0u);

        // Rename opens the view's editor on the one selected item.
        browser.select({"B"});
        browser.editRename();
        QLineEdit* editor = nullptr;
        // Item views place their editors as children of the viewport. The visibility check skips
        // line edits that exist but are not open.
        for (QLineEdit* e : browser.tree()->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), "B");
        EXPECT_NE(editor->validator(), nullptr);
    });
}

// Walks the tree below parent depth first. With libraries set it counts libraries and ignores
// type; otherwise it counts the contents of that type. Contents are not descended into.
int CountNodes(const ContentModel& model, const QModelIndex& parent, int type, bool libraries) {
    int n = 0;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const bool library = index.data(ContentModel::IsLibraryRole).toBool();
        if (library) {
            n += libraries ? 1 : 0;
            // Runs in both modes, because contents can sit at any depth of libraries.
            n += CountNodes(model, index, type, libraries);
        } else if (!libraries && index.data(ContentModel::TypeRole).toInt() == type) {
            ++n;
        }
    }
    return n;
}

TEST(ContentBrowserCommands, TestLibraryIsMadeOnceAndTheLegacyCommandSwitchesBack) {
    fwtest::RunIsolated([] {
        DocumentApp& app = App();
        Browser browser;
        QMenu* testing = browser.menuOf("toolButtonManage")->actions().back()->menu();
        QAction* legacy = testing->actions()[0];
        QAction* test = testing->actions()[1];
        // Opened before the first trigger, as the messages of every switch are counted at the end.
        svtest::LogCapture log;
        test->trigger();
        ContentModel* model = browser.contentModel();
        ASSERT_NE(model, nullptr);
        EXPECT_FALSE(model->isReadOnly());
        EXPECT_FALSE(browser.isUsingDocumentContentModel());
        // The second trigger must find the existing model: the pointer stays the same, and the
        // counts below would rise if the contents were made again.
        test->trigger();
        EXPECT_EQ(browser.contentModel(), model);
        // The type is not looked at when libraries are counted, so -1 is only a filler.
        EXPECT_EQ(CountNodes(*model, {}, -1, true), 21);
        EXPECT_EQ(CountNodes(*model, {}, Content::BarrierType, false), 21);
        EXPECT_EQ(CountNodes(*model, {}, Content::CoverageType, false), 21);
        // A valid index for this id shows that the libraries nest at least three deep.
        EXPECT_TRUE(model->index(QStringLiteral("Library-2:Library-2-1:Library-2-1-1")).isValid());
        EXPECT_EQ(model->index(QStringLiteral("Library-1:Library-1-0:Coverage-1"))
                      .data(ContentModel::NameRole)
                      .toString(),
                  "Coverage 1");
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
            "/contentbrowsertest";
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

        // Back to the documents: none is active, so nothing is shown.
        legacy->trigger();
        EXPECT_TRUE(browser.isUsingDocumentContentModel());
        EXPECT_EQ(browser.contentModel(), nullptr);
        CityDocument doc;
        // Set directly, without the activation signal. The legacy command therefore has to ask the
        // application for its active document.
        app.active = &doc;
        test->trigger();
        EXPECT_EQ(browser.contentModel(), model);
        legacy->trigger();
        ASSERT_NE(browser.contentModel(), nullptr);
        EXPECT_TRUE(browser.contentModel()->isReadOnly());
        // The document is a local of this body, so the application must not keep its address.
        app.active = nullptr;
        const auto infos = log.messages(log4cplus::INFO_LOG_LEVEL);
        // The test library was chosen three times, twice in a row at the start and once after the
        // switch back. The message is written each time, even when the model is already the one
        // shown. The legacy library was chosen twice, and its first message came with no document
        // active.
        EXPECT_EQ(std::count(infos.begin(), infos.end(), "Set ContentManager = Test (read-write)"),
                  3);
        EXPECT_EQ(std::count(infos.begin(), infos.end(),
                             "Set ContentManager = LegacyAPIWrapper (read-only)"),
                  2);
    });
}

} // namespace content_browser_test
