// The multi-value editors: what a field shows for the values of several configurations and
// what a finished edit writes into them.

#include <QAction>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"
#include "svframework/Widgets/DataMapping/MultiStringListValue.h"
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"
#include "svframework/Widgets/ToolTipEdit.h"

namespace multi_value_editors_test {

using namespace orv;

// In line edits and combo boxes these markers are placeholders, so the text itself stays empty.
// The tool tip editor holds them as real, grey text.
const QString kEmpty = "<Empty>";
const QString kMultiple = "<Multiple Values>";

// The field's visible state: its text, or the placeholder shown when it is empty.
QString Shown(const QLineEdit* edit) {
    // The placeholder counts just when the text is empty. Tests that must tell a typed value from
    // a marker ask for text() directly.
    return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
}

// QLineEdit shows an action as a child tool button that has the action as its default, so counting
// those children tells how often the action is visible. The comparison adds 0 or 1.
int MissingButtons(const ExtendedLineEdit* edit, QAction* action) {
    int n = 0;
    for (QToolButton* button : edit->findChildren<QToolButton*>())
        n += button->defaultAction() == action;
    return n;
}

// QLineEdit reports a finished edit on Return only if its validator accepts the text, if need be
// after a fixup. Emitting editingFinished by hand, as other tests do, skips that check.
void PressReturn(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_Return);
}

// Key strokes go through the validator one by one and count as typing by the user; setText does
// neither. An empty text leaves the field cleared.
void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

TEST(MultiStringValue, ShowsTheCommonValueOrTheMarkerAndWritesEdits) {
    fwtest::App();
    struct Case {
        std::vector<std::wstring> values;
        QString shown;
    };
    // In {a, b, a} the last value equals the first again, which must not bring the common value
    // back. Two empty strings agree but show the empty marker, while an empty and a filled one
    // differ.
    const std::vector<Case> cases = {
        {{}, kEmpty},
        {{L"a"}, "a"},
        {{L"a", L"a"}, "a"},
        {{L"a", L"b"}, kMultiple},
        {{L"a", L"b", L"a"}, kMultiple},
        {{L"", L""}, kEmpty},
        {{L"", L"x"}, kMultiple},
    };
    ExtendedLineEdit edit;
    MultiStringValue field(&edit, nullptr);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    for (const Case& c : cases) {
        // The field keeps the addresses passed to set and writes through them later, so the vector
        // must be complete before the first call and must not grow or go away before the last
        // edit.
        std::vector<std::wstring> values = c.values;
        field.reset();
        for (std::wstring& value : values)
            field.set(&value);
        EXPECT_EQ(Shown(&edit), c.shown) << c.values.size();
        // Leaving without typing writes nothing.
        emit edit.editingFinished();
        // The original case is the yardstick: had leaving the field written the shown text, the
        // values of a mixed case would now be alike.
        EXPECT_EQ(values, c.values);
    }
    EXPECT_EQ(modified.count(), 0);

    std::vector<std::wstring> values = {L"a", L"b", L"a"};
    field.reset();
    for (std::wstring& value : values)
        field.set(&value);
    // A text set by the program counts as an edit here, because it differs from what the field
    // showed.
    edit.setText("c");
    emit edit.editingFinished();
    EXPECT_EQ(values, (std::vector<std::wstring>{L"c", L"c", L"c"}));
    // Three strings are written, but the change is announced once per edit and not once per value.
    EXPECT_EQ(modified.count(), 1);
    emit edit.editingFinished(); // the same text again
    EXPECT_EQ(modified.count(), 1);

    // Without values a changed text still reports a change.
    field.reset();
    edit.setText("z");
    emit edit.editingFinished();
    EXPECT_EQ(modified.count(), 2);

    // A read-only text takes part in the comparison but is not written.
    std::wstring stored = L"Vector";
    field.reset();
    // The fixed text is handed over as a value with no target to write to. It comes after reset,
    // which starts a new comparison, and differs from "Vector", so the field shows the marker for
    // several values.
    field.setReadOnly(L"Raster");
    field.set(&stored);
    EXPECT_EQ(Shown(&edit), kMultiple);
    edit.setText("Mixed");
    emit edit.editingFinished();
    EXPECT_EQ(stored, L"Mixed");
}

