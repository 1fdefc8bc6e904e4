// The button slider: stops of three interpolated and three fixed buttons, the value read and
// set between them, the nearest button reported while sliding, the refusals of misplaced
// buttons, and the signals of a click.

#include <string>
#include <vector>

#include <QFrame>
#include <QLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ButtonSlider.h"
#include "svtest/LogCapture.h"

namespace button_slider_test {

using orv::ButtonSlider;

// Checks how slider positions from 0 to 99 map to button values and back, through a subclass that
// republishes inherited lookups and reaches the inner slider and layout by object name. Tests
// build fresh widgets inside an isolated run, after fwtest::App(), because Qt needs an application
// object before any widget. Most start from the same six buttons, with interpolated stops above
// fixed ones. Moves of the inner slider then come out as a value and a button id, while setValue()
// and clicks travel the other way and move the slider.
class Slider : public ButtonSlider {
public:
    using ButtonSlider::buttonAt;
    using ButtonSlider::buttonIndex2SliderValue;
    using ButtonSlider::buttonType;
    using ButtonSlider::sliderValue2ButtonIndex;
    using ButtonSlider::totalButtonCount;

    // The lookup goes by object name, so renaming the inner slider makes this return null at run
    // time while the test still compiles.
    QSlider* slider() const { return findChild<QSlider*>(QStringLiteral("slider")); }
    QLayout* column() const { return findChild<QLayout*>(QStringLiteral("verticalLayoutButtons")); }

    // Icon sizes 128, 64, 32 (ids 0..2), then list, details and tree views (ids 3..5).
    void addViewButtons() {
        // The interpolated values must fall strictly from top to bottom, here 128, 64, 32. The
        // fixed values are negative, so they cannot be mistaken for a size. A failed ASSERT leaves
        // just this helper, and the calling test carries on with fewer buttons.
        ASSERT_TRUE(addButton(InterpolatedButton, 0, QStringLiteral("Large"), 128));
        ASSERT_TRUE(addButton(InterpolatedButton, 1, QStringLiteral("Medium"), 64));
        ASSERT_TRUE(addButton(InterpolatedButton, 2, QStringLiteral("Small"), 32));
        ASSERT_TRUE(addButton(FixedButton, 3, QStringLiteral("List"), -1));
        ASSERT_TRUE(addButton(FixedButton, 4, QStringLiteral("Details"), -2));
        ASSERT_TRUE(addButton(FixedButton, 5, QStringLiteral("Tree"), -3));
    }
};

TEST(ButtonSlider, StopsLieEvenlyFromTheTopWithTheirButtonsInTheColumn) {
    // Six stops leave five gaps over 0 to 99, so the top gap is 19 steps and the others are 20.
    // The interpolation cases further down depend on that 19.
    const std::vector<int> positions = {99, 80, 60, 40, 20, 0};
    fwtest::RunIsolated([&] {
        fwtest::App();
        Slider slider;
        slider.addViewButtons();
        EXPECT_EQ(slider.slider()->minimum(), 0);
        EXPECT_EQ(slider.slider()->maximum(), 99);
        EXPECT_EQ(slider.totalButtonCount(), 6);
        EXPECT_EQ(slider.buttonCount(ButtonSlider::InterpolatedButton), 3);
        EXPECT_EQ(slider.buttonCount(ButtonSlider::FixedButton), 3);
        // Six buttons take two layout items apiece, a separator and the button. The count is
        // asserted first because itemAt() returns null past the end and the loop dereferences its
        // result.
        ASSERT_EQ(slider.column()->count(), 12);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(slider.buttonIndex2SliderValue(i), positions[static_cast<size_t>(i)]);
            EXPECT_EQ(slider.buttonId(slider.buttonAt(i)), i);
            // Separator, then button.
            auto* line = qobject_cast<QFrame*>(slider.column()->itemAt(2 * i)->widget());
            ASSERT_NE(line, nullptr);
            // The separator's frame shows the kind of button under it: none above interpolated
            // buttons, a horizontal line above fixed ones.
            EXPECT_EQ(line->frameShape(), i < 3 ? QFrame::NoFrame : QFrame::HLine);
            EXPECT_EQ(slider.column()->itemAt(2 * i + 1)->widget(), slider.buttonAt(i));
        }
        // An index outside 0 to 5 yields 0, which is also the position of the last stop, so 0
        // alone does not tell a caller that the index was bad.
        EXPECT_EQ(slider.buttonIndex2SliderValue(6), 0);
        EXPECT_EQ(slider.buttonIndex2SliderValue(-1), 0);
        EXPECT_EQ(slider.buttonAt(6), nullptr);
        // With a type given, the index counts within that type: fixed button 0 is button 3 of the
        // whole column, and fixed index 3 is already past the end.
        EXPECT_EQ(slider.buttonAt(ButtonSlider::FixedButton, 0), slider.buttonAt(3));
        EXPECT_EQ(slider.buttonAt(ButtonSlider::FixedButton, 3), nullptr);
        EXPECT_EQ(slider.buttonValue(4), -2);
        // An unknown id gets defaults instead of an error: value 0 and type FixedButton.
        EXPECT_EQ(slider.buttonValue(42), 0);
        EXPECT_EQ(slider.buttonType(42), ButtonSlider::FixedButton);
        QToolButton stranger;
        EXPECT_EQ(slider.buttonId(&stranger), -1);
        auto* large = qobject_cast<QToolButton*>(slider.buttonAt(0));
        EXPECT_EQ(large->text(), "Large");
        EXPECT_EQ(large->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(large->autoRaise());
    });
}

struct SetCase {
    int value;
    int position; // -1: the slider stays
    int readBack;
};

TEST(ButtonSlider, SetValueFindsTheStopOrInterpolatesBetweenTwo) {
    const std::vector<SetCase> cases = {
        {96, 89, 94},                 // 80 + 32/64 x 19 = 89.5; read back 64 + 64 x 9/19 = 94.3
        {48, 70, 48},                 // 60 + 16/32 x 20
        {-2, 20, -2},                 // a fixed stop
        {128, 99, 128},               // a stop's own value
        {32, 60, 32},   {500, -1, 0}, // outside every stop: unchanged
        {-7, -1, 0},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const SetCase& c : cases) {
            SCOPED_TRACE(c.value);
            Slider slider;
            slider.addViewButtons();
            // 33 is not an expected position in the table, so a slider still at 33 proves that the
            // value was refused.
            slider.slider()->setValue(33);
            slider.setValue(c.value);
            if (c.position == -1) {
                EXPECT_EQ(slider.slider()->value(), 33);
            } else {
                // Positions are whole steps, so a value may not survive the round trip: 96 lands
                // on 89.5, is cut to 89 and reads back as 94, while 48 lands exactly on 70 and
                // reads back unchanged.
                EXPECT_EQ(slider.slider()->value(), c.position);
                EXPECT_EQ(slider.value(), c.readBack);
            }
        }
    });
}

