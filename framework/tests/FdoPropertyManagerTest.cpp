// The attribute panel's property manager and editors without a model: length units, typed
// nulls, the various-values marker, the editor kinds by column type, the 64-bit and date-time
// editors, and the choosers' buttons.

#include <memory>
#include <string>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "Widgets/OrvValidator.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Value.h"
#include "propertybrowser/QtProperty.h"
#include "svframework/Widgets/FdoEditorFactory.h"
#include "svframework/Widgets/FdoPropertyManager.h"
#include "svframework/Widgets/LineEditChooser.h"
#include "svframework/Widgets/LinkEditor.h"
#include "svframework/Widgets/ToolTipEditor.h"
#include "svtest/ScriptedPrompt.h"

namespace fdo_property_manager_test {

namespace {

using fwtest::App;

// Hands ownership to the caller. addProperty gets only the raw pointer, so the tests keep the
// column alive for as long as they use its property and editor.
std::unique_ptr<fdo::ColumnDef> Column(const wchar_t* name, fdo::ColumnDef::DataType type) {
    auto column = std::make_unique<fdo::ColumnDef>();
    column->Initialize(name, type, 0, fdo::Value(), nullptr);
    return column;
}

// The text of the tooltip or link dialog the prompt service is asked to run.
QString DialogText(void* widget) {
    // The prompt service passes an untyped pointer. It has to be turned back into a QWidget before
    // qobject_cast can ask for its real class.
    auto* shown = static_cast<QWidget*>(widget);
    if (auto* tooltip = qobject_cast<orv::ToolTipEditor*>(shown))
        return tooltip->text();
    if (auto* link = qobject_cast<orv::LinkEditor*>(shown))
        return link->text();
    // ADD_FAILURE records the problem and goes on; the ASSERT macros cannot be used in a function
    // that returns a value.
    ADD_FAILURE() << "not a template dialog";
    return QString();
}

// Does nothing for any other widget; DialogText is the one that reports a wrong dialog.
void SetDialogText(void* widget, const QString& text) {
    auto* shown = static_cast<QWidget*>(widget);
    if (auto* tooltip = qobject_cast<orv::ToolTipEditor*>(shown))
        tooltip->setText(text);
    else if (auto* link = qobject_cast<orv::LinkEditor*>(shown))
        link->setText(text);
}

// A factory whose editors can be made from the test.
class Factory : public orv::FdoEditorFactory {
public:
    using orv::FdoEditorFactory::createEditor;
};

// The order of the members matters. They are built from top to bottom and destroyed in reverse, so
// the parent widget goes first, with the editors still in it, while factory and manager are alive.
struct Editing {
    // The application before any widget.
    bool appMade = (App(), true);
    orv::FdoPropertyManager manager;
    Factory factory;
    QWidget parent;
    // The factory makes editors only for properties whose manager was added to it, so without this
    // edit() would return null.
    Editing() { factory.addPropertyManager(&manager); }
    QWidget* edit(QtProperty* property) { return factory.createEditor(property, &parent); }
};

// Replaces the field's text as typing would (textEdited for every key).
void Retype(QLineEdit* edit, const QString& text) {
    // setText() would not do: it skips textEdited and the validator's check of each key. Select
    // and backspace come first so that an empty text still clears the field, since keyClicks then
    // sends nothing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Follows one length through display, editing, clearing and reset, with the stored value in metres
// throughout and only the text in feet.
TEST(FdoPropertyManagerTest, LengthsShowInTheDisplayUnitAndStoreMetres) {
    Editing e;
    const auto height = Column(L"_Height", fdo::ColumnDef::Double);
    QtProperty* property = e.manager.addProperty("Height", height.get(), true);
    e.manager.setInitialValue(property, QVariant(10.0));
    EXPECT_EQ(property->valueText(), "10");
    // Changes the text of a property that already exists; its stored value is still 10 m, as the
    // reset at the end shows.
    e.manager.setLengthUnit(orv::Feet);
    // 10 m is 10 / 0.3048 ft.
    EXPECT_EQ(property->valueText(), "32.8083989501312");

    auto* field = qobject_cast<QLineEdit*>(e.edit(property));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "32.8083989501312");
    Retype(field, "10");
    // Typed as 10 ft, stored as 10 * 0.3048 = 3.048 m. The tolerance allows for rounding in the
    // conversion.
    EXPECT_NEAR(e.manager.value(property, false).toDouble(), 3.048, 1e-12);
    EXPECT_TRUE(e.manager.isModified(property));
    EXPECT_EQ(property->valueText(), "10");

    // An empty field is a typed null of the column's type, shown empty.
    Retype(field, QString());
    // Valid yet null: the variant has a type but no value. An invalid variant would have lost the
    // column's type.
    const QVariant cleared = e.manager.value(property, false);
    EXPECT_TRUE(cleared.isValid());
    EXPECT_TRUE(cleared.isNull());
    EXPECT_EQ(cleared.type(), QVariant::Double);
    EXPECT_EQ(property->valueText(), "");
    e.manager.resetValue(property);
    // Exactly 10.0, because the reset takes the initial value itself and does not convert the
    // rounded feet text back.
    EXPECT_EQ(e.manager.value(property, false), QVariant(10.0));
    EXPECT_FALSE(e.manager.isModified(property));
}

TEST(FdoPropertyManagerTest, TypingTheMarkerBackResetsADisagreeingProperty) {
    Editing e;
    const auto name = Column(L"_Name", fdo::ColumnDef::String);
    QtProperty* property = e.manager.addProperty("Name", name.get(), false);
    // No value set: the features disagree.
    EXPECT_TRUE(property->hasVariousValues());
    EXPECT_EQ(property->valueText(), "<various values>");
    auto* field = qobject_cast<QLineEdit*>(e.edit(property));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "<various values>");
    Retype(field, "Town hall");
    EXPECT_TRUE(e.manager.isModified(property));
    EXPECT_EQ(e.manager.value(property, false), QVariant(QString("Town hall")));
    // Typed as ordinary keys, yet the marker's text is not stored as a name: the modified flag is
    // cleared and the property counts as disagreeing again.
    Retype(field, "<various values>");
    EXPECT_FALSE(e.manager.isModified(property));
    EXPECT_TRUE(property->hasVariousValues());
}

// The columns cover the editor kinds in turn. _StartConnectorID and _ID share the type Int64 on
// purpose, so that the read-only check at the end can only depend on the column's name.
TEST(FdoPropertyManagerTest, EditorsByColumnType) {
    Editing e;
    const auto flag = Column(L"_ModelVisible", fdo::ColumnDef::Boolean);
    const auto big = Column(L"_StartConnectorID", fdo::ColumnDef::Int64);
    const auto small = Column(L"_Lanes", fdo::ColumnDef::Int32);
    const auto when = Column(L"_ModifiedDateTime", fdo::ColumnDef::DateTime);
    const auto id = Column(L"_ID", fdo::ColumnDef::Int64);

    // A disagreeing boolean opens unchecked, reading "false"; a toggle ends the edit.
    QtProperty* visible = e.manager.addProperty("Model visible", flag.get(), false);
    auto* box = qobject_cast<QCheckBox*>(e.edit(visible));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(box->text(), "false");
    // Set up before the click, as a spy counts only the signals sent after it was made.
    QSignalSpy finished(&e.factory, &orv::FdoEditorFactory::editingFinished);
    box->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(e.manager.value(visible, false), QVariant(true));
    EXPECT_EQ(box->text(), "true");

    // 2^40 in an Int64 column: every key is taken (a 32-bit validator stopped at 2^31).
    QtProperty* connector = e.manager.addProperty("Start connector", big.get(), false);
    e.manager.setInitialValue(connector, QVariant(qlonglong(7)));
    auto* wide = qobject_cast<QLineEdit*>(e.edit(connector));
    ASSERT_NE(wide, nullptr);
    Retype(wide, "1099511627776");
    EXPECT_EQ(wide->text(), "1099511627776");
    EXPECT_EQ(e.manager.value(connector, false).toLongLong(), 1099511627776LL);
    // The lowest 64-bit value. Its digits without the sign are already one past the top, so the
    // sign has to be part of the check, and a lone "-" must be allowed while typing.
    Retype(wide, "-9223372036854775808");
    EXPECT_EQ(wide->text(), "-9223372036854775808");
    // The top is 9223372036854775807. The first 18 digits are fine, the final 8 would exceed it by
    // one, so the field keeps the 18.
    Retype(wide, "9223372036854775808"); // one past the top: the last key is refused
    EXPECT_EQ(wide->text(), "922337203685477580");

    // Int32 keeps its range; the empty text is acceptable for every number field.
    QtProperty* lanes = e.manager.addProperty("Lanes", small.get(), false);
    auto* narrow = qobject_cast<QLineEdit*>(e.edit(lanes));
    ASSERT_NE(narrow, nullptr);
    // Eleven nines are typed and ten stay. The Int32 top, 2147483647, has ten digits, so a
    // ten-digit number is not stopped during typing even when it is too large; only the eleventh
    // key is.
    Retype(narrow, "99999999999");
    EXPECT_EQ(narrow->text(), "9999999999");
    // validate() takes both arguments by reference and may change them, so they have to be
    // variables. Empty must be acceptable because an emptied field is how a number is cleared.
    QString empty;
    int pos = 0;
    EXPECT_EQ(narrow->validator()->validate(empty, pos), QValidator::Acceptable);
    EXPECT_EQ(wide->validator()->validate(empty, pos), QValidator::Acceptable);

    // A date-time column edits the time of day too.
    QtProperty* modified = e.manager.addProperty("Last modified", when.get(), false);
    const QDateTime stamp(QDate(2024, 5, 6), QTime(13, 45, 30));
    e.manager.setInitialValue(modified, QVariant(stamp));
    auto* clock = qobject_cast<QDateTimeEdit*>(e.edit(modified));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->dateTime(), stamp);
    EXPECT_TRUE(clock->displayedSections() & QDateTimeEdit::HourSection);
    // Only the date is changed; the time 13:45:30 must come through the editor into the stored
    // value.
    clock->setDate(QDate(2025, 1, 2));
    EXPECT_EQ(e.manager.value(modified, false).toDateTime(),
              QDateTime(QDate(2025, 1, 2), QTime(13, 45, 30)));

