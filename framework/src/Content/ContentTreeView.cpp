/*
 * A tree view for content models that takes its shared behavior from the common view helpers. A
 * refused model leaves the current one in place, while null is accepted and turns drops off.
 */
#include "svframework/Content/ContentTreeView.h"

#include <QMouseEvent>

#include "Content/ContentViewModel.h"

namespace orv {

ContentTreeView::ContentTreeView(QWidget* parent) : QTreeView(parent) {
    SetUpContentView(this);
}

ContentTreeView::~ContentTreeView() = default;

void ContentTreeView::setModel(QAbstractItemModel* newModel) {
    if (newModel == model())
        return;
    if (!AcceptContentViewModel(
            newModel, L"ContentTreeView::setModel : Invalid model specified.  Not a ContentModel."))
        return;
    QTreeView::setModel(newModel);
    if (newModel) {
        const int columns = newModel->columnCount(QModelIndex());
        for (int column = 0; column < columns; ++column)
            resizeColumnToContents(column);
        // Overrides the fitted width of the first column, so it has to come after the loop.
        setColumnWidth(0, 200);
    }
    EnableContentDrops(this, newModel);
}

void ContentTreeView::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->pos()).isValid())
        clearSelection();
    QTreeView::mousePressEvent(event);
}

} // namespace orv
