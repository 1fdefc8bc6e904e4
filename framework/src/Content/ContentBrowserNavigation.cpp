/*
 * Moves the content browser through the library tree and keeps the selection and the form's
 * actions in step with it. The views work with indexes of the sort filter when there is one, while
 * ids and content data belong to the content model, so modelToProxy and proxyToModel convert where
 * the two meet. Going into or out of a library changes the root index of the list view alone; in
 * other view styles the browser just scrolls to the library. A selection change ends in updateUi,
 * which counts the selected libraries and contents and enables the actions that the form and the
 * context menu share.
 */
#include "svframework/Content/ContentBrowser.h"

#include <cstdint>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/Content/ContentColumnView.h"
#include "svframework/Content/ContentListView.h"
#include "svframework/Content/ContentModelSortFilter.h"
#include "svframework/Content/ContentTreeView.h"
#include "svframework/Widgets/AddressBar.h"
#include "ui_ContentBrowser.h"

namespace orv {

namespace {

// Has to match the column in which ContentModel::data and setData keep the favorite flag.
constexpr int kBrowserFavoriteColumn = 1;

} // namespace

// --- Navigation -------------------------------------------------------------------------------

void ContentBrowser::activatedItem(const QModelIndex& index) {
    if (!index.isValid() || !activeContentModel)
        return;
    // Libraries are tested first because they can be activated in any column, the favorite column
    // included, and have no favorite flag to toggle.
    if (index.data(ContentModel::IsLibraryRole).toBool()) {
        showLibrary(index);
        return;
    }
    if (index.column() == kBrowserFavoriteColumn) {
        // The write goes through the index's own model, so a proxy index reaches the content model
        // by way of the sort filter without being mapped here.
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        const bool favorite = index.data(Qt::EditRole).toBool();
        model->setData(index, !favorite, Qt::EditRole);
        return;
    }
    showEditor(index);
}

void ContentBrowser::showLibrary(const QModelIndex& index) {
    if (!activeContentModel || !index.isValid())
        return;
    QModelIndex proxy = index;
    if (index.model() == activeContentModel)
        proxy = modelToProxy(index);
    else if (!sortFilter || index.model() != sortFilter)
        return;
    if (!proxy.isValid() || !proxy.data(ContentModel::IsLibraryRole).toBool())
        return;
    if (contentViewStyle() != ListStyle) {
        ensureItemVisible(proxy.data(ContentModel::IdRole).toString());
        return;
    }
    // Children hang below column 0 only, so an index from another column would give the list an
    // empty root.
    listView->setRootIndex(proxy.sibling(proxy.row(), 0));
    ui->toolButtonToParent->setEnabled(true);
    addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::clickedToParent() {
    if (contentViewStyle() != ListStyle)
        return;
    // An invalid root index is the top level already. From a library directly below the top,
    // parent() is invalid, which brings the list back to the top level.
    const QModelIndex root = listView->rootIndex();
    if (root.isValid())
        listView->setRootIndex(root.parent());
    updateToParentButton();
    if (addressBar)
        addressBar->setItem(listView->rootIndex());
}

void ContentBrowser::addressBarChanged(const QModelIndex& index) {
    if (contentViewStyle() != ListStyle)
        return;
    listView->setRootIndex(index);
}

void ContentBrowser::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    // hasFocus() is true only for the browser widget itself, so a Backspace that a focused child
    // passes up unhandled does not change the library.
    if (hasFocus() && (event->key() == Qt::Key_Backspace ||
                       (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left)))) {
        clickedToParent();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContentBrowser::clickedNewButton() {
    ui->toolButtonNew->showMenu();
}

void ContentBrowser::clickedManageButton() {
    ui->toolButtonManage->showMenu();
}

// --- Selection --------------------------------------------------------------------------------

QItemSelectionModel* ContentBrowser::selectionModel() const {
    return m_selectionModel;
}

QModelIndex ContentBrowser::modelToProxy(const QModelIndex& index) const {
    return sortFilter ? sortFilter->mapFromSource(index) : index;
}

QModelIndex ContentBrowser::proxyToModel(const QModelIndex& index) const {
    return sortFilter ? sortFilter->mapToSource(index) : index;
}

QModelIndexList ContentBrowser::selectedIndexes() const {
    QModelIndexList indexes;
    if (!m_selectionModel)
        return indexes;
    // A fully selected row brings one index for each column. Keeping column 0 leaves one per item:
    // two rows of three columns give six indexes but two results, which is what lets updateUi
    // count items.
    for (const QModelIndex& index : m_selectionModel->selectedIndexes()) {
        const QModelIndex source = proxyToModel(index);
        if (source.column() == 0)
            indexes.append(source);
    }
    return indexes;
}

void ContentBrowser::selectItem(const QString& id, QItemSelectionModel::SelectionFlags flags) {
    if (!activeContentModel)
        return;
    const QModelIndex proxy = modelToProxy(activeContentModel->index(id));
    // An unknown id and an item that the filter hides both end as an invalid index here and leave
    // the selection alone.
    if (proxy.isValid() && m_selectionModel)
        m_selectionModel->select(proxy, flags);
}

void ContentBrowser::ensureItemVisible(const QString& id) {
    if (!activeContentModel)
        return;
    const QModelIndex proxy = modelToProxy(activeContentModel->index(id));
    QAbstractItemView* view = itemView();
    if (proxy.isValid() && view)
        view->scrollTo(proxy, QAbstractItemView::EnsureVisible);
}

void ContentBrowser::clearSelection() {
    if (activeContentModel && m_selectionModel)
        m_selectionModel->clearSelection();
}

void ContentBrowser::selectionChanged(const QItemSelection&, const QItemSelection&) {
    updateUi();
}

void ContentBrowser::updateManageMenu() {
    updateUi();
}

void ContentBrowser::updateUi() {
    const bool writable =
        activeContentModel && m_selectionModel && !activeContentModel->isReadOnly();
    int libraries = 0;
    int contents = 0;
    for (const QModelIndex& index : selectedIndexes()) {
        if (!index.isValid())
            continue;
        if (index.data(ContentModel::IsLibraryRole).toBool())
            ++libraries;
        else
            ++contents;
    }
    const int n = libraries + contents;
    // Two selected libraries, for example, give n = 2 and contents = 0: in a writable model Cut,
    // Copy and Delete are available, while New, Rename, Import, Export and Properties are not.
    // With nothing selected, New, Import and Export stay available.
    ui->toolButtonNew->setEnabled(writable && n <= 1);
    updateToParentButton();
    ui->actionCut->setEnabled(writable && n > 0);
    ui->actionCopy->setEnabled(n > 0);
    ui->actionPaste->setEnabled(writable && hasValidClipboardData());
    ui->actionDelete->setEnabled(writable && n > 0);
    ui->actionRename->setEnabled(writable && n == 1);
    ui->actionImportLibrary->setEnabled(writable && n <= 1);
    ui->actionExportLibrary->setEnabled(n <= 1 && contents == 0);
    ui->actionProperties->setEnabled(n == 1);
}

void ContentBrowser::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(ui->actionCut);
    menu.addAction(ui->actionCopy);
    menu.addAction(ui->actionPaste);
    menu.addAction(ui->actionDelete);
    menu.addAction(ui->actionRename);
    menu.addSeparator();
    menu.addAction(ui->actionImportLibrary);
    menu.addAction(ui->actionExportLibrary);
    menu.addSeparator();
    menu.addAction(ui->actionProperties);
    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    connect(&menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&menu);
    request.className = "QMenu";
    request.x = event->globalPos().x();
    request.y = event->globalPos().y();
    const std::intptr_t chosen = UiPrompt::Current()->dialog(request);
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        // The result is compared with the menu's own entries before it is dereferenced, so a
        // number that is no entry's address is ignored. A pick already reported by the signal is
        // not triggered a second time.
        if (menu.actions().contains(action) && action->isEnabled())
            action->trigger();
    }
    event->accept();
}

} // namespace orv