    // Identities are read-only.
    EXPECT_FALSE(e.manager.addProperty("ID", id.get(), false)->isEnabled());
    EXPECT_TRUE(modified->isEnabled());
}

// All five columns are plain strings, so it is their names that bring up a chooser. The editor and
// its text are there in both rounds; only the button depends on a class name being set.
TEST(FdoPropertyManagerTest, ChoosersNeedOneClass) {
    Editing e;
    const wchar_t* const chooserColumns[] = {L"_ManualStyle", L"_RuleStyle", L"_RoofMaterial",
                                             L"_ToolTip", L"_Link"};
    // False comes first, so the manager is left with "Buildings" for the check after the loop.
    for (const bool oneClass : {false, true}) {
        e.manager.setClassName(oneClass ? L"Buildings" : nullptr);
        for (const wchar_t* name : chooserColumns) {
            const auto column = Column(name, fdo::ColumnDef::String);
            QtProperty* property = e.manager.addProperty("c", column.get(), false);
            e.manager.setInitialValue(property, QVariant(QString("v")));
            auto* chooser = qobject_cast<orv::LineEditChooser*>(e.edit(property));
            ASSERT_NE(chooser, nullptr) << QString::fromWCharArray(name).toStdString();
            EXPECT_EQ(chooser->text(), "v");
            EXPECT_EQ(chooser->chooseButton()->isEnabled(), oneClass)
                << QString::fromWCharArray(name).toStdString();
            // Deleted by hand, since the column it was made for goes out of scope at the end of
            // this round while the parent widget lives on.
            delete chooser;
        }
    }
    EXPECT_EQ(e.manager.className(), std::wstring(L"Buildings"));
    // An empty name is kept as null, so "no single class" has one form that readers of className()
    // need to test for.
    e.manager.setClassName(L"");
    EXPECT_EQ(e.manager.className(), nullptr);
}

