// Interactive placement from the configuration dialog, in an offscreen document view: the
// window is given over to the view and the placement tool, and a double click on the terrain
// (or Escape) hands the window back and reopens the dialog.

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DataSourceTestSupport.h"
#include "DataSources/DataSourceExplorer.h"
#include "NavToolTown.h"
#include "svcoreapi/Import/DataImportConfig.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svtest/ScriptedPrompt.h"
#include "svtest/TempDir.h"

namespace datasource_placement_test {

using namespace navtown;
using orv::UiPrompt;

// The main window's part, as the calls it receives.
class RecordingWindow : public orv::OrvMainWindow {
public:
    std::vector<std::string> calls;
    void ShowViewToolbars(bool show) override {
        calls.push_back(show ? "toolbars shown" : "toolbars hidden");
    }
    void SetViewExclusive(bool exclusive) override {
        calls.push_back(exclusive ? "view exclusive" : "all enabled");
        OrvMainWindow::SetViewExclusive(exclusive);
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

TEST(DataSourcePlacement, ADoubleClickPlacesAndEscapeKeepsAndBothReopenTheDialog) {
    fwtest::RunIsolated([] {
        orv::SpatialSelectionManipulator start;
        Scene scene(start);
        Ground ground;
        RecordingWindow window;
        scene.app.window = &window;
        orv::ToolManager* tools = scene.view.GetToolManager();
        const int depth = tools->StackCount();

        svtest::TempDir dir;
        const std::string obj = dir.sub("cube.obj");
        std::ofstream(obj) << "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nv 0 0 4\nv 4 0 4\nv 4 4 4\n"
                              "v 0 4 4\nf 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\n";
        orv::ModelCity* model = scene.town.document->City().get();
        ASSERT_NE(model, nullptr);
        auto stored = orv::api::DataImportConfig::Create(model, L"ORV_FBX_CFG");
        stored->name = L"cube";
        stored->connectionString = QString::fromStdString(obj).toStdWString();
        stored->srcCSCode = L"XY-M";
        stored->save();
        const std::int64_t id = stored->id;

        svtest::ScopedPrompt prompt;
        orv::DataSourceExplorer panel;
        panel.selectDataSources({id});
        ASSERT_EQ(panel.selectedConfigItems().size(), 1);
        const auto config = [&] { return panel.configOf(panel.selectedConfigItems().front()); };

        // "Interactive Placing...": the view alone, the placement tool current, no toolbars.
        // Meanwhile a save elsewhere (a login's, say) makes the model announce the source, and
        // the panel reads it afresh; the placement still reaches the reopened dialog.
        prompt->answerDialog(4, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            const auto before = config();
            model->getDataImportConfig(id)->save();
            EXPECT_TRUE(dstest::WaitFor([&] { return config() != before; }, 2000));
        });
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(window.take(), Calls({"view exclusive", "toolbars hidden"}));
        ASSERT_NE(tools->CurrentTool(), nullptr);
        EXPECT_EQ(tools->CurrentTool()->objectName(), "ModelPlacementTool");
        EXPECT_EQ(tools->StackCount(), depth + 1);

        // A double click on the terrain: placed, the tool gone, the window back, and the
        // dialog open again over the placed source.
        const QPoint p = scene.at(3, 4);
        QMouseEvent hover = Move(p, Qt::NoButton);
        tools->OnMousePosition(&hover);
        const orv::Vec<3, double> at = scene.db(ground.last);
        orv::Vec<3, double> shown;
        prompt->answerDialog(1, [&](void*, const std::string& className) {
            EXPECT_EQ(className, "orv::DataSourceConfigurationDlg");
            EXPECT_EQ(window.calls, Calls({"all enabled"})) << "the window is given back first";
            EXPECT_EQ(tools->CurrentTool(), &start);
            shown = config()->position;
        });
        QMouseEvent twice(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        tools->OnMouseButtonDoubleClick(&twice);
        EXPECT_EQ(window.take(), Calls({"all enabled", "toolbars shown"}));
        EXPECT_EQ(tools->StackCount(), depth);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(shown[i], at[i], 1e-3) << i;
        // OK in the reopened dialog saved the placement.
        const auto record = model->getDataImportConfig(id);
        ASSERT_TRUE(record);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(record->position[i], at[i], 1e-3) << i;

        // Escape: nothing changes, and the dialog opens again all the same.
        prompt->answerDialog(4);
        panel.onConfigureDataSourcesAction();
        EXPECT_EQ(window.take(), Calls({"view exclusive", "toolbars hidden"}));
        const QPoint q = scene.at(-6, 2);
        QMouseEvent elsewhere = Move(q, Qt::NoButton);
        tools->OnMousePosition(&elsewhere);
        prompt->answerDialog(0, [&](void*, const std::string&) { shown = config()->position; });
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        tools->OnKeyDown(&escape);
        EXPECT_EQ(window.take(), Calls({"all enabled", "toolbars shown"}));
        EXPECT_EQ(tools->CurrentTool(), &start);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(shown[i], at[i], 1e-3) << i;
            EXPECT_NEAR(model->getDataImportConfig(id)->position[i], at[i], 1e-3) << i;
        }
        EXPECT_EQ(prompt->pending(), 0u);
        scene.app.window = nullptr;
    });
}

} // namespace datasource_placement_test