TEST(MultiStringValue, TheMissingFieldButton) {
    fwtest::App();
    ExtendedLineEdit edit;
    edit.resize(200, 24);
    MultiStringValue field(&edit, nullptr);
    QAction* missing = field.missingFieldAction();
    EXPECT_EQ(missing->text(), "Missing Field");
    EXPECT_FALSE(missing->icon().pixmap(16).isNull());
    field.markComplete(false);
    // Marking the field incomplete a second time must not add a second button.
    field.markComplete(false);
    EXPECT_EQ(MissingButtons(&edit, missing), 1);
    // While the button is shown, the field must not have this narrow padding.
    EXPECT_NE(edit.styleSheet(), "QLineEdit { padding: 1px 0px 1px 1px; }");
    field.markComplete(true);
    EXPECT_EQ(MissingButtons(&edit, missing), 0);

    ExpressionLineEdit entry(nullptr, nullptr, static_cast<UnitType>(0), false);
    MultiExpressionValue expression(&entry, nullptr);
    expression.markComplete(false);
    // The expression entry is a compound widget, and the button belongs to the line edit inside
    // it.
    EXPECT_EQ(MissingButtons(entry.extendedLineEdit(), expression.missingFieldAction()), 1);
}

TEST(MultiExpressionValue, ShowsAndWritesTheEntrysText) {
    fwtest::App();
    ExpressionLineEdit entry(nullptr, nullptr, static_cast<UnitType>(0), false);
    MultiExpressionValue field(&entry, nullptr);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    std::vector<std::wstring> values = {L"WIDTH", L"WIDTH * 2", L"WIDTH"};
    field.reset();
    for (std::wstring& value : values)
        field.set(&value);
    EXPECT_EQ(Shown(entry.lineEdit()), kMultiple);
    emit entry.lineEdit()->editingFinished();
    EXPECT_EQ(modified.count(), 0);
    // The quotes are part of the text and must arrive in the values unchanged.
    entry.lineEdit()->setText("\"my col\"");
    emit entry.lineEdit()->editingFinished();
    EXPECT_EQ(values, (std::vector<std::wstring>{L"\"my col\"", L"\"my col\"", L"\"my col\""}));
    EXPECT_EQ(modified.count(), 1);
    field.reset();
    std::wstring one = L"A";
    field.set(&one);
    EXPECT_EQ(entry.lineEdit()->text(), "A");
    // The placeholder is set back even while a real text hides it. Otherwise clearing the field
    // would bring up the marker left from the mixed values before.
    EXPECT_EQ(entry.lineEdit()->placeholderText(), kEmpty);
}

TEST(MultiEnumValue, ItemsByIndex) {
    fwtest::App();
    ExtendedComboBox box;
    // A value is an index into this list, so 1 shows "One" and reordering the items changes what
    // stored numbers mean.
    MultiEnumValue field({"Zero", "One", "Two"}, &box, nullptr);
    // The line edit inside the box serves for display; a value is chosen from the list and cannot
    // be typed.
    EXPECT_TRUE(box.lineEdit()->isReadOnly());
    QSignalSpy modified(&field, &MultiValueBase::modified);
    struct Case {
        std::vector<int> values;
        QString shown;
    };
    // Index 5 lies beyond the three items and shows the empty marker, the same as having no
    // values. As with strings, {1, 2, 1} stays mixed although its ends agree.
    const std::vector<Case> cases = {
        {{1, 1}, "One"}, {{1, 2}, kMultiple}, {{1, 2, 1}, kMultiple}, {{5}, kEmpty}, {{}, kEmpty}};
    for (const Case& c : cases) {
        std::vector<int> values = c.values;
        field.reset();
        for (int& value : values)
            field.set(&value);
        EXPECT_EQ(Shown(box.lineEdit()), c.shown) << c.values.size();
    }
    // Nothing to write: no change reported.
    emit box.activated(1);
    // The last case had no values, so the choice had no target. The signal is emitted by hand
    // because Qt sends activated for a user's choice and not for setCurrentIndex.
    EXPECT_EQ(modified.count(), 0);

    std::vector<int> values = {1, 2};
    field.reset();
    for (int& value : values)
        field.set(&value);
    // The index -1 means no item and must be ignored. Had it been written, two changes would be
    // counted below and not one.
    emit box.activated(-1);
    emit box.activated(2);
    EXPECT_EQ(values, (std::vector<int>{2, 2}));
    EXPECT_EQ(modified.count(), 1);
    // Both values are 2 already, so choosing 2 again is not a change.
    emit box.activated(2);
    EXPECT_EQ(modified.count(), 1);

    // This form of reset also replaces the items, so from here on an index refers to the new list
    // of two.
    field.reset(QStringList({"A", "B"}));
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(Shown(box.lineEdit()), kEmpty);
}

