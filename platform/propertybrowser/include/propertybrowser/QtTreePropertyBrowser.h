#pragma once

// The tree browser: two columns, the property's name and its value. A click on the value of
// the current row (or editItem) opens the editor of the factory registered for the property's
// manager; the editor closes when the current row changes. Properties without a value (group
// rows) can be marked: shaded, with the name across both columns. A row whose property is
// disabled shows greyed and opens no editor.

#include <QMap>

#include "propertybrowser/PropertyBrowserExport.h"
#include "propertybrowser/QtAbstractPropertyBrowser.h"

class QTreeWidget;
class QTreeWidgetItem;
class QtTreeBrowserDelegate;

class PROPERTYBROWSER_EXPORT QtTreePropertyBrowser : public QtAbstractPropertyBrowser {
    Q_OBJECT
public:
    enum ResizeMode { Interactive, Stretch, Fixed, ResizeToContents };
    Q_ENUM(ResizeMode)
    // The data role under which a row's first column holds its QtBrowserItem (as quintptr).
    static constexpr int ItemRole = Qt::UserRole + 0x5042;

    explicit QtTreePropertyBrowser(QWidget* parent = nullptr);
    ~QtTreePropertyBrowser() override;

    int indentation() const;
    void setIndentation(int indentation);
    bool rootIsDecorated() const;
    void setRootIsDecorated(bool show);
    bool alternatingRowColors() const;
    void setAlternatingRowColors(bool enable);
    bool isHeaderVisible() const;
    void setHeaderVisible(bool visible);
    ResizeMode resizeMode() const { return m_resizeMode; }
    void setResizeMode(ResizeMode mode);
    int splitterPosition() const;
    void setSplitterPosition(int position);
    bool propertiesWithoutValueMarked() const { return m_markValueless; }
    void setPropertiesWithoutValueMarked(bool mark);

    bool isExpanded(QtBrowserItem* item) const;
    void setExpanded(QtBrowserItem* item, bool expanded);
    bool isItemVisible(QtBrowserItem* item) const;
    void setItemVisible(QtBrowserItem* item, bool visible);
    // Makes the item current and opens its editor (nothing for a value-less or disabled row).
    void editItem(QtBrowserItem* item);

    // The inner view, for tests and for callers that style it.
    QTreeWidget* treeWidget() const { return m_tree; }
    QTreeWidgetItem* treeItem(QtBrowserItem* item) const { return m_treeItems.value(item); }
    QtBrowserItem* browserItem(QTreeWidgetItem* item) const { return m_browserItems.value(item); }

Q_SIGNALS:
    void collapsed(QtBrowserItem* item);
    void expanded(QtBrowserItem* item);

protected:
    void itemInserted(QtBrowserItem* item, QtBrowserItem* afterItem) override;
    void itemRemoved(QtBrowserItem* item) override;
    void itemChanged(QtBrowserItem* item) override;
    void closeEditors() override;

private Q_SLOTS:
    void onCurrentTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onTreeItemClicked(QTreeWidgetItem* item, int column);
    void onBrowserCurrentItemChanged(QtBrowserItem* item);

private:
    friend class QtTreeBrowserDelegate;
    void refresh(QTreeWidgetItem* treeItem, QtProperty* property) const;

    QTreeWidget* m_tree;
    QtTreeBrowserDelegate* m_delegate;
    QMap<QtBrowserItem*, QTreeWidgetItem*> m_treeItems;
    QMap<QTreeWidgetItem*, QtBrowserItem*> m_browserItems;
    ResizeMode m_resizeMode = Stretch;
    bool m_markValueless = false;
    bool m_syncingCurrent = false;
};
