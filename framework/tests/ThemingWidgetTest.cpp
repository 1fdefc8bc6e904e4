// The themes panel over the Town model: which buttons the selection enables, deleting,
// duplicating, editing, moving, filtering by class, exporting and importing, adding through
// the theme dialog.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ThemingTestSupport.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/Theming/NewThemeDlg.h"
#include "svframework/Widgets/Theming/ThemingFilterProxy.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Theming/ThemingModelItem.h"
#include "svframework/Widgets/Theming/ThemingTreeView.h"
#include "svframework/Widgets/Theming/ThemingWidget.h"
#include "svtest/ScriptedPrompt.h"

namespace theming_widget_test {

namespace fs = std::filesystem;
using orv::ModelExplorerModel;
using orv::ThemingModel;
using orv::ThemingWidget;
using theming_test_support::FreshApp;
using theming_test_support::MakeTheme;
using theming_test_support::ThemeRecipe;
using theming_test_support::Town;

// A model explorer with one category and two feature types below it. The two text arguments differ
// for the pipelines, "Pipelines" and "Pipes", and the class filter test expects the first one in
// its list.
std::unique_ptr<ModelExplorerModel> Explorer() {
    auto model = std::make_unique<ModelExplorerModel>(nullptr);
    model->appendRow(ModelExplorerModel::createCategoryRow("City", false, true, true));
    // The category can be fetched only once its row is in the model. The model owns it and the
    // feature type rows appended to it.
    QStandardItem* category = model->item(0, 0);
    category->appendRow(ModelExplorerModel::createFeatureTypeRow(
        false, "Buildings", "Buildings", QColor(), true, true, true, "", "", ""));
    category->appendRow(ModelExplorerModel::createFeatureTypeRow(
        false, "Pipelines", "Pipes", QColor(), true, true, true, "", "", ""));
    return model;
}

// The panel over a themes model of the town with the themes of the recipes.
struct Panel {
    Town& town;
    // Declared before the widget that uses it, so it is still there when the widget goes.
    std::unique_ptr<ModelExplorerModel> explorer = Explorer();
    std::unique_ptr<ThemingModel> themes;
    std::unique_ptr<ThemingWidget> widget = std::make_unique<ThemingWidget>();

