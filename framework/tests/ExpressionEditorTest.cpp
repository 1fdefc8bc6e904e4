// The expression editor: what the dialog is given and in which order, the common properties
// of several tables, the start-up page choice, the main window closing meanwhile, and texts
// that the FDO parser refuses.

#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "FrameworkTestApp.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/TableDef.h"
#include "featuredb/Value.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SpatialSelectionManipulator.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"
#include "svframework/Widgets/ORVExpressionEditor.h"
#include "svtest/ScriptedPrompt.h"

namespace expression_editor_test {

using orv::ExpressionEditorDialog;
using orv::ORVExpressionEditor;

// Builds a table definition in memory, without a database. The columns keep the order given here,
// which is the order the dialog's property list is checked against.
fdo::TableDef Table(const wchar_t* name,
                    const std::vector<std::pair<const wchar_t*, fdo::ColumnDef::DataType>>& cols) {
    std::vector<fdo::ColumnDef> columns(cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i)
        columns[i].Initialize(cols[i].first, cols[i].second, 0, fdo::Value(), nullptr);
    fdo::TableDef table;
    table.Initialize(L"Model", name, columns.data(), static_cast<int>(columns.size()), -1, -1, 0);
    return table;
}

// The prompt passes the dialog as an untyped pointer to its QWidget. Going back through QWidget*
// first keeps the address right, and qobject_cast gives null if the dialog is of another class.
ExpressionEditorDialog* AsDialog(void* widget) {
    return qobject_cast<ExpressionEditorDialog*>(static_cast<QWidget*>(widget));
}

// The identity is written first because loading the settings depends on it. A failed assertion
// leaves only this function, not the test that called it.
void LoadSettings() {
    fwtest::TestApp& app = fwtest::App();
    fwtest::Env().writeIdentity(fwtest::kIdentity);
    ASSERT_TRUE(app.LoadSettings());
}

TEST(ExpressionEditor, OneTableGoesToTheDialogAndTheAcceptedTextComesBack) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        const fdo::TableDef roads =
            Table(L"Roads", {{L"Name", fdo::ColumnDef::String}, {L"Lanes", fdo::ColumnDef::Int32}});
        ORVExpressionEditor editor(nullptr, 3, 0);
        // The answer is prepared before ExecuteDialog, which does not return until the dialog is
        // over. The callback plays the user while the dialog exists, and then the dialog ends with
        // the given result.
        prompt->answerDialog(QDialog::Accepted, [](void* widget, const std::string& className) {
            EXPECT_EQ(className, "orv::ExpressionEditorDialog");
            ExpressionEditorDialog* dialog = AsDialog(widget);
            ASSERT_NE(dialog, nullptr);
            // Everything the wrapper sets up is in place before the dialog runs.
            EXPECT_EQ(dialog->ClassName(), "Roads");
            EXPECT_EQ(dialog->Properties(), QStringList({"Name", "Lanes"}));
            EXPECT_EQ(dialog->windowTitle(), "Road filter");
            EXPECT_EQ(dialog->Query(), "Lanes > 1");
            // The 3 given to the editor's constructor arrives here unchanged.
            EXPECT_EQ(dialog->OptionsA(), 3);
            // The connection passed is null, which sets this flag. The mask leaves room for other
            // flags.
            EXPECT_EQ(dialog->OptionFlags() & ExpressionEditorDialog::kNoConnection,
                      ExpressionEditorDialog::kNoConnection);
            EXPECT_TRUE(dialog->Functions().isEmpty()) << "no database, no functions";
            EXPECT_EQ(dialog->HelpFile(), fwtest::App().GetWikiPageUrl().toString());
            EXPECT_TRUE(dialog->showStartUp());
            // The user double-clicks a property and finishes the text.
            dialog->Editor()->clear();
            // Item 0 is Name, the first column of the table.
            QListWidgetItem* name = dialog->PropertyList()->item(0);
            // The signal is emitted directly, so no mouse position has to be worked out.
            emit dialog->PropertyList()->itemDoubleClicked(name);
            dialog->Editor()->insertPlainText(" = 'Main'");
        });
        EXPECT_TRUE(editor.ExecuteDialog(nullptr, roads, L"Road filter", L"Lanes > 1"));
        // The cleared editor received "Name" from the double-click and then " = 'Main'", so the
        // old text "Lanes > 1" is gone.
        EXPECT_EQ(editor.Query(), L"Name = 'Main'");
        // The prepared answer has been used up, so the dialog really was shown.
        EXPECT_EQ(prompt->pending(), 0u);
    });
}

