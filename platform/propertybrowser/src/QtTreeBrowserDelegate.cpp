/*
 * Opens, places and closes the editors of the value column for the tree browser. The view calls
 * createEditor, which finds the browser item stored on the row and asks the browser for an editor.
 * Values do not pass through the model: the editor's own signals carry them to the property.
 * m_editor remembers the latest editor, and as a QPointer it turns null when the view deletes it.
 */
#include "QtTreeBrowserDelegate.h"

#include <QAbstractSpinBox>
#include <QTreeWidget>

#include "propertybrowser/QtTreePropertyBrowser.h"

QtTreeBrowserDelegate::QtTreeBrowserDelegate(QtTreePropertyBrowser* browser)
    : QStyledItemDelegate(browser), m_browser(browser) {}

QWidget* QtTreeBrowserDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    if (index.column() != 1)
        return nullptr;
    // The item pointer is stored on column 0 only, so it is read from that sibling rather than
    // from the edited cell.
    auto* item = reinterpret_cast<QtBrowserItem*>(
        index.sibling(index.row(), 0).data(QtTreePropertyBrowser::ItemRole).value<quintptr>());
    // The row may have gone since the view asked.
    if (!item || !m_browser->treeItem(item))
        return nullptr;
    QWidget* editor = m_browser->createEditor(item->property(), parent);
    if (editor) {
        editor->setAutoFillBackground(true);
        m_editor = editor;
    }
    return editor;
}

// The factory has filled the editor and keeps it current.
void QtTreeBrowserDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void QtTreeBrowserDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                         const QModelIndex&) const {
    // Spin boxes write when confirmed; leaving the row confirms what was typed.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor))
        spin->interpretText();
}

void QtTreeBrowserDelegate::updateEditorGeometry(QWidget* editor,
                                                 const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

void QtTreeBrowserDelegate::closeOpenEditor() {
    if (QWidget* editor = m_editor.data()) {
        // Cleared before the signal, so that a nested call during closing finds no editor to close
        // again.
        m_editor.clear();
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