TEST(MultiNumberValues, DoublesFloatsAndIntegers) {
    fwtest::App();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> values;
        QString shown;
    };
    // Unset numbers are NaN, which does not equal itself, so two of them count as different here.
    // Numbers are shown with six significant digits: 1234567 becomes 1.23457e+06.
    const std::vector<Case> cases = {
        {{nan}, kEmpty},         {{nan, nan}, kMultiple},      {{1.5, 1.5}, "1.5"},
        {{1.5, 2.5}, kMultiple}, {{1234567.0}, "1.23457e+06"}, {{-0.125}, "-0.125"},
    };
    ExtendedLineEdit doubleEdit;
    MultiDoubleValue doubles(&doubleEdit, nullptr);
    for (const Case& c : cases) {
        std::vector<double> values = c.values;
        doubles.reset();
        for (double& value : values)
            doubles.set(&value);
        EXPECT_EQ(Shown(&doubleEdit), c.shown) << c.values.front();
    }
    // The spy is created after the display cases and counts edits from here on.
    QSignalSpy doubleModified(&doubles, &MultiValueBase::modified);
    std::vector<double> values = {1.0, 2.0};
    doubles.reset();
    for (double& value : values)
        doubles.set(&value);
    PressReturn(&doubleEdit); // empty: not acceptable, not written
    EXPECT_EQ(doubleModified.count(), 0);
    // The values 1 and 2 differ, so the text is empty under its marker and typing can start
    // without clearing anything.
    QTest::keyClicks(&doubleEdit, "2.25");
    PressReturn(&doubleEdit);
    EXPECT_EQ(values, (std::vector<double>{2.25, 2.25}));
    EXPECT_EQ(doubleModified.count(), 1);

    ExtendedLineEdit floatEdit;
    MultiFloatValue floats(&floatEdit, nullptr);
    std::vector<float> fvalues = {1.0f, 1.0f};
    floats.reset();
    for (float& value : fvalues)
        floats.set(&value);
    EXPECT_EQ(floatEdit.text(), "1");
    Retype(&floatEdit, "0.1");
    PressReturn(&floatEdit);
    // The expected values are float literals: 0.1 has no exact binary form, and the double nearest
    // to it is not equal to the float.
    EXPECT_EQ(fvalues, (std::vector<float>{0.1f, 0.1f}));

    // Integers: no minus sign; every digit of the top of the range is kept.
    ExtendedLineEdit intEdit;
    MultiIntValue ints(&intEdit, nullptr);
    std::vector<int> ivalues = {3, 4};
    ints.reset();
    for (int& value : ivalues)
        ints.set(&value);
    EXPECT_EQ(Shown(&intEdit), kMultiple);
    QTest::keyClicks(&intEdit, "-5");
    // The minus sign is refused as it is typed while the 5 after it is accepted, so the text is
    // "5" and not empty.
    EXPECT_EQ(intEdit.text(), "5");
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, and 2147483647 is the
    // largest 32-bit int. Going through a float or through six digits would change both.
    for (const char* typed : {"16777217", "2147483647"}) {
        Retype(&intEdit, typed);
        PressReturn(&intEdit);
        EXPECT_EQ(ivalues[0], std::stoi(typed));
        EXPECT_EQ(ivalues[1], std::stoi(typed));
    }
    Retype(&intEdit, "21474836470"); // one digit too many is refused
    // The first ten digits are accepted; the final 0 would exceed the int range and is dropped.
    // Return is not pressed, so this part checks the typing alone.
    EXPECT_EQ(intEdit.text(), "2147483647");
}