    Panel(Town& t, const std::vector<ThemeRecipe>& recipes) : town(t) {
        // The themes are added before the widget is given the model, so the widget meets a filled
        // model. Themes added later in a test go through the model's change signals instead.
        themes = std::make_unique<ThemingModel>(town.doc->city);
        for (const ThemeRecipe& recipe : recipes)
            themes->addTheme(MakeTheme(town.doc->db(), recipe));
        widget->setModelExplorerModel(explorer.get());
        widget->setThemingModel(themes.get());
        widget->resize(300, 600);
    }
    // The widget goes first because it was given plain pointers to both models, then the themes.
    // The town is only referenced, so a test has to declare it before the panel.
    ~Panel() {
        widget.reset();
        themes.reset();
    }
    // An unknown name is recorded as a failure and gives null. A fatal check is not possible here,
    // since the function returns a value.
    QToolButton* button(const char* name) const {
        auto* b = widget->findChild<QToolButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    orv::ThemingTreeView* tree() const { return widget->treeView(); }
    // The model the tree shows, after sorting and filtering. Row numbers in names, select and the
    // tests count in this model and not in themes.
    QAbstractItemModel* shown() const { return tree()->model(); }
    QStringList names() const {
        QStringList list;
        for (int r = 0; r < shown()->rowCount(); ++r)
            list << shown()->index(r, 0).data().toString();
        return list;
    }
    // Replaces the selection: the old one is cleared, then each row is added to it. An empty list
    // leaves nothing selected.
    void select(const std::vector<int>& rows) const {
        tree()->selectionModel()->clearSelection();
        for (int r : rows)
            tree()->selectionModel()->select(shown()->index(r, 0), QItemSelectionModel::Select |
                                                                       QItemSelectionModel::Rows);
    }
    // The order of the names is the order of the columns in the expected lists of the button test,
    // so both have to change together.
    std::vector<bool> buttons() const {
        std::vector<bool> on;
        for (const char* name : {"bttEditTheme", "bttDuplicate", "bttDelete", "bttUpdateSelected",
                                 "bttExport", "bttUp", "bttDown", "bttUpdateAll"})
            on.push_back(button(name)->isEnabled());
        return on;
    }
};

// The priority decides the place in the list: the tests give 1, 2, 3 and expect the rows in that
// order.
ThemeRecipe Recipe(const wchar_t* name, std::uint32_t priority,
                   const wchar_t* className = L"Buildings") {
    ThemeRecipe recipe;
    recipe.name = name;
    recipe.priority = priority;
    recipe.className = className;
    // Compared as strings, since comparing the two pointers would compare addresses. Town fills
    // _Height for buildings only, so a pipeline theme needs _Diameter.
    if (std::wstring(className) == L"Pipelines")
        recipe.property = L"_Diameter";
    return recipe;
}

// Goes through the kinds of selection: none, the first row, the last row, two rows, a bucket row,
// and at last a model without themes. The button for updating all stays on until the last of
// these.
TEST(ThemingWidgetTest, SelectionDecidesTheButtons) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        Panel panel(
            town, {Recipe(L"Roads", 1), Recipe(L"Heights", 2), Recipe(L"Pipes", 3, L"Pipelines")});
        ASSERT_EQ(panel.names(), QStringList({"Roads", "Heights", "Pipes"}));
        //                       edit  dup    del    upd    exp    up     down   all
        EXPECT_EQ(panel.buttons(),
                  std::vector<bool>({false, false, false, false, false, false, false, true}));
        // The first row has nothing above it, so only the up button is off.
        panel.select({0});
        EXPECT_EQ(panel.buttons(),
                  std::vector<bool>({true, true, true, true, true, false, true, true}));
        // The last row is the mirror case: up is on and down is off.
        panel.select({2});
        EXPECT_EQ(panel.buttons(),
                  std::vector<bool>({true, true, true, true, true, true, false, true}));
        // Editing, duplicating and moving need exactly one theme, while deleting, updating and
        // exporting work on several.
        panel.select({0, 1});
        EXPECT_EQ(panel.buttons(),
                  std::vector<bool>({false, false, true, true, true, false, false, true}));

        // Bucket rows alone: a refreshed theme shows them.
        auto bucketed = MakeTheme(town.doc->db(), Recipe(L"Buckets", 4));
        // The recipe leaves the theme disabled, so its buckets are computed by hand before it is
        // added. The model then has rows to show beneath it.
        bucketed->refresh();
        panel.themes->addTheme(bucketed);
        const QModelIndex row = panel.shown()->index(3, 0);
        // Without child rows the index selected below would be invalid and select nothing, and the
        // expected buttons would come out the same for the wrong reason.
        ASSERT_GT(panel.shown()->rowCount(row), 0);
        panel.tree()->selectionModel()->clearSelection();
        panel.tree()->selectionModel()->select(panel.shown()->index(0, 0, row),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
        EXPECT_EQ(panel.buttons(),
                  std::vector<bool>({false, false, false, false, false, false, false, true}));

        // No themes: nothing to update.
        ThemingModel none(nullptr);
        // A model without a document holds no themes, and only now does the button for updating
        // all go off.
        panel.widget->setThemingModel(&none);
        EXPECT_FALSE(panel.button("bttUpdateAll")->isEnabled());
    });
}

// Uses a bare document instead of a Town, because the town's buildings and pipelines would count
// as features from the start.
TEST(ThemingWidgetTest, AddWaitsForFeatures) {
    fwtest::RunIsolated([] {
        fwtest::DocumentApp& app = FreshApp();
        auto doc = fwtest::MakeFeatureDocument(app);
        auto explorer = Explorer();
        ThemingWidget widget;
        widget.setModelExplorerModel(explorer.get());
        auto* add = widget.findChild<QToolButton*>("bttNewTheme");
        ASSERT_NE(add, nullptr);
        // No theme model is set yet, so there is nothing to add a theme to.
        EXPECT_FALSE(add->isEnabled());
        ThemingModel themes(doc->city);
        widget.setThemingModel(&themes);
        // The same model is set a second time, and the button must still follow the features
        // correctly afterwards.
        widget.setThemingModel(&themes);
        doc->add(L"Pipelines", L"P");
        EXPECT_FALSE(add->isEnabled());
        // Inserting the pipeline did not change the button by itself. The widget reacts to this
        // signal, which names the class whose features changed.
        emit doc->FeaturesChanged(doc->classId(L"Pipelines"));
        EXPECT_TRUE(add->isEnabled());
        // Town does this in its destructor. Here it is done by hand, before the document goes out
        // of scope.
        app.active = nullptr;
    });
}

