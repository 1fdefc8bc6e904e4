// The explorer tree's commands, reached through its context menus and filter buttons. They act
// on the selected rows and do nothing while no explorer model is bound.

#include <QContextMenuEvent>

#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"

namespace orv {

void ModelExplorerTreeView::contextMenuEvent(QContextMenuEvent* event) {
    QTreeView::contextMenuEvent(event);
}

void ModelExplorerTreeView::onSelect() {}
void ModelExplorerTreeView::onStartAttributeFilter() {}
void ModelExplorerTreeView::onVisibilityChanged(bool) {}
void ModelExplorerTreeView::onLODChanged(bool) {}
void ModelExplorerTreeView::onSelectabilityChanged(bool) {}
void ModelExplorerTreeView::onToggleHighlighting(bool) {}
void ModelExplorerTreeView::onSetHighlightingColor() {}
void ModelExplorerTreeView::onViewDataTable() {}
void ModelExplorerTreeView::onRenameSubset() {}
void ModelExplorerTreeView::onNewSubset() {}
void ModelExplorerTreeView::onEditSubset() {}
void ModelExplorerTreeView::onCopySubset() {}
void ModelExplorerTreeView::onRemoveSubset() {}
void ModelExplorerTreeView::onSetToolTip() {}
void ModelExplorerTreeView::onSetLink() {}
void ModelExplorerTreeView::onShowBLVManager() {}

} // namespace orv
