// The range slider: value and positions by decimal places, refused bounds, values outside the
// range clamped or widening it, the suggested bounds of its two menus and the input dialogs
// behind "...", and the field left alone while the user types in it.

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/DoubleSliderWidget.h"
#include "svtest/ScriptedPrompt.h"

namespace double_slider_widget_test {

using orv::DoubleSliderWidget;

// The widget gets no parent, so the returned pointer is its sole owner. The default limits lie far
// outside the ranges used here, so they matter only to tests that pass their own.
std::unique_ptr<DoubleSliderWidget> Make(double minimum, double maximum, double value,
                                         unsigned decimals, bool showMinimum, bool showMaximum,
                                         int lower = -100000, int upper = 100000) {
    // Orientation and title are fixed for all tests; the first test reads the title back.
    return std::make_unique<DoubleSliderWidget>(nullptr, minimum, maximum, value, Qt::Horizontal,
                                                decimals, showMinimum, showMaximum, lower, upper,
                                                QStringLiteral("Height"));
}

// The buttons are found by object name because the widget is tested from outside. A wrong name
// gives null, and the callers dereference the result unchecked.
QToolButton* BoundButton(const DoubleSliderWidget& widget, bool minimum) {
    return widget.findChild<QToolButton*>(minimum ? "minimumButton" : "maximumButton");
}

// Clicks a bound button and returns the menu it popped up.
QMenu* OpenMenu(DoubleSliderWidget& widget, bool minimum) {
    // Menus from earlier clicks may still be children of the widget, so a new one is recognised by
    // the count growing by exactly one. Otherwise the result is null. The click has to return
    // while the menu is open, so this works only with a menu that doesn't block.
    const int before = widget.findChildren<QMenu*>().size();
    BoundButton(widget, minimum)->click();
    const QList<QMenu*> menus = widget.findChildren<QMenu*>();
    return menus.size() == before + 1 ? menus.back() : nullptr;
}

// Texts are collected in display order, so comparing the list checks the order of the suggestions
// as well as their values.
QStringList Entries(const QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

// Counts start at construction, so create this after any setup whose signals should not be
// counted. The widget must already exist, as the spies connect to it directly.
struct Spies {
    explicit Spies(DoubleSliderWidget& w)
        : value(&w, &DoubleSliderWidget::valueChanged),
          edited(&w, &DoubleSliderWidget::valueEdited),
          minimum(&w, &DoubleSliderWidget::minimumChanged),
          maximum(&w, &DoubleSliderWidget::maximumChanged) {}
    int total() const { return value.count() + edited.count() + minimum.count() + maximum.count(); }
    QSignalSpy value, edited, minimum, maximum;
};

TEST(DoubleSliderWidget, PositionsAreValuesTimesTenToTheDecimals) {
    fwtest::RunIsolated([] {
        fwtest::App();
        auto w = Make(0, 1, 0.5, 2, false, false);
        EXPECT_EQ(w->title(), "Height");
        // With 2 decimals the factor is 100, so the range 0 to 1 becomes 0 to 100 and the value
        // 0.5 sits at 50.
        EXPECT_EQ(w->slider()->minimum(), 0);
        EXPECT_EQ(w->slider()->maximum(), 100);
        EXPECT_EQ(w->slider()->value(), 50);
        EXPECT_EQ(w->edit()->text(), "0.50");
        EXPECT_DOUBLE_EQ(w->getValue(), 0.5);
        EXPECT_DOUBLE_EQ(w->getDecimalPlaces(), 2.0);
        // Ticks and steps are a tenth of the span in positions: 100 / 10 = 10.
        EXPECT_EQ(w->slider()->tickInterval(), 10);
        EXPECT_EQ(w->slider()->singleStep(), 10);
        EXPECT_EQ(w->slider()->pageStep(), 10);
        EXPECT_EQ(w->edit()->width(), 50);
        // isHidden is asked instead of isVisible, because the widget is never shown here and
        // isVisible would be false for a button meant to appear too.
        EXPECT_TRUE(BoundButton(*w, true)->isHidden());
        EXPECT_TRUE(BoundButton(*w, false)->isHidden());

        // Values that are not exact in binary still land on their position.
        w->setValue(0.57);
        // In double arithmetic 0.57 * 100 comes out just under 57, so cutting off the fraction
        // would give 56. The position has to be rounded.
        EXPECT_EQ(w->slider()->value(), 57);
        EXPECT_EQ(w->edit()->text(), "0.57");

        // The slider moved by the user: both signals, and the field follows.
        Spies spies(*w);
        // Moving the inner slider directly stands in for the user, which is why valueEdited is
        // expected along with valueChanged.
        w->slider()->setValue(75);
        ASSERT_EQ(spies.value.count(), 1);
        EXPECT_DOUBLE_EQ(spies.value.at(0).at(0).toDouble(), 0.75);
        ASSERT_EQ(spies.edited.count(), 1);
        EXPECT_EQ(w->edit()->text(), "0.75");
        // Set from code: only valueChanged.
        w->modifyValue(0.1);
        // modifyValue adds to the current value: 0.75 + 0.1 = 0.85, position 85. The edited count
        // stays at the 1 left by the slider move.
        EXPECT_EQ(spies.value.count(), 2);
        EXPECT_EQ(spies.edited.count(), 1);
        EXPECT_EQ(w->slider()->value(), 85);

        // Other decimals keep the numbers.
        auto wide = Make(10, 250, 130, 0, true, true);
        // Only the scale changes: 10, 250 and 130 become 1000, 25000 and 13000, and return to the
        // old positions when the decimals go back to 0.
        wide->setDecimalPlaces(2);
        EXPECT_EQ(wide->slider()->minimum(), 1000);
        EXPECT_EQ(wide->slider()->maximum(), 25000);
        EXPECT_EQ(wide->slider()->value(), 13000);
        EXPECT_EQ(wide->edit()->text(), "130.00");
        wide->setDecimalPlaces(0);
        EXPECT_EQ(wide->slider()->minimum(), 10);
        EXPECT_EQ(wide->slider()->maximum(), 250);
        EXPECT_EQ(wide->slider()->value(), 130);
    });
}

TEST(DoubleSliderWidget, RefusedBoundsChangeAndEmitNothing) {
    fwtest::RunIsolated([] {
        fwtest::App();
        auto w = Make(0, 1, 0.5, 2, true, true);
        Spies spies(*w);
        // The minimum must stay strictly below the maximum. Against the range 0 to 1, these calls
        // try a minimum equal to the maximum, one above it, a maximum equal to the minimum, an
        // empty range and a reversed one.
        w->setMinimum(1.0);
        w->setMinimum(QStringLiteral("5"));
        w->setMaximum(0.0);
        w->setRange(0.3, 0.3);
        w->setRange(0.8, 0.2);
        EXPECT_EQ(spies.total(), 0);
        EXPECT_EQ(w->slider()->minimum(), 0);
        EXPECT_EQ(w->slider()->maximum(), 100);

        // Accepted bounds: announced, and the value follows into the range.
        w->setRange(0.6, 0.9);
        ASSERT_EQ(spies.minimum.count(), 1);
        EXPECT_DOUBLE_EQ(spies.minimum.at(0).at(0).toDouble(), 0.6);
        ASSERT_EQ(spies.maximum.count(), 1);
        EXPECT_DOUBLE_EQ(spies.maximum.at(0).at(0).toDouble(), 0.9);
        // The old value 0.5 lies below the new minimum, so it is raised to 0.6 and announced once.
        ASSERT_EQ(spies.value.count(), 1);
        EXPECT_DOUBLE_EQ(spies.value.at(0).at(0).toDouble(), 0.6);
        EXPECT_EQ(w->edit()->text(), "0.60");
        w->setMaximum(0.7);
        EXPECT_EQ(w->slider()->maximum(), 70);
        EXPECT_EQ(spies.value.count(), 1); // 0.6 stays inside
        // Tooltips give the plain number, 0.7, while the field pads to the decimal places, as in
        // 0.60 above.
        EXPECT_EQ(BoundButton(*w, false)->toolTip(), "The maximum value is 0.7. Press to change.");
        EXPECT_EQ(BoundButton(*w, true)->toolTip(), "The minimum value is 0.6. Press to change.");
        // The range 0.6 to 0.7 covers positions 60 to 70, and a tenth of that span is 1.
        EXPECT_EQ(w->slider()->tickInterval(), 1);
    });
}

// One run of setValue(150) on the range 0 to 100. The last two fields are the value and maximum
// expected afterwards; showMaximum decides between clamping and widening.
struct OutsideCase {
    const char* name;
    bool showMaximum;
    int upperLimit;
    double value;
    double maximum;
};

TEST(DoubleSliderWidget, AValueAboveTheRangeIsClampedOrWidensIt) {
    const std::vector<OutsideCase> cases = {
        {"button hidden: clamped", false, 1000, 100, 100},
        {"button shown: widened", true, 1000, 150, 150},
        {"button shown, limit 120: widened to the limit", true, 120, 120, 120},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const OutsideCase& c : cases) {
            SCOPED_TRACE(c.name);
            auto w = Make(0, 100, 50, 0, false, c.showMaximum, -1000, c.upperLimit);
            Spies spies(*w);
            w->setValue(150);
            EXPECT_DOUBLE_EQ(w->getValue(), c.value);
            EXPECT_DOUBLE_EQ(w->getMaximum(), c.maximum);
            // QString::number matches the field only because these widgets have 0 decimals.
            EXPECT_EQ(w->edit()->text(), QString::number(c.value));
            // Widening may announce the value more than once, so only the last signal has to carry
            // the final value.
            ASSERT_GE(spies.value.count(), 1);
            EXPECT_DOUBLE_EQ(spies.value.last().at(0).toDouble(), c.value);
            EXPECT_EQ(spies.maximum.count(), c.showMaximum ? 1 : 0);
        }
        // Below the range likewise, by the minimum button.
        auto w = Make(0, 100, 50, 0, true, false, -1000, 1000);
        // The minimum button is shown and -30 is within the limit of -1000, so the minimum moves
        // down to it.
        w->setValue(-30);
        EXPECT_DOUBLE_EQ(w->getMinimum(), -30);
        EXPECT_DOUBLE_EQ(w->getValue(), -30);
        w->setValue(QStringLiteral("400"));
        // The maximum button is hidden, so 400 is clamped to 100 although the upper limit would
        // allow 1000.
        EXPECT_DOUBLE_EQ(w->getValue(), 100);
    });
}

