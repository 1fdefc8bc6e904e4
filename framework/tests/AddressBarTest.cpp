// The breadcrumb bar over a three-level item model: the buttons of the current path, the
// menus of each level's children filtered by the include role, navigation by button, menu
// entry and root button, and the refusal of another model's index.

#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/AddressBar.h"
#include "svtest/LogCapture.h"

namespace address_bar_test {

using orv::AddressBar;

constexpr int kFolderRole = Qt::UserRole + 1;

// Library
//   Buildings            (folder)
//     Houses             (folder)
//       Terraced         (no folder flag)
//       Detached         (folder flag false)
//     Towers             (folder flag false)
//     Barns              (data that is no boolean)
//   Trees                (folder)
//     Oak                (folder flag false)
struct Library {
    Library() {
        auto* buildings = Item("Buildings", true);
        auto* houses = Item("Houses", true);
        houses->appendRow(new QStandardItem(QStringLiteral("Terraced")));
        houses->appendRow(Item("Detached", false));
        buildings->appendRow(houses);
        buildings->appendRow(Item("Towers", false));
        auto* barns = new QStandardItem(QStringLiteral("Barns"));
        barns->setData(QVariant::fromValue(QPoint(1, 2)), kFolderRole);
        buildings->appendRow(barns);
        auto* trees = Item("Trees", true);
        trees->appendRow(Item("Oak", false));
        model.appendRow(buildings);
        model.appendRow(trees);
    }
    static QStandardItem* Item(const char* text, bool folder) {
        auto* item = new QStandardItem(QString::fromLatin1(text));
        item->setData(folder, kFolderRole);
        return item;
    }
    QModelIndex at(std::vector<int> rows) const {
        QModelIndex index;
        for (int row : rows)
            index = model.index(row, 0, index);
        return index;
    }
    QStandardItemModel model;
};

std::vector<QToolButton*> PathButtons(const AddressBar& bar) {
    std::vector<QToolButton*> out;
    auto* path = bar.findChild<QToolBar*>();
    for (QAction* action : path->actions())
        out.push_back(qobject_cast<QToolButton*>(path->widgetForAction(action)));
    return out;
}

QStringList Texts(const std::vector<QToolButton*>& buttons) {
    QStringList out;
    for (QToolButton* button : buttons)
        out << button->text();
    return out;
}

QStringList MenuTexts(const QToolButton* button) {
    QStringList out;
    if (button->menu())
        for (QAction* action : button->menu()->actions())
            out << action->text();
    return out;
}

TEST(AddressBar, ShowsOneButtonPerLevelWithAMenuOfItsChildren) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Library library;
        AddressBar bar;
        EXPECT_EQ(bar.objectName(), "AddressBar");
        auto* root = bar.findChild<QToolButton*>("toolButtonRootAddressBar");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->toolTip(), "Display the root library");
        EXPECT_TRUE(root->autoRaise());
        EXPECT_EQ(root->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_FALSE(root->icon().isNull());
        EXPECT_EQ(bar.displayRole(), Qt::DisplayRole);
        EXPECT_EQ(bar.includeRole(), -1);

        bar.setModel(&library.model);
        EXPECT_EQ(bar.model(), &library.model);
        EXPECT_FALSE(bar.item().isValid());
        EXPECT_TRUE(PathButtons(bar).empty()); // the top: only the root button

        QSignalSpy changed(&bar, &AddressBar::itemChanged);
        const QModelIndex terraced = library.at({0, 0, 0});
        bar.setItem(terraced);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(bar.item(), terraced);
        EXPECT_EQ(bar.itemPath(),
                  QList<QModelIndex>({library.at({0}), library.at({0, 0}), terraced}));
        const auto buttons = PathButtons(bar);
        ASSERT_EQ(buttons.size(), 3u);
        EXPECT_EQ(Texts(buttons), QStringList({"Buildings", "Houses", "Terraced"}));
        EXPECT_EQ(MenuTexts(buttons[0]), QStringList({"Houses", "Towers", "Barns"}));
        EXPECT_EQ(buttons[0]->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_EQ(MenuTexts(buttons[1]), QStringList({"Terraced", "Detached"}));
        // A level without children: a plain button without arrow.
        EXPECT_EQ(buttons[2]->menu(), nullptr);
        EXPECT_EQ(buttons[2]->popupMode(), QToolButton::DelayedPopup);
        EXPECT_EQ(buttons[2]->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

        // The same item again rebuilds nothing.
        bar.setItem(terraced);
        EXPECT_EQ(PathButtons(bar), buttons);
    });
}