TEST(MultiColorValue, HexColoursAndTheEmptyColour) {
    fwtest::App();
    ExtendedLineEdit edit;
    MultiColorValue field(&edit, nullptr);
    struct Case {
        std::vector<Color4B> values;
        QString shown;
    };
    // The text shows red, green and blue in hex, so 10, 11, 12 gives 0a, 0b, 0c. Alpha is not
    // shown but does count: black with alpha 0 is the empty colour, opaque black is "#000000", and
    // two colours that differ in alpha alone are mixed.
    const std::vector<Case> cases = {
        {{Color4B(0, 0, 0, 0)}, kEmpty},
        {{Color4B(10, 11, 12, 255)}, "#0a0b0c"},
        {{Color4B(0, 0, 0, 255)}, "#000000"},
        {{Color4B(1, 2, 3, 128), Color4B(1, 2, 3, 255)}, kMultiple},
        {{Color4B(1, 2, 3, 255), Color4B(1, 2, 3, 255)}, "#010203"},
    };
    for (const Case& c : cases) {
        std::vector<Color4B> values = c.values;
        field.reset();
        for (Color4B& value : values)
            field.set(&value);
        EXPECT_EQ(Shown(&edit), c.shown);
    }

    std::vector<Color4B> values = {Color4B(1, 2, 3, 4), Color4B(5, 6, 7, 8)};
    field.reset();
    for (Color4B& value : values)
        field.set(&value);
    // "#12" is completed with zeros when the edit ends.
    QTest::keyClicks(&edit, "#12");
    PressReturn(&edit);
    EXPECT_EQ(edit.text(), "#120000");
    // The text has no digits for alpha, so a typed colour is written as opaque: the former alphas
    // 4 and 8 both become 255.
    for (const Color4B& value : values)
        EXPECT_TRUE(value.r() == 0x12 && value.g() == 0 && value.b() == 0 && value.a() == 255);
    Retype(&edit, "#a0B1c2");
    PressReturn(&edit);
    // Upper and lower case digits may be mixed.
    EXPECT_TRUE(values[1].r() == 0xa0 && values[1].g() == 0xb1 && values[1].b() == 0xc2);
    // Emptied: the all-zero colour.
    Retype(&edit, "");
    // An empty text is acceptable here, unlike in the number fields, and clears the colour
    // together with its alpha.
    PressReturn(&edit);
    EXPECT_TRUE(values[0].r() == 0 && values[0].a() == 0 && values[1].a() == 0);
    // Not hexadecimal, not a colour.
    QTest::keyClicks(&edit, "#12g");
    EXPECT_EQ(edit.text(), "#12");
}

TEST(MultiBoolValue, PartiallyCheckedUntilClicked) {
    fwtest::App();
    QCheckBox box;
    MultiBoolValue field(&box, nullptr);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    // A plain array is needed because the field takes the address of a bool, and std::vector<bool>
    // packs its elements into bits that have none.
    bool values[] = {true, false};
    field.reset();
    field.set(&values[0]);
    field.set(&values[1]);
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);
    // Showing the mixed state changes the check box, which must not be mistaken for a click and
    // written back.
    EXPECT_EQ(modified.count(), 0);
    // A click on the partial state leads to checked, so both values become true. Tristate is then
    // switched off; otherwise further clicks could lead back to the partial state, which stands
    // for no value that could be written.
    box.click();
    EXPECT_EQ(box.checkState(), Qt::Checked);
    EXPECT_FALSE(box.isTristate());
    EXPECT_TRUE(values[0] && values[1]);
    EXPECT_EQ(modified.count(), 1);
    box.click();
    EXPECT_FALSE(values[0] || values[1]);
    EXPECT_EQ(modified.count(), 2);

    field.reset();
    // Without values the box is unchecked, not partial.
    EXPECT_EQ(box.checkState(), Qt::Unchecked);
    box.click(); // no values: nothing changes
    EXPECT_EQ(modified.count(), 2);
}

