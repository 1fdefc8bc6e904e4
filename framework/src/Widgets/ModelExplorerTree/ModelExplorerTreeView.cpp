/*
 * Shows the explorer model as a tree, through a filtering proxy when one is set. The view works
 * with proxy indexes and the model with its own, so p2m and m2p translate wherever the two meet.
 * Model signals drive the layout and the filter buttons, which are widgets placed in cells and
 * have to be added again for rows that appear later. Selection changes flow to the model and to
 * the data table, and a single inserted subset goes straight into renaming, after which the model
 * is sorted.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>

#include "svframework/Model/FdoTableModel.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Widgets/ModelExplorerTree/MXFilterButton.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerDelegate.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"

namespace orv {

namespace {

OrvMainWindow* MxMainWindow() {
    OrvApplication* app = OrvApplication::Instance();
    return app ? app->MainWindow() : nullptr;
}

// The name of the open model's current version; empty without a model or versions.
QString MxCurrentVersion() {
    const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
    return city ? city->GetCurrentProposal() : QString();
}

// The %1 marker takes the item padding in pixels, which the constructor fills with 4.
const char* const kTreeStyle = "QTreeView::indicator{                            "
                               "width: 16px;                            "
                               "height: 16px;                        }"
                               "                        QTreeView::item {"
                               "                            color: palette(Text);"
                               "                            padding: %1px;"
                               "                        }";

} // namespace

ModelExplorerTreeView::ModelExplorerTreeView(QWidget* parent) : QTreeView(parent) {
    header()->hide();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new ModelExplorerDelegate(this));
    setMinimumWidth(200);
    setStyleSheet(QString::fromLatin1(kTreeStyle).arg(4));

    m_removeSubset = new QAction(tr("Remove Subset"), this);
    m_removeSubset->setObjectName(QStringLiteral("SUBSET.DELETE"));
    m_removeSubset->setIconVisibleInMenu(false);
    m_removeSubset->setShortcut(QKeySequence(Qt::Key_Delete));
    // Limits the Delete key to times when the tree or a child of it has the focus, so it does not
    // remove subsets while the user works elsewhere in the window.
    m_removeSubset->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_removeSubset);
    connect(m_removeSubset, &QAction::triggered, this, &ModelExplorerTreeView::onRemoveSubset);
}

ModelExplorerTreeView::~ModelExplorerTreeView() = default;

// The proxy and the model may be set in either order: whichever comes second connects the two. The
// version filter is set before the source model, so rows of other versions are not shown first.
void ModelExplorerTreeView::setProxyModel(ModelExplorerProxyModel* proxy) {
    m_proxy = proxy;
    if (!m_proxy)
        return;
    m_proxy->setProposalFilter(MxCurrentVersion());
    if (m_model) {
        m_proxy->setSourceModel(m_model);
        QTreeView::setModel(m_proxy);
    }
}

void ModelExplorerTreeView::setModel(QAbstractItemModel* model) {
    auto* explorer = qobject_cast<ModelExplorerModel*>(model);
    if (m_proxy && explorer) {
        m_proxy->setSourceModel(explorer);
        QTreeView::setModel(m_proxy);
    } else {
        QTreeView::setModel(model);
    }
    if (!explorer)
        return;
    m_model = explorer;
    // Binding the same model again (each time its document becomes active) must not answer
    // its signals twice.
    connect(explorer, &ModelExplorerModel::proposalChanged, this,
            &ModelExplorerTreeView::onProposalChanged, Qt::UniqueConnection);
    connect(explorer, &ModelExplorerModel::modelCreationFinished, this,
            &ModelExplorerTreeView::onModelCreationFinished, Qt::UniqueConnection);
    // A model that already has rows may have finished before the signal was connected, so the
    // layout is run directly.
    if (explorer->rowCount() > 0)
        onModelCreationFinished();
}

// The height counts the rows visible through expansion, so it changes as branches open and close.
QSize ModelExplorerTreeView::sizeHint() const {
    if (!model() || !m_model)
        return QSize(0, 0);
    int height = 0;
    for (int r = 0; r < model()->rowCount(); ++r)
        calculatedBranchHeight(model()->index(r, 0), height);
    return QSize(QAbstractScrollArea::sizeHint().width(), height);
}

// Adds to height instead of setting it, so one total runs through the recursion. An expanded
// category with three collapsed feature types, each row 20 high, adds 4 * (20 + 4) = 96.
void ModelExplorerTreeView::calculatedBranchHeight(const QModelIndex& index, int& height) const {
    height += rowHeight(index) + 4;
    if (!isExpanded(index))
        return;
    for (int r = 0; r < model()->rowCount(index); ++r)
        calculatedBranchHeight(model()->index(r, index.column(), index), height);
}

// An index that does not come from the proxy passes through unchanged, so a source index may be
// given as well.
QModelIndex ModelExplorerTreeView::p2m(const QModelIndex& index) const {
    return m_proxy && index.model() == m_proxy ? m_proxy->mapToSource(index) : index;
}

// A row that the proxy filters out comes back as an invalid index, which callers have to test.
QModelIndex ModelExplorerTreeView::m2p(const QModelIndex& index) const {
    return m_proxy && index.model() == m_proxy->sourceModel() ? m_proxy->mapFromSource(index)
                                                              : index;
}

// A selected row brings one index per column; keeping column 0 gives one entry per row. The
// results are source indexes and are appended to out without clearing it.
void ModelExplorerTreeView::getSelectedModelIndexes(QList<QModelIndex>& out) const {
    for (const QModelIndex& index : selectedIndexes())
        if (index.column() == 0)
            out << p2m(index);
}

// Takes an index of the explorer model, not of the proxy, because itemFromIndex knows just its
// own. The title is updated after the display name has been set.
void ModelExplorerTreeView::showInDataTable(const QModelIndex& index) {
    OrvMainWindow* window = MxMainWindow();
    if (!m_model || !window)
        return;
    window->UpdateDataTable(dynamic_cast<AModelExplorerItem*>(m_model->itemFromIndex(index)));
    if (const std::shared_ptr<FdoTableModel> table = window->GetDataTableModel())
        table->setDisplayName(index.data().toString());
    window->UpdateDataTableTitle();
}

// Covers the item and everything below it. A row hidden by the proxy gets no button for now, but
// its children are still visited. The indexWidget test makes repeated calls harmless: without it a
// second button would replace the first.
void ModelExplorerTreeView::addFilterButton(AModelExplorerItem* item) {
    if (!item || !m_model)
        return;
    const QModelIndex shown = m2p(m_model->indexFromItem(item));
    const int kind = item->type();
    if (shown.isValid() && (kind == MxFeatureTypeKind || kind == MxSubsetKind)) {
        const QModelIndex cell = shown.sibling(shown.row(), MxSubsetColumn);
        if (cell.isValid() && !indexWidget(cell)) {
            auto* button = new MXFilterButton(item);
            setIndexWidget(cell, button);
            connect(button, &MXFilterButton::bttClicked, this,
                    &ModelExplorerTreeView::onFilterBttnClicked);
        }
    }
    for (int r = 0; r < item->rowCount(); ++r)
        addFilterButton(dynamic_cast<AModelExplorerItem*>(item->child(r, 0)));
}

void ModelExplorerTreeView::onModelCreationFinished() {
    expandAll();
    resizeColumnToContents(0);
    collapseAll();
    QHeaderView* head = header();
    // Column 0 takes the spare width and the icon columns stay at 22 pixels, so the last one must
    // not stretch. Columns the model does not have are skipped.
    head->setStretchLastSection(false);
    const int columns = model() ? model()->columnCount() : 0;
    if (columns > 0)
        head->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column :
         {MxVisibleColumn, MxSelectableColumn, MxSubsetColumn, MxHighlightColumn, MxLODColumn}) {
        if (column >= columns)
            continue;
        head->setSectionResizeMode(column, QHeaderView::Fixed);
        head->resizeSection(column, 22);
    }
    if (!m_model || !model())
        return;
    for (int r = 0; r < model()->rowCount(); ++r) {
        const QModelIndex index = model()->index(r, 0);
        if (index.data(MxKindRole).toInt() != MxCategoryKind)
            continue;
        addFilterButton(dynamic_cast<AModelExplorerItem*>(m_model->itemFromIndex(p2m(index))));
        expand(index);
    }
}

// The proxy filter changes first, so that the subsets of the new version are visible and m2p finds
// them when their buttons are added. They sit directly below the feature types, so three levels
// are enough.
void ModelExplorerTreeView::onProposalChanged(QString name) {
    if (m_proxy)
        m_proxy->setProposalFilter(name);
    if (!m_model)
        return;
    for (int c = 0; c < m_model->rowCount(); ++c) {
        const QStandardItem* category = m_model->item(c, 0);
        for (int f = 0; category && f < category->rowCount(); ++f) {
            const QStandardItem* feature = category->child(f, 0);
            for (int s = 0; feature && s < feature->rowCount(); ++s) {
                QStandardItem* subset = feature->child(s, 0);
                if (subset && MxIsOfProposal(*subset, name))
                    addFilterButton(dynamic_cast<AModelExplorerItem*>(subset));
            }
        }
    }
}

// onNewSubset takes no item, so the clicked button's row is made the sole selection before it
// runs.
void ModelExplorerTreeView::onFilterBttnClicked(const AModelExplorerItem* item) {
    if (!item || !m_model)
        return;
    const QModelIndex shown = m2p(m_model->indexFromItem(item));
    if (!shown.isValid())
        return;
    selectionModel()->select(shown,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    onNewSubset();
}

// Handles the insertion of a single row, as when a subset is created or copied; larger batches and
// proposal subsets get no editor here.
void ModelExplorerTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    if (!model() || start != end)
        return;
    // Making the row current closes an editor still open, whose rename may sort the model.
    const QPersistentModelIndex index(model()->index(end, 0, parent));
    if (!index.isValid() || !index.data(MxProposalRole).toString().isEmpty())
        return;
    if (index.flags() & Qt::ItemIsEditable) {
        expand(index);
        setCurrentIndex(index);
        // Tested again because setCurrentIndex can set off the closing and sorting described
        // above.
        if (index.isValid()) {
            edit(index);
            scrollTo(index);
        }
    }
    if (m_model && index.isValid() && index.data(MxKindRole).toInt() == MxSubsetKind &&
        !indexWidget(index.sibling(index.row(), MxSubsetColumn)))
        addFilterButton(dynamic_cast<AModelExplorerItem*>(m_model->itemFromIndex(p2m(index))));
}

void ModelExplorerTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTreeView::closeEditor(editor, hint);
    resizeColumnToContents(0);
    OrvMainWindow* window = MxMainWindow();
    if (window && window->IsDataTableVisible()) {
        const std::shared_ptr<FdoTableModel> table = window->GetDataTableModel();
        // The shown name is refreshed for exactly one selected row, since with several the table
        // has no single row to follow.
        const QModelIndexList rows =
            selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
        if (table && rows.size() == 1) {
            table->setDisplayName(rows.first().data().toString());
            window->UpdateDataTableTitle();
        }
    }
    // The explorer model itself is sorted, as a new subset sorts it: a sorted proxy would keep
    // re-sorting, moving a renamed row out and in again, which would take it for a new row.
    if (m_model)
        m_model->sort(0, Qt::AscendingOrder);
    else if (model())
        model()->sort(0, Qt::AscendingOrder);
}

// One selected row fills the data table, unless it is a category, which resets it like an empty
// selection. With several rows the table keeps what it shows. The model gets the rows even when
// the table is hidden.
void ModelExplorerTreeView::selectionChanged(const QItemSelection& selected,
                                             const QItemSelection& deselected) {
    QList<QModelIndex> rows;
    getSelectedModelIndexes(rows);
    if (m_model)
        m_model->setActiveItems(rows);
    OrvMainWindow* window = MxMainWindow();
    if (window && window->IsDataTableVisible()) {
        const auto reset = [window] {
            if (const std::shared_ptr<FdoTableModel> table = window->GetDataTableModel())
                table->resetModel();
            window->UpdateDataTableTitle();
        };
        if (rows.size() == 1) {
            if (rows.first().data(MxKindRole).toInt() == MxCategoryKind)
                reset();
            else
                showInDataTable(rows.first());
        } else if (rows.isEmpty()) {
            reset();
        }
    }
    QTreeView::selectionChanged(selected, deselected);
}

void ModelExplorerTreeView::onViewReport() {}

} // namespace orv