TEST(ExpressionEditor, SeveralTablesOfferOnlyTheirCommonProperties) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        // A property has to agree in name and type to be common. Name is a string in both tables
        // and stays; Lanes is Int32 in one and Double in the other and drops out, as does Gauge,
        // which only Rails has.
        const std::vector<fdo::TableDef> tables = {
            Table(L"Roads", {{L"Name", fdo::ColumnDef::String}, {L"Lanes", fdo::ColumnDef::Int32}}),
            Table(L"Rails", {{L"Gauge", fdo::ColumnDef::Double},
                             {L"Name", fdo::ColumnDef::String},
                             {L"Lanes", fdo::ColumnDef::Double}}), // same name, other type
        };
        ORVExpressionEditor editor(nullptr, 0, 0);
        prompt->answerDialog(QDialog::Rejected, [](void* widget, const std::string&) {
            ExpressionEditorDialog* dialog = AsDialog(widget);
            ASSERT_NE(dialog, nullptr);
            // With several tables this fixed name takes the place of a table's name.
            EXPECT_EQ(dialog->ClassName(), "CommonProperties");
            EXPECT_EQ(dialog->Properties(), QStringList({"Name"}));
            EXPECT_TRUE(dialog->OptionFlags() & ExpressionEditorDialog::kNoConnection);
        });
        // A rejected dialog makes ExecuteDialog return false.
        EXPECT_FALSE(editor.ExecuteDialog(nullptr, tables, L"Filter", L""));
    });
}

TEST(ExpressionEditor, NoTablesGiveFalseWithoutADialog) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt; // any dialog would fail the test
        ORVExpressionEditor editor(nullptr, 0, 0);
        EXPECT_FALSE(editor.ExecuteDialog(std::vector<fdo::TableDef>(), L"Filter", L""));
        // The overload with a connection argument has to stop just as early as the one without.
        EXPECT_FALSE(editor.ExecuteDialog(nullptr, std::vector<fdo::TableDef>(), L"Filter", L""));
        EXPECT_TRUE(prompt->requests().empty());
    });
}

TEST(ExpressionEditor, UntickingTheStartUpPageIsPassedOnToTheNextEditor) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
        {
            // The inner scope destroys the first editor before the setting is read and the second
            // one is made, so the choice has to travel through the user settings and not through a
            // shared object.
            ORVExpressionEditor first(nullptr, 0, 0);
            prompt->answerDialog(QDialog::Rejected, [](void* widget, const std::string&) {
                ExpressionEditorDialog* dialog = AsDialog(widget);
                ASSERT_TRUE(dialog->StartUpBox()->isChecked());
                // The box starts out ticked, as asserted above, so one click unticks it.
                QTest::mouseClick(dialog->StartUpBox(), Qt::LeftButton);
            });
            first.ExecuteDialog(nullptr, roads, L"Filter", L"");
        }
        EXPECT_EQ(fwtest::App().UserSettings()->value("ExpressionUI/ShowStartUp").toBool(), false);
        ORVExpressionEditor second(nullptr, 0, 0);
        prompt->answerDialog(QDialog::Rejected, [](void* widget, const std::string&) {
            EXPECT_FALSE(AsDialog(widget)->showStartUp());
        });
        second.ExecuteDialog(nullptr, roads, L"Filter", L"");
    });
}

TEST(ExpressionEditor, ATextTheParserRefusesIsNotAccepted) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        // The doubled equals sign and the open bracket make this text invalid for the FDO parser.
        const std::wstring bad = L"Name = = 'x' AND (";
        QString parserMessage;
        try {
            // The parser is asked directly to learn its own wording, so the test does not repeat a
            // message text. Should it accept the text, the returned filter is released at once.
            FdoFilter::Parse(bad.c_str())->Release();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            // The message is copied into a QString inside the handler, since the exception's own
            // text must not be used once the exception has been released.
            parserMessage = QString::fromWCharArray(e->GetExceptionMessage());
        }
        // An empty message would mean that the parser took the text, and the comparison with the
        // error label would then prove nothing.
        ASSERT_FALSE(parserMessage.isEmpty());
        const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
        {
            ORVExpressionEditor editor(nullptr, 0, 0);
            prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
                ExpressionEditorDialog* dialog = AsDialog(widget);
                dialog->Editor()->setPlainText(QString::fromStdWString(bad));
                // OK is refused: the parser's message shows and the dialog is not accepted.
                QTest::mouseClick(dialog->Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
                EXPECT_EQ(dialog->result(), QDialog::Rejected);
                // The label has to show exactly what the parser said when it was called directly
                // above.
                EXPECT_EQ(dialog->ErrorLabel()->text(), parserMessage);
            });
            EXPECT_FALSE(editor.ExecuteDialog(nullptr, roads, L"Filter", L""));
        }
        {
            // A responder that accepts the bad text anyway is not believed either.
            ORVExpressionEditor editor(nullptr, 0, 0);
            prompt->answerDialog(QDialog::Accepted, [&](void* widget, const std::string&) {
                AsDialog(widget)->Editor()->setPlainText(QString::fromStdWString(bad));
            });
            // The dialog ended as accepted, yet the result is false, so the wrapper itself checks
            // the text after the dialog has closed.
            EXPECT_FALSE(editor.ExecuteDialog(nullptr, roads, L"Filter", L""));
        }
    });
}

