// The expression entry: its attribute list, unit menu, expression editor and style choosers.

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svtest/ScriptedPrompt.h"

namespace expression_line_edit_test {

using orv::ExpressionLineEdit;

// Turns the names into String columns in the given order, which the tests rely on when they read
// the list by row. An empty list gives a table without columns, and the first test uses that to
// empty the entry.
fdo::TableDef Table(const std::vector<const wchar_t*>& names) {
    std::vector<fdo::ColumnDef> columns(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        columns[i].Initialize(names[i], fdo::ColumnDef::String, 0, fdo::Value(), nullptr);
    fdo::TableDef table;
    table.Initialize(L"", L"src", columns.data(), static_cast<int>(columns.size()), -1, -1, 0);
    return table;
}

// Reads the labels in menu order, so a position in this list is also the index into the menu's
// actions. The unit action must carry a menu even when the entry has no units; the result is then
// an empty list.
QStringList MenuTexts(const ExpressionLineEdit& entry) {
    QStringList texts;
    for (QAction* action : entry.unitAction()->menu()->actions())
        texts << action->text();
    return texts;
}

// Matches on the default action, because the entry hands out its actions and not its buttons. An
// action without a button gives null, and the callers dereference the result at once, so pass just
// actions that the entry has registered.
QToolButton* ButtonOf(const ExpressionLineEdit& entry, QAction* action) {
    for (QToolButton* button : entry.extendedLineEdit()->findChildren<QToolButton*>())
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

// Records what the choosers are asked and answers a fixed text.
class Choosers : public orv::TownweaveUIWrapper {
public:
    // From here on the choosers that an entry opens land in this object, so it has to exist before
    // a chooser action is triggered.
    Choosers() { SetInstance(this); }
    // Leaves no instance behind instead of restoring an earlier one, so two of these must not
    // overlap.
    ~Choosers() override { SetInstance(nullptr); }

    QString ChooseMaterial(const QString& current) override {
        // The prefix names the chooser, so one list shows which was asked, with what and in which
        // order. For example, the text 'Tiles' is recorded as material:Tiles.
        asked.push_back("material:" + current);
        return answer;
    }
    QString ChooseStyleForClass(const QString& featureClass, const QString& current) override {
        // No test expects a record with this prefix, so a call that ends up here breaks the
        // comparison of the asked list.
        asked.push_back("class:" + featureClass + ":" + current);
        return answer;
    }
    QString ChooseStyleForClassValue(const QString& classValue, const QString& current) override {
        asked.push_back("style:" + classValue + ":" + current);
        return answer;
    }
    const QPixmap& stylePreview(const Townweave::APIStyles::StyleBase*, bool) override {
        // Returned by reference, so the pixmap has to be a member that outlives the call.
        return pixmap;
    }
    void styleAboutToBeRemoved(const Townweave::APIStyles::StyleBase*, bool) override {}
    void stylesReset() override {}
    void catalogsChanged(const QStringList&) override {}

    // An empty answer plays the part of a cancelled chooser.
    QString answer;
    QStringList asked;
    QPixmap pixmap;
};

TEST(ExpressionLineEdit, TheListShowsNamesAndAPickInsertsTheIdentifier) {
    // Qt needs its application object before the first widget is built, so this call comes before
    // the entry.
    fwtest::App();
    ExpressionLineEdit entry(nullptr, L"_Name", static_cast<orv::UnitType>(0), false);
    entry.set(Table({L"my col", L"Plain"}), 208, nullptr);
    ASSERT_EQ(entry.count(), 2);
    QAbstractItemModel* model = entry.model();
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "my col");
    // The display role keeps the bare name while the edit role holds what is inserted. A name with
    // a space gets double quotes, so my col becomes "my col", and Plain stays as it is.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::EditRole).toString(), "\"my col\"");
    EXPECT_EQ(model->data(model->index(1, 0), Qt::EditRole).toString(), "Plain");
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::ToolTipRole).isValid());
    // Row 2 is one past the end of the two names, and the model has to answer it with an invalid
    // value.
    EXPECT_FALSE(model->data(model->index(2, 0), Qt::DisplayRole).isValid());

