// The progress row: its shortened description and the suffix of an interrupted task, the
// percentage text by range, the interrupt button's styles and the details area behind the
// expander.

#include <string>
#include <vector>

#include <QLabel>
#include <QLayout>
#include <QMetaProperty>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/ProgressBarEx.h"
#include "svtest/LogCapture.h"

namespace progress_bar_ex_test {

using orv::ProgressBarEx;

// 100 characters, no two neighbours alike, no spaces at either end.
QString HundredCharacters() {
    // The letters run a to z and start over, so the last one, at index 99, is 'v' (99 % 26 = 21).
    // Because neighbours differ, a cut that is off by one character gives a different text and
    // fails the comparison.
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QChar('a' + i % 26);
    return text;
}

// One run of the shortening test. Since 0 means that the setter is not called, a maximum of 0
// itself cannot be expressed here. maxLengthAfter differs from maxLength where the row refuses the
// value: 4 is passed and 80 is read back.
struct ShortenCase {
    const char* name;
    int maxLength; // applied before the text; 0: left at the default
    QString text;
    QString shown;
    int maxLengthAfter; // as read back
};

// The three dots count towards the maximum, and an odd character left over goes to the tail: 80 -
// 3 = 77 is split into 38 in front and 39 behind, while 5 - 3 = 2 gives one on either side.
TEST(ProgressBarEx, DescriptionIsShortenedInTheMiddleToItsMaximumLength) {
    const QString hundred = HundredCharacters();
    const std::vector<ShortenCase> cases = {
        {"default 80: 38, dots, last 39", 0, hundred, hundred.left(38) + "..." + hundred.right(39),
         80},
        {"5: first, dots, last", 5, QStringLiteral("abcdefghij"), QStringLiteral("a...j"), 5},
        {"4 is ignored", 4, hundred, hundred.left(38) + "..." + hundred.right(39), 80},
        {"-1: no limit", -1, hundred, hundred, -1},
        {"short texts stay as given", 0, QStringLiteral(" Reading "), QStringLiteral(" Reading "),
         80},
        {"trimmed before shortening", 5, QStringLiteral("   abcdefghij  "), QStringLiteral("a...j"),
         5},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const ShortenCase& c : cases) {
            SCOPED_TRACE(c.name);
            // A new row for each case, because the cases with 0 rely on the untouched default of
            // 80 and a maximum set by an earlier case would otherwise carry over.
            ProgressBarEx row(ProgressBarEx::InterruptNone);
            if (c.maxLength != 0)
                row.setDescriptionMaxLength(c.maxLength);
            row.setDescription(c.text);
            EXPECT_EQ(row.description(), c.shown);
            // The getter and the label must agree: description() returns the text as shown, not
            // the full text that was passed in.
            EXPECT_EQ(row.findChild<QLabel*>("labelDescription")->text(), c.shown);
            EXPECT_EQ(row.descriptionMaxLength(), c.maxLengthAfter);
        }
        // A new maximum shortens the stored, full text again.
        ProgressBarEx row(ProgressBarEx::InterruptNone);
        // Ten characters are below the default of 80, so nothing is cut yet.
        row.setDescription(QStringLiteral("abcdefghij"));
        // 7 - 3 = 4 leaves two characters on either side of the dots.
        row.setDescriptionMaxLength(7);
        EXPECT_EQ(row.description(), "ab...ij");
        // Lifting the limit can bring back "abcdefghij" only if the row kept the original; the
        // middle can't be recovered from "ab...ij".
        row.setDescriptionMaxLength(-1);
        EXPECT_EQ(row.description(), "abcdefghij");
    });
}

// The suffix also serves as the flag for whether the style can be interrupted at all: the expected
// isInterrupted() and the button's enabled state are both derived from its being empty.
struct InterruptCase {
    ProgressBarEx::InterruptStyle style;
    bool buttonShown;
    QString buttonText;
    QString suffix; // empty: the row cannot be interrupted
};