// Tries both ways of deleting, the key with the answer No and then the button with the answer Yes,
// over the same two rows.
TEST(ThemingWidgetTest, DeleteAsksFirst) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        Panel panel(town, {Recipe(L"Roads", 1), Recipe(L"Heights", 2), Recipe(L"Other", 3)});
        svtest::ScopedPrompt prompt;
        panel.widget->show();
        // The key press below is meant for the tree, so the panel is made the active window and
        // the tree is given the focus.
        QApplication::setActiveWindow(panel.widget.get());
        panel.select({0, 2});
        panel.tree()->setFocus();
        // The answer is queued first, because the question is asked while the key press is being
        // handled.
        prompt->answerMessage(orv::UiPrompt::No);
        QTest::keyClick(panel.tree(), Qt::Key_Delete);
        ASSERT_EQ(prompt->requests().size(), 1u);
        EXPECT_EQ(prompt->requests()[0].title, L"Delete Themes");
        EXPECT_EQ(prompt->requests()[0].text,
                  L"Are you sure you want to delete the selected theme(s)?");
        EXPECT_EQ(prompt->requests()[0].buttons, orv::UiPrompt::Yes | orv::UiPrompt::No);
        EXPECT_EQ(panel.names().size(), 3);
        prompt->answerMessage(orv::UiPrompt::Yes);
        // The rows are not selected again: the selection has to survive the refusal, so the button
        // deletes the same first and third theme.
        panel.button("bttDelete")->click();
        EXPECT_EQ(panel.names(), QStringList({"Heights"}));
        // The theme must be gone from the view's list too and not just from the panel's model.
        EXPECT_EQ(town.view.themings->getThemeByName(L"Roads"), nullptr);
    });
}

// The copy goes to the end of the list, becomes the current and selected row, and opens for typing
// a new name.
TEST(ThemingWidgetTest, DuplicateAddsADisabledCopyOpenForRenaming) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        ThemeRecipe roads = Recipe(L"Roads", 1);
        roads.enabled = false;
        Panel panel(town, {roads, Recipe(L"Heights", 2)});
        panel.widget->show();
        panel.select({0});
        panel.button("bttDuplicate")->click();
        ASSERT_EQ(panel.names(), QStringList({"Roads", "Heights", "Roads - Copy"}));
        const QModelIndex copy = panel.shown()->index(2, 0);
        EXPECT_EQ(copy.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
        // An open editor shows up as a line edit set on the cell, so finding one proves that
        // renaming has begun.
        EXPECT_NE(qobject_cast<QLineEdit*>(panel.tree()->indexWidget(copy)), nullptr);
        EXPECT_EQ(panel.tree()->currentIndex(), copy);
        EXPECT_TRUE(panel.tree()->selectionModel()->isRowSelected(2, QModelIndex()));
        // Again: the name is made unique.
        panel.select({0});
        panel.button("bttDuplicate")->click();
        // "Roads - Copy" is taken by the first copy, so the second gets a number, starting at 2.
        EXPECT_EQ(panel.names().last(), "Roads - Copy (2)");
    });
}

