// The base-layer management dialog on the active document of a sample-city copy: the buttons'
// states, Apply and Cancel (records read back with sqlite3) and the failed commit's warning
// (answered by a scripted prompt).

#include <string>
#include <vector>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "BaseLayerSample.h"
#include "FrameworkTestApp.h"
#include "svframework/Widgets/Visibility/BLVManager.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svframework/Widgets/Visibility/BLVTreeView.h"
#include "svframework/Widgets/Visibility/VerticalMoveBar.h"
#include "svtest/ScriptedPrompt.h"

namespace visibility_manager_test {

using base_layer_sample::Layers;
using base_layer_sample::Source;
using fwtest::RunIsolated;
using orv::BLVManager;
using orv::BLVModel;

// Within each group the priorities run down to 1 without gaps, which is the numbering a commit
// gives that same order. A record that differs after Apply therefore differs because of a move
// made by the test.
std::vector<Source> Sources() {
    return {
        {L"A", L"Coverages", 4, true},  {L"B", L"Coverages", 3, true},
        {L"C", L"Coverages", 2, true},  {L"D", L"Coverages", 1, true},
        {L"Street", L"Roads", 2, true}, {L"Rail", L"Railways", 1, true},
    };
}

// Enabled states of to-top, up, down, to-bottom.
std::vector<bool> BarStates(const BLVManager& dialog) {
    std::vector<bool> out;
    for (const char* name : {"btnBegin", "btnUp", "btnDown", "btnEnd"}) {
        auto* button = dialog.moveBar()->findChild<QPushButton*>(name);
        // A name that finds no button reads as false instead of crashing. The cases that expect
        // true show that all four names do exist: the first row lights down and to-bottom, the
        // last row to-top and up.
        out.push_back(button && button->isEnabled());
    }
    return out;
}

// Replaces the selection. Clearing comes first because Select adds to what is already there, and
// the Rows flag widens each index to its full row, as a click in the tree would.
void Select(BLVManager& dialog, const QModelIndexList& rows) {
    QItemSelectionModel* sel = dialog.treeView()->selectionModel();
    sel->clearSelection();
    for (const QModelIndex& row : rows)
        sel->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Reads column 0 of the group's children from top to bottom, so the result is the order the user
// sees.
QStringList Names(const BLVModel& model, const QModelIndex& group) {
    QStringList out;
    for (int r = 0; r < model.rowCount(group); ++r)
        out << model.index(r, 0, group).data().toString();
    return out;
}

TEST(BLVManagerTest, WithoutDocumentOnlyCancelIsEnabled) {
    RunIsolated([] {
        Layers layers("blvman-none", Sources());
        // Must be done before the dialog is built, so that it finds no active document to take a
        // model from.
        layers.sample.app.active = nullptr;
        BLVManager dialog(nullptr, Qt::WindowFlags());
        EXPECT_EQ(dialog.windowTitle(), "Base Layer Management");
        dialog.show();
        // Both no model and an empty one count as an empty list here.
        EXPECT_FALSE(dialog.treeView()->model() && dialog.treeView()->model()->rowCount() > 0);
        EXPECT_EQ(BarStates(dialog), (std::vector<bool>{false, false, false, false}));
        EXPECT_FALSE(dialog.applyButton()->isEnabled());
        EXPECT_TRUE(dialog.cancelButton()->isEnabled());
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
}

TEST(BLVManagerTest, MoveButtonsFollowTheSelection) {
    RunIsolated([] {
        Layers layers("blvman-bar", Sources());
        std::shared_ptr<BLVModel> model = layers.sample.document.GetBLVModel();
        // The dialog shows the model owned by the active document, so filling it here and taking
        // indexes from it below addresses the dialog's own rows.
        model->initModel(layers.city);
        BLVManager dialog(nullptr, Qt::WindowFlags());
        dialog.show();
        const QModelIndex g = model->groupIndex(BLVModel::GroundImageryAndCoverages);
        const QModelIndex r = model->groupIndex(BLVModel::RoadsAndRailways);
        struct Case {
            const char* what;
            QModelIndexList rows;
            std::vector<bool> states;
        };
        // The to-top and to-bottom buttons need a single source row, the one-step buttons also
        // accept several. With rows 1 and 2 of four selected, one step is free on both sides, so
        // up and down are on. Group rows, rows of two groups and roads allow no move.
        const std::vector<Case> cases = {
            {"group row", {g}, {false, false, false, false}},
            {"two groups",
             {model->index(1, 0, g), model->index(0, 0, r)},
             {false, false, false, false}},
            {"roads row", {model->index(1, 0, r)}, {false, false, false, false}},
            {"two in the middle",
             {model->index(1, 0, g), model->index(2, 0, g)},
             {false, true, true, false}},
            {"first row", {model->index(0, 0, g)}, {false, false, true, true}},
            {"last row", {model->index(3, 0, g)}, {true, true, false, false}},
            {"nothing", {}, {false, false, false, false}},
        };
        // The cases share one dialog, so each also checks the change from the state before it. The
        // empty selection comes after the last row, whose to-top and up buttons have to go off
        // again.
        for (const Case& c : cases) {
            Select(dialog, c.rows);
            EXPECT_EQ(BarStates(dialog), c.states) << c.what;
        }
    });
}

TEST(BLVManagerTest, ApplyCommitsOnlyChangesAndCancelRestoresTheStoredOrder) {
    RunIsolated([] {
        Layers layers("blvman-apply", Sources());
        std::shared_ptr<BLVModel> model = layers.sample.document.GetBLVModel();
        model->initModel(layers.city);
        svtest::ScopedPrompt prompt;
        // Taken after the setup, so that records written while preparing the city do not count.
        // The first two dialogs have to leave this number as it is.
        const int writes = layers.journal();
        {
            // Apply without changes writes nothing.
            BLVManager dialog(nullptr, Qt::WindowFlags());
            dialog.show();
            EXPECT_FALSE(dialog.applyButton()->isEnabled());
            // Called directly, since a mouse click on the disabled button would have no effect.
            dialog.accept();
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(layers.journal(), writes);
        }
        {
            // Cancel after a move: the next opening lists the stored order.
            BLVManager dialog(nullptr, Qt::WindowFlags());
            dialog.show();
            const QModelIndex g = model->groupIndex(BLVModel::GroundImageryAndCoverages);
            // Row 3 is D; sent to the top it pushes A, B and C down by one, giving D, A, B, C.
            Select(dialog, {model->index(3, 0, g)});
            QTest::mouseClick(dialog.moveBar()->findChild<QPushButton*>("btnBegin"),
                              Qt::LeftButton);
            EXPECT_EQ(Names(*model, g), (QStringList{"D", "A", "B", "C"}));
            EXPECT_TRUE(dialog.applyButton()->isEnabled());
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
            // The move lived in the model alone and Cancel closes the dialog without storing it.
            EXPECT_EQ(layers.journal(), writes);
        }
        {
            BLVManager dialog(nullptr, Qt::WindowFlags());
            dialog.show();
            // Fetched again because the cancelled order has been replaced by the stored one, and a
            // QModelIndex must not be kept across such a rebuild.
            const QModelIndex g = model->groupIndex(BLVModel::GroundImageryAndCoverages);
            EXPECT_EQ(Names(*model, g), (QStringList{"A", "B", "C", "D"}));
            // Up by the bar, then Apply stores the new order.
            Select(dialog, {model->index(2, 0, g)});
            // C goes from row 2 to row 1, giving A, C, B, D.
            QTest::mouseClick(dialog.moveBar()->findChild<QPushButton*>("btnUp"), Qt::LeftButton);
            QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible());
            // Records read as priority|visible. Four rows are numbered 4 down to 1 from the top,
            // so A and D keep their numbers while C rises from 2 to 3 and B drops from 3 to 2.
            EXPECT_EQ(layers.stored(L"A"), "4|1");
            EXPECT_EQ(layers.stored(L"C"), "3|1");
            EXPECT_EQ(layers.stored(L"B"), "2|1");
            EXPECT_EQ(layers.stored(L"D"), "1|1");
            EXPECT_FALSE(model->isDirty());
        }
        // Covers all three dialogs: neither a successful commit nor a Cancel with a pending move
        // asks the user anything.
        EXPECT_TRUE(prompt->requests().empty());
    });
}

TEST(BLVManagerTest, FailedCommitWarnsAndCloses) {
    RunIsolated([] {
        Layers layers("blvman-fail", Sources());
        std::shared_ptr<BLVModel> model = layers.sample.document.GetBLVModel();
        model->initModel(layers.city);
        svtest::ScopedPrompt prompt;
        // The answer has to be ready before the click, because the warning is raised and answered
        // while mouseClick is still running.
        prompt->answerMessage(orv::UiPrompt::Ok);
        BLVManager dialog(nullptr, Qt::WindowFlags());
        dialog.show();
        const QModelIndex g = model->groupIndex(BLVModel::GroundImageryAndCoverages);
        Select(dialog, {model->index(1, 0, g)});
        // B moves from row 1 to row 2. Without a pending change Apply would stay disabled and the
        // click below would never reach the commit.
        dialog.moveDown();
        ASSERT_TRUE(dialog.applyButton()->isEnabled());
        // Drops the city after the move, so the model still has its list and a change to store but
        // no city to store it in, and the commit fails.
        layers.city.reset();
        QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
        const std::vector<svtest::ScriptedPrompt::Request> asked = prompt->requests();
        // Stops the test here if no request came, since the lines below index the first one.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].icon, orv::UiPrompt::Icon::Warning);
        EXPECT_EQ(asked[0].title, L"Internal Error");
        EXPECT_EQ(asked[0].text, L"There occured an error while applying the made changes.\n"
                                 L"(See the current log for details).");
        EXPECT_EQ(asked[0].buttons, orv::UiPrompt::Ok);
        EXPECT_FALSE(dialog.isVisible());
        // The dialog closes despite the failure, yet the change still counts as unsaved in the
        // model.
        EXPECT_TRUE(model->isDirty());
    });
}

} // namespace visibility_manager_test