TEST(ExpressionEditor, ClosingTheMainWindowMeanwhileReactivatesNothing) {
    // Both cases run the same steps in a fresh application and differ only in whether the main
    // window is closed while the dialog is up.
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "main window closed" : "main window open");
        fwtest::RunIsolated([close] {
            LoadSettings();
            svtest::ScopedPrompt prompt;
            orv::OrvMainWindow main;
            fwtest::App().window = &main;
            main.show();
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            // Asserted because the final check is about returning to this window; it has to be
            // active to begin with.
            ASSERT_EQ(QApplication::activeWindow(), &other);
            const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
            {
                ORVExpressionEditor editor(nullptr, 0, 0);
                prompt->answerDialog(QDialog::Rejected, [&](void*, const std::string&) {
                    // No window is active while the dialog runs, so whatever is active afterwards
                    // was activated by the wrapper.
                    EXPECT_EQ(QApplication::activeWindow(), nullptr);
                    if (close)
                        main.close();
                });
                editor.ExecuteDialog(nullptr, roads, L"Filter", L"");
            }
            // With the main window open, the window that was active before comes back; with it
            // closed, nothing is activated and the result stays null.
            EXPECT_EQ(QApplication::activeWindow(), close ? nullptr : &other);
            // The main window is a local of this body, so the application's pointer is cleared
            // before the window is destroyed.
            fwtest::App().window = nullptr;
        });
    }
}

// A view with a tool stack whose bottom is the navigation, beside a panel of the main window.
class ToolView : public orv::OrvView {
public:
    // Pushing happens in the body, when both the navigation tool and the tool manager have been
    // constructed.
    explicit ToolView(QWidget* parent) : orv::OrvView(parent) {
        tools.PushTool(&navigation, false);
    }
    orv::ToolManager* GetToolManager() const override {
        // The getter is const but has to return a manager that can be changed. The cast is valid
        // because the views here are created as non-const objects.
        return const_cast<orv::ToolManager*>(&tools);
    }
    orv::NavToolBase navigation;
    // Declared after the navigation tool, so it is destroyed first and never outlives the tool on
    // its stack.
    orv::ToolManager tools{this};
};

// A main window with the tool view and an ordinary button side by side. The button stands for the
// rest of the interface, so a test can see whether the view has been made exclusive.
struct Window {
    Window() : central(new QWidget), view(new ToolView(central)), panel(new QPushButton(central)) {
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(view);
        layout->addWidget(panel);
        // The main window takes ownership of the central widget, which as parent deletes the view
        // and the button; that is why the raw pointers are not deleted here.
        main.setCentralWidget(central);
        fwtest::App().window = &main;
        main.SetActiveDocumentView(view);
        main.show();
    }
    // The window and the application drop their pointers while main still exists, since it is
    // destroyed together with the view right after this body.
    ~Window() {
        main.SetActiveDocumentView(nullptr);
        fwtest::App().window = nullptr;
    }
    orv::OrvMainWindow main;
    QWidget* central;
    ToolView* view;
    QPushButton* panel;
};

