#pragma once

// The tree browser's item delegate: editors come from the browser (and through it from the
// registered factory), which keeps them in step with the property; the delegate only places
// them and, when the view commits, makes a spin box take the text typed so far.

#include <QPointer>
#include <QStyledItemDelegate>

class QtTreePropertyBrowser;

class QtTreeBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QtTreeBrowserDelegate(QtTreePropertyBrowser* browser);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    QWidget* openEditor() const { return m_editor.data(); }
    // Asks the view to close the open editor, if any.
    void closeOpenEditor();

private:
    QtTreePropertyBrowser* m_browser;
    mutable QPointer<QWidget> m_editor;
};
