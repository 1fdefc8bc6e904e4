#pragma once

#include <QModelIndexList>
#include <QTreeView>

#include "svframework/SvFrameworkExport.h"

class QMenu;

namespace orv {

class BLVModel;

// The base layers of the open model as a tree (groups and their data sources) with an eye
// column for each source's visibility, a menu that shows or hides the selected sources, and the
// moves the base-layer manager's move bar asks for. It works out the size that shows the whole
// tree. The model belongs to the document; the view only shows it.
class SVFRAMEWORK_EXPORT BLVTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit BLVTreeView(QWidget* parent = nullptr);
    ~BLVTreeView() override;

    void setBaseLayerModel(BLVModel* model);
    BLVModel* baseLayerModel() const { return m_model; }
    // Called each time the manager is shown: reloads a stale model and fits the tree.
    void prepareView();
    QSize sizeHint() const override;

    // Ticks or clears the visibility of the data-source rows among the column-1 indexes.
    void setCheckStates(const QModelIndexList& indexes, bool checked);
    // The column-1 indexes of the given data-source rows and of every source of the given
    // group rows, each once.
    QModelIndexList expandGroups(const QModelIndexList& rows) const;
    // Moves each data-source row by `delta` inside its group; rows that would leave the group
    // stay where they are.
    void moveRows(QModelIndexList indexes, int delta);
    // Sorts the data-source rows by group; group rows are left out.
    void splitByGroup(const QModelIndexList& rows, QModelIndexList& terrain,
                      QModelIndexList& ground, QModelIndexList& roads) const;

public slots:
    // Shows or hides the contents of the selected data sources (not the widget).
    void hide();
    void show();
    void moveBegin();
    void moveEnd();
    void moveUp();
    void moveDown();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // The rows under `parent`, expanded ones with their children, each with its spacing.
    int rowsHeight(const QModelIndex& parent) const;
    void moveStep(int delta);
    void moveToEnd(bool begin);

    BLVModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace orv
