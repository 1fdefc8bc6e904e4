// The theme definition dialog over the Town model (lists, distributions, limits, colours,
// names, subsets) and the user colour table dialog (rows, bound texts, colour editing).

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItem>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "featuredb/Value.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/ColorTableModel.h"
#include "svframework/Widgets/Theming/NewThemeDlg.h"
#include "svframework/Widgets/Theming/UserColorTableDlg.h"
#include "svtest/ScriptedPrompt.h"

namespace theme_dialogs_test {

using orv::Color4B;
using orv::ModelExplorerModel;
using orv::NewThemeDlg;
using theming_test_support::FreshApp;
using theming_test_support::MakeTheme;
using theming_test_support::ThemeRecipe;
using theming_test_support::Town;
using Kind = orv::UiPrompt::Kind;

// One category with the feature types Buildings and Pipelines; Buildings has the subsets A
// (holding A1) and B, and a subset no building falls into.
std::unique_ptr<ModelExplorerModel> Explorer(bool withPipelines = true) {
    // The display name and the class name are given separately, and the ids (1 for A, 2 for Empty,
    // 3 for B, and 1 again for A1 below A) only have to differ among siblings. Subset paths are
    // built from them: A1 is expected as "/1/1" further down.
    auto model = std::make_unique<ModelExplorerModel>(nullptr);
    model->appendRow(ModelExplorerModel::createCategoryRow("City", false, true, true));
    // A row has several columns, and the children hang below its first item, so the tree is walked
    // with column 0 at each level.
    QStandardItem* category = model->item(0, 0);
    category->appendRow(ModelExplorerModel::createFeatureTypeRow(
        false, "Buildings", "Buildings", QColor(), true, true, true, "", "", ""));
    QStandardItem* buildings = category->child(0, 0);
    buildings->appendRow(
        ModelExplorerModel::createSubsetRow(1, "Buildings", "A", "", "_Height < 13", QColor(), ""));
    // A1 sits below A in the tree, so its buildings have to satisfy both expressions: above 10 and
    // below 13.
    buildings->child(0, 0)->appendRow(ModelExplorerModel::createSubsetRow(
        1, "Buildings", "A1", "", "_Height > 10", QColor(), ""));
    buildings->appendRow(ModelExplorerModel::createSubsetRow(2, "Buildings", "Empty", "",
                                                             "_Height > 1000", QColor(), ""));
    buildings->appendRow(ModelExplorerModel::createSubsetRow(3, "Buildings", "B", "",
                                                             "_Height >= 13", QColor(), ""));
    if (withPipelines)
        category->appendRow(ModelExplorerModel::createFeatureTypeRow(
            false, "Pipelines", "Pipes", QColor(), true, true, true, "", "", ""));
    return model;
}

// Finds a widget by its object name, which ties the tests to the names set in the dialogs. A wrong
// name or a wrong widget type is recorded as a failure and gives null; a fatal assertion is not
// possible in a function that returns a value.
template <class T> T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Collects the entries in the order shown, so that a comparison checks order and indentation as
// well as content.
QStringList Texts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Selects an entry by its full text, as a user would, and lets the change signal drive the dialog.
// The text must match exactly, including leading blanks such as in "  - A1". A missing entry ends
// only this helper with a fatal failure; the calling test goes on with the old selection.
void Choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
}