    QSignalSpy edited(&entry, &QComboBox::editTextChanged);
    // Row 0 may already be current after set(), and choosing it again would then change nothing.
    // Going to row 1 first makes the next pick a real change.
    entry.setCurrentIndex(1);
    entry.setCurrentIndex(0);
    EXPECT_EQ(entry.currentText(), "\"my col\"");
    EXPECT_EQ(entry.lineEdit()->text(), "\"my col\"");
    // Two picks can give more than one signal, so the test asks for at least one and leaves the
    // exact number open.
    EXPECT_GE(edited.count(), 1);

    // A new source replaces the list; an empty one leaves nothing to show.
    entry.set(Table({}), 0, nullptr);
    EXPECT_EQ(entry.count(), 0);
    EXPECT_EQ(entry.currentText(), "");
}

TEST(ExpressionLineEdit, UnitMenusByUnitType) {
    fwtest::App();
    ExpressionLineEdit none(nullptr, L"_Name", static_cast<orv::UnitType>(0), false);
    // The button exists but is hidden. The test asks isHidden() because the entry is not on
    // screen, where isVisible() would be false for a button that is merely waiting for its parent
    // to show.
    EXPECT_TRUE(ButtonOf(none, none.unitAction())->isHidden());
    EXPECT_FALSE(ButtonOf(none, none.expressionEditorAction())->isHidden());
    EXPECT_TRUE(MenuTexts(none).isEmpty());
    EXPECT_EQ(none.expressionEditorAction()->text(), "Expression Editor...");
    EXPECT_FALSE(none.expressionEditorAction()->icon().pixmap(16).isNull());
    EXPECT_EQ(none.styleChooserAction()->text(), "Style Chooser...");
    EXPECT_FALSE(none.styleChooserAction()->icon().pixmap(16).isNull());
    QSignalSpy noneChanged(&none, &ExpressionLineEdit::unitChanged);
    // Without a unit type there is no unit to match, so the call is ignored: the unit stays
    // Undefined and no signal goes out.
    none.setUnit(orv::Meters);
    EXPECT_EQ(none.getUnit(), orv::Undefined);
    EXPECT_EQ(noneChanged.count(), 0);

    ExpressionLineEdit speed(nullptr, L"Speed", orv::Speed, false);
    EXPECT_EQ(MenuTexts(speed), QStringList({"km/h", "mph"}));
    EXPECT_FALSE(ButtonOf(speed, speed.unitAction())->isHidden());
    speed.setUnit(orv::Meters); // not a speed
    EXPECT_EQ(speed.getUnit(), orv::Undefined);

    ExpressionLineEdit length(nullptr, L"_Height", orv::Length, false);
    // The order matters below, where actions are picked by position: counting from 0, km is 3 and
    // ft is 5.
    EXPECT_EQ(MenuTexts(length),
              QStringList({"mm", "cm", "m", "km", "in", "ft", "yd", "mi", "pt", "ftUS"}));
    EXPECT_EQ(length.unitAction()->text(), "");
    QSignalSpy changed(&length, &ExpressionLineEdit::unitChanged);
    length.setUnit(orv::Feet);
    EXPECT_EQ(length.getUnit(), orv::Feet);
    EXPECT_EQ(length.unitAction()->text(), "ft");
    // Setting the unit from code updates label and check mark silently. The signal is kept for
    // picks from the menu.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(length.unitAction()->menu()->actions()[5]->isChecked());

    // The user's choice is announced, the same unit again included.
    length.unitAction()->menu()->actions()[5]->trigger();
    // Position 3 is km, so the spy now holds ft and then km.
    length.unitAction()->menu()->actions()[3]->trigger();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toInt(), orv::Feet);
    EXPECT_EQ(changed[1][0].toInt(), orv::Kilometers);
    EXPECT_EQ(length.getUnit(), orv::Kilometers);
    EXPECT_EQ(length.unitAction()->text(), "km");
    // The check marks exclude each other: picking km has to clear the one on ft.
    EXPECT_FALSE(length.unitAction()->menu()->actions()[5]->isChecked());
}