TEST(MultiVec3dValue, ComponentsShowAndWriteOnTheirOwn) {
    fwtest::App();
    ExtendedLineEdit x, y, z;
    MultiVec3dValue field(&x, &y, &z, nullptr);
    // The vectors agree in x and z and differ in y, so one field object has to show two plain
    // numbers and one marker at the same time.
    std::vector<Vec<3, double>> values = {Vec<3, double>(1, 2, 3), Vec<3, double>(1, 5, 3)};
    field.reset();
    for (Vec<3, double>& value : values)
        field.set(&value);
    EXPECT_EQ(x.text(), "1");
    EXPECT_EQ(Shown(&y), kMultiple);
    EXPECT_EQ(z.text(), "3");
    Retype(&x, "7");
    PressReturn(&x);
    EXPECT_EQ(values[0][0], 7.0);
    EXPECT_EQ(values[1][0], 7.0);
    // Editing x must leave the other components alone. Writing whole vectors would have made the y
    // values 2 and 5 equal.
    EXPECT_EQ(values[0][1], 2.0);
    EXPECT_EQ(values[1][1], 5.0);
    PressReturn(&y); // left empty: nothing written
    EXPECT_EQ(values[1][1], 5.0);

    // The flags stand for x, y and z in turn. One action serves the three edits, and its button
    // appears in those marked incomplete.
    field.markComplete(true, false, true);
    EXPECT_EQ(MissingButtons(&y, field.missingFieldAction()), 1);
    EXPECT_EQ(MissingButtons(&x, field.missingFieldAction()), 0);
}

// A shown number is rounded to six digits: leaving its field untouched writes nothing back and
// announces nothing; two unset (NaN) components agree.
TEST(MultiVec3dValue, LeavingAFieldWritesNothingAndUnsetComponentsAgree) {
    fwtest::App();
    ExtendedLineEdit x, y, z;
    MultiVec3dValue field(&x, &y, &z, nullptr);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six digits turn 500000.123456 into "500000". Writing that text back on leaving the field
    // would silently lose the fraction.
    std::vector<Vec<3, double>> values = {Vec<3, double>(500000.123456, nan, 1),
                                          Vec<3, double>(500000.123456, nan, 2)};
    field.reset();
    for (Vec<3, double>& value : values)
        field.set(&value);
    EXPECT_EQ(x.text(), "500000");
    // Both y components are NaN and count as equal here, whereas MultiDoubleValue shows two NaN
    // values as multiple.
    EXPECT_EQ(Shown(&y), kEmpty);
    EXPECT_EQ(Shown(&z), kMultiple);
    // The signal is emitted for the three fields without typing, including the one with a rounded
    // text and the two with markers.
    for (ExtendedLineEdit* edit : {&x, &y, &z})
        emit edit->editingFinished();
    EXPECT_EQ(values[0][0], 500000.123456);
    EXPECT_EQ(values[1][0], 500000.123456);
    EXPECT_EQ(values[1][2], 2.0);
    EXPECT_EQ(modified.count(), 0);
    // The typed text equals the one already shown, yet it is written: typing decides, not a
    // difference in text. The fraction is now dropped on purpose, and the change is announced
    // once.
    Retype(&x, "500000");
    PressReturn(&x);
    EXPECT_EQ(values[0][0], 500000.0);
    EXPECT_EQ(values[1][0], 500000.0);
    EXPECT_EQ(modified.count(), 1);
}

TEST(MultiWktValue, EmptyOrMultipleSystems) {
    fwtest::App();
    CSLineEdit edit;
    MultiWktValue field(&edit, nullptr);
    std::vector<std::wstring> values = {L"", L""};
    field.reset();
    for (std::wstring& value : values)
        field.set(&value);
    EXPECT_EQ(Shown(&edit), kEmpty);
    // The field still holds addresses of these strings, so reset has to come before the new values
    // are set.
    values = {L"", L"LOCAL_CS[\"x\"]"};
    field.reset();
    for (std::wstring& value : values)
        field.set(&value);
    EXPECT_EQ(Shown(&edit), kMultiple);
}

