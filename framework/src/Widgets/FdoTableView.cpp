#include "svframework/Widgets/FdoTableView.h"

#include <string>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include "svcore/files/File.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/FileExtensionRegistry.h"

namespace orv {

FdoTableContextMenu::FdoTableContextMenu(FdoTableView* view) : QMenu(view) {
    auto make = [&](const QString& text, const char* name) {
        auto* action = new QAction(text, view);
        action->setObjectName(QString::fromLatin1(name));
        action->setIconVisibleInMenu(false);
        addAction(action);
        return action;
    };
    m_select = make(QMenu::tr("Select in View"), "SELECT_ACTION");
    m_subset = make(QMenu::tr("Create Subset"), "CREATE_SUBSET_ACTION");
    m_export = make(QMenu::tr("CSV Export ..."), "CSV_EXPORT_ACTION");
    m_delete = make(QMenu::tr("Delete"), "DELETE_ACTION");
    m_delete->setShortcut(QKeySequence(Qt::Key_Delete));
    m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // So that the key works while the table, not the menu, has the focus.
    view->addAction(m_delete);
    QObject::connect(m_select, &QAction::triggered, view, &FdoTableView::onSelect);
    QObject::connect(m_subset, &QAction::triggered, view, &FdoTableView::onCreateSubset);
    QObject::connect(m_export, &QAction::triggered, view, &FdoTableView::onCSVExport);
    QObject::connect(m_delete, &QAction::triggered, view, &FdoTableView::onDelete);
}

FdoTableView::FdoTableView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setSortingEnabled(true);
    setAlternatingRowColors(true);
    horizontalHeader()->setHighlightSections(false);
    m_menu = new FdoTableContextMenu(this);
}

FdoTableView::~FdoTableView() = default;

FdoTableModel* FdoTableView::tableModel() const {
    return qobject_cast<FdoTableModel*>(model());
}

void FdoTableView::onSelect() {
    if (FdoTableModel* table = tableModel())
        table->selectInView(selectedIndexes());
}

void FdoTableView::onCreateSubset() {
    if (FdoTableModel* table = tableModel())
        table->createSubset(selectedIndexes());
}

void FdoTableView::onDelete() {
    FdoTableModel* table = tableModel();
    if (!table)
        return;
    table->deleteSelected(selectedIndexes());
    if (selectionModel())
        selectionModel()->clear();
}

void FdoTableView::onCSVExport() {
    FdoTableModel* table = tableModel();
    if (!table)
        return;
    OrvApplication* app = OrvApplication::Instance();
    const QString csvFilter = FileExtensionRegistry::QtNameFilter(FileExtensionRegistry::CSV);
    const QString filters = csvFilter + QStringLiteral(";;") +
                            FileExtensionRegistry::QtNameFilter(FileExtensionRegistry::ALL);
    const std::wstring chosen =
        UiPrompt::SaveFileName(tr("Export to CSV").toStdWString(),
                               app ? app->GetUserSaveAsPath().toStdWString() : std::wstring(),
                               filters.toStdWString(), this);
    if (chosen.empty())
        return;
    // The CSV filter is the preselected one and the prompt does not report another choice.
    const std::wstring path = File::EnsureExtensionName(chosen, L"csv", true);
    table->exportToCSV(QString::fromStdWString(path));
}

void FdoTableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (FdoTableModel* table = tableModel())
            table->selectInView(QModelIndexList());
        return;
    }
    QTableView::keyPressEvent(event);
}

void FdoTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    onSelect();
    QTableView::mouseDoubleClickEvent(event);
}

void FdoTableView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    onSelect();
    QTableView::selectionChanged(selected, deselected);
}

void FdoTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (!indexAt(event->pos()).isValid())
        return;
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(m_menu);
    request.className = "orv::FdoTableContextMenu";
    request.x = event->globalPos().x();
    request.y = event->globalPos().y();
    UiPrompt::Current()->dialog(request);
}

} // namespace orv