TEST(ExpressionLineEdit, TheStyleChooserShowsForStyleAttributesOfCityObjects) {
    fwtest::App();
    struct Case {
        // May be null, for an entry that is tied to no attribute.
        const wchar_t* attribute;
        int classType;
        bool shown;
    };
    // The rows probe both conditions. The class type boundary lies between 200, which is hidden,
    // and 201, which is shown. The attribute must be one of the style names, and case counts, so
    // _rulestyle stays hidden even with 208.
    const Case cases[] = {
        {L"_RuleStyle", 201, true},   {L"_RuleStyle", 200, false},   {L"_RuleStyle", 0, false},
        {L"_ManualStyle", 205, true}, {L"_RoofMaterial", 208, true}, {L"_Name", 208, false},
        {nullptr, 208, false},        {L"_rulestyle", 208, false},
    };
    for (const Case& c : cases) {
        ExpressionLineEdit entry(nullptr, c.attribute, static_cast<orv::UnitType>(0), false);
        // Construction alone knows no class type yet.
        EXPECT_TRUE(ButtonOf(entry, entry.styleChooserAction())->isHidden());
        // The class type arrives with set(), so this is the call that can bring the button out.
        entry.set(Table({L"a"}), c.classType, nullptr);
        EXPECT_EQ(!ButtonOf(entry, entry.styleChooserAction())->isHidden(), c.shown)
            << (c.attribute ? QString::fromWCharArray(c.attribute).toStdString() : "null") << " "
            << c.classType;
    }
}

TEST(ExpressionLineEdit, ChoosersGetTheBareNameAndTheAnswerComesBackQuoted) {
    fwtest::App();
    // Declared before the entries, so it is destroyed after them and stays the current instance
    // for as long as they live.
    Choosers choosers;
    ExpressionLineEdit style(nullptr, L"_RuleStyle", static_cast<orv::UnitType>(0), false);
    style.set(Table({L"a"}), 205, nullptr);
    style.setEditText("'x'");
    choosers.answer = "Streets:Main";
    // The spy starts after setEditText(), so the one signal expected below comes from the
    // chooser's answer.
    QSignalSpy edited(&style, &QComboBox::editTextChanged);
    style.styleChooserAction()->trigger();
    EXPECT_EQ(style.currentText(), "'Streets:Main'");
    EXPECT_EQ(edited.count(), 1);

    // Cancelled: unchanged. A one-character text gives an empty style.
    choosers.answer.clear();
    // A lone quote is too short to hold a quoted name, so the chooser is asked with an empty one,
    // recorded as style:205: with nothing after it. The empty answer then leaves the quote in the
    // field.
    style.setEditText("'");
    style.styleChooserAction()->trigger();
    EXPECT_EQ(style.currentText(), "'");

    ExpressionLineEdit roof(nullptr, L"_RoofMaterial", static_cast<orv::UnitType>(0), false);
    roof.set(Table({L"a"}), 208, nullptr);
    roof.setEditText("'Tiles'");
    choosers.answer = "Slate";
    roof.styleChooserAction()->trigger();
    EXPECT_EQ(roof.currentText(), "'Slate'");

    // Three triggers give three records, the cancelled one included. The roof attribute goes to
    // the material chooser, whose record carries no class type.
    EXPECT_EQ(choosers.asked, QStringList({"style:205:x", "style:205:", "material:Tiles"}));
}

TEST(ExpressionLineEdit, TheExpressionEditorsAcceptedTextBecomesTheEntrysText) {
    fwtest::RunIsolated([] {
        fwtest::TestApp& app = fwtest::App();
        fwtest::Env().writeIdentity(fwtest::kIdentity);
        ASSERT_TRUE(app.LoadSettings());
        svtest::ScopedPrompt prompt;
        ExpressionLineEdit entry(nullptr, nullptr, static_cast<orv::UnitType>(0), true);
        entry.set(Table({L"WIDTH", L"NAME"}), 0, nullptr);
        entry.setEditText("WIDTH > 2");
        // The answer is queued before the trigger because the dialog opens and closes inside
        // trigger(). The hook runs while it is open, so it can check what the dialog was given and
        // type the new text.
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string&) {
            auto* dialog =
                qobject_cast<orv::ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->Query(), "WIDTH > 2");
            EXPECT_EQ(dialog->Properties(), QStringList({"WIDTH", "NAME"}));
            dialog->Editor()->setPlainText("NAME = 'Main'");
        });
        QSignalSpy edited(&entry, &QComboBox::editTextChanged);
        entry.expressionEditorAction()->trigger();
        EXPECT_EQ(entry.currentText(), "NAME = 'Main'");
        // The whole replacement reaches listeners as a single edit.
        EXPECT_EQ(edited.count(), 1);

        // Cancelled: the text stays.
        prompt->answerDialog(QDialog::Rejected);
        entry.expressionEditorAction()->trigger();
        EXPECT_EQ(entry.currentText(), "NAME = 'Main'");
        // Nothing left in the queue shows that the dialog opened both times.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

} // namespace expression_line_edit_test