// Goes through the button box because the standard button has no object name of its own to search
// for.
QPushButton* Ok(QWidget& dialog) {
    return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

// The dialog shows a colour as the background of a line edit, so the colour is read from the
// palette and not from the text.
QColor Shown(QLineEdit* field) {
    return field->palette().color(QPalette::Base);
}

// Buildings "B<first>" ... of height 10 + i, in one write: row by row, a hundred take seconds.
void AddBuildings(Town& town, int first, int last) {
    // Both ends are included: 0 to 99 inserts 100 rows with the heights 10 to 109. Since each
    // height occurs once, the number of rows is also the number of distinct values, on which the
    // rule counts in the tests rest.
    orv::CityObject row(town.doc->db(), L"Buildings");
    row.beginBulk();
    for (int i = first; i <= last; ++i) {
        // The same row object serves for each insert, so the values of the previous building are
        // cleared first.
        row.clearValues();
        row.setValue(orv::DatabaseObject::_Name, L"B" + std::to_wstring(i));
        row.setValue(L"_Height", 10.0 + i);
        EXPECT_TRUE(row.insert());
    }
    row.endBulk();
}

void AddStoreys(Town& town, const std::vector<int>& storeys) {
    for (int s : storeys) {
        // These buildings get a storey count and nothing else. Their name and height stay null,
        // which the tests use to get null values into a column.
        orv::CityObject row(town.doc->db(), L"Buildings");
        row.clearValues();
        row.setValue(L"_Storeys", s);
        EXPECT_TRUE(row.insert());
    }
}

// Follows the chain of dependent controls: the class decides the values, the property decides the
// distributions offered, and both together decide the limits and the number of rules. The
// configuration read at the end shows what the selections add up to.
TEST(ThemeDialogsTest, ListsFollowClassPropertyAndDistribution) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 0);
        // The rows must exist before the dialog is built, because the class list checked right
        // after construction already leaves out subsets without buildings.
        AddBuildings(town, 0, 99);
        const auto explorer = Explorer();
        NewThemeDlg dialog(explorer.get());
        auto* classes = Child<QComboBox>(dialog, "featureClassCombo");
        auto* properties = Child<QComboBox>(dialog, "propertyCombo");
        auto* distributions = Child<QComboBox>(dialog, "distributionCombo");
        auto* rules = Child<QSpinBox>(dialog, "numRulesSpinBox");

        // Subsets indented by depth; the subset no building falls into is left out.
        EXPECT_EQ(Texts(classes), QStringList({"Buildings", " - A", "  - A1", " - B", "Pipes"}));
        // Display names, sorted; no geometry.
        EXPECT_TRUE(Texts(properties).contains("Height"));
        EXPECT_FALSE(Texts(properties).contains("Geometry"));

        // A name is text, so only the two distributions that need no arithmetic on the values are
        // offered.
        Choose(properties, "Name");
        EXPECT_EQ(Texts(distributions), QStringList({"Individual Values", "Quantile"}));
        Choose(properties, "Height");
        EXPECT_EQ(Texts(distributions),
                  QStringList({"Individual Values", "Quantile", "Equal", "Logarithm",
                               "Standard Deviation", "Jenks (Natural Breaks)"}));
        // Quantile with 6 rules is the starting choice for Height, while the upper limit of the
        // spin box is the number of distinct values, here 100.
        EXPECT_EQ(distributions->currentText(), "Quantile");
        EXPECT_EQ(rules->value(), 6);
        EXPECT_EQ(rules->maximum(), 100);
        EXPECT_EQ(Child<QLineEdit>(dialog, "minValEdit")->text(), "10");
        EXPECT_EQ(Child<QLineEdit>(dialog, "maxValEdit")->text(), "109");
        // Index 0 is Individual Values: each distinct height gets a rule and a colour of its own,
        // so 6 rules become 100.
        distributions->setCurrentIndex(0);
        EXPECT_EQ(rules->value(), 100);
        EXPECT_EQ(dialog.colorTable().size(), 100u);

        // A subset limits the values.
        Choose(classes, "  - A1");
        // Chosen again after the change of class, so that the checks below do not depend on which
        // property that change leaves selected.
        Choose(properties, "Height");
        // Of the heights 10 to 109, A keeps 10, 11 and 12, and A1 then drops 10. With A1's own
        // expression alone the maximum would be 109, so this also checks that the parent's
        // condition is applied.
        EXPECT_EQ(Child<QLineEdit>(dialog, "minValEdit")->text(), "11");
        EXPECT_EQ(Child<QLineEdit>(dialog, "maxValEdit")->text(), "12");
        orv::ThemingConfig config;
        dialog.getConfig(config);
        // The configuration carries the class and column names, not the display texts: the entry "
        // - A1" becomes class Buildings plus a subset, and "Height" becomes "_Height".
        EXPECT_EQ(config.className, L"Buildings");
        EXPECT_EQ(config.subsetPath, L"/1/1");
        EXPECT_EQ(config.subsetName, L"A1");
        EXPECT_EQ(config.propertyName, L"_Height");
        // Only the heights 11 and 12 are left, so the usual 6 rules are cut to 2, and the colour
        // table has the same length.
        EXPECT_EQ(config.bucketCount, 2u);
        // Individual Values was selected before the class changed. Quantile here shows that the
        // new selection starts from the default distribution again.
        EXPECT_EQ(config.type, orv::Quantile);
        EXPECT_EQ(config.colorTable.size(), 2u);
    });
}