struct IncludeCase {
    std::vector<int> item;
    QStringList firstMenu; // of the first button
    QStringList lastMenu;  // of the last button
    bool lastHasMenu;
};

TEST(AddressBar, TheIncludeRoleLeavesOutChildrenWhoseDataIsFalse) {
    const std::vector<IncludeCase> cases = {
        // Barns' data is no boolean and stays; Towers is left out.
        {{0, 0}, {"Houses", "Barns"}, {"Terraced"}, true},
        // Every child of Trees is left out: no menu at all.
        {{1}, {}, {}, false},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        Library library;
        AddressBar bar;
        bar.setModel(&library.model);
        bar.setIncludeRole(kFolderRole);
        EXPECT_EQ(bar.includeRole(), kFolderRole);
        for (const IncludeCase& c : cases) {
            bar.setItem(library.at(c.item));
            const auto buttons = PathButtons(bar);
            ASSERT_EQ(buttons.size(), c.item.size());
            if (buttons.size() > 1) {
                EXPECT_EQ(MenuTexts(buttons.front()), c.firstMenu);
            }
            EXPECT_EQ(buttons.back()->menu() != nullptr, c.lastHasMenu);
            EXPECT_EQ(MenuTexts(buttons.back()), c.lastMenu);
        }
        // Back to every child.
        bar.setIncludeRole(-1);
        EXPECT_EQ(MenuTexts(PathButtons(bar).back()), QStringList({"Oak"}));
    });
}

TEST(AddressBar, ButtonsMenusAndTheRootButtonNavigateAndAnnounce) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Library library;
        AddressBar bar;
        bar.setModel(&library.model);
        bar.setItem(library.at({0, 0, 0}));
        QSignalSpy changed(&bar, &AddressBar::itemChanged);

        // The first button makes the top level current and drops the deeper ones.
        PathButtons(bar).front()->click();
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), library.at({0}));
        EXPECT_EQ(Texts(PathButtons(bar)), QStringList({"Buildings"}));

        // An entry of the last level's menu goes one level deeper.
        QPointer<QMenu> menu = PathButtons(bar).back()->menu();
        ASSERT_NE(menu, nullptr);
        menu->actions().at(0)->trigger();
        ASSERT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.at(1).at(0).value<QModelIndex>(), library.at({0, 0}));
        EXPECT_EQ(Texts(PathButtons(bar)), QStringList({"Buildings", "Houses"}));

        // The root button: the top, announced even when the bar is already there.
        auto* root = bar.findChild<QToolButton*>("toolButtonRootAddressBar");
        root->click();
        root->click();
        ASSERT_EQ(changed.count(), 4);
        EXPECT_FALSE(changed.at(2).at(0).value<QModelIndex>().isValid());
        EXPECT_FALSE(changed.at(3).at(0).value<QModelIndex>().isValid());
        EXPECT_TRUE(PathButtons(bar).empty());
        // The old path's buttons go once the event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(menu.isNull());
    });
}

TEST(AddressBar, AnIndexOfAnotherModelIsRefusedWithAnError) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Library library;
        Library other;
        AddressBar bar;
        // Without a model nothing is shown or refused.
        bar.setItem(library.at({0}));
        EXPECT_FALSE(bar.item().isValid());
        bar.setModel(&library.model);
        bar.setItem(library.at({1}));
        svtest::LogCapture log;
        bar.setItem(other.at({0, 0}));
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{
                      "AddressBar::setItem : Item index references different model."});
        EXPECT_EQ(bar.item(), library.at({1}));
        EXPECT_EQ(Texts(PathButtons(bar)), QStringList({"Trees"}));

        // A new model starts at its top; a display role of its own labels the buttons.
        other.model.item(0)->setData(QStringLiteral("Houses and more"), Qt::ToolTipRole);
        bar.setModel(&other.model, Qt::ToolTipRole);
        EXPECT_FALSE(bar.item().isValid());
        bar.setItem(other.at({0}));
        EXPECT_EQ(Texts(PathButtons(bar)), QStringList({"Houses and more"}));
        bar.setDisplayRole(Qt::DisplayRole);
        EXPECT_EQ(Texts(PathButtons(bar)), QStringList({"Buildings"}));
    });
}

} // namespace address_bar_test
