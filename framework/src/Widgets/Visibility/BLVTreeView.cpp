/*
 * Shows the base layer tree and turns the user's commands into changes of the BLVModel. The
 * context menu sets the check cells of the selected sources, and the move commands shift selected
 * rows within their group. Both go through the model, which thereby notices that it is dirty.
 * Since a move takes rows out and puts them back, item pointers are kept across it and the
 * selection is rebuilt from them. prepareView has to run before the view is shown, as it brings
 * the model up to date and fits the columns and size to it.
 */
#include "svframework/Widgets/Visibility/BLVTreeView.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QList>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStandardItem>
#include <QStyledItemDelegate>

#include "svcore/runtime/Log.h"
#include "svframework/Utils/PaintingWithQt.h"
#include "svframework/Widgets/Visibility/BLVModel.h"

namespace orv {

namespace {

constexpr int kBlvTreeGroupRole = Qt::UserRole + 1;

// Draws the visibility check box as an eye over the cell; the check area still toggles.
class CheckBoxAsIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~CheckBoxAsIconDelegate() override = default;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first, so that background and selection lie under the eye. Group
        // rows and the other columns need nothing more.
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 1 || !index.parent().isValid())
            return;
        const bool visible = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        PaintingWithQt::DrawIcon(painter, option,
                                 visible ? QStringLiteral(":/Icons/MX/visibility_16.png")
                                         : QStringLiteral(":/Icons/MX/visibility_off_16.png"));
    }
};

} // namespace

BLVTreeView::BLVTreeView(QWidget* parent) : QTreeView(parent) {
    setMinimumSize(0, 0);
    setUniformRowHeights(true);
    // Several rows can be selected at once, and the selection covers whole rows, because the
    // commands below ask for selected rows and not for cells.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    resize(0, 0);

    m_menu = new QMenu(this);
    QAction* showAction = m_menu->addAction(QIcon(QStringLiteral(":/Icons/MX/visibility_16.png")),
                                            tr("Show contents of selected data sources"));
    connect(showAction, &QAction::triggered, this, &BLVTreeView::show);
    QAction* hideAction =
        m_menu->addAction(QIcon(QStringLiteral(":/Icons/MX/visibility_off_16.png")),
                          tr("Hide contents of selected data sources"));
    connect(hideAction, &QAction::triggered, this, &BLVTreeView::hide);

    setContextMenuPolicy(Qt::DefaultContextMenu);
    setStyleSheet(QStringLiteral("QTreeView::indicator{            width: 16px;            "
                                 "height: 16px;        }        QTreeView::item {            "
                                 "color: palette(Text);            padding: %1px;        }")
                      .arg(4));
}

BLVTreeView::~BLVTreeView() = default;

void BLVTreeView::setBaseLayerModel(BLVModel* model) {
    // Leaving early for the same model also keeps the selection model, and with it the selection
    // and the connections others made to it.
    if (model == m_model)
        return;
    QItemSelectionModel* old = selectionModel();
    setModel(model);
    m_model = model;
    // The view made a selection model for the new model; the old one is ours to drop.
    if (old && old != selectionModel()) {
        disconnect(old, nullptr, this, nullptr);
        delete old;
    }
}

void BLVTreeView::prepareView() {
    header()->hide();
    // sizeHint never goes below the current size, so the view is shrunk first; otherwise it could
    // not get smaller for a shorter list.
    resize(0, 0);
    if (!m_model)
        return;
    // Reloads only if data sources have changed. A reload resets the model and collapses the tree,
    // so the expanding and column fitting have to come afterwards.
    m_model->init(false);
    // An empty model has no columns either, and the calls for section 1 below need that section to
    // exist.
    if (m_model->rowCount() == 0)
        return;
    // The view does not own column delegates, so the one from the last showing must be dropped by
    // hand. It goes only after the new one is in place.
    QAbstractItemDelegate* previous = itemDelegateForColumn(1);
    setItemDelegateForColumn(1, new CheckBoxAsIconDelegate(this));
    if (previous)
        previous->deleteLater();
    header()->setStretchLastSection(true);
    expandAll();
    // The last column holds only filler cells. It starts at nothing and takes up whatever width is
    // left over, while the columns before it fit their contents.
    header()->resizeSection(header()->count() - 1, 0);
    header()->resizeSections(QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    resize(sizeHint());
}

// Adds up the rows below parent, going into expanded ones, with 4 extra pixels for each. An
// expanded group with two sources, all 20 pixels high, gives 3 * 24 = 72. The caller must have
// checked that there is a model.
int BLVTreeView::rowsHeight(const QModelIndex& parent) const {
    int height = 0;
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        height += rowHeight(index) + 4;
        if (isExpanded(index))
            height += rowsHeight(index);
    }
    return height;
}

