/*
 * Runs the expression editor dialog for one table, for the columns several tables share, or for a
 * ready FDO class, and gives the text back through Query(). The ExecuteDialog overloads lead to
 * the one taking a connection and a class definition, which pushes the spatial tool if there is
 * one, shows the dialog and puts the former tool back. With the spatial option the dialog asks for
 * a shape through a callback, the user draws in the view, and the tool's signals bring the contour
 * to the dialog. m_mainWindowClosing, set by the event filter, stops later steps from touching a
 * closing main window.
 */
#include "svframework/Widgets/ORVExpressionEditor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QStringList>

#include "Fdo/FdoIConnection.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoSchema.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/DatabaseFdo.h"
#include "featuredb/TableDef.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/Widgets/ExpressionEditorDialog.h"

namespace orv {

namespace {

const char kShowStartUp[] = "ExpressionUI/ShowStartUp";

// The functions the FDO layer evaluates in filters and expressions.
const QStringList& FdoFunctions() {
    static const QStringList names = {
        QStringLiteral("Abs"),      QStringLiteral("Acos"),       QStringLiteral("Asin"),
        QStringLiteral("Atan"),     QStringLiteral("Atan2"),      QStringLiteral("Ceil"),
        QStringLiteral("Concat"),   QStringLiteral("Cos"),        QStringLiteral("CurrentDate"),
        QStringLiteral("Exp"),      QStringLiteral("Floor"),      QStringLiteral("If"),
        QStringLiteral("Ln"),       QStringLiteral("Log"),        QStringLiteral("Lookup"),
        QStringLiteral("M"),        QStringLiteral("Mod"),        QStringLiteral("Power"),
        QStringLiteral("Random"),   QStringLiteral("Remainder"),  QStringLiteral("Round"),
        QStringLiteral("Sign"),     QStringLiteral("Sin"),        QStringLiteral("Sqrt"),
        QStringLiteral("Tan"),      QStringLiteral("ToDateTime"), QStringLiteral("ToDouble"),
        QStringLiteral("ToFloat"),  QStringLiteral("ToInt32"),    QStringLiteral("ToInt64"),
        QStringLiteral("ToString"), QStringLiteral("Trunc"),      QStringLiteral("X"),
        QStringLiteral("Y"),        QStringLiteral("Z")};
    return names;
}

QSettings* UserSettings() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

OrvMainWindow* MainWindow() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

OrvView* ViewForDrawing() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->ActiveDocumentView() : nullptr;
}

// Null for a null database as well as for one that is not a DatabaseFdo, since dynamic_cast passes
// null through; callers treat both as having no connection.
FdoIConnection* ConnectionOf(fdo::Database* database) {
    auto* fdoDatabase = dynamic_cast<fdo::DatabaseFdo*>(database);
    return fdoDatabase ? fdoDatabase->FdoConnection() : nullptr;
}

} // namespace