// Covers three stages of missing data: a property that is null in each building, a property with
// some nulls, and a model that gives the dialog no class at all.
TEST(ThemeDialogsTest, EmptyValuesAndNullsAndNoFeatures) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 3);
        // Together with the town's three buildings this gives five rows, of which two have a
        // storey count.
        AddStoreys(town, {4, 2});
        const auto explorer = Explorer();
        {
            NewThemeDlg dialog(explorer.get());
            auto* properties = Child<QComboBox>(dialog, "propertyCombo");
            // No building has a use: nothing to colour.
            Choose(properties, "Use");
            EXPECT_EQ(Child<QLineEdit>(dialog, "minValEdit")->text(), "<empty>");
            EXPECT_EQ(Child<QLineEdit>(dialog, "maxValEdit")->text(), "<empty>");
            // With no value there is nothing to distribute, so the controls that shape the colours
            // are disabled along with OK, not just OK alone.
            for (const char* name : {"distributionCombo", "numRulesSpinBox", "startColorBtn",
                                     "endColorBtn", "transparencySlider", "cbPaletteType"})
                EXPECT_FALSE(Child<QWidget>(dialog, name)->isEnabled()) << name;
            EXPECT_FALSE(Ok(dialog)->isEnabled());

            // Storeys 4, 2 and three nulls: the null is a value of its own for individual
            // values, and the minimum shows the first real one.
            Choose(properties, "Storeys");
            auto* distributions = Child<QComboBox>(dialog, "distributionCombo");
            auto* rules = Child<QSpinBox>(dialog, "numRulesSpinBox");
            EXPECT_TRUE(Ok(dialog)->isEnabled());
            // Individual Values counts 2, 4 and null, which makes three rules, although the limits
            // shown are 2 and 4.
            distributions->setCurrentIndex(0);
            EXPECT_EQ(rules->value(), 3);
            EXPECT_EQ(Child<QLineEdit>(dialog, "minValEdit")->text(), "2");
            EXPECT_EQ(Child<QLineEdit>(dialog, "maxValEdit")->text(), "4");
            // Index 2 is Equal in the list a numeric property gets. It divides a range of numbers,
            // so the null no longer counts and two distinct values remain.
            distributions->setCurrentIndex(2);
            EXPECT_EQ(rules->value(), 2);
        }
        // A model whose listed classes hold nothing: no entries, and OK cannot make a theme.
        auto empty = std::make_unique<ModelExplorerModel>(nullptr);
        empty->appendRow(ModelExplorerModel::createCategoryRow("City", false, true, true));
        empty->item(0, 0)->appendRow(ModelExplorerModel::createFeatureTypeRow(
            false, "Trees", "Trees", QColor(), true, true, true, "", "", ""));
        NewThemeDlg dialog(empty.get());
        EXPECT_EQ(Child<QComboBox>(dialog, "featureClassCombo")->count(), 0);
        EXPECT_EQ(Child<QComboBox>(dialog, "cbPaletteType")->count(), 0);
        EXPECT_FALSE(Ok(dialog)->isEnabled());
        // Calling accept() directly goes past the disabled button and shows that the dialog checks
        // for itself. The result stays 0 and no theme can be made, so callers of createTheme()
        // must be ready for null.
        dialog.accept();
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.createTheme(), nullptr);
    });
}