// The text colour of the editor's first character.
QColor FirstColour(ToolTipEdit& edit) {
    // QTextCursor reports the format of the character before the cursor, so position 1 stands for
    // the first character. The document must not be empty.
    QTextCursor cursor(edit.document());
    cursor.setPosition(1);
    return cursor.charFormat().foreground().color();
}

TEST(MultiValueToolTipEdit, GreyMarkersGiveWayWhenEntered) {
    fwtest::App();
    ToolTipEdit edit;
    MultiValueToolTipEdit field(&edit, nullptr);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    std::vector<std::wstring> values = {L"<b>%_Name%</b>", L"%_Height%"};
    field.reset();
    for (std::wstring& value : values)
        field.set(&value);
    // The marker is real content of this editor, so its grey colour is what sets it apart from a
    // text the user wrote.
    EXPECT_EQ(edit.toPlainText(), kMultiple);
    EXPECT_EQ(FirstColour(edit), QColor(Qt::gray));

    // Entered: empty; left without typing: the marker again, nothing written.
    emit edit.editingStarted();
    // The marker has to go on entry, or the user's typing would be mixed into it and stored with
    // it.
    EXPECT_EQ(edit.toPlainText(), "");
    emit edit.editingFinished();
    // An editor left empty after showing a marker counts as untouched; it does not blank the two
    // differing texts.
    EXPECT_EQ(edit.toPlainText(), kMultiple);
    EXPECT_EQ(values[0], L"<b>%_Name%</b>");
    EXPECT_EQ(modified.count(), 0);

    emit edit.editingStarted();
    edit.insertPlainText("%_Name%");
    emit edit.editingFinished();
    // The plain text is written as typed, without markup from the editor, and it replaces the
    // first value's bold tags as well.
    EXPECT_EQ(values, (std::vector<std::wstring>{L"%_Name%", L"%_Name%"}));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(edit.toPlainText(), "%_Name%");

    std::vector<std::wstring> same = {L"", L""};
    field.reset();
    for (std::wstring& value : same)
        field.set(&value);
    // Two empty texts agree, and the grey marker for empty appears instead of a blank editor.
    EXPECT_EQ(edit.toPlainText(), kEmpty);
    EXPECT_EQ(FirstColour(edit), QColor(Qt::gray));
    std::wstring one = L"Hello";
    field.reset();
    field.set(&one);
    EXPECT_EQ(edit.toPlainText(), "Hello");
    emit edit.editingStarted(); // a common value stays as it is
    // The text is the real value and not a marker, so clearing it on entry would lose what the
    // user wants to edit.
    EXPECT_EQ(edit.toPlainText(), "Hello");
}

TEST(InSetValidator, WholeMembersPrefixesAndCompletion) {
    InSetValidator validator;
    validator.setSet({"alpha", "beta"});
    struct Case {
        QString input;
        QValidator::State state;
    };
    // An empty input is acceptable, the start of a member is intermediate, and whatever cannot
    // grow into a member is invalid. Case matters, so "Al" is refused; "alphas" runs past a whole
    // member. A line edit rejects key strokes that lead to an invalid text.
    const Case cases[] = {{"", QValidator::Acceptable},     {"alpha", QValidator::Acceptable},
                          {"al", QValidator::Intermediate}, {"b", QValidator::Intermediate},
                          {"Al", QValidator::Invalid},      {"alphas", QValidator::Invalid},
                          {"x", QValidator::Invalid}};
    for (const Case& c : cases) {
        QString input = c.input;
        // The validator takes the input and the position by reference, so both need variables of
        // their own.
        int position = 0;
        EXPECT_EQ(validator.validate(input, position), c.state) << c.input.toStdString();
    }
    QString started = "al";
    // Completion turns a started text into the member that begins with it. A text that begins no
    // member is left as it is, as "x" shows below.
    validator.fixup(started);
    EXPECT_EQ(started, "alpha");
    QString stranger = "x";
    validator.fixup(stranger);
    EXPECT_EQ(stranger, "x");
}

// Items are returned in the order of the box, with empty texts kept, so comparisons cover the
// sorting too.
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

