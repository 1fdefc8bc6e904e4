#pragma once

#include <QAbstractItemDelegate>
#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include "svframework/SvFrameworkExport.h"

class QAction;

namespace orv {

class AModelExplorerItem;
class ModelExplorerModel;
class ModelExplorerProxyModel;

// The tree in which the user works with the model explorer: one half of the explorer model
// through a filter proxy, state columns painted as icons, a filter button on every feature type
// and subset, new subsets opened for renaming, and the main window's data table following the
// selection.
class SVFRAMEWORK_EXPORT ModelExplorerTreeView : public QTreeView {
    Q_OBJECT

public:
    // The right-click menus, built anew for every click: the category entries, the feature-type
    // entries after them, and the feature-type menu reworked for subsets. Their actions carry
    // dotted object names ("SELECT.FEATURES", "SUBSET.NEW") by which they are found.
    class CategoryContextMenu;
    class FeatureContextMenu;
    class SubTypeContextMenu;

    explicit ModelExplorerTreeView(QWidget* parent = nullptr);
    ~ModelExplorerTreeView() override;

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* model) override;

    // The proxy is not owned; the view shows the explorer model through it from now on.
    void setProxyModel(ModelExplorerProxyModel* proxy);
    ModelExplorerProxyModel* proxyModel() const { return m_proxy; }
    ModelExplorerModel* explorerModel() const { return m_model; }

    // View index to explorer-model index and back; unchanged without a proxy.
    QModelIndex p2m(const QModelIndex& index) const;
    QModelIndex m2p(const QModelIndex& index) const;
    // The explorer-model indexes of the selected rows (column 0), in selection order.
    void getSelectedModelIndexes(QList<QModelIndex>& out) const;
    void showInDataTable(const QModelIndex& index);
    // Filter buttons for the item and every row below it that has none yet.
    void addFilterButton(AModelExplorerItem* item);
    // Adds the height of the row plus 4 and, when it is expanded, of its shown children.
    void calculatedBranchHeight(const QModelIndex& index, int& height) const;

    // The view's own "Remove Subset" action (Delete key).
    QAction* removeSubsetAction() const { return m_removeSubset; }

public slots:
    void onSelect();
    void onStartAttributeFilter();
    void onVisibilityChanged(bool checked);
    void onLODChanged(bool checked);
    void onSelectabilityChanged(bool checked);
    void onToggleHighlighting(bool checked);
    void onSetHighlightingColor();
    void onViewDataTable();
    void onViewReport();
    void onRenameSubset();
    void onNewSubset();
    void onEditSubset();
    void onCopySubset();
    void onRemoveSubset();
    void onSetToolTip();
    void onSetLink();
    void onFilterBttnClicked(const AModelExplorerItem* item);
    void onShowBLVManager();
    void onProposalChanged(QString name);
    void onModelCreationFinished();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // Lets the user compose a filter over the classes of the rows; the expression is replaced
    // only by a non-empty text the dialog accepted.
    void runExpressionDialog(const QList<QModelIndex>& rows, const QString& caption,
                             QString& expression);

    ModelExplorerProxyModel* m_proxy = nullptr;
    // Not owned (the document owns it); cleared should the document release it first.
    QPointer<ModelExplorerModel> m_model;
    QAction* m_removeSubset = nullptr;
};

} // namespace orv