// Reaches the limit of 64 hand-picked colours from three sides: by the distribution, by the number
// of rules and by the palette. Each time the control changed last goes back to its previous value,
// while the other choices stay. The answer to a message is queued before the action that raises
// it, since the request comes up inside that action.
TEST(ThemeDialogsTest, UserDefinedColoursStopAt64Rules) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 0);
        // 70 distinct heights are more than 64, so both sides of the limit can be reached by rule
        // count as well as by Individual Values.
        AddBuildings(town, 0, 69);
        const auto explorer = Explorer();
        svtest::ScopedPrompt prompt;
        NewThemeDlg dialog(explorer.get());
        auto* properties = Child<QComboBox>(dialog, "propertyCombo");
        auto* distributions = Child<QComboBox>(dialog, "distributionCombo");
        auto* palettes = Child<QComboBox>(dialog, "cbPaletteType");
        auto* rules = Child<QSpinBox>(dialog, "numRulesSpinBox");
        Choose(properties, "Height");
        EXPECT_EQ(Texts(palettes), QStringList({"HSV CCW", "HSV CW", "RGB", "User Defined"}));
        const std::wstring app = QCoreApplication::applicationName().toStdWString();

        // 1. Individual values over 70 heights with hand-picked colours.
        Choose(palettes, "User Defined");
        EXPECT_TRUE(Child<QPushButton>(dialog, "bttConfigureUserColors")->isEnabled());
        prompt->answerMessage(orv::UiPrompt::Ok);
        // Individual Values would need 70 rules. After the message both the distribution and the
        // rule count are back where they were.
        distributions->setCurrentIndex(0);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, app);
        EXPECT_EQ(prompt->requests()[0].text,
                  L"To many individual values.\nUser defined colors are supported for at most "
                  L"64 rules.");
        EXPECT_EQ(distributions->currentText(), "Quantile");
        EXPECT_EQ(rules->value(), 6);

        // 2. Typing 65 rules while hand-picked colours are current.
        prompt->answerMessage(orv::UiPrompt::Ok);
        // 65 is within the 70 distinct heights, so it is the limit on hand-picked colours that
        // turns it down, not the range of the spin box.
        rules->setValue(65);
        ASSERT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(prompt->requests()[1].text,
                  L"Invalid number of rules.\nUser defined colors are supported for at most 64 "
                  L"rules.");
        EXPECT_EQ(rules->value(), 6);
        // 64 itself is allowed, and the table grows from 6 to 64 colours without a further
        // message.
        rules->setValue(64);
        EXPECT_EQ(dialog.colorTable().size(), 64u);

        // 3. Choosing hand-picked colours with 65 rules; 64 are accepted.
        Choose(palettes, "RGB");
        // With a computed palette 65 rules are fine and raise no message, which is why the next
        // answer is queued only after this line.
        rules->setValue(65);
        prompt->answerMessage(orv::UiPrompt::Ok);
        Choose(palettes, "User Defined");
        ASSERT_EQ(prompt->requests().size(), 3u);
        EXPECT_EQ(prompt->requests()[2].text,
                  L"Invalid color table type.\nUser defined colors are supported for at most 64 "
                  L"rules.");
        EXPECT_EQ(palettes->currentText(), "RGB");
        rules->setValue(64);
        Choose(palettes, "User Defined");
        EXPECT_EQ(palettes->currentText(), "User Defined");
        // Still three requests: the choice at exactly 64 rules was accepted without asking.
        EXPECT_EQ(prompt->requests().size(), 3u);
        // Growing the hand-picked table repeats its last colour.
        rules->setValue(63);
        const Color4B last = dialog.colorTable().back();
        rules->setValue(64);
        EXPECT_EQ(dialog.colorTable()[62], last);
        EXPECT_EQ(dialog.colorTable().back(), last);
    });
}