struct SlideCase {
    int position;
    int value;
    int nearestId;
};

TEST(ButtonSlider, SlidingReportsTheValueAndTheNearestButton) {
    // Between 128 and 32 the value is interpolated. Next to a fixed stop it snaps: 52 is 8 steps
    // from stop 60 and 12 from stop 40, so it reports 32, while 45 is nearer to 40 and reports -1.
    const std::vector<SlideCase> cases = {
        {99, 128, 0}, {89, 94, 0}, {81, 67, 1}, // 64 + 64 x 1/19
        {70, 48, 1},  {52, 32, 2}, {45, -1, 3}, {40, -1, 3}, {25, -2, 4}, {5, -3, 5}, {0, -3, 5},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        Slider slider;
        slider.addViewButtons();
        // QSlider signals only real changes. Starting at 50, with neighbouring cases at different
        // positions, makes every setValue() in the loop a move that must be reported once.
        slider.slider()->setValue(50);
        QSignalSpy reported(&slider, &ButtonSlider::valueChanged);
        for (const SlideCase& c : cases) {
            SCOPED_TRACE(c.position);
            reported.clear();
            slider.slider()->setValue(c.position);
            ASSERT_EQ(reported.count(), 1);
            EXPECT_EQ(reported.at(0).at(0).toInt(), c.value);
            EXPECT_EQ(reported.at(0).at(1).toInt(), c.nearestId);
            EXPECT_EQ(slider.value(), c.value);
        }
    });
}

struct RefusalCase {
    const char* name;
    ButtonSlider::ButtonType type;
    // Counted within the button's own type, with -1 meaning after the last one. With three fixed
    // buttons present, 4 is past the end.
    int index;
    int id;
    QString text;
    int value;
    std::string error;
};

