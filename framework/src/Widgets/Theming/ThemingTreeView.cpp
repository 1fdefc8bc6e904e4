/*
 * Shows the themes model through a filter proxy, keeps its rows expanded and lets a double click
 * change the colour of a single bucket. Indexes met here belong to the proxy and are mapped to the
 * source before they reach the themes model. Both models are looked up on each use, and an edit is
 * dropped when either is not of the expected type.
 */
#include "svframework/Widgets/Theming/ThemingTreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QStandardItem>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/Widgets/Theming/ThemingDelegate.h"
#include "svframework/Widgets/Theming/ThemingFilterProxy.h"
#include "svframework/Widgets/Theming/ThemingModel.h"
#include "svframework/Widgets/Theming/ThemingModelItem.h"

namespace orv {

namespace {
constexpr int kItemPadding = 2;
constexpr int kFirstColumnWidth = 130;
} // namespace

ThemingTreeView::ThemingTreeView(QWidget* parent) : QTreeView(parent) {
    setStyleSheet(QStringLiteral("QTreeView::item {                            padding: "
                                 "%1px;                        }")
                      .arg(kItemPadding));
    setHeaderHidden(false);
    // The view does not take ownership of a delegate, so the parent given here is what frees it.
    setItemDelegate(new ThemingDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(this, &QTreeView::doubleClicked, this, &ThemingTreeView::onDoubleClicked);
}

ThemingTreeView::~ThemingTreeView() = default;

void ThemingTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // The tree has no menu of its own, and the event goes no further.
    event->accept();
}

// The base call comes first because spans, expansion and column widths apply to the model now set.
// Top-level rows span all columns; child rows keep colour and range apart.
void ThemingTreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    if (model)
        for (int r = 0; r < model->rowCount(); ++r)
            setFirstColumnSpanned(r, QModelIndex(), true);
    expandAll();
    // Works only once a model is set, since the header has no columns to size before that.
    setColumnWidth(0, kFirstColumnWidth);
}

void ThemingTreeView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QTreeView::rowsInserted(parent, start, end);
    const ThemingFilterProxy* proxy = modelAsProxy();
    const ThemingModel* themes = baseModel();
    QStandardItem* item = nullptr;
    // For top-level rows the parent is invalid and no item is found, so the code goes on to expand
    // them.
    if (proxy && themes)
        item = themes->itemFromIndex(proxy->mapToSource(parent));
    // Bucket rows of a theme change nothing further.
    if (item && item->type() == ThemingModelItem::Type)
        return;
    for (int r = start; r <= end; ++r)
        expand(model()->index(r, 0, parent));
    resizeColumnToContents(0);
}

// Emits the complete current selection rather than the change, so receivers need not keep track of
// it themselves.
void ThemingTreeView::selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected) {
    QTreeView::selectionChanged(selected, deselected);
    emit selectionHasChanged(selectedIndexes());
}

void ThemingTreeView::updateTheme(uint id) {
    if (ThemingModel* themes = baseModel())
        themes->updateTheme(id, true);
}

void ThemingTreeView::onDoubleClicked(const QModelIndex& index) {
    // Only the colour cell of a bucket row passes: theme rows have no parent, and column 1 holds
    // the range.
    if (!index.isValid() || !index.parent().isValid() || index.column() != 0)
        return;
    // A summary row stands for many buckets: there is no one colour to change.
    if (index.data(ColorCountRole).toUInt() > 64)
        return;
    UiPrompt::Color request;
    // The role holds the packed colour with alpha in the top byte, the same layout in which the
    // answer is written back.
    request.initial = index.data(StartColorRole).toUInt();
    request.alpha = true;
    request.parent = this;
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    if (!answer.accepted)
        return;
    ThemingModel* themes = baseModel();
    const ThemingFilterProxy* proxy = modelAsProxy();
    if (!themes || !proxy)
        return;
    // The edit goes to the source model under a role of its own, not to the roles the colour was
    // read from.
    themes->setData(proxy->mapToSource(index), answer.argb, BucketColorRole);
}

// Nothing is cached, so a later setModel() cannot leave a stale pointer behind; callers must
// expect null.
ThemingModel* ThemingTreeView::baseModel() const {
    const ThemingFilterProxy* proxy = modelAsProxy();
    return proxy ? qobject_cast<ThemingModel*>(proxy->sourceModel()) : nullptr;
}

ThemingFilterProxy* ThemingTreeView::modelAsProxy() const {
    return qobject_cast<ThemingFilterProxy*>(model());
}

void ThemingTreeView::createUpdateButton(const QModelIndex&) {}

} // namespace orv