// Asks for enough room to show every row and column without scrolling, but not for more than 80
// percent of the screen in either direction. On a screen of 1920 by 1080 the limit is 1536 by 864.
QSize BLVTreeView::sizeHint() const {
    if (!m_model)
        return QSize(0, 0);
    int width = 4;
    for (int section = 0; section < header()->count(); ++section) {
        if (header()->isSectionHidden(section))
            continue;
        // Columns without a positive hint add nothing. Hints of 200, 20 and 0 give 4 + 204 + 24 =
        // 232.
        const int hint = sizeHintForColumn(section);
        if (hint > 0)
            width += hint + 4;
    }
    width = std::max(width, this->width());
    int height = rowsHeight(QModelIndex()) + 4;
    height = std::max(height, this->height());

    // The screen does not change size under a running dialog often enough to ask every time.
    static int s_maxWidth = 0;
    static int s_maxHeight = 0;
    if (s_maxWidth == 0 || s_maxHeight == 0) {
        if (const QScreen* screen = this->screen()) {
            s_maxWidth = static_cast<int>(screen->geometry().width() * 0.8);
            s_maxHeight = static_cast<int>(screen->geometry().height() * 0.8);
        }
    }
    if (s_maxWidth > 0)
        width = std::min(width, s_maxWidth);
    if (s_maxHeight > 0)
        height = std::min(height, s_maxHeight);
    return QSize(width, height);
}

void BLVTreeView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_model || !selectionModel() || selectionModel()->selectedRows(0).isEmpty())
        return;
    // popup returns at once while the menu stays open, which works because the menu is a member
    // and not a local object.
    m_menu->popup(event->globalPos());
}

void BLVTreeView::dragEnterEvent(QDragEnterEvent* event) {
    QAbstractItemView::dragEnterEvent(event);
}

void BLVTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event);
}

void BLVTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    QAbstractItemView::dragLeaveEvent(event);
}

void BLVTreeView::dropEvent(QDropEvent* event) {
    QAbstractItemView::dropEvent(event);
}

void BLVTreeView::startDrag(Qt::DropActions supportedActions) {
    QAbstractItemView::startDrag(supportedActions);
}

// Has the name of QWidget::show but does something else: called on a BLVTreeView it ticks the
// selected sources and leaves the visibility of the widget alone.
void BLVTreeView::show() {
    if (selectionModel())
        setCheckStates(expandGroups(selectionModel()->selectedRows(1)), true);
}

void BLVTreeView::hide() {
    if (selectionModel())
        setCheckStates(expandGroups(selectionModel()->selectedRows(1)), false);
}

void BLVTreeView::setCheckStates(const QModelIndexList& indexes, bool checked) {
    if (!m_model)
        return;
    for (const QModelIndex& index : indexes) {
        if (!index.parent().isValid() || index.column() != 1)
            continue;
        if (!(m_model->flags(index) & Qt::ItemIsUserCheckable))
            continue;
        // Set through the model and not on the item, since the model's setData also copies the
        // state to the name cell, from which commit reads it.
        m_model->setData(index, checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
}

// Turns selected rows into the check cells they stand for, with a group row standing for all of
// its sources. If a group of three is selected together with one of its sources, the result has
// three cells and not four.
QModelIndexList BLVTreeView::expandGroups(const QModelIndexList& rows) const {
    QModelIndexList out;
    if (!m_model)
        return out;
    const auto add = [&out](const QModelIndex& index) {
        if (index.isValid() && !out.contains(index))
            out.append(index);
    };
    for (const QModelIndex& row : rows) {
        if (row.parent().isValid()) {
            add(row.sibling(row.row(), 1));
            continue;
        }
        const QModelIndex group = row.sibling(row.row(), 0);
        for (int child = 0; child < m_model->rowCount(group); ++child)
            add(m_model->index(child, 1, group));
    }
    return out;
}

// Shifts rows of one group by delta, leaving out any whose target lies outside the group. For B
// and C in A, B, C, D and a delta of -1, B goes first and gives B, A, C, D, then C gives B, C, A,
// D. Starting with C would swap the two and then swap them back, so nothing would have moved.
void BLVTreeView::moveRows(QModelIndexList indexes, int delta) {
    if (delta == 0 || !m_model || indexes.isEmpty())
        return;
    // The row nearest to where the rows go moves first, so none jumps over another.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [delta](const QModelIndex& a, const QModelIndex& b) {
                         return delta < 0 ? a.row() < b.row() : a.row() > b.row();
                     });
    // Each move shifts its neighbours; the items keep their identity while indexes do not.
    QList<QStandardItem*> items;
    for (const QModelIndex& index : indexes)
        items.append(index.parent().isValid() ? m_model->itemFromIndex(index) : nullptr);
    for (QStandardItem* item : items) {
        if (!item || !item->parent())
            continue;
        // Looked up anew for each item, because the moves before it may have changed its row.
        const QModelIndex index = item->index();
        const int target = index.row() + delta;
        if (target >= 0 && target <= m_model->rowCount(index.parent()) - 1)
            m_model->moveRow(index.parent(), index.row(), target);
    }
}

