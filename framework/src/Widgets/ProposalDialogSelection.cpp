/*
 * Keeps the statistics tree and the document's selection set in step and turns a proposal's
 * features into a selection. A feature row picked in the tree goes to the set through
 * UpdateSelection; a set of one feature comes back to the tree through OnSelectionChanged. The
 * select and filter commands cut the selection signal, let SelectProposalFeatures change the set,
 * perhaps list the result in the explorer, connect again and then call OnSelectionChanged
 * themselves, since the changes made in between reached no slot.
 */
#include "svframework/Widgets/ProposalDialog.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "ProposalDialogPrivate.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcoreapi/Data/SelectionSet.h"
#include "svdata/Database.h"
#include "svframework/OrvDocument.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerModel.h"
#include "svframework/Widgets/ProposalCallback.h"
#include "svversions/DbVersions.h"
#include "ui_ProposalDialog.h"

namespace orv {

// The tree and the selection.

bool ProposalDialog::SelectionIsEmpty() const {
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    return !selection || selection->queryIsEmpty(-1);
}

void ProposalDialog::ConnectSelection() {
    // A second connection would run the slot twice per change, so a live one is kept.
    if (!m_document || m_selectionConnection)
        return;
    // The direct call runs within the emission, so no queued call can arrive after
    // DisconnectSelection.
    m_selectionConnection = connect(m_document.data(), &OrvDocument::SelectionChanged, this,
                                    &ProposalDialog::OnSelectionChanged, Qt::DirectConnection);
}

void ProposalDialog::DisconnectSelection() {
    if (m_selectionConnection)
        disconnect(m_selectionConnection);
    // The empty handle tells ConnectSelection that nothing is connected.
    m_selectionConnection = QMetaObject::Connection();
}

// Finds the feature from the row's place in the tree. If "123" lies below Details, its parent is
// Details and the class node is its grandparent. For the "Length" row below "123" the same is
// found one level higher. Other rows leave className empty and the selection as it is.
void ProposalDialog::UpdateSelection() {
    const QList<QTreeWidgetItem*> selected = m_form->treeWidget->selectedItems();
    if (selected.size() != 1 || !m_document || !m_database)
        return;
    QTreeWidgetItem* item = selected.front();
    QTreeWidgetItem* parent = item->parent();
    QTreeWidgetItem* grandparent = parent ? parent->parent() : nullptr;
    if (!grandparent)
        return;
    const QString details = tr("Details");
    QString className;
    QString idText;
    if (parent->text(0) == details) {
        className = grandparent->data(0, Qt::UserRole).toString();
        idText = item->text(0);
    } else if (grandparent->text(0) == details) {
        QTreeWidgetItem* classNode = grandparent->parent();
        className = classNode ? classNode->data(0, Qt::UserRole).toString() : QString();
        idText = parent->text(0);
    }
    if (className.isEmpty())
        return;
    bool ok = false;
    const qulonglong id = idText.toULongLong(&ok);
    const short classId = m_database->GetClassID(className.toStdWString());
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!ok || classId < 0 || !selection)
        return;
    selection->combineFeature(api::FeatureSet::Set, classId, static_cast<std::int64_t>(id));
}

void ProposalDialog::OnSelectionChanged() {
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    if (!selection || !m_database) {
        m_form->filterButton->setEnabled(false);
        return;
    }
    if (selection->queryCount(-1, 2) == 1) {
        std::vector<api::SelectionSet::ClassFeatureID> ids;
        EnumerateIntoPushBackContainer<api::SelectionSet::ClassFeatureID,
                                       std::vector<api::SelectionSet::ClassFeatureID>>
            sink(&ids);
        selection->queryClassFeatureIDs(sink, -1, -1);
        const wchar_t* className = ids.empty() ? nullptr : m_database->GetDBClassName(ids[0].first);
        // FindFeature gives null for a feature that has no row, and the tree then stays as it is.
        if (QTreeWidgetItem* node = className ? FindFeature(className, ids[0].second) : nullptr) {
            QTreeWidget* tree = m_form->treeWidget;
            // The tree follows the selection without writing it back.
            const bool bound = disconnect(tree, &QTreeWidget::itemSelectionChanged, this,
                                          &ProposalDialog::UpdateSelection);
            tree->setCurrentItem(node);
            node->setSelected(true);
            // Connected again only if it was connected before; the new handle joins
            // m_documentConnections, so Refresh and the destructor can drop it.
            if (bound)
                m_documentConnections << connect(tree, &QTreeWidget::itemSelectionChanged, this,
                                                 &ProposalDialog::UpdateSelection);
        }
    }
    m_form->filterButton->setEnabled(m_form->proposalsComboBox->currentText() !=
                                         proposal_panel::kMaster &&
                                     !selection->queryIsEmpty(-1));
}