// The menus are the full expected lists, in order and ending with the dots entry.
struct MenuCase {
    double minimum;
    double maximum;
    QStringList minimumMenu;
    QStringList maximumMenu;
};

TEST(DoubleSliderWidget, BoundMenusSuggestHalvesWideningsAndPowersOfTen) {
    // For 10 to 250 half the width is 120, giving the middle 130 and the widened bounds -110 and
    // 370; the rest are powers of ten. For -5 to 50 half is 27.5 and fractions are dropped: 22,
    // -32 and 77. Minimum menus run downwards, maximum menus upwards.
    const std::vector<MenuCase> cases = {
        {10, 250, {"130", "100", "1", "-110", "..."}, {"100", "130", "370", "1000", "..."}},
        {-5, 50, {"22", "-1", "-10", "-32", "..."}, {"10", "22", "77", "100", "..."}},
        {-250, -100, {"-175", "-325", "-1000", "..."}, {"-175", "-25", "-10", "..."}},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const MenuCase& c : cases) {
            SCOPED_TRACE(c.minimum);
            auto w = Make(c.minimum, c.maximum, c.minimum, 0, true, true);
            QMenu* lower = OpenMenu(*w, true);
            ASSERT_NE(lower, nullptr);
            EXPECT_EQ(Entries(lower), c.minimumMenu);
            lower->close();
            QMenu* upper = OpenMenu(*w, false);
            ASSERT_NE(upper, nullptr);
            EXPECT_EQ(Entries(upper), c.maximumMenu);
            upper->close();
        }
        // Limits keep suggestions beyond them out of the menus.
        auto narrow = Make(10, 250, 100, 0, true, true, 0, 300);
        QMenu* lower = OpenMenu(*narrow, true);
        // Compared with the same range above, -110 falls below the limit 0, and 370 and 1000
        // exceed the limit 300.
        EXPECT_EQ(Entries(lower), QStringList({"130", "100", "1", "..."}));
        lower->close();
        QMenu* upper = OpenMenu(*narrow, false);
        EXPECT_EQ(Entries(upper), QStringList({"100", "130", "..."}));
        upper->close();

        // A number chosen becomes the bound; the value follows into the range.
        QSignalSpy minimum(narrow.get(), &DoubleSliderWidget::minimumChanged);
        lower = OpenMenu(*narrow, true);
        // The first entry is 130. The value 100 would then lie below the minimum, so it moves up
        // to 130 as well.
        lower->actions().at(0)->trigger();
        lower->close();
        EXPECT_DOUBLE_EQ(narrow->getMinimum(), 130);
        EXPECT_DOUBLE_EQ(narrow->getValue(), 130);
        ASSERT_EQ(minimum.count(), 1);
        EXPECT_DOUBLE_EQ(minimum.at(0).at(0).toDouble(), 130);
    });
}