TEST(MultiStringListValue, OffersTheChoicesEveryConfigurationAllows) {
    fwtest::App();
    // K1 and K2 share one text on purpose. QMap sorts by key, so listing K2 first here has no
    // effect on which of them is found first.
    const QMap<std::wstring, QString> names = {{L"A", "a"}, {L"B", "b"},     {L"C", "c"},
                                               {L"D", "d"}, {L"K2", "same"}, {L"K1", "same"}};
    ExtendedComboBox box;
    MultiStringListValue field(&box, nullptr, names);
    QSignalSpy modified(&field, &MultiValueBase::modified);
    struct Case {
        std::vector<std::pair<std::wstring, std::set<std::wstring>>> configs;
        QStringList items;
        bool enabled;
        QString shown;
    };
    // The items are what the allowed sets have in common: {A, B, C} and {B, C, D} leave b and c.
    // With a single common choice the box is disabled, even when the values differ. Z has no name
    // and appears as an empty text, sorted before "a" although its key comes after A.
    const std::vector<Case> cases = {
        {{{L"B", {L"A", L"B", L"C"}}, {L"B", {L"B", L"C", L"D"}}}, {"b", "c"}, true, "b"},
        {{{L"A", {L"A", L"B"}}, {L"B", {L"B", L"C"}}}, {"b"}, false, kMultiple},
        {{{L"A", {L"A", L"B"}}, {L"B", {L"A", L"B"}}, {L"A", {L"A", L"B"}}},
         {"a", "b"},
         true,
         kMultiple},
        {{{L"Z", {L"A", L"Z"}}}, {"", "a"}, true, kEmpty},
    };
    for (const Case& c : cases) {
        // The strings are collected completely before their addresses are passed on, because
        // push_back may move the elements and leave earlier addresses dangling.
        std::vector<std::wstring> values;
        for (const auto& config : c.configs)
            values.push_back(config.first);
        field.reset();
        for (std::size_t i = 0; i < values.size(); ++i)
            field.set(&values[i], c.configs[i].second);
        EXPECT_EQ(Items(box), c.items);
        EXPECT_EQ(box.isEnabled(), c.enabled);
        EXPECT_EQ(Shown(box.lineEdit()), c.shown);
    }
    // Filling the box and selecting the common item must not count as a choice.
    EXPECT_EQ(modified.count(), 0);

    // Choosing c writes C to both.
    std::vector<std::wstring> values = {L"B", L"B"};
    field.reset();
    field.set(&values[0], {L"A", L"B", L"C"});
    field.set(&values[1], {L"B", L"C", L"D"});
    // The items are b and c, so index 1 is c. A changed current index is enough to write here; the
    // activated signal that MultiEnumValue reacts to is not needed.
    box.setCurrentIndex(1);
    EXPECT_EQ(values, (std::vector<std::wstring>{L"C", L"C"}));
    EXPECT_EQ(modified.count(), 1);

    // Two keys of one text: the key that sorts first.
    values = {L"A", L"A"};
    field.reset();
    field.set(&values[0], {L"A", L"K1", L"K2"});
    field.set(&values[1], {L"A", L"K1", L"K2"});
    // The shared text stands for both K1 and K2, and K1 is written because it sorts first.
    box.setCurrentIndex(box.findText("same"));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"K1", L"K1"}));

    // A started text writes nothing until it is whole; leaving completes it.
    field.reset();
    values = {L"A", L"A"};
    field.set(&values[0], {L"A", L"B", L"K1"});
    field.set(&values[1], {L"A", L"B", L"K1"});
    box.lineEdit()->clear();
    QTest::keyClicks(box.lineEdit(), "sa");
    EXPECT_EQ(box.lineEdit()->text(), "sa");
    // "sa" begins the text "same" but is not yet a choice, so the stored key stays A.
    EXPECT_EQ(values[0], L"A");
    QTest::keyClicks(box.lineEdit(), "x"); // leads away from every choice: refused
    EXPECT_EQ(box.lineEdit()->text(), "sa");
    // Return first completes "sa" to "same" and then writes the key behind it, which is K1.
    PressReturn(box.lineEdit());
    EXPECT_EQ(box.lineEdit()->text(), "same");
    EXPECT_EQ(values, (std::vector<std::wstring>{L"K1", L"K1"}));
}

} // namespace multi_value_editors_test
