/*
 * Filters the rows of a model explorer tree: mode 0 keeps base layer rows, mode 1 the others.
 * Subset rows ignore the mode and are judged by their proposal instead. The mode comes in with the
 * constructor, while setProposalFilter swaps the proposal and has the rows judged again.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerProxyModel.h"

#include <QWidget>

#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"

namespace orv {

ModelExplorerProxyModel::ModelExplorerProxyModel(int mode, QWidget* parent)
    : QSortFilterProxyModel(parent), m_mode(mode) {}

ModelExplorerProxyModel::~ModelExplorerProxyModel() = default;

void ModelExplorerProxyModel::setProposalFilter(const QString& proposalName) {
    m_proposal = proposalName;
    invalidateFilter();
}

bool ModelExplorerProxyModel::filterAcceptsRow(int sourceRow,
                                               const QModelIndex& sourceParent) const {
    const QAbstractItemModel* source = sourceModel();
    if (!source)
        return false;
    const QModelIndex row = source->index(sourceRow, 0, sourceParent);
    if (source->data(row, MxKindRole).toInt() == MxSubsetKind) {
        const QString tag = source->data(row, MxProposalRole).toString();
        // With no proposal set every subset passes, and an untagged subset passes under any
        // proposal.
        return m_proposal.isEmpty() || tag.isEmpty() ||
               MxIsOfProposal(source->data(row, MxProposalNameRole).toString(), tag, m_proposal);
    }
    const bool base = source->data(row, MxBaseLayerRole).toBool();
    return (base && m_mode == 0) || (!base && m_mode == 1);
}

} // namespace orv
