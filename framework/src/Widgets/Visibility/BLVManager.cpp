/*
 * Lets the user reorder the base layer sources of the active document and switch their visibility.
 * The tree view carries out the moves and check changes on the document's BLVModel, and the model
 * reports through dirtyChanged whether there is something to apply. Nothing reaches the data
 * sources until accept commits the model, while reject makes it reload what is stored. Activating
 * another document swaps the model under the same dialog, so the connections to the model and to
 * the view's selection are made anew there.
 */
#include "svframework/Widgets/Visibility/BLVManager.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegion>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Widgets/Visibility/BLVModel.h"
#include "svframework/Widgets/Visibility/BLVTreeView.h"
#include "svframework/Widgets/Visibility/VerticalMoveBar.h"

namespace orv {

namespace {

QSpacerItem* BlvSpacer() {
    return new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

BLVManager::BLVManager(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setWindowTitle(tr("Base Layer Management"));
    // The dialog outlives being closed, which is why its contents are prepared on each show event
    // and not here.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_treeView = new BLVTreeView;

    auto* top = new QHBoxLayout;
    top->addItem(BlvSpacer());
    m_moveBar = new VerticalMoveBar(this, Qt::WindowFlags());
    top->addWidget(m_moveBar);
    top->addItem(BlvSpacer());

    auto* buttons = new QHBoxLayout;
    buttons->addItem(BlvSpacer());
    m_applyButton = new QPushButton(tr("Apply"), this);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(m_applyButton);
    buttons->addWidget(m_cancelButton);
    m_applyButton->setDefault(true);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_treeView);
    main->addLayout(buttons);

    connect(m_applyButton, &QPushButton::clicked, this, &BLVManager::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &BLVManager::reject);
    connect(m_moveBar, &VerticalMoveBar::moveBegin, this, &BLVManager::moveBegin);
    connect(m_moveBar, &VerticalMoveBar::moveUp, this, &BLVManager::moveUp);
    connect(m_moveBar, &VerticalMoveBar::moveDown, this, &BLVManager::moveDown);
    connect(m_moveBar, &VerticalMoveBar::moveEnd, this, &BLVManager::moveEnd);
    OrvApplication* app = OrvApplication::Instance();
    if (app)
        connect(app, &OrvApplication::DocumentActivated, this, &BLVManager::onDocumentActivated);
    onDocumentActivated(app ? app->ActiveDocument() : nullptr);
}

BLVManager::~BLVManager() = default;

bool BLVManager::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // Shrinking comes first because sizes left from an earlier showing would otherwise hold
        // the dialog large. prepareView may reload the model, so the size is adjusted only after
        // it.
        resize(0, 0);
        m_treeView->prepareView();
        adjustSize();
    }
    return QDialog::event(event);
}

QSize BLVManager::sizeHint() const {
    QSize result = QDialog::sizeHint();
    // What the tree wants beyond what it now shows is added to the layout's own hint. If it wants
    // 300 pixels in width and shows 200, the dialog grows by 100 plus the width of the vertical
    // scroll bar.
    QSize extra = m_treeView->sizeHint() - m_treeView->visibleRegion().boundingRect().size();
    if (extra.width() > 0)
        extra.rwidth() += m_treeView->verticalScrollBar()->width();
    if (extra.height() > 0)
        extra.rheight() += m_treeView->horizontalScrollBar()->height();
    if (extra.width() + extra.height() > 0)
        result += extra;
    return result;
}

void BLVManager::accept() {
    // A model without changes is not committed at all. After a failed commit the user gets the
    // message and the dialog still closes.
    if (m_model && m_model->isDirty() && !m_model->commit(true)) {
        UiPrompt::Message box;
        box.icon = UiPrompt::Icon::Warning;
        box.title = tr("Internal Error").toStdWString();
        box.text = tr("There occured an error while applying the made changes.\n"
                      "(See the current log for details).")
                       .toStdWString();
        box.buttons = UiPrompt::Ok;
        box.parent = this;
        UiPrompt::Ask(box);
    }
    QDialog::accept();
}

void BLVManager::reject() {
    if (m_model)
        m_model->reset();
    QDialog::reject();
}

void BLVManager::onDocumentActivated(OrvDocument* document) {
    if (m_model)
        disconnect(m_model, &BLVModel::dirtyChanged, this, &BLVManager::onDirtyChanged);
    // The model belongs to the document; the dialog keeps a plain pointer and must be told when
    // the active document changes.
    m_model = document ? document->GetBLVModel().get() : nullptr;
    m_treeView->setBaseLayerModel(m_model);
    onSelectionChanged();
    m_applyButton->setEnabled(false);
    if (!m_model)
        return;
    connect(m_model, &BLVModel::dirtyChanged, this, &BLVManager::onDirtyChanged,
            Qt::UniqueConnection);
    // This has to follow setBaseLayerModel, which replaces the selection model. For an unchanged
    // model the selection model stays too, and the unique connection then prevents a second call
    // per change.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BLVManager::onSelectionChanged, Qt::UniqueConnection);
}

void BLVManager::onSelectionChanged() {
    // All buttons go off first, so each early return below leaves them disabled.
    m_moveBar->setButtonsEnabled(false, false, false, false);
    if (!m_model || !m_treeView->selectionModel())
        return;
    QModelIndexList rows = m_treeView->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QModelIndex parent = rows.first().parent();
    // Rows can move together only as children of one group. A selected group row has no valid
    // parent and ends the check as well.
    for (const QModelIndex& row : rows)
        if (!row.parent().isValid() || row.parent() != parent)
            return;
    if (parent.data(Qt::UserRole + 1).toInt() == BLVModel::RoadsAndRailways)
        return;
    // The outer rows decide for the whole selection. With rows 1 and 2 of four selected, up and
    // down are possible, but the jumps to either end stay off because they take a single row.
    const bool up = rows.first().row() > 0;
    const bool down = rows.last().row() < m_model->rowCount(parent) - 1;
    const bool single = rows.size() == 1;
    m_moveBar->setButtonsEnabled(up && single, up, down, down && single);
}

void BLVManager::onDirtyChanged(bool dirty) {
    m_applyButton->setEnabled(dirty);
}

void BLVManager::moveBegin() {
    m_treeView->moveBegin();
}

void BLVManager::moveEnd() {
    m_treeView->moveEnd();
}

void BLVManager::moveUp() {
    m_treeView->moveUp();
}

void BLVManager::moveDown() {
    m_treeView->moveDown();
}

} // namespace orv