// What the dialog sees in order: the drawing tool current during the dialog, a region drawn in
// the view while every other widget is disabled, its contour handed to the dialog, and the
// previous tool current again afterwards.
TEST(ExpressionEditor, DrawingARegionHandsTheContourToTheDialogAndRestoresTheTool) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        Window window;
        const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
        const orv::SpatialSelectionManipulator::Contour drawn = {
            {{1.0, 2.0, 0.0}}, {{5.0, 2.0, 0.0}}, {{5.0, 7.0, 0.0}}};
        {
            // The 1 as third argument turns region drawing on; the test after this one passes 2
            // and gets a dialog without the drawing button.
            ORVExpressionEditor editor(nullptr, 0, 1);
            std::vector<std::string> calls;
            prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
                ExpressionEditorDialog* dialog = AsDialog(widget);
                ASSERT_NE(dialog, nullptr);
                // The dialog is told the main window's handle when drawing is possible; without
                // spatial selection it gets null.
                EXPECT_EQ(dialog->AppWindow(), window.main.windowHandle());
                auto* tool = qobject_cast<orv::SpatialSelectionManipulator*>(
                    window.view->tools.CurrentTool());
                ASSERT_NE(tool, nullptr) << "the drawing tool is current while the dialog runs";
                EXPECT_FALSE(tool->AllowSelectionSetChange());
                EXPECT_TRUE(dialog->DrawRegionButton()->isVisibleTo(dialog));
                // The entry is found by its data, so the test does not depend on the order of the
                // shapes in the box.
                dialog->ShapeBox()->setCurrentIndex(
                    dialog->ShapeBox()->findData(orv::SelectionUtil::Polygon));
                // The user draws once the dialog has asked for it.
                QTimer::singleShot(0, [&] {
                    calls.push_back("drawing");
                    EXPECT_EQ(tool->Shape(), orv::SelectionUtil::Polygon);
                    EXPECT_TRUE(dialog->IsAwaitingContour());
                    EXPECT_FALSE(window.panel->isEnabled()) << "the view is exclusive";
                    EXPECT_TRUE(window.view->isEnabled());
                    // Finishing ends the exclusive state before the call returns, which is why the
                    // panel is expected to be enabled two lines further down.
                    tool->FinishContour(drawn);
                    calls.push_back("finished");
                    EXPECT_TRUE(window.panel->isEnabled());
                });
                QTest::mouseClick(dialog->DrawRegionButton(), Qt::LeftButton);
                calls.push_back("clicked");
                EXPECT_EQ(dialog->SpatialContour(), drawn);
                // Giving up a second drawing hands an empty contour.
                QTimer::singleShot(0, [&] { tool->CancelContour(); });
                QTest::mouseClick(dialog->DrawRegionButton(), Qt::LeftButton);
                // The contour of the first drawing must not stay behind after the second was given
                // up.
                EXPECT_TRUE(dialog->SpatialContour().empty());
                EXPECT_TRUE(window.panel->isEnabled());
            });
            editor.ExecuteDialog(nullptr, roads, L"Filter", L"");
            // "clicked" comes last, which proves that the click waited for the whole drawing.
            EXPECT_EQ(calls, std::vector<std::string>({"drawing", "finished", "clicked"}));
            // Checked while the editor still exists, so restoring the tool is the work of
            // ExecuteDialog and not of the editor's destructor. The check after the scope shows
            // that the destructor changes nothing more.
            EXPECT_EQ(window.view->tools.CurrentTool(), &window.view->navigation)
                << "the tool current before the dialog is current again";
        }
        EXPECT_EQ(window.view->tools.CurrentTool(), &window.view->navigation);
    });
}

TEST(ExpressionEditor, WithoutSpatialSelectionTheDialogRunsAlone) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        Window window;
        const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
        ORVExpressionEditor editor(nullptr, 0, 2);
        prompt->answerDialog(QDialog::Rejected, [&](void* widget, const std::string&) {
            ExpressionEditorDialog* dialog = AsDialog(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->AppWindow(), nullptr);
            EXPECT_FALSE(dialog->DrawRegionButton()->isVisibleTo(dialog));
            // No drawing tool is pushed in this mode, so the navigation stays current while the
            // dialog is up as well as after it.
            EXPECT_EQ(window.view->tools.CurrentTool(), &window.view->navigation);
        });
        editor.ExecuteDialog(nullptr, roads, L"Filter", L"");
        EXPECT_EQ(window.view->tools.CurrentTool(), &window.view->navigation);
    });
}

TEST(ExpressionEditor, ClosingTheMainWindowMeanwhileLeavesTheToolAlone) {
    fwtest::RunIsolated([] {
        LoadSettings();
        svtest::ScopedPrompt prompt;
        Window window;
        const fdo::TableDef roads = Table(L"Roads", {{L"Name", fdo::ColumnDef::String}});
        ORVExpressionEditor editor(nullptr, 0, 1);
        // Remembers which tool was current during the dialog; the pointer is only compared, never
        // followed.
        orv::Tool* during = nullptr;
        prompt->answerDialog(QDialog::Rejected, [&](void*, const std::string&) {
            during = window.view->tools.CurrentTool();
            window.main.close();
        });
        editor.ExecuteDialog(nullptr, roads, L"Filter", L"");
        // The drawing tool must have replaced the navigation first, otherwise the next check would
        // say nothing about restoring.
        ASSERT_NE(during, &window.view->navigation);
        // Normally the navigation would be current again here. With the main window closed the
        // wrapper leaves the tool stack as it is, so the drawing tool stays on top.
        EXPECT_EQ(window.view->tools.CurrentTool(), during) << "nothing reactivated";
    });
}

} // namespace expression_editor_test
