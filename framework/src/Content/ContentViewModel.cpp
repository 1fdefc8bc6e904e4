/*
 * Holds the setup shared by the content views and the event filter that turns a copy within the
 * library into a move. The filter sees drag events before the view does, changes at most their
 * drop action and lets them through, so the view still carries out the drop.
 */
#include "Content/ContentViewModel.h"

#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QStringList>

#include "svcore/runtime/Log.h"
#include "svframework/Content/ContentItemDelegate.h"

namespace orv {

namespace {

// Turns the proposed copy of a drag of the library's own items into a move.
class MoveWithinLibrary : public QObject {
public:
    explicit MoveWithinLibrary(QAbstractItemView* view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both event classes derive from QDropEvent, which makes the cast valid. The action is
        // adjusted during the move as well, so the cursor feedback agrees with the drop.
        if (event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
            prefer(static_cast<QDropEvent*>(event));
        return QObject::eventFilter(watched, event);
    }

private:
    void prefer(QDropEvent* event) const {
        if (event->dropAction() != Qt::CopyAction || !(event->possibleActions() & Qt::MoveAction) ||
            (event->keyboardModifiers() & Qt::ControlModifier))
            return;
        // The model is looked up for each event, since the view may have been given another one
        // since the filter was installed.
        const ContentModel* content = ContentModelBehind(m_view->model());
        const QMimeData* data = event->mimeData();
        const QString format = QString::fromLatin1(ContentModel::kContentIdMimeType);
        if (!content || !data || !data->hasFormat(format))
            return;
        const QStringList ids =
            QString::fromUtf8(data->data(format)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (ids.isEmpty())
            return;
        // The payload holds one id per line, and all must exist in this model. If 2 of 3 are
        // found, the drag stays a copy.
        for (const QString& id : ids)
            if (!content->index(id).isValid())
                return;
        event->setDropAction(Qt::MoveAction);
    }

    QAbstractItemView* m_view;
};

} // namespace

void PreferMoveWithinLibrary(QAbstractItemView* view) {
    // The view is the filter's QObject parent and deletes it, so m_view stays valid for as long as
    // events arrive.
    view->viewport()->installEventFilter(new MoveWithinLibrary(view));
}

void SetUpContentView(QAbstractItemView* view) {
    view->setFocusPolicy(Qt::StrongFocus);
    view->setDragEnabled(true);
    view->setAcceptDrops(false);
    view->setDropIndicatorShown(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    view->setItemDelegate(new ContentItemDelegate(view));
    PreferMoveWithinLibrary(view);
}

bool AcceptContentViewModel(QAbstractItemModel* model, const wchar_t* refusal) {
    // Null passes so that a view can be detached from its model.
    if (model && !ContentModelBehind(model)) {
        ORV_LOG_ERROR(refusal);
        return false;
    }
    return true;
}

} // namespace orv