// Follows the start and end colours from the fields into the colour table, through the colour
// request, and through the special case of a single rule.
TEST(ThemeDialogsTest, ColoursAndOneRule) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        const auto explorer = Explorer();
        svtest::ScopedPrompt prompt;
        NewThemeDlg dialog(explorer.get());
        Choose(Child<QComboBox>(dialog, "propertyCombo"), "Height");
        auto* start = Child<QLineEdit>(dialog, "startColorEdit");
        auto* end = Child<QLineEdit>(dialog, "endColorEdit");
        EXPECT_EQ(Shown(start), QColor(255, 0, 0));
        EXPECT_EQ(Shown(end), QColor(0, 0, 255));
        Choose(Child<QComboBox>(dialog, "cbPaletteType"), "RGB");
        // With two rules the table consists of just the two end colours, so it can be compared
        // exactly without any blended entry between them.
        Child<QSpinBox>(dialog, "numRulesSpinBox")->setValue(2);
        EXPECT_EQ(dialog.colorTable(),
                  std::vector<Color4B>({Color4B(255, 0, 0, 255), Color4B(0, 0, 255, 255)}));

        // The colour request: cancelled changes nothing, accepted sets the colour.
        prompt->answerColor(false, 0);
        QTest::mouseClick(Child<QPushButton>(dialog, "startColorBtn"), Qt::LeftButton);
        EXPECT_EQ(Shown(start), QColor(255, 0, 0));
        // The number is packed as alpha, red, green, blue: 0xFF00FF00 is opaque green.
        prompt->answerColor(true, 0xFF00FF00u);
        QTest::mouseClick(Child<QPushButton>(dialog, "startColorBtn"), Qt::LeftButton);
        // The cancelled request counts too, so index 1 is the accepted one.
        ASSERT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(prompt->requests()[1].title, L"Select start color");
        EXPECT_EQ(Shown(start), QColor(0, 255, 0));
        EXPECT_EQ(dialog.colorTable().front(), Color4B(0, 255, 0, 255));

        // One rule: the end follows the start and cannot be chosen.
        Child<QSpinBox>(dialog, "numRulesSpinBox")->setValue(1);
        EXPECT_EQ(Shown(end), QColor(0, 255, 0));
        EXPECT_FALSE(Child<QPushButton>(dialog, "endColorBtn")->isEnabled());
        // The blue end colour was only hidden while there was one rule. Going back to two rules
        // brings it back, although the field showed green in between.
        Child<QSpinBox>(dialog, "numRulesSpinBox")->setValue(2);
        EXPECT_EQ(Shown(end), QColor(0, 0, 255));
        EXPECT_TRUE(Child<QPushButton>(dialog, "endColorBtn")->isEnabled());
    });
}

// Covers the name from the first suggestion to the finished theme: a taken name gets a number,
// blanks alone disable OK, an empty name is refused, and a typed duplicate is renamed only after
// the user agrees.
TEST(ThemeDialogsTest, NamesAreMadeUnique) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        ThemeRecipe taken;
        taken.name = L"New Theme";
        // Both names must be in the list before the dialog is built, because the suggested name is
        // already checked against them there.
        town.view.themings->addTheme(MakeTheme(town.doc->db(), taken));
        taken.name = L"Roads";
        town.view.themings->addTheme(MakeTheme(town.doc->db(), taken));
        const auto explorer = Explorer();
        svtest::ScopedPrompt prompt;
        NewThemeDlg dialog(explorer.get());
        auto* name = Child<QLineEdit>(dialog, "themeNameEdit");
        EXPECT_EQ(name->text(), "New Theme (2)");

        name->setText("   ");
        EXPECT_FALSE(Ok(dialog)->isEnabled());
        name->setText("");
        prompt->answerMessage(orv::UiPrompt::Ok);
        // accept() is called directly so that the check behind the button is reached as well.
        // After the message the result is still 0, which means the dialog was not accepted.
        dialog.accept();
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].text, L"Theme name can't be empty.");
        EXPECT_EQ(dialog.result(), 0);

        name->setText("Roads");
        // Cancel turns down the rename: the dialog stays unaccepted and the typed name is left as
        // it was, so the user can choose another.
        prompt->answerMessage(orv::UiPrompt::Cancel);
        dialog.accept();
        ASSERT_EQ(prompt->requests().size(), 2u);
        EXPECT_EQ(prompt->requests()[1].title, L"Theme properties");
        EXPECT_EQ(prompt->requests()[1].text,
                  L"Do you want to rename \"Roads\" to \"Roads (2)\"?<br>                      "
                  L"There is already a theme with the same name.");
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(name->text(), "Roads");
        // The same name is submitted again, now with consent. The dialog puts the new name into
        // its field, and the theme takes it from there.
        prompt->answerMessage(orv::UiPrompt::Ok);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(name->text(), "Roads (2)");
        const auto theme = dialog.createTheme();
        ASSERT_NE(theme, nullptr);
        EXPECT_EQ(theme->name(), L"Roads (2)");
    });
}

