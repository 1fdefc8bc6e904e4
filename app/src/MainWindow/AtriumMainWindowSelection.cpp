// The main window's selection commands kept in step with the active model's selection, the
// attribute filter, the quick search with its completions and the data table's title.

#include "MainWindow/AtriumMainWindow.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QAction>
#include <QSettings>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "MainWindow/DockWidget.h"
#include "featuredb/Database.h"
#include "svcore/fdo/FdoFilterBuilders.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ORVExpressionEditor.h"
#include "svframework/Widgets/QuickSearchWidget.h"
#include "ui_AtriumMainWindow.h"

namespace {

// Key under which the quick search completions are both cleared and added; the two calls must use
// the same one, or old entries would pile up.
const QString kFeatureSearch = QStringLiteral("Feature");
// The feature kinds (water, coverages, trees, ... buildings) have class types above this.
constexpr int kLastNonFeatureType = 200;
// The outside expression editor's options for the attribute filter.
constexpr int kFilterEditorOptionsA = 2098167;
constexpr int kFilterEditorOptionsB = 69681;

// The selectable class ids of the selection, ascending.
std::vector<std::int16_t> SelectableClasses(const orv::SelectionSet& selection) {
    // The sink appends to this vector through the pointer it is given, so the vector must outlive
    // the enumeration. Sorting afterwards makes the result independent of the order in which the
    // selection reports its classes.
    std::vector<std::int16_t> ids;
    orv::EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&ids);
    selection.getSelectableClassIDs(sink);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

// Prefers the document of the active view and falls back to the application's active document when
// there is no view or the view has none. The result may still be null, so callers check it.
orv::OrvDocument* AtriumMainWindow::CurrentDocument() const {
    if (orv::OrvView* view = ActiveDocumentView())
        if (orv::OrvDocument* document = view->Document())
            return document;
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->ActiveDocument() : nullptr;
}

// Moves the main window's selection slots to the document of the given view. Old connections are
// dropped first, so repeated calls never make a slot run twice, and a null view simply stops the
// following. The commands' enabled state is not refreshed here.
void AtriumMainWindow::FollowSelection(orv::OrvView* view) {
    for (const QMetaObject::Connection& connection : m_selectionConnections)
        disconnect(connection);
    m_selectionConnections.clear();
    orv::OrvDocument* document = view ? view->Document() : nullptr;
    if (!document)
        return;
    // The lambda drops the signal's integer argument, which OnSelectionChanged does not take. A
    // connected lambda can only be disconnected through its handle, which is why the handles are
    // kept.
    m_selectionConnections.append(connect(document, &orv::OrvDocument::SelectionChanged, this,
                                          [this](int) { OnSelectionChanged(); }));
    m_selectionConnections.append(connect(document,
                                          &orv::OrvDocument::SelectableClassIDsHaveChanged, this,
                                          &AtriumMainWindow::OnSelectableClassIDsHaveChanged));
}

// Enables delete, invert, unselect and zoom only while something is selected. With no active view
// they are left as they are; with a view but no document or selection set they are disabled.
void AtriumMainWindow::OnSelectionChanged() {
    orv::OrvView* view = ActiveDocumentView();
    if (!view)
        return;
    orv::OrvDocument* document = view->Document();
    const std::shared_ptr<orv::SelectionSet> selection =
        document ? document->GetSelectionSet() : std::shared_ptr<orv::SelectionSet>();
    const bool present = selection && !selection->queryIsEmpty(-1);
    for (QAction* action : {m_ui->action_Edit_Delete, m_ui->action_Edit_Invert_Selection,
                            m_ui->action_Edit_Unselect_All, m_ui->action_Edit_Zoom_to_Selected_Now})
        action->setEnabled(present);
    // Zooming to the selection is opt-in: a missing setting reads as false, and an empty selection
    // never moves the view.
    if (present && m_settings &&
        m_settings->value(QStringLiteral("Edit/FitSelection"), false).toBool())
        view->ZoomToSelection();
}

// Enables the attribute filter and both select-all commands only if at least one selectable
// feature class has rows. They are disabled first, so each early return below leaves them
// disabled.
void AtriumMainWindow::OnSelectableClassIDsHaveChanged() {
    QAction* const commands[] = {m_ui->action_Edit_AttributeFilter, m_ui->action_Edit_Select_All,
                                 m_ui->action_Edit_Select_All_Visible};
    for (QAction* action : commands)
        action->setEnabled(false);
    orv::OrvView* view = ActiveDocumentView();
    orv::OrvDocument* document = view ? view->Document() : nullptr;
    if (!document)
        return;
    const std::shared_ptr<orv::SelectionSet> selection = document->GetSelectionSet();
    const std::shared_ptr<orv::ModelCity> city = document->City();
    if (!selection || !city || !city->Db())
        return;
    const std::shared_ptr<orv::Database>& db = city->Db();
    fdo::Database* pooled = db->GetPooledConnection();
    if (!pooled)
        return;
    bool found = false;
    for (std::int16_t id : SelectableClasses(*selection)) {
        // The bound itself is excluded: a class of type 200 is skipped, one of type 201 is looked
        // at.
        if (db->GetClassType(id) <= kLastNonFeatureType)
            continue;
        // A table's position in the pooled connection is looked up and need not equal the class
        // id. The index and the table pointer are both checked before use, so a class without a
        // usable table counts as having no rows.
        const int index = db->PooledTableIndex(pooled, id);
        if (index < 0 || index >= pooled->Count() || !(*pooled)[index])
            continue;
        // One table with rows is enough to decide, so the remaining classes are not queried.
        if (!(*pooled)[index]->IsEmpty(nullptr)) {
            found = true;
            break;
        }
    }
    for (QAction* action : commands)
        action->setEnabled(found);
}

void AtriumMainWindow::OnFeaturesChanged(int classID) {
    // Adding or removing features can turn a table empty or fill it, so the commands are
    // re-evaluated before the base class handles the change.
    OnSelectableClassIDsHaveChanged();
    orv::OrvMainWindow::OnFeaturesChanged(classID);
}

// Lets the user write a filter over the selectable classes and replaces the current selection with
// the features that match it. Cancelling the editor leaves the selection untouched.
void AtriumMainWindow::ShowFdoExpressionEditor() {
    orv::OrvDocument* document = CurrentDocument();
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();
    const std::shared_ptr<orv::SelectionSet> selection =
        document ? document->GetSelectionSet() : std::shared_ptr<orv::SelectionSet>();
    if (!city || !city->Db() || !selection)
        return;
    const std::shared_ptr<orv::Database>& db = city->Db();
    fdo::Database* pooled = db->GetPooledConnection();
    if (!pooled)
        return;
    orv::ORVExpressionEditor editor(pooled, kFilterEditorOptionsA, kFilterEditorOptionsB);
    const short markup = db->GetClassID(orv::Markup::ClassName());
    std::vector<std::int16_t> classes;
    std::vector<fdo::TableDef> tables;
    // Markup and ids outside the schema are left out; with 40 schema entries, ids 0 to 39 can
    // pass. The editor is offered exactly the tables whose ids are kept in classes, so the filter
    // is later applied to the same set.
    for (std::int16_t id : SelectableClasses(*selection)) {
        if (id == markup || id < 0 || id >= db->Schema().Count())
            continue;
        classes.push_back(id);
        tables.push_back(db->Schema()[id]);
    }
    if (!editor.ExecuteDialog(pooled, tables, tr("Create an attribute filter").toStdWString(),
                              std::wstring()))
        return;
    // The old selection goes as soon as the editor is accepted, before the text is looked at,
    // because the matches below are added to whatever is selected. An empty query therefore just
    // clears it.
    selection->clear(-1);
    const std::wstring text = editor.Query();
    if (text.empty())
        return;
    // The parser throws on a text it cannot read; out of a slot that would end the program,
    // so the selection just stays cleared.
    try {
        // The smart pointer takes over the reference returned by Parse and releases it even if
        // combineFilter throws. The same filter is combined once per class with Add, so the
        // matches of all classes accumulate.
        FdoPtr<FdoFilter> filter(FdoFilter::Parse(text.c_str()));
        if (filter)
            for (std::int16_t id : classes)
                selection->combineFilter(orv::api::SelectionSet::OperationType::Add, filter.p, id);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN("Attribute filter not applied: " << caught.Message());
    }
    // Also runs after a caught exception, so the edit commands match what is left of the
    // selection.
    OnSelectionChanged();
}

// Runs the quick search text as a selection script on the current document. The second argument is
// ignored.
void AtriumMainWindow::QuickSelect(const QString& text, const QString&) {
    orv::OrvDocument* document = CurrentDocument();
    if (!document)
        return;
    QStringList messages;
    bool selected = false;
    try {
        selected = document->DoScriptSelection(text, messages);
    } catch (FdoException* e) {
        // An exception leaves selected false, so its text joins the script's own messages and
        // takes the same path as an ordinary failure.
        const FdoCaught caught(e);
        messages.append(QString::fromStdWString(caught.Message()));
    }
    // Messages appear only when nothing was selected, one per line in a balloon at the search box.
    // After a success they are dropped.
    if (selected)
        OnSelectionChanged();
    else if (m_quickSearch)
        m_quickSearch->showBalloonTip(messages.join(QStringLiteral("\n")));
}

// Without an active view nothing is called, so the present completions stay; a view without a
// document clears them.
void AtriumMainWindow::UpdateQuickSearchCompletion() {
    if (orv::OrvView* view = ActiveDocumentView())
        CompleteQuickSearch(view->Document());
}

void AtriumMainWindow::CompleteQuickSearch(orv::OrvDocument* document) {
    if (!m_quickSearch)
        return;
    // Cleared before any check of the document, so a missing document, city, database or selection
    // set leaves no completions from the previous model.
    m_quickSearch->clearCompletions(kFeatureSearch);
    const std::shared_ptr<orv::ModelCity> city =
        document ? document->City() : std::shared_ptr<orv::ModelCity>();
    const std::shared_ptr<orv::SelectionSet> selection =
        document ? document->GetSelectionSet() : std::shared_ptr<orv::SelectionSet>();
    if (!city || !city->Db() || !selection)
        return;
    // The table and column pointers collected below point into this schema. They stay valid
    // because the local city pointer keeps its owner alive, and the names are copied into strings
    // before the function ends.
    const fdo::DatabaseDef& schema = city->Db()->Schema();
    std::vector<const fdo::TableDef*> tables;
    for (std::int16_t id : SelectableClasses(*selection))
        if (id >= 0 && id < schema.Count())
            tables.push_back(&schema[id]);
    // Columns shared by all selectable tables are offered by their bare names.
    std::vector<const fdo::ColumnDef*> common;
    orv::FdoPropertyIntersection(common, tables);
    QStringList completions;
    for (const fdo::ColumnDef* column : common)
        completions.append(QString::fromWCharArray(column->Name()));
    // With several tables, every column is also offered with its table name. For Roads (ID, NAME)
    // and Trees (ID, HEIGHT) the list is ID, Roads.ID, Roads.NAME, Trees.ID and Trees.HEIGHT. With
    // a single table the prefix would tell nothing apart.
    if (tables.size() > 1) {
        for (const fdo::TableDef* table : tables)
            for (int c = 0; c < table->ColumnCount(); ++c)
                completions.append(
                    QStringLiteral("%1.%2").arg(QString::fromWCharArray(table->Name()),
                                                QString::fromWCharArray((*table)[c].Name())));
    }
    m_quickSearch->addCompletions(kFeatureSearch, completions);
}

// Builds the dock title from the table model: "Data Table: Roads (12)" for twelve rows, "Data
// Table: Roads (empty)" for none, and plain "Data Table" when there is no model or it has no
// display name.
void AtriumMainWindow::UpdateDataTableTitle() {
    if (!m_dataTableDock)
        return;
    QString title = tr("Data Table");
    const std::shared_ptr<orv::FdoTableModel> model = GetDataTableModel();
    if (model && !model->displayName().isEmpty()) {
        title += QStringLiteral(": %1").arg(model->displayName());
        const int rows = model->rowCount();
        title += rows != 0 ? QStringLiteral(" (%1)").arg(rows) : tr(" (empty)");
    }
    m_dataTableDock->setWindowTitle(title);
}