TEST(ProgressBarEx, InterruptedRowsSayWhatHappensOnceAndDisableTheirButton) {
    const std::vector<InterruptCase> cases = {
        {ProgressBarEx::InterruptNone, false, QStringLiteral("Cancel"), QString()},
        {ProgressBarEx::InterruptCancel, true, QStringLiteral("Cancel"),
         QStringLiteral(" (Cancelling)")},
        {ProgressBarEx::InterruptStop, true, QStringLiteral("Stop"), QStringLiteral(" (Stopping)")},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        for (const InterruptCase& c : cases) {
            SCOPED_TRACE(c.style);
            ProgressBarEx row(c.style);
            // The lookup goes by object name, so renaming the button in the widget breaks these
            // tests. The assertion below ends the lambda before a null pointer is used.
            auto* button = row.findChild<QToolButton*>("toolButtonInterrupt");
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(row.isInterruptButtonVisible(), c.buttonShown);
            EXPECT_EQ(row.interruptButtonText(), c.buttonText);
            EXPECT_EQ(row.interruptStyle(), c.style);
            row.setDescription(QStringLiteral("Import roads"));
            row.setInterrupted(true);
            // The second call must change nothing: the text stays "Import roads (Stopping)" and
            // does not gain the suffix twice.
            row.setInterrupted(true);
            // With InterruptNone the request is ignored, so the flag stays false, the text stays
            // plain and the button stays enabled.
            EXPECT_EQ(row.isInterrupted(), !c.suffix.isEmpty());
            EXPECT_EQ(row.description(), "Import roads" + c.suffix);
            EXPECT_EQ(button->isEnabled(), c.suffix.isEmpty());
            // Clearing only enables the button again; the suffix stays until a new text.
            row.setInterrupted(false);
            EXPECT_TRUE(button->isEnabled());
            EXPECT_EQ(row.description(), "Import roads" + c.suffix);
            // The same text as before, on purpose: a setter that returned early on an equal text
            // would leave the suffix standing.
            row.setDescription(QStringLiteral("Import roads"));
            EXPECT_EQ(row.description(), "Import roads");
        }
    });
}

TEST(ProgressBarEx, InterruptStylesSetAndHideTheButton) {
    fwtest::RunIsolated([] {
        fwtest::App();
        ProgressBarEx row(ProgressBarEx::InterruptStop);
        EXPECT_FALSE(row.interruptButtonIcon().isNull());
        row.setInterruptStyle(ProgressBarEx::InterruptNone);
        EXPECT_FALSE(row.isInterruptButtonVisible());
        EXPECT_EQ(row.interruptButtonText(), "Stop"); // left as it was
        // Unlike setInterruptButtonStyle(), which refuses its 3, this setter keeps the value and
        // returns it unchanged.
        row.setInterruptStyle(static_cast<ProgressBarEx::InterruptStyle>(3));
        EXPECT_FALSE(row.isInterruptButtonVisible());
        EXPECT_EQ(row.interruptStyle(), 3);
        // Choosing a style with a button both shows it again and replaces the "Stop" left over
        // from the first style.
        row.setInterruptStyle(ProgressBarEx::InterruptCancel);
        EXPECT_TRUE(row.isInterruptButtonVisible());
        EXPECT_EQ(row.interruptButtonText(), "Cancel");
        // Visibility can be overridden after the style has set it, and so can the text below.
        row.setInterruptButtonVisible(false);
        EXPECT_FALSE(row.isInterruptButtonVisible());
        row.setInterruptButtonText(QStringLiteral("Abort"));
        EXPECT_EQ(row.interruptButtonText(), "Abort");

        // The click only reports; the owner decides whether the row is interrupted.
        row.setInterruptButtonVisible(true);
        // A spy records only what is emitted after its construction, so it has to exist before the
        // click.
        QSignalSpy interrupted(&row, &ProgressBarEx::interrupted);
        row.findChild<QToolButton*>("toolButtonInterrupt")->click();
        EXPECT_EQ(interrupted.count(), 1);
        EXPECT_FALSE(row.isInterrupted());
    });
}