// A key press changes the value but does not end the edit; destroying the editor does, exactly
// once.
TEST(FdoPropertyManagerTest, ClosingAnEditorEndsTheEdit) {
    Editing e;
    const auto name = Column(L"_Name", fdo::ColumnDef::String);
    QtProperty* property = e.manager.addProperty("Name", name.get(), false);
    QSignalSpy finished(&e.factory, &orv::FdoEditorFactory::editingFinished);
    QWidget* editor = e.edit(property);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(qobject_cast<QLineEdit*>(editor), "x");
    EXPECT_EQ(finished.count(), 0);
    delete editor;
    EXPECT_EQ(finished.count(), 1);
}

// Presses the same button three times, with the dialog cancelled, accepted with text and accepted
// empty, and follows the field, the stored value and the number of finished edits.
TEST(FdoPropertyManagerTest, TemplateChoosersOpenTheTooltipAndLinkEditors) {
    const struct {
        const wchar_t* column;
        const char* dialog;
        const char* chosen;
    } cases[] = {{L"_ToolTip", "orv::ToolTipEditor", "<b>%_Name%</b>"},
                 {L"_Link", "orv::LinkEditor", "http://127.0.0.1/?q=%_Name%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        Editing e;
        // Without a class name the button is disabled and the clicks below would open nothing.
        e.manager.setClassName(L"Buildings");
        const auto column = Column(c.column, fdo::ColumnDef::String);
        QtProperty* property = e.manager.addProperty("t", column.get(), false);
        e.manager.setInitialValue(property, QVariant(QString("old")));
        auto* chooser = qobject_cast<orv::LineEditChooser*>(e.edit(property));
        ASSERT_NE(chooser, nullptr);
        QSignalSpy finished(&e.factory, &orv::FdoEditorFactory::editingFinished);
        svtest::ScopedPrompt prompt;

        // Cancelled: the dialog saw the field's text, and nothing changes.
        QString seen;
        // Each answer is queued before the click that uses it, because the click runs the dialog
        // to its end before returning. The text is changed before the rejection, so that the check
        // proves a cancelled change is thrown away.
        prompt->answerDialog(QDialog::Rejected, [&seen](void* widget, const std::string&) {
            seen = DialogText(widget);
            SetDialogText(widget, "dropped");
        });
        chooser->chooseButton()->click();
        EXPECT_EQ(seen, "old");
        EXPECT_EQ(chooser->text(), "old");
        EXPECT_FALSE(e.manager.isModified(property));
        EXPECT_EQ(finished.count(), 0);

        // Accepted: the template becomes the field's text and the edited value.
        prompt->answerDialog(QDialog::Accepted, [&c](void* widget, const std::string&) {
            SetDialogText(widget, QString::fromUtf8(c.chosen));
        });
        chooser->chooseButton()->click();
        EXPECT_EQ(chooser->text(), QString::fromUtf8(c.chosen));
        EXPECT_EQ(e.manager.value(property, false).toString(), QString::fromUtf8(c.chosen));
        // The spy counts on over all three dialogs: 0 after the cancel, 1 here, 2 after the empty
        // template.
        EXPECT_EQ(finished.count(), 1);

        // Accepted empty: the value is cleared, as an emptied field clears it.
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string&) {
            SetDialogText(widget, QString());
        });
        chooser->chooseButton()->click();
        const QVariant cleared = e.manager.value(property, false);
        // The same typed null that an emptied line edit gives, not a stored empty string.
        EXPECT_TRUE(cleared.isValid() && cleared.isNull());
        EXPECT_EQ(finished.count(), 2);

        const auto requests = prompt->requests();
        // One request for each click, and none left pending: every scripted answer was used by the
        // dialog it was meant for.
        ASSERT_EQ(requests.size(), 3u);
        for (const auto& request : requests)
            EXPECT_EQ(request.className, c.dialog);
        EXPECT_EQ(prompt->pending(), 0u);
        delete chooser;
    }
}

} // namespace fdo_property_manager_test