// Starts with A 1, B 2, C 3 and follows C to the top and one step back, checking names, selection
// and buttons on the way.
TEST(ThemingWidgetTest, UpAndDownSwapPriorities) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        Panel panel(town, {Recipe(L"A", 1), Recipe(L"B", 2), Recipe(L"C", 3)});
        panel.select({2});
        // C and B trade places, which leaves A 1, C 2, B 3.
        panel.button("bttUp")->click();
        EXPECT_EQ(panel.names(), QStringList({"A", "C", "B"}));
        EXPECT_TRUE(panel.tree()->selectionModel()->isRowSelected(1, QModelIndex()));
        EXPECT_TRUE(panel.button("bttUp")->isEnabled());
        // Row 2 is not selected again. The selection moved along with C to row 1, so a second
        // click moves the same theme, to C 1, A 2, B 3.
        panel.button("bttUp")->click();
        EXPECT_EQ(panel.names(), QStringList({"C", "A", "B"}));
        EXPECT_FALSE(panel.button("bttUp")->isEnabled());
        EXPECT_TRUE(panel.button("bttDown")->isEnabled());
        // C goes back below A, giving A 1, C 2, B 3 again; the comparison at the end therefore
        // reads 2 < 3.
        panel.button("bttDown")->click();
        EXPECT_EQ(panel.names(), QStringList({"A", "C", "B"}));
        EXPECT_TRUE(panel.tree()->selectionModel()->isRowSelected(1, QModelIndex()));
        // The theme list agrees: C now wins over B.
        EXPECT_LT(town.view.themings->getThemeByName(L"C")->priority(),
                  town.view.themings->getThemeByName(L"B")->priority());
    });
}

// Adding themes must not throw the class list back to its first entry, even when a new theme
// belongs to another class.
TEST(ThemingWidgetTest, ClassFilterSurvivesNewThemes) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        Panel panel(town, {Recipe(L"A", 1), Recipe(L"P", 2, L"Pipelines")});
        auto* combo = panel.widget->findChild<QComboBox*>("comboBoxView");
        ASSERT_NE(combo, nullptr);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, QStringList({"View All", "Buildings", "Pipelines"}));
        // Entry 0 is "View All", so the classes start at 1 and entry 2 is "Pipelines".
        combo->setCurrentIndex(2);
        EXPECT_EQ(panel.names(), QStringList({"P"}));
        panel.themes->addTheme(MakeTheme(town.doc->db(), Recipe(L"Q", 3, L"Pipelines")));
        // One new theme fits the chosen class and one does not: Q has to appear at once, while B
        // stays hidden until all classes are shown.
        panel.themes->addTheme(MakeTheme(town.doc->db(), Recipe(L"B", 4)));
        EXPECT_EQ(combo->currentText(), "Pipelines");
        EXPECT_EQ(panel.names(), QStringList({"P", "Q"}));
        // All four themes pass now, A, P, Q and B, including the one that was added while hidden.
        combo->setCurrentIndex(0);
        EXPECT_EQ(panel.names().size(), 4);

        // Active only.
        panel.themes
            ->themeItem(
                static_cast<std::uint32_t>(town.view.themings->getThemeByName(L"Q")->uniqueID()))
            ->setCheckState(Qt::Checked);
        // The recipes leave their themes disabled and Q alone was just ticked, so the box must
        // leave only Q.
        panel.widget->findChild<QCheckBox*>("checkBoxViewActiveOnly")->setChecked(true);
        EXPECT_EQ(panel.names(), QStringList({"Q"}));
    });
}