TEST(ProgressBarEx, ButtonStylesOutsideTheEnumerationAreLoggedAndIgnored) {
    struct StyleCase {
        ProgressBarEx::ButtonStyle style;
        Qt::ToolButtonStyle look;
    };
    const std::vector<StyleCase> cases = {
        {ProgressBarEx::IconOnly, Qt::ToolButtonIconOnly},
        {ProgressBarEx::TextOnly, Qt::ToolButtonTextOnly},
        {ProgressBarEx::IconAndText, Qt::ToolButtonTextBesideIcon},
    };
    fwtest::RunIsolated([&] {
        fwtest::App();
        ProgressBarEx row(ProgressBarEx::InterruptCancel);
        auto* button = row.findChild<QToolButton*>("toolButtonInterrupt");
        // A new row starts with text beside icon, before any style is set.
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        for (const StyleCase& c : cases) {
            row.setInterruptButtonStyle(c.style);
            EXPECT_EQ(button->toolButtonStyle(), c.look);
            EXPECT_EQ(row.interruptButtonStyle(), c.style);
        }
        svtest::LogCapture log;
        // TextOnly differs from the style the loop ended with, so the check below can tell a kept
        // style from a fall back to IconAndText. This valid call must not log either, as exactly
        // one warning is expected.
        row.setInterruptButtonStyle(ProgressBarEx::TextOnly);
        row.setInterruptButtonStyle(static_cast<ProgressBarEx::ButtonStyle>(3));
        EXPECT_EQ(row.interruptButtonStyle(), ProgressBarEx::TextOnly);
        EXPECT_EQ(log.warnings(),
                  std::vector<std::string>{"Invalid button style passed to "
                                           "ProgressBarEx::setInterruptButtonStyle()"});
        // Any other look of the button reads as text beside icon.
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(row.interruptButtonStyle(), ProgressBarEx::IconAndText);
    });
}

// The percentage depends on maximum - minimum, not on the maximum: 5 to 6 is one step and shows
// none, 0 to 2 is two steps and shows it.
struct RangeCase {
    int minimum;
    int maximum;
    bool percentShown;
};

TEST(ProgressBarEx, RangesOfOneStepOrLessShowNoPercentage) {
    const std::vector<RangeCase> cases = {
        {0, 0, false}, {0, 1, false}, {0, 2, true}, {5, 6, false}, {5, 100, true}};
    fwtest::RunIsolated([&] {
        fwtest::App();
        ProgressBarEx row(ProgressBarEx::InterruptNone);
        // QProgressBar replaces %p with the percentage and prints the second % as it is. The cases
        // below look at the text's visibility instead of the format.
        EXPECT_EQ(row.progressBar()->format(), "%p%");
        for (const RangeCase& c : cases) {
            SCOPED_TRACE(c.maximum);
            row.setValue(c.maximum);
            row.setRange(c.minimum, c.maximum);
            EXPECT_EQ(row.minimum(), c.minimum);
            EXPECT_EQ(row.maximum(), c.maximum);
            EXPECT_EQ(row.progressBar()->isTextVisible(), c.percentShown);
            // Reset: no progress until the next value.
            EXPECT_EQ(row.value(), c.minimum - 1);
            row.setValue(c.maximum);
            EXPECT_EQ(row.value(), c.maximum);
        }
    });
}