// Loads a stored configuration into the dialog and reads it back, first with its subset in place,
// then with a subset path that no longer leads anywhere, and last with values the dialog has to
// refuse.
TEST(ThemeDialogsTest, EditingShowsTheStoredTheme) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        const auto explorer = Explorer();
        svtest::ScopedPrompt prompt;
        ThemeRecipe recipe;
        recipe.name = L"Heights";
        recipe.type = orv::Equal;
        recipe.buckets = 4;
        // The stored number is not the position in the list: 2 is shown as "HSV CW", which is the
        // second entry of the palette box.
        recipe.paletteType = 2;
        recipe.transparency = 30;
        recipe.priority = 7;
        recipe.subsetName = L"A";
        recipe.subsetPath = L"/1";
        recipe.subsetExpression = L"_Height < 13";
        orv::ThemingConfig config;
        // The configuration is taken from a real theme, so it holds what an edit would start from.
        MakeTheme(town.doc->db(), recipe)->getConfig(config);
        {
            NewThemeDlg dialog(explorer.get());
            ASSERT_TRUE(dialog.initFromConfig(config));
            EXPECT_EQ(Child<QComboBox>(dialog, "featureClassCombo")->currentText(), " - A");
            EXPECT_EQ(Child<QComboBox>(dialog, "distributionCombo")->currentText(), "Equal");
            EXPECT_EQ(Child<QComboBox>(dialog, "cbPaletteType")->currentText(), "HSV CW");
            EXPECT_EQ(Child<QSlider>(dialog, "transparencySlider")->value(), 30);
            orv::ThemingConfig out;
            dialog.getConfig(out);
            // The stored theme asked for 4 rules, but the buildings of A have only the heights 10,
            // 11 and 12.
            EXPECT_EQ(out.bucketCount, 3u); // three distinct heights below 13
            EXPECT_EQ(out.priority, 7u);
            EXPECT_EQ(out.subsetPath, L"/1");
        }
        // The subset is gone: a warning, the class alone, locked, and no subset fields.
        config.subsetPath = L"/9";
        config.bucketCount = 2;
        prompt->answerMessage(orv::UiPrompt::Ok);
        NewThemeDlg dialog(explorer.get());
        ASSERT_TRUE(dialog.initFromConfig(config));
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Edit Themes");
        EXPECT_EQ(prompt->requests()[0].text,
                  L"The underlying subset doesn't exists anymore,\nbut it can still be used.");
        auto* classes = Child<QComboBox>(dialog, "featureClassCombo");
        EXPECT_EQ(classes->currentText(), "Buildings");
        EXPECT_FALSE(classes->isEnabled());
        // 14 is the highest of the town's five buildings. With the subset still in force the
        // maximum would be 12.
        EXPECT_EQ(Child<QLineEdit>(dialog, "maxValEdit")->text(), "14");
        orv::ThemingConfig out;
        dialog.getConfig(out);
        EXPECT_TRUE(out.subsetPath.empty());
        EXPECT_TRUE(out.subsetName.empty());

        // Values the dialog cannot show refuse the edit.
        orv::ThemingConfig bad = config;
        // The path is cleared so that the missing subset raises no message here, for which no
        // answer is queued, and the unknown property alone is the reason for the refusal.
        bad.subsetPath.clear();
        bad.propertyName = L"_Nope";
        NewThemeDlg refused(explorer.get());
        EXPECT_FALSE(refused.initFromConfig(bad));
        bad = config;
        bad.subsetPath.clear();
        // 99 rules are more than the five distinct heights can fill, so the stored count could not
        // be shown.
        bad.bucketCount = 99;
        NewThemeDlg tooMany(explorer.get());
        EXPECT_FALSE(tooMany.initFromConfig(bad));
    });
}

// The user colour table over a refreshed theme.
std::shared_ptr<orv::ThemingItem> Refreshed(Town& town, ThemeRecipe recipe) {
    auto theme = MakeTheme(town.doc->db(), recipe);
    // The buckets are worked out from the rows in the database, so a test has to add its buildings
    // before it calls this. The recipe comes in as a copy, and each call makes a theme of its own,
    // which lets a test change its recipe and reuse it.
    theme->refresh();
    return theme;
}