// Exports one of two themes twice, with a different file filter each time, then imports the first
// file and checks that one theme came back.
TEST(ThemingWidgetTest, ExportAndImport) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        Panel panel(town, {Recipe(L"A", 1), Recipe(L"B", 2)});
        svtest::ScopedPrompt prompt;
        // The files go into a folder of the test environment's own directory.
        const fs::path folder = fs::path(svtest::WidgetEnvironment::Get().dir().sub("export"));
        fs::create_directories(folder);
        panel.select({1});
        auto exportTo = [&](const fs::path& path, bool xmlFilter) {
            // The callback runs while the dialog is open and plays the user's part. It may capture
            // path and xmlFilter by reference because the click below opens and closes the dialog
            // before exportTo returns.
            prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string& name) {
                EXPECT_EQ(name, "QFileDialog");
                auto* dialog = qobject_cast<QFileDialog*>(static_cast<QWidget*>(widget));
                // A fatal check leaves only this callback; the test itself goes on after the
                // click.
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->windowTitle(), "Export selected themes");
                const QStringList filters = dialog->nameFilters();
                ASSERT_EQ(filters.size(), 2);
                EXPECT_EQ(dialog->selectedNameFilter(), filters[0]);
                EXPECT_TRUE(filters[0].contains("*.xml"));
                // The dialog starts on the xml filter, so only the other case has to switch.
                if (!xmlFilter)
                    dialog->selectNameFilter(filters[1]);
                dialog->selectFile(QString::fromStdString(path.string()));
            });
            panel.button("bttExport")->click();
        };
        // Under the xml filter a name without an ending gets ".xml" added, and no file may appear
        // under the bare name.
        exportTo(folder / "chosen", true);
        EXPECT_TRUE(fs::exists(folder / "chosen.xml"));
        EXPECT_FALSE(fs::exists(folder / "chosen"));
        // Under the second filter the name is kept as it was typed.
        exportTo(folder / "typed", false);
        EXPECT_TRUE(fs::exists(folder / "typed"));
        EXPECT_FALSE(fs::exists(folder / "typed.xml"));

        // Imports "chosen.xml", which holds only B, the one theme selected for the export.
        prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {(folder / "chosen.xml").wstring()});
        panel.button("bttImport")->click();
        const auto requests = prompt->requests();
        // Two export dialogs and this import make three, so the import asked nothing beyond the
        // file and its request is number 2.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].title, L"Import Themes");
        EXPECT_EQ(requests[2].filter, L"Xml Files (*.xml);;All Files (*.*)");
        EXPECT_EQ(panel.names().size(), 3);
        // Only the beginning of the name is compared, since a B is already in the list and the
        // import may have to change the name to keep the two apart.
        EXPECT_TRUE(panel.names().last().startsWith("B"));
        // Cancelled: nothing.
        prompt->answerFile(orv::UiPrompt::Kind::OpenFile, {});
        // An empty list of files stands for a cancelled dialog.
        panel.button("bttImport")->click();
        EXPECT_EQ(panel.names().size(), 3);
    });
}

// The main window rebuilds the themes when another proposal is made or picked: a theme the
// user had switched on is still on afterwards, with its buckets computed, and one that was off
// stays off; both are still listed, and both stay so on the way back.
TEST(ThemingWidgetTest, ThemesSwitchedOnStayOnWhenTheProposalChanges) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        // Both themes start out disabled, so what is on later comes from the tick set below.
        Panel panel(town, {Recipe(L"Heights", 1), Recipe(L"Off", 2)});
        svtest::ScopedPrompt prompt;
        QStandardItem* heights = panel.themes->item(0);
        ASSERT_NE(heights, nullptr);
        // Sets the check state through the model, as a click on the box would. Switching the theme
        // on also computes its buckets: the three that the recipe asks for are expected right
        // after, before there has been a reset.
        panel.themes->setData(heights->index(), Qt::Checked, Qt::CheckStateRole);
        ASSERT_EQ(panel.themes->item(0)->rowCount(), 3);

        // Two rounds stand for the way to the other proposal and back; the round number is added
        // to most messages.
        for (int switchOver = 0; switchOver < 2; ++switchOver) {
            panel.widget->resetThemings();
            ASSERT_EQ(panel.names(), QStringList({"Heights", "Off"})) << switchOver;
            // The items are fetched anew in each round because a reset rebuilds the rows. The
            // pointer taken before the loop must not be used here.
            QStandardItem* on = panel.themes->item(0);
            QStandardItem* off = panel.themes->item(1);
            EXPECT_EQ(on->checkState(), Qt::Checked) << switchOver;
            EXPECT_EQ(on->rowCount(), 3) << "the buckets of the theme are shown";
            EXPECT_EQ(off->checkState(), Qt::Unchecked);
            // The view colours with the themes the panel shows.
            std::vector<std::shared_ptr<orv::ThemingItem>> listed;
            // getThemes hands its themes to a sink instead of returning them, and this one appends
            // them to listed.
            orv::EnumerateIntoPushBackContainer<std::shared_ptr<orv::ThemingItem>,
                                                std::vector<std::shared_ptr<orv::ThemingItem>>>
                sink(&listed);
            town.view.themings->getThemes(sink);
            // Exactly two: themes from before the reset must not stay behind in the view's list
            // beside the rebuilt ones.
            ASSERT_EQ(listed.size(), 2u);
            for (const auto& theme : listed)
                EXPECT_EQ(theme->enabled(), theme->name() == L"Heights");
        }
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