// The expanded state and the open area are separate things. The area is open when the row is
// expanded, has a details widget and shows its expander; the steps below take these conditions
// away in turn, each building on the state the previous one left.
TEST(ProgressBarEx, TheExpanderOpensTheDetailsOnlyWhenThereAreSome) {
    fwtest::RunIsolated([] {
        fwtest::App();
        ProgressBarEx row(ProgressBarEx::InterruptNone);
        auto* expander = row.findChild<QToolButton*>("toolButtonExpander");
        auto* area = row.findChild<QWidget*>("widgetExpando");
        ASSERT_NE(expander, nullptr);
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(row.isExpanderButtonVisible());
        EXPECT_FALSE(row.isExpanded());
        EXPECT_EQ(area->layout()->objectName(), "verticalLayoutExpando");
        EXPECT_EQ(area->layout()->contentsMargins(), QMargins(2, 2, 2, 2));

        // No details widget: the state flips and is announced, the area stays shut.
        row.setExpanderButtonVisible(true);
        QSignalSpy expanded(&row, &ProgressBarEx::expanded);
        expander->click();
        EXPECT_TRUE(row.isExpanded());
        ASSERT_EQ(expanded.count(), 1);
        EXPECT_TRUE(expanded.at(0).at(0).toBool());
        // isHidden() reads the area's own state. isVisible() would not do, as it also depends on
        // the row, which this test does not show.
        EXPECT_TRUE(area->isHidden());
        // The text follows the area, not the state: it still offers more details although
        // isExpanded() is already true.
        EXPECT_EQ(expander->text(), "More details");
        row.setExpanded(true);
        EXPECT_EQ(expanded.count(), 1); // unchanged: nothing announced

        // With details the open row shows them.
        QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
        // The row is still expanded from the click above, so the area opens at once.
        row.setExpandedWidget(first);
        EXPECT_EQ(row.expandedWidget(), first.data());
        EXPECT_FALSE(area->isHidden());
        EXPECT_EQ(expander->text(), "Fewer details");
        expander->click();
        EXPECT_FALSE(row.isExpanded());
        EXPECT_TRUE(area->isHidden());
        EXPECT_EQ(expander->text(), "More details");
        // One signal for the opening click and one for the closing click; attaching the widget in
        // between announced nothing.
        EXPECT_EQ(expanded.count(), 2);

        // A replaced details widget is deleted; hiding the expander shuts the area.
        QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
        row.setExpandedWidget(second);
        // Checked without running the event loop, so the old widget must be deleted during the
        // call and not later. The row owns what it is given.
        EXPECT_TRUE(first.isNull());
        row.setExpanded(true);
        EXPECT_FALSE(area->isHidden());
        row.setExpanderButtonVisible(false);
        EXPECT_TRUE(area->isHidden());
        // Null takes the details away and deletes the current widget, just as a replacement does.
        row.setExpandedWidget(nullptr);
        EXPECT_TRUE(second.isNull());
    });
}

TEST(ProgressBarEx, PropertiesAndImage) {
    fwtest::RunIsolated([] {
        fwtest::App();
        ProgressBarEx row(ProgressBarEx::InterruptCancel);
        const QMetaObject* meta = row.metaObject();
        QStringList names;
        // Starting at propertyOffset() skips the properties inherited from the base classes. The
        // rest come in declaration order, so adding, renaming or reordering one means changing the
        // list below.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
            names << meta->property(i).name();
        EXPECT_EQ(names, QStringList({"minimum", "maximum", "value", "description",
                                      "isInterruptButtonVisible", "interruptButtonText",
                                      "interruptButtonIcon", "interruptButtonStyle",
                                      "isExpanderButtonVisible"}));
        // setProperty() returns true only for a declared property; a misspelt name would create a
        // dynamic one and return false.
        EXPECT_TRUE(row.setProperty("description", QStringLiteral("Tiles")));
        EXPECT_EQ(row.description(), "Tiles");
        EXPECT_TRUE(row.image().isNull());
        QPixmap picture(8, 8);
        picture.fill(Qt::red);
        row.setImage(picture);
        EXPECT_EQ(row.image().size(), QSize(8, 8));
        EXPECT_EQ(row.minimumWidth(), 400);
    });
}

} // namespace progress_bar_ex_test
