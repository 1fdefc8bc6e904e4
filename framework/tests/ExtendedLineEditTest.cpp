// Buttons inside line edits and combo boxes: their widths, order, padding and visibility.

#include <QAction>
#include <QProxyStyle>
#include <QStringList>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

namespace extended_line_edit_test {

using orv::ExtendedComboBox;
using orv::ExtendedLineEdit;

// Makes a tool button's size hint exactly the given width, whatever the platform style says.
class FixedWidthStyle : public QProxyStyle {
public:
    explicit FixedWidthStyle(int width) : QProxyStyle("Fusion"), m_width(width) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // Replaces the size of tool buttons alone. The height of 16 has no effect on the results,
        // since the layout stretches a button to the field's height, 24 in the first test.
        if (type == CT_ToolButton)
            return QSize(m_width, 16);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

private:
    int m_width;
};

// A field of 200 by 24 with two buttons whose size hints are 30 and 40. Members are built in
// declaration order and destroyed in reverse, and the order here matters for both.
struct Buttons {
    // Stands first so that the application exists before the line edit is built.
    bool appMade = (fwtest::App(), true);
    ExtendedLineEdit edit;
    QAction first{"first", nullptr};
    QAction second{"second", nullptr};
    // Declared after the line edit, the styles are destroyed before it. That is why the destructor
    // has to remove the buttons itself.
    FixedWidthStyle thirty{30};
    FixedWidthStyle forty{40};
    QToolButton* a = nullptr;
    QToolButton* b = nullptr;