// Reads a cell as the view would show it. Column 0 gives the packed colour as a decimal number in
// text form.
QString Cell(const orv::ColorTableModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// Checks the table model without a dialog, over text, integer and floating-point properties, since
// the bounds are formatted differently for each.
TEST(ThemeDialogsTest, UserColourTableShowsBuckets) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        AddStoreys(town, {3, 5});
        ThemeRecipe recipe;
        recipe.type = orv::Individual;
        recipe.buckets = 10;
        recipe.property = L"_Name";
        recipe.className = L"Pipelines";
        // Pipelines have no names: one bucket of null.
        orv::ColorTableModel names(Refreshed(town, recipe));
        ASSERT_EQ(names.rowCount(), 1);
        EXPECT_EQ(Cell(names, 0, 1), "<empty>");
        EXPECT_EQ(names.columnCount(), 4);
        EXPECT_EQ(names.headerData(0, Qt::Horizontal).toString(), "Color");
        // The orientation makes no difference to the titles: the section alone picks the text, and
        // the fourth column has none.
        EXPECT_EQ(names.headerData(1, Qt::Vertical).toString(), "From");
        EXPECT_EQ(names.headerData(2, Qt::Horizontal).toString(), "To");
        EXPECT_FALSE(names.headerData(3, Qt::Horizontal).isValid());
        EXPECT_FALSE(names.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

        recipe.className = L"Buildings";
        orv::ColorTableModel texts(Refreshed(town, recipe));
        // Five names and the two unnamed storeys buildings: the count is cut to the values.
        ASSERT_EQ(texts.rowCount(), 6);
        // Row 0 is the bucket of null, which the two unnamed buildings share, so the names start
        // at row 1. With individual values From and To are the same.
        EXPECT_EQ(Cell(texts, 1, 1), "B0");
        EXPECT_EQ(Cell(texts, 1, 2), "B0");

        recipe.property = L"_Storeys";
        recipe.type = orv::Quantile;
        recipe.buckets = 2;
        orv::ColorTableModel integers(Refreshed(town, recipe));
        // The storeys are 3, 5 and five nulls. The number of rows is left open here; what matters
        // is that bounds of an integer property show no decimal point.
        ASSERT_GE(integers.rowCount(), 1);
        for (int r = 0; r < integers.rowCount(); ++r)
            for (int c : {1, 2})
                EXPECT_FALSE(Cell(integers, r, c).contains('.'))
                    << Cell(integers, r, c).toStdString();

        recipe.className = L"Pipelines";
        recipe.property = L"_Diameter";
        recipe.type = orv::Individual;
        recipe.buckets = 3;
        orv::ColorTableModel doubles(Refreshed(town, recipe));
        ASSERT_EQ(doubles.rowCount(), 3);
        // Floating-point bounds are shown with two decimals.
        EXPECT_EQ(Cell(doubles, 0, 1), "0.10");
        EXPECT_EQ(Cell(doubles, 0, 2), "0.10");
        EXPECT_EQ(Cell(doubles, 2, 1), "0.30");

        // Colours: packed in column 0, a QColor in every column; only column 0 is editable.
        EXPECT_EQ(Cell(doubles, 0, 0).toUInt(), 0xFF0064C8u); // recipe colour (0, 100, 200)
        // The recipe's colours differ in red by 10 per row, so red 10 shows that the colour
        // belongs to row 1. The last column, which has no title, carries it too.
        EXPECT_EQ(
            doubles.data(doubles.index(1, 3), orv::ColorTableModel::ColorRole).value<QColor>(),
            QColor(10, 100, 200));
        EXPECT_TRUE(doubles.flags(doubles.index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(doubles.flags(doubles.index(0, 1)) & Qt::ItemIsEditable);
        EXPECT_FALSE(doubles.data(doubles.index(0, 1), Qt::ToolTipRole).isValid());
        // The role is the right one, so the refusal comes from the column.
        EXPECT_FALSE(
            doubles.setData(doubles.index(0, 1), QColor(1, 2, 3), orv::ColorTableModel::ColorRole));
    });
}

// Edits through real mouse events: a double click on a colour cell leads to a colour request, and
// the accepted colour goes straight into the theme that was handed to the dialog.
TEST(ThemeDialogsTest, UserColourTableEditsThroughColourRequest) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        ThemeRecipe recipe;
        recipe.type = orv::Individual;
        recipe.buckets = 5;
        const auto theme = Refreshed(town, recipe);
        svtest::ScopedPrompt prompt;
        orv::UserColorTableDlg dialog(theme);
        EXPECT_EQ(dialog.windowTitle(), "Setup user defined colors");
        // The view needs a layout before visualRect() gives usable cell positions.
        dialog.show();
        auto* view = Child<QTableView>(dialog, "colorTableView");
        ASSERT_EQ(view->model()->rowCount(), 5);
        // Cell rectangles are in viewport coordinates, so the events go to the viewport and not to
        // the view. The view takes a double click only on the cell it last saw pressed, hence the
        // plain click first.
        auto doubleClick = [view](int row, int column) {
            const QRect cell = view->visualRect(view->model()->index(row, column));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        };
        // The From and To cells cannot be edited. No answer is queued, and the empty request list
        // shows that nothing was asked.
        doubleClick(1, 1);
        doubleClick(1, 2);
        EXPECT_TRUE(prompt->requests().empty());
        prompt->answerColor(true, 0x80112233u);
        doubleClick(1, 0);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].kind, Kind::Color);
        // The packed 0x80112233 has its alpha in front, while Color4B takes it last.
        EXPECT_EQ(theme->getColorAtIndex(1), Color4B(0x11, 0x22, 0x33, 0x80));
        // After a cancelled request row 2 keeps its recipe colour.
        prompt->answerColor(false, 0);
        doubleClick(2, 0);
        EXPECT_EQ(theme->getColorAtIndex(2), Color4B(20, 100, 200, 255));
    });
}

