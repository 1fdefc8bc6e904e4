#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QModelIndexList>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QStandardItem;

namespace Ui {
class ThemingWidget;
}

namespace orv {

class ModelExplorerModel;
class ThemingFilterProxy;
class ThemingModel;
class ThemingTreeView;

// The themes panel: a class filter and an active-only switch over the themes tree, buttons for
// the selected themes (add, edit, duplicate, delete, update, move up and down) and for all of
// them (expand, collapse, import, export, update). The main window hands it the active
// document's explorer and themes models.
class SVFRAMEWORK_EXPORT ThemingWidget : public QWidget {
    Q_OBJECT

public:
    explicit ThemingWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ThemingWidget() override;

    // Also reads which classes can be themed and whether any of them holds features.
    void setModelExplorerModel(const ModelExplorerModel* model);
    // Shows the model through a fresh filter proxy; the previous model's connections go.
    void setThemingModel(ThemingModel* model);
    // Saves the themes and loads them again for the active document's model.
    void resetThemings();

    // One themes-model index (column 0) per selected theme row.
    void selectedThemingModelIndices(QModelIndexList& indexes) const;
    QModelIndex p2m(const QModelIndex& index) const;
    void p2m(const QModelIndexList& proxyIndexes, QModelIndexList& modelIndexes) const;
    QModelIndex m2p(const QModelIndex& index) const;

    ThemingTreeView* treeView() const { return m_tree; }
    ThemingFilterProxy* proxy() const { return m_proxy; }

private slots:
    void addNewTheme();
    void deleteTheme();
    void editTheme();
    void duplicateTheme();
    void incPriority();
    void decPriority();
    void updateSelected();
    void updateAll();
    void exportThemes();
    void importThemes();
    void expandAll();
    void collapseAll();
    void featureClassFilterChanged(int index);
    void showEnabledOnly(int state);
    void onTreeViewSelectionChanged(QModelIndexList indexes);
    void onDataChanged(QModelIndex topLeft, QModelIndex bottomRight);
    void onRowsInserted(QModelIndex parent, int first, int last);
    void onRowsRemoved(QModelIndex parent, int first, int last);
    void onThemingItemChanged(QStandardItem* item);
    void onFeaturesChanged();

private:
    void refreshButtonStates();
    void updateFeatureClassFilter();
    QModelIndexList selectedProxyIndexes() const;

    std::shared_ptr<Ui::ThemingWidget> m_ui;
    const ModelExplorerModel* m_explorerModel = nullptr;
    ThemingModel* m_themingModel = nullptr;
    ThemingFilterProxy* m_proxy = nullptr;
    ThemingTreeView* m_tree = nullptr;
    std::vector<std::int16_t> m_featureClasses;
    QAction* m_deleteAction = nullptr;
    QList<QMetaObject::Connection> m_modelConnections;
};

} // namespace orv
