/*
 * Shows one explorer model in two tree views stacked in a splitter, each behind its own proxy
 * model, and makes the pair behave like one tree. setModel() hands the model to both views,
 * connects their selections and emits modelHasChanged, which updates the buttons and the split.
 * Selecting in one view clears the selection in the other. The split is recalculated from the
 * views' size hints after a model change, a finished model build, an expand or a resize.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeWidget.h"

#include <algorithm>

#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QSplitter>

#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerTreeView.h"
#include "ui_ModelExplorerTreeWidget.h"

namespace orv {

namespace {

// Puts the view into the splitter where the placeholder was, and drops the placeholder.
void ReplacePlaceholder(QSplitter* splitter, QWidget* placeholder, QWidget* view) {
    // indexOf() gives -1 for a widget that is not in the splitter, and nothing is changed then.
    // Otherwise the position must be read before the delete, which takes the placeholder out and
    // frees its place for the view.
    const int position = splitter->indexOf(placeholder);
    if (position < 0)
        return;
    delete splitter->widget(position);
    splitter->insertWidget(position, view);
}

} // namespace

ModelExplorerTreeWidget::ModelExplorerTreeWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(std::make_shared<Ui::ModelExplorerTreeWidget>()) {
    m_ui->setupUi(this);

    m_baseView = new ModelExplorerTreeView(this);
    m_baseView->setProxyModel(new ModelExplorerProxyModel(0, m_baseView));
    m_otherView = new ModelExplorerTreeView(this);
    m_otherView->setProxyModel(new ModelExplorerProxyModel(1, m_otherView));
    ReplacePlaceholder(m_ui->splitter, m_ui->placeholderBaseModel, m_baseView);
    ReplacePlaceholder(m_ui->splitter, m_ui->placeholderNoneBase, m_otherView);

    connect(m_ui->bttCollapse, &QToolButton::clicked, this, &ModelExplorerTreeWidget::onCollapsAll);
    connect(m_ui->bttExpand, &QToolButton::clicked, this, &ModelExplorerTreeWidget::onExpandAll);
    connect(this, &ModelExplorerTreeWidget::modelHasChanged, this,
            &ModelExplorerTreeWidget::onModelHasChanged);
}

ModelExplorerTreeWidget::~ModelExplorerTreeWidget() = default;

void ModelExplorerTreeWidget::setModel(ModelExplorerModel* model) {
    m_baseView->setModel(model);
    m_otherView->setModel(model);
    // The same model comes again each time its document becomes active.
    if (model)
        connect(model, &ModelExplorerModel::modelCreationFinished, this,
                &ModelExplorerTreeWidget::onModelCreationFinished, Qt::UniqueConnection);
    // Connected after the views have their model, because a view can get a new selection model
    // along with it. Qt::UniqueConnection keeps a repeated call from connecting the same selection
    // twice.
    for (ModelExplorerTreeView* view : {m_baseView, m_otherView})
        if (QItemSelectionModel* selection = view->selectionModel())
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &ModelExplorerTreeWidget::onSelectionChanged, Qt::UniqueConnection);
    emit modelHasChanged(model);
}

void ModelExplorerTreeWidget::onModelHasChanged(ModelExplorerModel* model) {
    resizeSplitterSections();
    m_ui->bttCollapse->setEnabled(model != nullptr);
    m_ui->bttExpand->setEnabled(model != nullptr);
}

void ModelExplorerTreeWidget::onExpandAll() {
    m_baseView->expandAll();
    m_otherView->expandAll();
    resizeSplitterSections();
}

void ModelExplorerTreeWidget::onCollapsAll() {
    m_baseView->collapseAll();
    m_otherView->collapseAll();
}

void ModelExplorerTreeWidget::onModelCreationFinished() {
    resizeSplitterSections();
}

// The lower view gets the larger of the rest and its own wish, capped at the full height. With a
// height of 600 and hints of 200 and 900 the sizes are 200 and 600; QSplitter scales them to fit,
// about 150 to 450.
void ModelExplorerTreeWidget::resizeSplitterSections() {
    if (!m_baseView || !m_otherView)
        return;
    const int base = m_baseView->sizeHint().height();
    const int other = m_otherView->sizeHint().height();
    const int whole = height();
    m_ui->splitter->setSizes({base, std::max(whole - base, std::min(whole, other))});
}

void ModelExplorerTreeWidget::onSelectionChanged(const QItemSelection& selected,
                                                 const QItemSelection& deselected) {
    // Only a pure addition counts. When rows are also deselected, this view already held a
    // selection and the other was cleared when that began.
    if (selected.isEmpty() || !deselected.isEmpty())
        return;
    const bool fromBase = selected.first().topLeft().data(MxBaseLayerRole).toBool();
    ModelExplorerTreeView* other = fromBase ? m_otherView : m_baseView;
    QItemSelectionModel* selection = other->selectionModel();
    if (selection && selection->hasSelection()) {
        // reset() emits no selectionChanged, so this slot is not called back for the other view;
        // for the same reason its viewport has to be repainted by hand.
        selection->reset();
        other->viewport()->update();
    }
}

void ModelExplorerTreeWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizeSplitterSections();
}

} // namespace orv