TEST(ButtonSlider, MisplacedButtonsAreRefusedWithAnError) {
    // The cases break one rule at a time, so the expected message belongs to that rule. The order
    // check is strict: 32 after an existing 32 is refused. Its message names the neighbour that
    // conflicts, not the new button.
    const std::vector<RefusalCase> cases = {
        {"negative id", ButtonSlider::FixedButton, -1, -1, "Map", -4,
         "ButtonSlider::insertButton : Invalid argument for Id = -1"},
        {"empty text", ButtonSlider::FixedButton, -1, 9, "", -4,
         "ButtonSlider::insertButton : Invalid argument for Id = 9"},
        {"index below -1", ButtonSlider::FixedButton, -2, 9, "Map", -4,
         "ButtonSlider::insertButton : Invalid argument for Id = 9"},
        {"index past the end", ButtonSlider::FixedButton, 4, 9, "Map", -4,
         "ButtonSlider::insertButton : Invalid argument for Id = 9"},
        {"id in use", ButtonSlider::FixedButton, -1, 1, "Map", -4,
         "ButtonSlider::insertButton : Button id already used = 1"},
        {"not below the last", ButtonSlider::InterpolatedButton, -1, 9, "Tiny", 32,
         "ButtonSlider::insertButton : Button id = 2 must have a value less than button value "
         "proceeding it."},
        {"not above the next", ButtonSlider::InterpolatedButton, 0, 9, "Huge", 100,
         "ButtonSlider::insertButton : Button id = 0 must have a value greater than button value "
         "following it."},
        {"between, too large", ButtonSlider::InterpolatedButton, 1, 9, "Mid", 130,
         "ButtonSlider::insertButton : Button id = 0 must have a value less than button value "
         "proceeding it."},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.name);
            Slider slider;
            slider.addViewButtons();
            // The capture starts after the setup buttons are in and is new for each case, so the
            // list compared below holds messages of the refused call alone.
            svtest::LogCapture log;
            EXPECT_FALSE(slider.insertButton(c.type, c.index, c.id, c.text, c.value));
            EXPECT_EQ(log.errors(), std::vector<std::string>{c.error});
            // A refusal must leave nothing behind, neither a button nor a separator in the column.
            EXPECT_EQ(slider.totalButtonCount(), 6);
            EXPECT_EQ(slider.column()->count(), 12);
        }
        // A fitting value goes in between, and out again.
        Slider slider;
        slider.addViewButtons();
        // 96 fits between 128 and 64, so id 9 takes index 1 and the former button there, id 1,
        // moves to index 2.
        EXPECT_TRUE(slider.insertButton(ButtonSlider::InterpolatedButton, 1, 9, "Big", 96));
        EXPECT_EQ(slider.buttonId(slider.buttonAt(1)), 9);
        EXPECT_EQ(slider.buttonId(slider.buttonAt(2)), 1);
        // Index 0 among the fixed buttons is index 4 of the column, because four interpolated
        // buttons now stand above it.
        EXPECT_TRUE(slider.insertButton(ButtonSlider::FixedButton, 0, 10, "Map", -4));
        EXPECT_EQ(slider.buttonId(slider.buttonAt(4)), 10);
        slider.removeButton(9);
        slider.removeButton(10);
        slider.removeButton(77); // none: nothing
        EXPECT_EQ(slider.totalButtonCount(), 6);
        // Back at 12 items, which shows that removing a button takes its separator along too.
        EXPECT_EQ(slider.column()->count(), 12);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(slider.buttonId(slider.buttonAt(i)), i);
    });
}

TEST(ButtonSlider, OneButtonReportsItsValueAndNoneReportsAnError) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Slider one;
        ASSERT_TRUE(one.addButton(ButtonSlider::InterpolatedButton, 7, QStringLiteral("Only"), 48));
        // With a single stop there is nothing to interpolate against, so its value holds at both
        // ends and in the middle.
        for (int position : {0, 50, 99}) {
            one.slider()->setValue(position);
            EXPECT_EQ(one.value(), 48);
        }
        Slider none;
        svtest::LogCapture log;
        // Without buttons the result is 0, a value like any other; the logged error is what tells
        // the two apart.
        EXPECT_EQ(none.value(), 0);
        EXPECT_EQ(log.errors(),
                  std::vector<std::string>{
                      "ButtonSlider::value : Unable to find button index for slider value = 0"});
    });
}

TEST(ButtonSlider, AClickEmitsButtonClickedOnceAndValueChangedOnceOrTwice) {
    fwtest::RunIsolated([] {
        fwtest::App();
        Slider slider;
        slider.addViewButtons();
        // The slider is parked at 0, away from button 1's stop at 80, so that the first click has
        // to move it.
        slider.slider()->setValue(0);
        QSignalSpy clicked(&slider, &ButtonSlider::buttonClicked);
        QSignalSpy changed(&slider, &ButtonSlider::valueChanged);
        // The slider moves: once from the move, once from the click.
        slider.clickButton(1);
        EXPECT_EQ(slider.slider()->value(), 80);
        EXPECT_EQ(clicked.count(), 1);
        ASSERT_EQ(changed.count(), 2);
        // Both signals carry the same pair, value 64 and id 1, so a receiver handling it twice
        // ends in the same state.
        for (const auto& call : changed) {
            EXPECT_EQ(call.at(0).toInt(), 64);
            EXPECT_EQ(call.at(1).toInt(), 1);
        }
        // Already there: once.
        clicked.clear();
        changed.clear();
        // This click goes through the tool button itself, not clickButton(), so both routes are
        // covered. The slider already stands at 80, which leaves just the click's own signal.
        qobject_cast<QToolButton*>(slider.buttonAt(1))->click();
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(changed.count(), 1);
        slider.clickButton(99); // no such button
        EXPECT_EQ(clicked.count(), 1);

        QSignalSpy released(&slider, &ButtonSlider::sliderReleased);
        // Emitting the inner slider's signal by hand stands in for a mouse release and checks that
        // the widget passes it on.
        emit slider.slider()->sliderReleased();
        EXPECT_EQ(released.count(), 1);
    });
}

} // namespace button_slider_test
