// The tree browser offscreen, through its API and QtTest events: rows for properties shown in
// several places, rows following their managers, editing through registered factories, and
// editors that close whenever what they edit, or the factory that made them, goes away.

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "propertybrowser/QtGroupBoxPropertyBrowser.h"
#include "propertybrowser/QtGroupPropertyManager.h"
#include "propertybrowser/QtIntPropertyManager.h"
#include "propertybrowser/QtSpinBoxFactory.h"
#include "propertybrowser/QtTreePropertyBrowser.h"
#include "propertybrowser/QtVariantEditorFactory.h"
#include "propertybrowser/QtVariantPropertyManager.h"

namespace {

// One application object for the program, kept to the end: destroying it at exit would leave
// the offscreen platform's screens unreachable, which the leak check reports.
QApplication& App() {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static
    // like the application itself.
    static int argc = 1;
    static char name[] = "propertybrowser_tests";
    static char* argv[] = {name, nullptr};
    // Made on the first call; later calls return the same object, so every test may call App()
    // without making a second application.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Deleted widgets (closed editors) go with deferred deletion.
void FlushDeletes() {
    // Deferred deletion normally waits for the event loop, which these tests do not keep running.
    // Without this call a closed editor would still exist when a test checks that it is gone. A
    // null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class TreeBrowser : public ::testing::Test {
protected:
    // The application must exist before the first widget is made. Each test then starts with a
    // group "Size" holding three integers, each with range 0 to 100 and value 10. Nothing is in
    // the browser yet, and no factory is registered.
    void SetUp() override {
        App();
        groups = std::make_unique<QtGroupPropertyManager>();
        ints = std::make_unique<QtIntPropertyManager>();
        spins = std::make_unique<QtSpinBoxFactory>();
        browser = std::make_unique<QtTreePropertyBrowser>();
        browser->resize(400, 300);
        group = groups->addProperty("Size");
        for (const char* name : {"Width", "Depth", "Floors"}) {
            QtProperty* p = ints->addProperty(name);
            ints->setRange(p, 0, 100);
            ints->setValue(p, 10);
            group->addSubProperty(p);
        }
        width = group->subProperties()[0];
        depth = group->subProperties()[1];
    }
    // The browser goes first, while the managers and the factory it is connected to still exist.
    // The flush then removes closed editors before the factory that made them is destroyed.
    void TearDown() override {
        browser.reset();
        FlushDeletes();
    }

    QTreeWidgetItem* row(QtBrowserItem* item) const { return browser->treeItem(item); }
    // A property can have several items, one for each place it is shown. This returns the first,
    // or null when the property is not in the browser.
    QtBrowserItem* itemOf(QtProperty* p) const {
        const auto items = browser->items(p);
        return items.isEmpty() ? nullptr : items.first();
    }
    // Searches all descendants of the tree widget. An editor that was closed but not yet deleted
    // can still be found, so a test that needs the newest one calls FlushDeletes first.
    template <class Editor> Editor* openEditor() const {
        return browser->treeWidget()->findChild<Editor*>();
    }
    void show() {
        browser->show();
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
    }

    // Members are destroyed in reverse order: browser, factory, then managers. Keep this order
    // when adding members.
    std::unique_ptr<QtGroupPropertyManager> groups;
    std::unique_ptr<QtIntPropertyManager> ints;
    std::unique_ptr<QtSpinBoxFactory> spins;
    std::unique_ptr<QtTreePropertyBrowser> browser;
    QtProperty* group = nullptr;
    QtProperty* width = nullptr;
    QtProperty* depth = nullptr;
};

// With marking on, a row without a value spans both columns and has a background of its own, while
// rows with values keep the plain look. Turning marking off must also change rows that already
// exist.
TEST_F(TreeBrowser, AGroupOfThreeIntegersWithValuelessRowsMarked) {
    browser->setPropertiesWithoutValueMarked(true);
    QtBrowserItem* top = browser->addProperty(group);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(browser->addProperty(group), nullptr); // already at top level
    ASSERT_EQ(top->children().size(), 3);
    QTreeWidgetItem* groupRow = row(top);
    EXPECT_EQ(groupRow->text(0), "Size");
    EXPECT_EQ(groupRow->text(1), "");
    EXPECT_TRUE(groupRow->isFirstColumnSpanned());
    EXPECT_NE(groupRow->background(0), QBrush());
    const char* names[] = {"Width", "Depth", "Floors"};
    for (int i = 0; i < 3; ++i) {
        QTreeWidgetItem* r = groupRow->child(i);
        EXPECT_EQ(r->text(0), names[i]);
        EXPECT_EQ(r->text(1), "10");
        EXPECT_FALSE(r->isFirstColumnSpanned());
        EXPECT_EQ(r->background(0), QBrush());
    }
    browser->setPropertiesWithoutValueMarked(false);
    EXPECT_FALSE(groupRow->isFirstColumnSpanned());
}

TEST_F(TreeBrowser, RowsFollowTheGraph) {
    browser->addProperty(group);
    QtProperty* other = groups->addProperty("Other");
    browser->addProperty(other);
    // Width now also sits under Other: one row under each parent, both kept current.
    other->addSubProperty(width);
    // An item stands for a place in the tree, not for a property, so Width has one under Size and
    // one under Other.
    ASSERT_EQ(browser->items(width).size(), 2);
    ints->setValue(width, 42);
    for (QtBrowserItem* item : browser->items(width))
        EXPECT_EQ(row(item)->text(1), "42");
    // A new child lands where it was inserted.
    QtProperty* height = ints->addProperty("Height");
    // Inserted after Width, so the order becomes Width, Height, Depth, Floors, and the new row has
    // index 1.
    group->insertSubProperty(height, width);
    EXPECT_EQ(row(itemOf(group))->child(1)->text(0), "Height");
    group->removeSubProperty(height);
    // The row goes, but the property itself still belongs to its manager.
    EXPECT_TRUE(browser->items(height).isEmpty());
    EXPECT_EQ(row(itemOf(group))->childCount(), 3);
    // Renaming shows at once.
    depth->setPropertyName("Length");
    EXPECT_EQ(row(itemOf(depth))->text(0), "Length");
    // Top-level order and removal.
    QtProperty* first = groups->addProperty("First");
    // A null second argument means there is no property to follow, so the new one goes to the
    // front.
    browser->insertProperty(first, nullptr);
    EXPECT_EQ(browser->properties(), (QList<QtProperty*>{first, group, other}));
    EXPECT_EQ(browser->treeWidget()->topLevelItem(0)->text(0), "First");
    browser->removeProperty(group);
    EXPECT_EQ(browser->properties(), (QList<QtProperty*>{first, other}));
    // Removing Size took one of Width's two rows; the one under Other stays.
    EXPECT_EQ(browser->items(width).size(), 1);
    browser->clear();
    EXPECT_EQ(browser->treeWidget()->topLevelItemCount(), 0);
    EXPECT_TRUE(browser->topLevelItems().isEmpty());
}

TEST_F(TreeBrowser, DeletingAManagerRemovesItsRows) {
    browser->addProperty(group);
    // Fetched before the integer manager goes: the group belongs to the other manager, so this
    // item stays valid until groups is reset.
    QtBrowserItem* top = itemOf(group);
    browser->setCurrentItem(itemOf(width));
    // Created after the current item was set, so it counts only what the deletion causes.
    QSignalSpy current(browser.get(), &QtAbstractPropertyBrowser::currentItemChanged);
    ints.reset(); // ASan: nothing dangles in the browser
    EXPECT_TRUE(top->children().isEmpty());
    EXPECT_EQ(row(top)->childCount(), 0);
    // The current row went: the current item is no longer Width's (the view may pick the group).
    EXPECT_TRUE(browser->currentItem() == nullptr || browser->currentItem() == top);
    // At least one rather than exactly one, because the view may move through other rows while the
    // three are being removed.
    EXPECT_GE(current.count(), 1);
    groups.reset();
    EXPECT_TRUE(browser->topLevelItems().isEmpty());
    EXPECT_EQ(browser->treeWidget()->topLevelItemCount(), 0);
    EXPECT_EQ(browser->currentItem(), nullptr);
}

TEST_F(TreeBrowser, EditingAnIntegerThroughTheSpinBoxFactory) {
    // Editors come from the factory registered for the property's manager, so this is set before a
    // row is opened.
    browser->setFactoryForManager(ints.get(), spins.get());
    browser->addProperty(group);
    show();
    QSignalSpy values(ints.get(), &QtIntPropertyManager::valueChanged);
    browser->editItem(itemOf(width));
    QSpinBox* spin = openEditor<QSpinBox>();
    ASSERT_NE(spin, nullptr);
    // A new editor must start with the manager's range and value, not with the spin box's own
    // defaults.
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 100);
    EXPECT_EQ(spin->value(), 10);
    // Selected so that the typed digits replace the 10 instead of being added to it.
    spin->selectAll();
    QTest::keyClicks(spin, "17");
    QTest::keyClick(spin, Qt::Key_Return);
    // Two digits were typed but one change is expected: the 1 that stands there after the first
    // key must not reach the manager.
    ASSERT_EQ(values.count(), 1);
    EXPECT_EQ(values[0][1].toInt(), 17);
    EXPECT_EQ(ints->value(width), 17);
    EXPECT_EQ(row(itemOf(width))->text(1), "17");
    // The manager clamps what it is given, and the open editor follows it.
    ints->setValue(width, 250);
    EXPECT_EQ(ints->value(width), 100);
    EXPECT_EQ(spin->value(), 100);
    ints->setRange(width, 0, 50);
    // Narrowing the range reaches the open editor as both a new maximum and a new value, as 100 no
    // longer fits and becomes 50.
    EXPECT_EQ(spin->maximum(), 50);
    EXPECT_EQ(spin->value(), 50);
}

TEST_F(TreeBrowser, ChangingRowsConfirmsAndClosesTheEditor) {
    browser->setFactoryForManager(ints.get(), spins.get());
    browser->addProperty(group);
    show();
    browser->editItem(itemOf(width));
    // A QPointer turns null when the widget is deleted, which makes the last check possible; a
    // plain pointer would dangle.
    QPointer<QSpinBox> spin = openEditor<QSpinBox>();
    ASSERT_FALSE(spin.isNull());
    spin->selectAll();
    QTest::keyClicks(spin, "23"); // typed, not yet confirmed
    EXPECT_EQ(ints->value(width), 10);
    // Leaving the row must first write the pending 23 to the manager and then close the editor, so
    // that typed input is not lost.
    browser->setCurrentItem(itemOf(depth));
    EXPECT_EQ(ints->value(width), 23);
    FlushDeletes();
    EXPECT_TRUE(spin.isNull());
    EXPECT_EQ(browser->currentItem(), itemOf(depth));
}

TEST_F(TreeBrowser, DisabledAndValuelessRowsOpenNoEditor) {
    browser->setFactoryForManager(ints.get(), spins.get());
    browser->addProperty(group);
    show();
    // Three reasons for having no editor are tried in turn: a disabled property, a group without a
    // value and a manager without a factory.
    width->setEnabled(false);
    browser->editItem(itemOf(width));
    EXPECT_EQ(openEditor<QSpinBox>(), nullptr);
    // The view's own flag has to agree, or the user could still start editing from the row itself.
    EXPECT_FALSE(row(itemOf(width))->flags() & Qt::ItemIsEditable);
    browser->editItem(itemOf(group));
    EXPECT_EQ(openEditor<QSpinBox>(), nullptr) << "a group row has no editor";
    // Without a factory for the manager there is no editor either.
    browser->unsetFactoryForManager(ints.get());
    browser->editItem(itemOf(depth));
    EXPECT_EQ(openEditor<QSpinBox>(), nullptr);
}

TEST_F(TreeBrowser, DeletingTheFactoryOrTheManagerClosesAnOpenEditor) {
    browser->setFactoryForManager(ints.get(), spins.get());
    browser->addProperty(group);
    show();
    browser->editItem(itemOf(width));
    // Held weakly, because the test waits for this widget to be deleted by someone else.
    QPointer<QSpinBox> spin = openEditor<QSpinBox>();
    ASSERT_FALSE(spin.isNull());
    // The factory goes while its editor is open and the browser still has it registered. The
    // editor must close, and the browser must forget the factory, so the later editItem finds
    // none.
    spins.reset();
    FlushDeletes();
    EXPECT_TRUE(spin.isNull());
    ints->setValue(width, 5); // ASan: no factory slot is reached
    browser->editItem(itemOf(width));
    EXPECT_EQ(openEditor<QSpinBox>(), nullptr);

    // Now the other way round: the manager goes while the editor is open. The new factory has to
    // be registered again, since the first registration ended with its factory.
    spins = std::make_unique<QtSpinBoxFactory>();
    browser->setFactoryForManager(ints.get(), spins.get());
    browser->editItem(itemOf(depth));
    spin = openEditor<QSpinBox>();
    ASSERT_FALSE(spin.isNull());
    ints.reset();
    FlushDeletes();
    EXPECT_TRUE(spin.isNull());
    // The surviving factory must not keep a pointer to the deleted manager.
    EXPECT_TRUE(spins->propertyManagers().isEmpty());
}

TEST_F(TreeBrowser, OneFactoryInTwoBrowsers) {
    // Local to the test, so it is destroyed before TearDown, while the shared manager and factory
    // still exist.
    QtTreePropertyBrowser second;
    browser->setFactoryForManager(ints.get(), spins.get());
    second.setFactoryForManager(ints.get(), spins.get());
    browser->addProperty(width);
    second.addProperty(width);
    show();
    second.show();
    browser->editItem(itemOf(width));
    second.editItem(second.items(width).first());
    QSpinBox* mine = openEditor<QSpinBox>();
    QSpinBox* theirs = second.treeWidget()->findChild<QSpinBox*>();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    mine->selectAll();
    QTest::keyClicks(mine, "33");
    QTest::keyClick(mine, Qt::Key_Return);
    // The change travels from the first editor to the manager and from there to the other editor,
    // which is how two editors of one property stay equal.
    EXPECT_EQ(theirs->value(), 33);
    // One browser letting go keeps the factory serving the other.
    browser->unsetFactoryForManager(ints.get());
    // Both browsers registered the same manager, so the factory has to keep it until the second
    // one lets go as well.
    EXPECT_EQ(spins->propertyManagers().size(), 1);
    second.unsetFactoryForManager(ints.get());
    EXPECT_TRUE(spins->propertyManagers().isEmpty());
}

TEST_F(TreeBrowser, TextAndYesNoPropertiesEditAndReadBack) {
    // These two are locals and are gone before TearDown resets the browser, which is why the test
    // empties the browser itself at the end.
    QtVariantPropertyManager variants;
    QtVariantEditorFactory factory;
    browser->setFactoryForManager(&variants, &factory);
    QtVariantProperty* name = variants.addProperty(QVariant::String, "Name");
    QtVariantProperty* favourite = variants.addProperty(QVariant::Bool, "Favorite");
    browser->addProperty(name);
    browser->addProperty(favourite);
    show();
    QSignalSpy values(&variants, &QtVariantPropertyManager::valueChanged);

    browser->editItem(itemOf(name));
    QLineEdit* line = openEditor<QLineEdit>();
    ASSERT_NE(line, nullptr);
    // Unlike the spin box, the line edit passes its text on without Return being pressed.
    QTest::keyClicks(line, "Main St");
    EXPECT_EQ(name->value().toString(), "Main St");
    EXPECT_EQ(row(itemOf(name))->text(1), "Main St");

    browser->editItem(itemOf(favourite));
    // Moving to another row closed the line edit; this deletes it before the next editor is looked
    // up.
    FlushDeletes();
    QCheckBox* box = openEditor<QCheckBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(favourite->value().toBool());
    EXPECT_EQ(row(itemOf(favourite))->text(1), "True");
    // Set from outside, the open box follows without writing back.
    const int before = values.count();
    favourite->setValue(false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(values.count(), before + 1);
    // Takes the rows away while their manager and factory are still alive.
    browser->clear();
}

TEST_F(TreeBrowser, CurrentItemExpansionAndHeader) {
    browser->addProperty(group);
    QSignalSpy current(browser.get(), &QtAbstractPropertyBrowser::currentItemChanged);
    browser->setCurrentItem(itemOf(depth));
    // Setting the same item again is no change, so one signal is expected for the two calls.
    browser->setCurrentItem(itemOf(depth));
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(browser->treeWidget()->currentItem(), row(itemOf(depth)));
    // Picked in the view: the browser's current item follows.
    browser->treeWidget()->setCurrentItem(row(itemOf(width)));
    EXPECT_EQ(browser->currentItem(), itemOf(width));

    QSignalSpy collapsed(browser.get(), &QtTreePropertyBrowser::collapsed);
    // A group starts expanded, so collapsing it below is a real change and is announced once, even
    // though it comes from code and not from a click.
    EXPECT_TRUE(browser->isExpanded(itemOf(group)));
    browser->setExpanded(itemOf(group), false);
    EXPECT_FALSE(browser->isExpanded(itemOf(group)));
    EXPECT_EQ(collapsed.count(), 1);

    browser->setRootIsDecorated(false);
    EXPECT_FALSE(browser->treeWidget()->rootIsDecorated());
    browser->setResizeMode(QtTreePropertyBrowser::Interactive);
    EXPECT_EQ(browser->treeWidget()->header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(browser->resizeMode(), QtTreePropertyBrowser::Interactive);
}

TEST_F(TreeBrowser, ContextMenuRequestsReachTheBrowser) {
    browser->addProperty(group);
    show();
    browser->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(browser.get(), &QWidget::customContextMenuRequested);
    // In a scroll area such as the tree widget, mouse input arrives at the viewport, so the event
    // is sent there.
    QWidget* viewport = browser->treeWidget()->viewport();
    const QPoint at(20, 10);
    // The event needs the same point twice, once in viewport and once in screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    ASSERT_EQ(requested.count(), 1);
    // The position must be in the browser's coordinates, as for any widget's own signal. The
    // viewport is offset inside the browser, for example by the header, so passing on (20, 10)
    // unchanged would place a menu wrongly.
    EXPECT_EQ(requested[0][0].toPoint(), viewport->mapTo(browser.get(), at));
    // Without the custom policy, nothing is announced.
    browser->setContextMenuPolicy(Qt::DefaultContextMenu);
    QApplication::sendEvent(viewport, &event);
    EXPECT_EQ(requested.count(), 1);
}

// The group-box browser: groups as titled boxes in their order, rows whose editors stay open
// until their rows go.
TEST(GroupBoxPropertyBrowserTest, GroupsBecomeBoxesAndEditorsStayOpen) {
    // This test has no fixture, so it makes sure itself that the application exists before the
    // first widget.
    App();
    // The order of these locals matters at the end of the test: the browser is destroyed first,
    // then the factory, then the managers.
    QtGroupPropertyManager groups;
    QtIntPropertyManager ints;
    QtSpinBoxFactory spins;
    QtGroupBoxPropertyBrowser browser;
    browser.setFactoryForManager(&ints, &spins);

    QtProperty* width = ints.addProperty("Width");
    ints.setValue(width, 7);
    QtProperty* size = groups.addProperty("Size");
    QtProperty* x = ints.addProperty("X");
    QtProperty* y = ints.addProperty("Y");
    size->addSubProperty(x);
    size->addSubProperty(y);
    QtBrowserItem* widthItem = browser.addProperty(width);
    QtBrowserItem* sizeItem = browser.addProperty(size);
    ASSERT_TRUE(widthItem && sizeItem);

    // A row: the name and an open editor showing the value.
    ASSERT_NE(browser.label(widthItem), nullptr);
    EXPECT_EQ(browser.label(widthItem)->text(), "Width");
    // Null if the editor is some other kind of widget, which the next check would report.
    auto* spin = qobject_cast<QSpinBox*>(browser.editor(widthItem));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 7);
    EXPECT_EQ(browser.groupBox(widthItem), nullptr);

    // A group: a titled box holding its sub-properties' rows, in their order.
    QGroupBox* box = browser.groupBox(sizeItem);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "Size");
    ASSERT_EQ(sizeItem->children().size(), 2);
    // The parent widget shows that the row really sits inside the box and not beside it.
    EXPECT_EQ(browser.editor(sizeItem->children()[0])->parentWidget(), box);
    EXPECT_EQ(browser.label(sizeItem->children()[1])->text(), "Y");

    // Another property joining leaves the open editors as they are.
    QPointer<QWidget> kept = browser.editor(widthItem);
    browser.addProperty(ints.addProperty("Depth"));
    EXPECT_EQ(kept.data(), browser.editor(widthItem));

    // Removing a group takes its box and rows; clearing the group manager empties the browser
    // of groups but keeps the other rows' editors.
    size->removeSubProperty(y);
    EXPECT_EQ(sizeItem->children().size(), 1);
    QPointer<QGroupBox> gone = box;
    // Deletes Size, and with it the box. No FlushDeletes follows, so the box must be gone when
    // this call returns.
    groups.clear();
    EXPECT_TRUE(gone.isNull());
    // Width and Depth remain; they belong to the integer manager and were added at top level.
    EXPECT_EQ(browser.properties().size(), 2);
    EXPECT_FALSE(kept.isNull());
    // Unlike clearing the groups, this also takes the remaining rows and deletes their editors at
    // once.
    browser.clear();
    EXPECT_TRUE(kept.isNull());
    EXPECT_TRUE(browser.properties().isEmpty());
}

} // namespace