// Sorts selected sources by the group they belong to. Group rows themselves are dropped, as they
// cannot be moved.
void BLVTreeView::splitByGroup(const QModelIndexList& rows, QModelIndexList& terrain,
                               QModelIndexList& ground, QModelIndexList& roads) const {
    for (const QModelIndex& row : rows) {
        if (!row.parent().isValid())
            continue;
        switch (row.parent().data(kBlvTreeGroupRole).toInt()) {
        case BLVModel::TerrainSurfaces:
            terrain.append(row);
            break;
        case BLVModel::GroundImageryAndCoverages:
            ground.append(row);
            break;
        case BLVModel::RoadsAndRailways:
            roads.append(row);
            break;
        default:
            ORV_LOG_DEBUG("Unknown data source parent node.");
            break;
        }
    }
}

void BLVTreeView::moveStep(int delta) {
    if (!m_model || !selectionModel())
        return;
    // Items are remembered in place of indexes. Taking a row out drops it from the selection and
    // may move the current index elsewhere, so both are restored from these pointers at the end.
    QStandardItem* current = m_model->itemFromIndex(selectionModel()->currentIndex());
    QList<QStandardItem*> selected;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (QStandardItem* item = m_model->itemFromIndex(index))
            selected.append(item);
    QModelIndexList terrain, ground, roads;
    splitByGroup(selectionModel()->selectedRows(0), terrain, ground, roads);

    bool moved = false;
    // Roads and railways keep their order: it is not theirs to change here.
    for (QModelIndexList* list : {&terrain, &ground}) {
        if (list->isEmpty())
            continue;
        const auto rowLess = [](const QModelIndex& a, const QModelIndex& b) {
            return a.row() < b.row();
        };
        if (delta < 0) {
            // One row at the edge holds back all selected rows of its group. With rows 0 and 2
            // selected, moving up does nothing; otherwise row 2 would close the gap and change the
            // spacing of the selection. Each group is judged for itself, so the other one may
            // still move.
            if (std::min_element(list->begin(), list->end(), rowLess)->row() <= 0)
                continue;
        } else {
            const int last = std::max_element(list->begin(), list->end(), rowLess)->row();
            if (last >= m_model->rowCount(list->first().parent()) - 1)
                continue;
        }
        moveRows(*list, delta);
        moved = true;
    }
    if (!moved)
        return;
    QItemSelection selection;
    for (QStandardItem* item : selected) {
        const QModelIndex index = item->index();
        if (index.isValid())
            selection.select(index, index);
    }
    // Adds to what is selected without clearing it. The resulting selectionChanged also lets
    // listeners work out again which moves are possible from the new rows.
    selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current && current->index().isValid())
        selectionModel()->setCurrentIndex(current->index(), QItemSelectionModel::Current);
}

// Takes a single source to the first or last row of its group. Several selected rows, or a group
// row, are ignored.
void BLVTreeView::moveToEnd(bool begin) {
    if (!m_model || !selectionModel())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.size() != 1)
        return;
    QStandardItem* item = m_model->itemFromIndex(rows.first());
    if (!item || !item->parent() || item->parent()->data(kBlvTreeGroupRole).toInt() == 2)
        return;
    const int row = item->row();
    const int last = item->parent()->rowCount() - 1;
    // A row already at the wanted end is left alone, so the model does not become dirty for
    // nothing.
    if (begin ? row == 0 : row == last)
        return;
    QStandardItem* current = m_model->itemFromIndex(selectionModel()->currentIndex());
    // The distance is covered in one move and the rows in between shift by one. For row 3 of five,
    // begin gives -3 and leads to row 0, while the other end gives 4 - 3 = 1 and leads to row 4.
    moveRows({rows.first()}, begin ? -row : last - row);
    selectionModel()->select(item->index(),
                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current && current->index().isValid())
        selectionModel()->setCurrentIndex(current->index(), QItemSelectionModel::Current);
}

void BLVTreeView::moveBegin() {
    moveToEnd(true);
}

void BLVTreeView::moveEnd() {
    moveToEnd(false);
}

// Up means a smaller row number, which commit turns into a higher render priority.
void BLVTreeView::moveUp() {
    moveStep(-1);
}

void BLVTreeView::moveDown() {
    moveStep(+1);
}

} // namespace orv
