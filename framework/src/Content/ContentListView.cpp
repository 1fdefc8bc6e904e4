/*
 * Shows the content model as a grid of icons and takes only models that the shared content view
 * check accepts.
 */
#include "svframework/Content/ContentListView.h"

#include <QMouseEvent>
#include <QSize>

#include "Content/ContentViewModel.h"

namespace orv {

ContentListView::ContentListView(QWidget* parent) : QListView(parent) {
    // The mode first: Qt's icon mode switches drops on, which waits for a writable model here.
    setViewMode(QListView::IconMode);
    SetUpContentView(this);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(64, 64));
    setResizeMode(QListView::Adjust);
}

ContentListView::~ContentListView() = default;

void ContentListView::setModel(QAbstractItemModel* newModel) {
    if (newModel == model())
        return;
    if (!AcceptContentViewModel(
            newModel,
            L"ContentListView::setModel : Invalid model speciified.  Not a ContentModel."))
        return;
    QListView::setModel(newModel);
    EnableContentDrops(this, newModel);
}

void ContentListView::mousePressEvent(QMouseEvent* event) {
    // A press between the items clears the selection first, whatever modifier keys are held, so
    // the base class starts from an empty one.
    if (!indexAt(event->pos()).isValid())
        clearSelection();
    QListView::mousePressEvent(event);
}

} // namespace orv