TEST(ThemingWidgetTest, AddAndEditThroughTheDialog) {
    fwtest::RunIsolated([] {
        Town town(FreshApp(), 5);
        ThemeRecipe reduced = Recipe(L"Reduced", 1);
        reduced.type = orv::Individual;
        // One bucket for each value is asked for, eight in all, but the heights are only 10 to 14.
        // This gap is what the warning further down is about.
        reduced.buckets = 8; // five heights exist
        ThemeRecipe vanished = Recipe(L"Vanished", 2);
        vanished.subsetName = L"Gone";
        vanished.subsetPath = L"/5";
        // The tallest building is 14 high, so the subset is empty and the theme has no data to
        // show.
        vanished.subsetExpression = L"_Height > 1000";
        Panel panel(town, {reduced, vanished});
        svtest::ScopedPrompt prompt;

        // Add: the dialog's theme is switched on and made current.
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string& name) {
            EXPECT_EQ(name, "orv::NewThemeDlg");
            auto* dialog = qobject_cast<orv::NewThemeDlg*>(static_cast<QWidget*>(widget));
            ASSERT_NE(dialog, nullptr);
            // Only the name is typed in; everything else keeps what the dialog offers for a new
            // theme.
            dialog->findChild<QLineEdit*>("themeNameEdit")->setText("Added");
        });
        panel.button("bttNewTheme")->click();
        ASSERT_EQ(panel.names().size(), 3);
        // The new theme is found through the current index and not by a fixed row, which also
        // proves that it was made current.
        const QModelIndex added = panel.tree()->currentIndex();
        EXPECT_EQ(added.data().toString(), "Added");
        EXPECT_EQ(added.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_TRUE(town.view.themings->getThemeByName(L"Added")->enabled());

        // A theme over fewer values than it was made for warns; Cancel leaves it.
        panel.select({0});
        prompt->answerMessage(orv::UiPrompt::Cancel);
        panel.button("bttEditTheme")->click();
        // This is a copy and does not grow with later questions, so it is fetched again before the
        // last check.
        auto requests = prompt->requests();
        // The dialog for adding was the first request and the warning is the second. Cancel must
        // not lead on to the edit dialog, which would be a third.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].title, L"Edit Theme");
        // A position of 0 means that the text begins with this sentence; what follows it is left
        // open.
        EXPECT_EQ(requests[1].text.find(L"This theme was defined with a larger range than "
                                        L"currently exists.<br>"),
                  0u);
        // Ok opens the dialog, which changes the name.
        prompt->answerMessage(orv::UiPrompt::Ok);
        // Two answers are waiting now, Ok for the warning and this one for the dialog that
        // follows, both taken up by the single click below.
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string&) {
            auto* dialog = static_cast<QWidget*>(widget);
            dialog->findChild<QLineEdit*>("themeNameEdit")->setText("Renamed");
        });
        panel.button("bttEditTheme")->click();
        EXPECT_EQ(panel.names().first(), "Renamed");
        // Editing keeps the theme in its row and the row selected.
        EXPECT_TRUE(panel.tree()->selectionModel()->isRowSelected(0, QModelIndex()));

        // A theme whose data is gone offers "Remove", which asks the delete question.
        panel.select({1});
        ASSERT_EQ(panel.names()[1], "Vanished");
        // This box has a button with a text of its own, so it arrives as a real QMessageBox and is
        // answered like a dialog. The delete question that follows is an ordinary message and
        // takes its answer from the next line.
        prompt->answerDialog(QMessageBox::Ok, [](void* widget, const std::string& name) {
            EXPECT_EQ(name, "QMessageBox");
            auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(widget));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Edit Theme");
            EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "Remove");
        });
        prompt->answerMessage(orv::UiPrompt::Yes);
        panel.button("bttEditTheme")->click();
        requests = prompt->requests();
        EXPECT_EQ(requests.back().text, L"Are you sure you want to delete the selected theme(s)?");
        // The vanished theme is gone, and the others keep their order.
        EXPECT_EQ(panel.names(), QStringList({"Renamed", "Added"}));
        // Each answer queued in this test was used, so no expected dialog or question failed to
        // appear.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

} // namespace theming_widget_test
