/*
 * Shows the features of a class as table rows and passes what the user does with them to the
 * FdoTableModel. Selecting rows, double-clicking and the menu's select action all end in onSelect,
 * which hands the selected indexes to the model's selectInView. The context menu's actions are
 * wired to the slots of the view, which do nothing unless the current model is an FdoTableModel. A
 * model without columns brings up a hint label instead, and onLayoutChanged switches between the
 * two and sizes the columns.
 */
#include "svframework/Widgets/FdoTableView.h"

#include <algorithm>
#include <string>

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>

#include "svcore/files/File.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/Model/FdoTableModel.h"
#include "svframework/OrvApplication.h"
#include "svframework/Utils/FileExtensionRegistry.h"

namespace orv {

namespace {

// A column as wide as its title and its shown cells, but no wider than this, so that one long
// text does not push the others out of sight.
constexpr int kWidestColumn = 320;

} // namespace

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
    // The label is a child of the viewport and in no layout, so resizeEvent has to keep its
    // geometry up to date.
    m_hint = new QLabel(
        tr("Pick a feature class or a subset in the Model Explorer to see its features here."),
        viewport());
    m_hint->setObjectName(QStringLiteral("DataTableHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setEnabled(false);
    // Clicks on the hint reach the table beneath it.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setGeometry(viewport()->rect());
}

void FdoTableView::setModel(QAbstractItemModel* model) {
    // Otherwise a previous model that lives on would still trigger onLayoutChanged. For a
    // connection that was never made, disconnecting does nothing.
    disconnect(m_layoutChanged);
    disconnect(m_reset);
    QTableView::setModel(model);
    if (model) {
        m_layoutChanged = connect(model, &QAbstractItemModel::layoutChanged, this,
                                  &FdoTableView::onLayoutChanged);
        m_reset =
            connect(model, &QAbstractItemModel::modelReset, this, &FdoTableView::onLayoutChanged);
    }
    // Setting a model does not itself raise the signals connected above, so the hint and the
    // widths are updated here, for a null model too.
    onLayoutChanged();
}

void FdoTableView::onLayoutChanged() {
    const int columns = model() ? model()->columnCount() : 0;
    m_hint->setVisible(columns == 0);
    // Sized when another class is shown; sorting and reloading keep the widths the user chose.
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << model()->headerData(c, Qt::Horizontal).toString();
    // The list of titles stands for the class being shown. A table without columns stores an empty
    // list, so a class that returns after it is sized afresh.
    if (titles == m_sizedTitles)
        return;
    m_sizedTitles = titles;
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < columns; ++c) {
        // The title is the lower limit and the larger of title and kWidestColumn the upper one. A
        // title of 80 with cells of 150 gives 150, with cells of 500 it gives 320, and a title of
        // 400 with cells of 100 keeps its full 400.
        const int title = header->sectionSizeHint(c);
        header->resizeSection(
            c, std::min(std::max(title, sizeHintForColumn(c)), std::max(kWidestColumn, title)));
    }
}

void FdoTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    m_hint->setGeometry(viewport()->rect().adjusted(8, 8, -8, -8));
}

FdoTableView::~FdoTableView() = default;

FdoTableModel* FdoTableView::tableModel() const {
    // Gives null both when there is no model and when the model is of another type, so callers
    // have to check.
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
    // If rows are still selected, clearing them leads through selectionChanged to onSelect, which
    // passes the now empty selection on to the view. There is no selection model while the table
    // has no model.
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
    // An empty name means that no file was chosen, and nothing is exported.
    if (chosen.empty())
        return;
    // The CSV filter is the preselected one and the prompt does not report another choice.
    const std::wstring path = File::EnsureExtensionName(chosen, L"csv", true);
    table->exportToCSV(QString::fromStdWString(path));
}

void FdoTableView::keyPressEvent(QKeyEvent* event) {
    // Escape hands the model an empty selection but leaves the table's own rows selected. The
    // event goes no further, so the base class does not see the key.
    if (event->key() == Qt::Key_Escape) {
        if (FdoTableModel* table = tableModel())
            table->selectInView(QModelIndexList());
        return;
    }
    QTableView::keyPressEvent(event);
}

void FdoTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double-clicking a row that is already selected need not change the selection, so
    // selectionChanged alone would miss it. This matters after Escape, when the rows are still
    // marked in the table.
    onSelect();
    QTableView::mouseDoubleClickEvent(event);
}

void FdoTableView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    // The selection model is already updated when this is called, so onSelect reads the new
    // selection, not the old one.
    onSelect();
    QTableView::selectionChanged(selected, deselected);
}

void FdoTableView::contextMenuEvent(QContextMenuEvent* event) {
    // A click beside the cells opens no menu. indexAt needs the position within the viewport,
    // while the menu below is placed by global coordinates.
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
