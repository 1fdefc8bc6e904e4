#pragma once

#include <QMenu>
#include <QStringList>
#include <QTableView>

#include "svframework/SvFrameworkExport.h"

class QAction;
class QLabel;

namespace orv {

class FdoTableModel;
class FdoTableView;

// The attribute table's row menu: select in the 3D view, make a subset, export, delete.
class SVFRAMEWORK_EXPORT FdoTableContextMenu : public QMenu {
public:
    explicit FdoTableContextMenu(FdoTableView* view);

    QAction* selectAction() const { return m_select; }
    QAction* createSubsetAction() const { return m_subset; }
    QAction* csvExportAction() const { return m_export; }
    QAction* deleteAction() const { return m_delete; }

private:
    QAction* m_select;
    QAction* m_subset;
    QAction* m_export;
    QAction* m_delete;
};

// The attribute table: the rows of one feature class (an FdoTableModel), whose row selection
// is the document's selection of that class. Every action is the model's.
class SVFRAMEWORK_EXPORT FdoTableView : public QTableView {
    Q_OBJECT

public:
    explicit FdoTableView(QWidget* parent = nullptr);
    ~FdoTableView() override;

    FdoTableContextMenu* contextMenu() const { return m_menu; }
    void setModel(QAbstractItemModel* model) override;

public slots:
    void onSelect();
    void onCreateSubset();
    void onCSVExport();
    void onDelete();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FdoTableModel* tableModel() const;
    // After the model shows another class: the hint while there is none, and columns wide
    // enough for their titles.
    void onLayoutChanged();

    FdoTableContextMenu* m_menu;
    // Shown over the empty table: how to fill it ("DataTableHint").
    QLabel* m_hint;
    QStringList m_sizedTitles;
    QMetaObject::Connection m_layoutChanged;
    QMetaObject::Connection m_reset;
};

} // namespace orv