// Drives the nested colour table from the theme dialog and checks that its edits reach the theme
// dialog only when the nested dialog is accepted.
TEST(ThemeDialogsTest, HandPickedColoursComeBackOnlyOnOk) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        const auto explorer = Explorer();
        svtest::ScopedPrompt prompt;
        NewThemeDlg dialog(explorer.get());
        Choose(Child<QComboBox>(dialog, "propertyCombo"), "Height");
        // Individual Values gives one rule for each of the five heights, so the table has a row 4
        // to edit.
        Child<QComboBox>(dialog, "distributionCombo")->setCurrentIndex(0);
        Choose(Child<QComboBox>(dialog, "cbPaletteType"), "User Defined");
        const std::vector<Color4B> before = dialog.colorTable();
        ASSERT_EQ(before.size(), 5u);

        auto pick = [&](bool ok) {
            // The callback stands in for the user while the nested dialog is open, and the given
            // result closes it afterwards. It runs within the click below, so the references it
            // captures are still valid.
            prompt->answerDialog(ok ? QDialog::Accepted : QDialog::Rejected,
                                 [&](void* widget, const std::string& className) {
                                     EXPECT_EQ(className, "orv::UserColorTableDlg");
                                     auto* table =
                                         static_cast<QWidget*>(widget)->findChild<QTableView*>(
                                             "colorTableView");
                                     ASSERT_NE(table, nullptr);
                                     EXPECT_EQ(table->model()->rowCount(), 5);
                                     // Queued just before edit(), because starting the edit of a
                                     // colour cell raises the colour request.
                                     prompt->answerColor(true, 0xFF0A0B0Cu);
                                     table->edit(table->model()->index(4, 0));
                                 });
            QTest::mouseClick(Child<QPushButton>(dialog, "bttConfigureUserColors"), Qt::LeftButton);
        };
        // A colour is picked in this round too, but the dialog is rejected, so the table must
        // equal the copy taken before.
        pick(false);
        EXPECT_EQ(dialog.colorTable(), before);
        pick(true);
        std::vector<Color4B> after = before;
        after[4] = Color4B(10, 11, 12, 255);
        EXPECT_EQ(dialog.colorTable(), after);
        // Row 4 is the last colour, and the end colour field follows it.
        EXPECT_EQ(Shown(Child<QLineEdit>(dialog, "endColorEdit")), QColor(10, 11, 12));
        // Both queued colours were used. Without this check the rejected round would also pass if
        // its edit had never started.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

} // namespace theme_dialogs_test