    Buttons() {
        edit.resize(200, 24);
        a = edit.registerButton(&first);
        b = edit.registerButton(&second);
        // A widget does not take ownership of its style, so the fixture keeps both styles alive
        // while the buttons use them.
        a->setStyle(&thirty);
        b->setStyle(&forty);
    }
    ~Buttons() {
        // The buttons go before the styles they use.
        edit.clearButtons();
    }
};

TEST(ExtendedLineEdit, RightButtonsShrinkByTenAndEndAtTheEdge) {
    Buttons t;
    t.edit.refresh();
    // Ten less than the hint: 30 gives 20, and the hint of 40 gives 30 for the other button.
    EXPECT_EQ(t.a->width(), 20);
    EXPECT_EQ(t.b->width(), 30);
    EXPECT_EQ(t.a->height(), 24);
    // The last registered stands at the right edge (x 199 is the last column).
    EXPECT_EQ(t.b->x(), 199 - 30);
    // The first button ends where the second begins: 199 - 30 - 20 = 149.
    EXPECT_EQ(t.a->x(), 199 - 30 - 20);
    EXPECT_EQ(t.a->y(), 0);
    // The padding on the button side is the sum of the shrunken widths, 20 + 30 = 50, which keeps
    // the text clear of the buttons.
    EXPECT_EQ(t.edit.styleSheet(), "QLineEdit { padding: 1px 50px 1px 1px; }");
    // A second layout gives the same.
    t.edit.refresh();
    // The width must be worked out from the size hint each time. Taking ten off the current width
    // would give 10 here.
    EXPECT_EQ(t.a->width(), 20);
    EXPECT_EQ(t.b->x(), 169);
}

TEST(ExtendedLineEdit, LeftReversesTheOrderAndMovesThePadding) {
    Buttons t;
    // No refresh() follows, so changing the side has to lay out the buttons and the padding by
    // itself.
    t.edit.setButtonPosition(ExtendedLineEdit::Left);
    EXPECT_EQ(t.edit.buttonPosition(), ExtendedLineEdit::Left);
    EXPECT_EQ(t.b->x(), 0);
    // The second button fills 0 to 29 at the left edge, so the first starts at 30.
    EXPECT_EQ(t.a->x(), 30);
    EXPECT_EQ(t.edit.styleSheet(), "QLineEdit { padding: 1px 1px 1px 50px; }");
}

TEST(ExtendedLineEdit, HiddenButtonsTakeNoRoomAndTwiceRegisteredIsOne) {
    Buttons t;
    // Registering an action again returns its existing button, and the child count below stays at
    // two.
    EXPECT_EQ(t.edit.registerButton(&t.first), t.a);
    EXPECT_EQ(t.edit.findChildren<QToolButton*>().size(), 2);

    t.edit.setButtonVisible(&t.second, false);
    t.edit.refresh();
    // With the second button hidden, the first moves to the edge at 179 and the padding falls from
    // 50 to 20.
    EXPECT_EQ(t.a->x(), 199 - 20);
    EXPECT_EQ(t.edit.styleSheet(), "QLineEdit { padding: 1px 20px 1px 1px; }");
    t.edit.setButtonVisible(&t.second, true);
    t.edit.refresh();
    EXPECT_EQ(t.edit.styleSheet(), "QLineEdit { padding: 1px 50px 1px 1px; }");

    // Unregistering deletes the button; an action without one changes nothing.
    t.edit.unregisterButton(&t.second);
    // The button this pointed to has been deleted, so the pointer must not be used again.
    t.b = nullptr;
    // An action that was not registered; both calls below have to ignore it.
    QAction stranger("stranger");
    t.edit.unregisterButton(&stranger);
    t.edit.setButtonVisible(&stranger, true);
    EXPECT_EQ(t.edit.findChildren<QToolButton*>().size(), 1);
    t.edit.refresh();
    EXPECT_EQ(t.edit.styleSheet(), "QLineEdit { padding: 1px 20px 1px 1px; }");
    // The fixture's destructor clears once more afterwards, so clearing a field without buttons
    // must do nothing.
    t.edit.clearButtons();
    EXPECT_TRUE(t.edit.findChildren<QToolButton*>().isEmpty());
}

TEST(ExtendedLineEdit, NoButtonsNoPaddingAndAButtonCarriesItsAction) {
    fwtest::App();
    ExtendedLineEdit edit;
    edit.refresh();
    // The button side takes the sum of the widths even when that is zero, so it reads 0px while
    // the other sides keep 1px.
    EXPECT_EQ(edit.styleSheet(), "QLineEdit { padding: 1px 0px 1px 1px; }");
    edit.setButtonPosition(ExtendedLineEdit::Left);
    EXPECT_EQ(edit.styleSheet(), "QLineEdit { padding: 1px 1px 1px 0px; }");

    QAction action("Go");
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
    QToolButton* button = edit.registerButton(&action);
    EXPECT_EQ(button->defaultAction(), &action);
    EXPECT_TRUE(button->autoRaise());
    // A child inherits its parent's cursor, and a line edit shows the text beam, so the button
    // needs an arrow of its own.
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    button->click();
    EXPECT_EQ(triggered, 1);

    // A button made while the field is on screen waits for setButtonVisible.
    ExtendedLineEdit shown;
    // Shown before the button is made: Qt leaves a child hidden when it is created under a visible
    // parent, until it is shown explicitly.
    shown.show();
    QAction late("late");
    QToolButton* lateButton = shown.registerButton(&late);
    EXPECT_TRUE(lateButton->isHidden());
    shown.setButtonVisible(&late, true);
    EXPECT_FALSE(lateButton->isHidden());
}

TEST(ExtendedComboBox, ButtonsGoIntoItsLineEditAndLeaveTheListAlone) {
    fwtest::App();
    ExtendedComboBox box;
    EXPECT_TRUE(box.isEditable());
    ASSERT_NE(box.extendedLineEdit(), nullptr);
    EXPECT_EQ(box.lineEdit(), box.extendedLineEdit());
    EXPECT_EQ(box.extendedLineEdit()->parent(), &box);
    // Two items that the counts below must still find after buttons come and go.
    box.addItems({"one", "two"});
    QAction action("act");
    QToolButton* button = box.registerButton(&action);
    EXPECT_EQ(button->parent(), box.extendedLineEdit());
    EXPECT_EQ(box.registerButton(&action), button);
    box.setButtonPosition(ExtendedLineEdit::Left);
    EXPECT_EQ(box.buttonPosition(), ExtendedLineEdit::Left);
    // The box and its line edit must report the same side, since the buttons live in the line
    // edit.
    EXPECT_EQ(box.extendedLineEdit()->buttonPosition(), ExtendedLineEdit::Left);
    box.setButtonVisible(&action, false);
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(box.count(), 2);
    box.unregisterButton(&action);
    EXPECT_TRUE(box.extendedLineEdit()->findChildren<QToolButton*>().isEmpty());
    // Registered again so that clearButtons() has something to remove.
    box.registerButton(&action);
    box.clearButtons();
    EXPECT_TRUE(box.extendedLineEdit()->findChildren<QToolButton*>().isEmpty());
    EXPECT_EQ(box.count(), 2);
}

} // namespace extended_line_edit_test