ORVExpressionEditor::ORVExpressionEditor(fdo::Database* database, int optionsA, int optionsB)
    : QObject(nullptr), m_optionsA(optionsA), m_optionsB(optionsB) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The functions come with a database's FDO connection; the FDO layer evaluates the same set
    // for every connection.
    QStringList functions;
    if (database) {
        FdoPtr<FdoIConnection> connection = ConnectionOf(database);
        if (connection)
            functions = FdoFunctions();
    }
    m_windowToReactivate = QApplication::activeWindow();
    OrvApplication* app = OrvApplication::Instance();
    // The two callbacks tie the dialog to this object: the first starts the drawing, the second
    // runs the event loop so that mouse and tool events still arrive while the dialog waits.
    m_editor = std::make_unique<ExpressionEditorDialog>(
        functions, optionsA, optionsB, app ? app->GetLocaleStr() : QString(), nullptr,
        [this](SelectionUtil::SpatialShape shape) { SpatialShapeRequested(shape); },
        [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    if (app)
        m_editor->SetHelpFile(app->GetWikiPageUrl().toString());
    const QSettings* settings = UserSettings();
    m_editor->setShowStartUp(settings ? settings->value(kShowStartUp, true).toBool() : true);
    if (optionsB & ExpressionEditorDialog::kSpatialSelection) {
        if (OrvMainWindow* main = MainWindow()) {
            // winId() forces the native window into being; before that windowHandle() can return
            // null.
            main->winId();
            m_editor->SetGRVAppWindow(main->windowHandle());
        }
        m_spatialTool = std::make_unique<SpatialSelectionManipulator>();
        m_spatialTool->SetAllowSelectionSetChange(false);
        connect(m_spatialTool.get(), &Tool::actionFinished, this,
                &ORVExpressionEditor::SpatialSelectionFinished);
        connect(m_spatialTool.get(), &Tool::actionCanceled, this,
                &ORVExpressionEditor::SpatialSelectionCanceled);
        // A view that goes away counts as a cancel, so the dialog gets an empty contour instead of
        // waiting on.
        connect(m_spatialTool.get(), &Tool::viewDetached, this,
                &ORVExpressionEditor::SpatialSelectionCanceled);
    }
    // Override cursors stack, so this must match the one set at the top; a return in between would
    // leave the wait cursor on.
    QApplication::restoreOverrideCursor();
}

ORVExpressionEditor::~ORVExpressionEditor() {
    if (QWidget* main = MainWindow())
        main->removeEventFilter(this);
    if (m_spatialTool) {
        // Cutting the signals first keeps a cancel or detach raised during the tool's destruction
        // from reaching handlers that use m_editor.
        disconnect(m_spatialTool.get(), nullptr, this, nullptr);
        m_spatialTool.reset();
    }
    m_editor.reset();
    if (!m_mainWindowClosing && m_windowToReactivate)
        QApplication::setActiveWindow(m_windowToReactivate);
}

bool ORVExpressionEditor::ExecuteDialog(fdo::Database* database, const fdo::TableDef& table,
                                        const std::wstring& title, const std::wstring& expression) {
    FdoPtr<FdoIConnection> connection = database ? ConnectionOf(database) : nullptr;
    FdoPtr<FdoClassDefinition> classDef = fdo::TableDefToFdoClass(table);
    return ExecuteDialog(connection.Get(), classDef.Get(), title, expression);
}

// Offers just the columns common to the tables: their intersection becomes a temporary table
// definition, which is turned into a class and shown without a connection. An empty list returns
// false and shows no dialog.
bool ORVExpressionEditor::ExecuteDialog(const std::vector<fdo::TableDef>& tables,
                                        const std::wstring& title, const std::wstring& expression) {
    if (tables.empty())
        return false;
    m_editor->SetOptionFlag(ExpressionEditorDialog::kNoConnection);
    std::vector<const fdo::TableDef*> defs;
    for (const fdo::TableDef& table : tables)
        defs.push_back(&table);
    std::vector<const fdo::ColumnDef*> common;
    FdoPropertyIntersection(common, defs);
    fdo::TableDef commonDef;
    commonDef.Initialize(L"", L"CommonProperties", common.data(), static_cast<int>(common.size()),
                         -1, -1, 0);
    FdoPtr<FdoClassDefinition> classDef = fdo::TableDefToFdoClass(commonDef);
    return ExecuteDialog(nullptr, classDef.Get(), title, expression);
}

bool ORVExpressionEditor::ExecuteDialog(fdo::Database* database,
                                        const std::vector<fdo::TableDef>& tables,
                                        const std::wstring& title, const std::wstring& expression) {
    // One table keeps its database connection. Two or more go to the overload without one, where
    // database plays no part, and so does an empty list, which comes back false.
    if (tables.size() == 1)
        return ExecuteDialog(database, tables.front(), title, expression);
    return ExecuteDialog(tables, title, expression);
}

bool ORVExpressionEditor::ExecuteDialog(FdoIConnection* connection, FdoClassDefinition* classDef,
                                        const std::wstring& title, const std::wstring& expression) {
    if (!connection)
        m_editor->SetOptionFlag(ExpressionEditorDialog::kNoConnection);
    QWidget* main = MainWindow();
    // The filter is installed for the run of the dialog, to notice the main window being closed
    // under it.
    if (main)
        main->installEventFilter(this);
    // The view may go away while the dialog runs; so may the tool.
    QPointer<OrvView> view = ViewForDrawing();
    ToolManager* tools = view ? view->GetToolManager() : nullptr;
    // Read before PushTool, or it could name the spatial tool instead of the one to go back to.
    QPointer<Tool> remembered = tools ? tools->CurrentTool() : nullptr;
    if (tools && m_spatialTool)
        tools->PushTool(m_spatialTool.get(), false);

    QStringList properties;
    QString className;
    if (classDef) {
        className = QString::fromWCharArray(classDef->GetName());
        FdoPtr<FdoPropertyDefinitionCollection> all = classDef->GetProperties();
        for (FdoInt32 i = 0; all && i < all->GetCount(); ++i) {
            FdoPtr<FdoPropertyDefinition> property = all->GetItem(i);
            properties << QString::fromWCharArray(property->GetName());
        }
    }
    m_editor->Prepare(className, properties, QString::fromStdWString(title),
                      QString::fromStdWString(expression));

    QApplication::setActiveWindow(nullptr);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(m_editor.get());
    request.className = "orv::ExpressionEditorDialog";
    const bool accepted = UiPrompt::Current()->dialog(request) == QDialog::Accepted;
    // A text that does not parse is never handed back, whoever closed the dialog.
    const bool result = accepted && m_editor->Validate();

    // Saved on cancel too: the start-up choice is a preference, not part of the expression.
    if (QSettings* settings = UserSettings())
        settings->setValue(kShowStartUp, m_editor->showStartUp());
    // Both pointers turn null if their object was destroyed during the dialog, and the manager is
    // asked for anew rather than using the pointer taken before the dialog ran.
    if (!m_mainWindowClosing && view && remembered) {
        if (ToolManager* stillThere = view->GetToolManager())
            stillThere->ActivateTool(remembered);
    }
    if (main)
        main->removeEventFilter(this);
    return result;
}

void ORVExpressionEditor::SpatialShapeRequested(SelectionUtil::SpatialShape shape) {
    OrvView* view = ViewForDrawing();
    ToolManager* tools = view ? view->GetToolManager() : nullptr;
    // The cast fails when another tool has become current or there is none; the empty contour
    // below then answers the dialog's request at once.
    auto* tool = tools ? qobject_cast<SpatialSelectionManipulator*>(tools->CurrentTool()) : nullptr;
    if (!tool || m_mainWindowClosing) {
        // Nobody would draw: the dialog must not wait for a contour.
        m_editor->SetSpatialContour({});
        return;
    }
    tool->SetAllowSelectionSetChange(false);
    tool->SetShape(shape);
    // Paired with SetViewExclusive(false) in EndSpatialSelection, which both the finished and the
    // canceled handler call.
    if (OrvMainWindow* main = MainWindow())
        main->SetViewExclusive(true);
    QApplication::setActiveWindow(view->window());
    view->setFocus(Qt::OtherFocusReason);
}

void ORVExpressionEditor::SpatialSelectionFinished(Tool* tool) {
    // Stays empty if the sender is some other kind of tool, which the dialog sees just like a
    // cancel.
    SpatialSelectionManipulator::Contour contour;
    if (auto* spatial = qobject_cast<SpatialSelectionManipulator*>(tool))
        spatial->GetContour(contour);
    m_editor->SetSpatialContour(contour);
    EndSpatialSelection();
}

void ORVExpressionEditor::SpatialSelectionCanceled(Tool*) {
    m_editor->SetSpatialContour({});
    EndSpatialSelection();
}

void ORVExpressionEditor::EndSpatialSelection() {
    if (m_mainWindowClosing)
        return;
    QApplication::setActiveWindow(nullptr);
    if (OrvMainWindow* main = MainWindow())
        main->SetViewExclusive(false);
}

// Reads the dialog without validating; a true result from ExecuteDialog is what says the text
// parsed.
std::wstring ORVExpressionEditor::Query() const {
    return m_editor->Query().toStdWString();
}

// Only records the close; QObject::eventFilter returns false, so the event still reaches the main
// window.
bool ORVExpressionEditor::eventFilter(QObject* object, QEvent* event) {
    if (event && event->type() == QEvent::Close && object == MainWindow())
        m_mainWindowClosing = true;
    return QObject::eventFilter(object, event);
}

} // namespace orv