TEST(DoubleSliderWidget, TheDotsEntryAsksThroughThePromptService) {
    using Kind = orv::UiPrompt::Kind;
    fwtest::RunIsolated([] {
        fwtest::App();
        svtest::ScopedPrompt prompt;
        auto w = Make(10, 250, 100, 0, true, true);

        // Answers are queued before the entry is triggered, so the dialog finds its reply waiting
        // and the result can be checked right afterwards.
        prompt->answerInput(Kind::Text, true, L"5");
        QMenu* menu = OpenMenu(*w, true);
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_DOUBLE_EQ(w->getMinimum(), 5);

        // Not below the maximum: said so, nothing changes.
        prompt->answerInput(Kind::Text, true, L"300");
        // A refused number leads to a second prompt, the message, which needs an answer of its
        // own.
        prompt->answerMessage(orv::UiPrompt::Ok);
        menu = OpenMenu(*w, true);
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_DOUBLE_EQ(w->getMinimum(), 5);

        // Cancelled: nothing.
        prompt->answerInput(Kind::Text, false, L"");
        menu = OpenMenu(*w, false);
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_DOUBLE_EQ(w->getMaximum(), 250);

        // The minimum is 5 by now, so a maximum of 4 is refused.
        prompt->answerInput(Kind::Text, true, L"4");
        prompt->answerMessage(orv::UiPrompt::Ok);
        menu = OpenMenu(*w, false);
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_DOUBLE_EQ(w->getMaximum(), 250);

        prompt->answerInput(Kind::Text, true, L"400");
        menu = OpenMenu(*w, false);
        menu->actions().last()->trigger();
        menu->close();
        EXPECT_DOUBLE_EQ(w->getMaximum(), 400);

        const auto requests = prompt->requests();
        // Five inputs and two messages make seven requests. The messages follow the refused
        // inputs, at indexes 2 and 5; the cancelled input at index 3 has none.
        ASSERT_EQ(requests.size(), 7u);
        EXPECT_EQ(requests[0].title, L"Set minimum");
        EXPECT_EQ(requests[0].text, L"Enter a new minimum value:");
        EXPECT_EQ(requests[2].kind, Kind::Message);
        EXPECT_EQ(requests[2].icon, orv::UiPrompt::Icon::Information);
        EXPECT_EQ(requests[2].title, L"Minimum value could not be set");
        EXPECT_EQ(requests[2].text, L"The new minimum value must be lower than the maximum value.");
        EXPECT_EQ(requests[3].title, L"Set maximum");
        EXPECT_EQ(requests[3].text, L"Enter a new maximum value:");
        EXPECT_EQ(requests[5].title, L"Maximum value could not be set");
        EXPECT_EQ(requests[5].text, L"The new maximum value must be lager than the minimum value.");
        // Nothing left over shows that every scripted answer was asked for.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

TEST(DoubleSliderWidget, TypingInTheFocusedFieldIsNotOverwritten) {
    fwtest::RunIsolated([] {
        fwtest::App();
        auto w = Make(0, 10, 2, 2, false, false);
        w->show();
        // A field can hold keyboard focus only in the active window, so the widget is shown and
        // activated first.
        QApplication::setActiveWindow(w.get());
        w->edit()->setFocus();
        ASSERT_TRUE(w->edit()->hasFocus());
        // Emptied before the spy exists, so the typed text stands alone and clearing is not
        // counted as an edit.
        w->edit()->clear();
        QSignalSpy edited(w.get(), &DoubleSliderWidget::valueEdited);
        QTest::keyClicks(w->edit(), QStringLiteral("7.5"));
        // The text stays 7.5 and is not padded to 7.50, which would disturb the typing.
        EXPECT_EQ(w->edit()->text(), "7.5");
        EXPECT_EQ(w->slider()->value(), 750);
        // Keys arrive one at a time and may each report an edit, so only the last signal is
        // compared.
        ASSERT_GE(edited.count(), 1);
        EXPECT_DOUBLE_EQ(edited.last().at(0).toDouble(), 7.5);
        // Set from code while the user types: the field keeps the typed text.
        w->setValue(3);
        EXPECT_EQ(w->edit()->text(), "7.5");
        EXPECT_EQ(w->slider()->value(), 300);
        // Once focus is gone, the next value set from code is written to the field again, padded
        // to 2 decimals.
        w->edit()->clearFocus();
        w->setValue(4);
        EXPECT_EQ(w->edit()->text(), "4.00");
    });
}

TEST(DoubleSliderWidget, BoundButtonsShowADot) {
    fwtest::RunIsolated([] {
        fwtest::App();
        auto w = Make(0, 1, 0.5, 2, true, true);
        QToolButton* button = BoundButton(*w, true);
        EXPECT_EQ(button->size(), QSize(14, 14));
        const QImage dot = button->icon().pixmap(10, 10).toImage();
        ASSERT_EQ(dot.size(), QSize(10, 10));
        // Rows and columns counted from 1, as drawn.
        auto black = [&](int row, int column) {
            // QImage::pixel takes x before y and counts from 0, so black(4, 5) reads pixel(4, 3).
            // Only full opacity is tested, not the colour.
            return qAlpha(dot.pixel(column - 1, row - 1)) == 255;
        };
        // Points inside the dot are paired with neighbours just outside it, such as (4, 5) with
        // (4, 4), so a shifted or resized dot fails.
        EXPECT_TRUE(black(4, 5));
        EXPECT_TRUE(black(4, 6));
        EXPECT_FALSE(black(4, 4));
        EXPECT_TRUE(black(5, 4));
        EXPECT_TRUE(black(6, 7));
        EXPECT_FALSE(black(5, 8));
        EXPECT_TRUE(black(7, 5));
        EXPECT_FALSE(black(8, 5));
        EXPECT_FALSE(black(1, 1));
    });
}

} // namespace double_slider_widget_test
