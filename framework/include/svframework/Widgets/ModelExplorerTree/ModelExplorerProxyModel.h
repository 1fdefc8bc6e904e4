#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include "svframework/SvFrameworkExport.h"

class QWidget;

namespace orv {

// One half of the explorer tree: mode 0 keeps the base-layer branch, mode 1 the rest; subsets
// of proposals other than the current one are hidden in both.
class SVFRAMEWORK_EXPORT ModelExplorerProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ModelExplorerProxyModel(int mode, QWidget* parent = nullptr);
    ~ModelExplorerProxyModel() override;

    int mode() const { return m_mode; }
    // The current proposal's name; the proposal subsets of other proposals are hidden.
    void setProposalFilter(const QString& proposalName);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_mode;
    QString m_proposal;
};

} // namespace orv
