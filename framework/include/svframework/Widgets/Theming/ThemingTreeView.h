#pragma once

#include <QModelIndex>
#include <QModelIndexList>
#include <QTreeView>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QContextMenuEvent;
class QItemSelection;

namespace orv {

class ThemingFilterProxy;
class ThemingModel;

// The themes tree over a ThemingFilterProxy of the themes model: theme rows spanning both
// columns with their bucket rows expanded below, several rows selectable, bucket swatches
// painted by ThemingDelegate. A double click on a bucket's swatch asks for its new colour.
class SVFRAMEWORK_EXPORT ThemingTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit ThemingTreeView(QWidget* parent = nullptr);
    ~ThemingTreeView() override;

    void setModel(QAbstractItemModel* model) override;

signals:
    void selectionHasChanged(QModelIndexList indexes);
    void editSelectedTheme();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private slots:
    void updateTheme(uint id);
    void onDoubleClicked(const QModelIndex& index);

private:
    ThemingModel* baseModel() const;
    ThemingFilterProxy* modelAsProxy() const;
    void createUpdateButton(const QModelIndex& index);
};

} // namespace orv