// With replace the proposal's features become the selection, otherwise the selection keeps those
// that belong to the proposal: features 1, 2 and 3 against a selection of 2 and 5 give 1, 2, 3 or
// just 2. A negative classId takes every class. False means that the set was not touched.
bool ProposalDialog::SelectProposalFeatures(bool replace, short classId) {
    DbVersions* versions = Versions();
    const std::shared_ptr<SelectionSet> selection =
        m_document ? m_document->GetSelectionSet() : nullptr;
    if (!versions || !selection)
        return false;
    if (!versions->CommitChanges(false, L"Commit before computing stats")) {
        ShowWarning(tr("The changes could not be committed, so the features of the proposal "
                       "were not selected. See the log for details."));
        return false;
    }
    FeatureSelector selector(m_database, versions, m_transform.get());
    selector.Run();
    // The features of the classes are gathered first and combined in one step. Intersecting class
    // by class would lose the features of the first class when the second is applied.
    api::SelectionSet changed(m_database, nullptr);
    for (const auto& entry : selector.features) {
        if (classId >= 0 && entry.first != classId)
            continue;
        FeedFromContainer<std::int64_t, std::vector<std::int64_t>> ids(&entry.second);
        changed.combineFeatures(api::FeatureSet::Add, entry.first, ids);
    }
    selection->combineSet(replace ? api::FeatureSet::Set : api::FeatureSet::Intersect, changed);
    return true;
}

void ProposalDialog::AddProposalItemsToExplorer() {
    // SelectionIsEmpty is true without a document, so past this test m_document can be used.
    if (!m_form->addToTreeBox->isChecked() || SelectionIsEmpty() || !m_database)
        return;
    const std::shared_ptr<ModelExplorerModel> explorer = m_document->GetModelExplorerModel();
    const std::shared_ptr<SelectionSet> selection = m_document->GetSelectionSet();
    if (!explorer || !selection)
        return;
    std::vector<std::int16_t> used;
    EnumerateIntoPushBackContainer<std::int16_t, std::vector<std::int16_t>> sink(&used);
    selection->getUsedClassIDs(sink);
    QMap<QString, QString> filters;
    for (std::int16_t classId : used) {
        const wchar_t* name = m_database->GetDBClassName(classId);
        // The filter is released at the end of the pass, after its text has been copied into the
        // map.
        FdoPtr<FdoFilter> filter(selection->getFilter(classId, true));
        if (name && filter)
            filters[QString::fromWCharArray(name)] = QString::fromWCharArray(filter->ToString());
    }
    explorer->addProposalItems(m_form->proposalsComboBox->currentText(), filters);
}

void ProposalDialog::OnSelectAllProposalFeatures() {
    OnSelectProposalFeaturesImpl(true);
}

void ProposalDialog::OnFilterProposalFeatures() {
    OnSelectProposalFeaturesImpl(false);
}

// An FDO exception is caught before ConnectSelection, so a failed step does not leave the panel
// cut off from the selection.
void ProposalDialog::OnSelectProposalFeaturesImpl(bool selectAll) {
    if (!m_document || !m_database)
        return;
    DisconnectSelection();
    try {
        if (SelectProposalFeatures(selectAll, -1))
            AddProposalItemsToExplorer();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        ORV_LOG_WARN(caught.Message());
    }
    ConnectSelection();
    OnSelectionChanged();
}

void ProposalDialog::OnContextMenuRequested(const QPoint& point) {
    if (!m_document || !m_database)
        return;
    DisconnectSelection();
    QTreeWidget* tree = m_form->treeWidget;
    QTreeWidgetItem* item = tree->itemAt(point);
    // The menu belongs to Details rows; elsewhere the connection is restored at once.
    if (!item || item->text(0) != tr("Details")) {
        ConnectSelection();
        OnSelectionChanged();
        return;
    }
    QMenu menu(this);
    QAction* selectAll = menu.addAction(tr("Select All"));
    QAction* filter = menu.addAction(tr("Filter Selection by Proposal"));
    const bool master = m_form->proposalsComboBox->currentText() == proposal_panel::kMaster;
    selectAll->setEnabled(!master);
    filter->setEnabled(!master && !SelectionIsEmpty());
    // A prompt that runs the menu triggers the entry itself; one that only answers hands the
    // entry back.
    QAction* picked = nullptr;
    connect(&menu, &QMenu::triggered, [&picked](QAction* action) { picked = action; });
    const QPoint at = tree->viewport()->mapToGlobal(point);
    UiPrompt::Dialog request;
    request.widget = static_cast<QWidget*>(&menu);
    request.className = "QMenu";
    request.x = at.x();
    request.y = at.y();
    const std::intptr_t chosen = UiPrompt::Current()->dialog(request);
    if (!picked && chosen) {
        auto* action = reinterpret_cast<QAction*>(chosen);
        // The answer is compared with the menu's own entries before it is dereferenced, so an
        // unrelated value is dropped.
        if (menu.actions().contains(action) && action->isEnabled())
            picked = action;
    }
    // A dismissed menu has changed nothing, so reconnecting is enough.
    if (!picked || !picked->isEnabled()) {
        ConnectSelection();
        return;
    }
    QTreeWidgetItem* classNode = item->parent();
    const short classId =
        classNode
            ? m_database->GetClassID(classNode->data(0, Qt::UserRole).toString().toStdWString())
            : static_cast<short>(-1);
    // SelectProposalFeatures takes a negative id for every class, so an unknown class must stop
    // here.
    if (classId >= 0) {
        try {
            // Select All replaces the selection with this class's features. The other entry
            // intersects, so selected features of other classes drop out as well.
            if (SelectProposalFeatures(picked == selectAll, classId))
                AddProposalItemsToExplorer();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            ORV_LOG_WARN(caught.Message());
        }
    }
    ConnectSelection();
    OnSelectionChanged();
}

} // namespace orv
