#include "Content/ContentViewModel.h"

#include "svcore/runtime/Log.h"
#include "svframework/Content/ContentItemDelegate.h"

namespace orv {

void SetUpContentView(QAbstractItemView* view) {
    view->setFocusPolicy(Qt::StrongFocus);
    view->setDragEnabled(true);
    view->setAcceptDrops(false);
    view->setDropIndicatorShown(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    view->setItemDelegate(new ContentItemDelegate(view));
}

bool AcceptContentViewModel(QAbstractItemModel* model, const wchar_t* refusal) {
    if (model && !ContentModelBehind(model)) {
        ORV_LOG_ERROR(refusal);
        return false;
    }
    return true;
}

} // namespace orv
