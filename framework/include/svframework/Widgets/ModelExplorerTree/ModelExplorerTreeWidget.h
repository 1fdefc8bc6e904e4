#pragma once

#include <memory>

#include <QItemSelection>
#include <QWidget>

#include "svframework/SvFrameworkExport.h"

namespace Ui {
class ModelExplorerTreeWidget;
}

namespace orv {

class ModelExplorerModel;
class ModelExplorerTreeView;

// The model explorer's dock panel: the base layers above, everything else below, each half in
// its own tree view sized to its content, with at most one of the two holding a selection.
class SVFRAMEWORK_EXPORT ModelExplorerTreeWidget : public QWidget {
    Q_OBJECT

public:
    explicit ModelExplorerTreeWidget(QWidget* parent = nullptr,
                                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~ModelExplorerTreeWidget() override;

    // Shows the model in both views; called again whenever another document becomes active.
    void setModel(ModelExplorerModel* model);
    // Gives the upper view its content height and the lower one the rest.
    void resizeSplitterSections();

    ModelExplorerTreeView* baseModelView() const { return m_baseView; }
    ModelExplorerTreeView* noneBaseView() const { return m_otherView; }

signals:
    void modelHasChanged(ModelExplorerModel* model);

public slots:
    void onModelHasChanged(ModelExplorerModel* model);
    void onExpandAll();
    void onCollapsAll();
    void onModelCreationFinished();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<Ui::ModelExplorerTreeWidget> m_ui;
    ModelExplorerTreeView* m_baseView = nullptr;
    ModelExplorerTreeView* m_otherView = nullptr;
};

} // namespace orv
