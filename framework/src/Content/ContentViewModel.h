#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QSortFilterProxyModel>

#include "svframework/Content/ContentModel.h"

namespace orv {

// The content model behind a chain of sort-filter proxies, or null when there is none.
inline ContentModel* ContentModelBehind(QAbstractItemModel* model) {
    while (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model))
        model = proxy->sourceModel();
    return qobject_cast<ContentModel*>(model);
}

// The settings the three content views share: dragging on, drops off until a writable model
// comes, extended selection, editing on a second click or the edit key, our delegate, and
// moves of the library's own items (see PreferMoveWithinLibrary).
void SetUpContentView(QAbstractItemView* view);

// Items of the content library dragged onto one of its libraries move there, as files move
// between folders; Ctrl keeps them where they are and copies them. Drags from other programs
// (and drags of these items out to them) keep the copy Qt proposes. Installed on the view's
// viewport, which the drag events reach.
void PreferMoveWithinLibrary(QAbstractItemView* view);

// Whether a view may take the model (null included); a refusal is logged with the text given.
bool AcceptContentViewModel(QAbstractItemModel* model, const wchar_t* refusal);

// Drops go to the content library, so a view takes them only over a writable one.
template <class View> void EnableContentDrops(View* view, QAbstractItemModel* model) {
    const ContentModel* content = model ? ContentModelBehind(model) : nullptr;
    const bool writable = content && !content->isReadOnly();
    view->setAcceptDrops(writable);
    view->setDropIndicatorShown(writable);
}

} // namespace orv
