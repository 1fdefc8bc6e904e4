#include "svframework/Widgets/Theming/ThemingFilterProxy.h"

#include "svframework/Widgets/Theming/ThemingModel.h"

namespace orv {

ThemingFilterProxy::ThemingFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {}

ThemingFilterProxy::~ThemingFilterProxy() = default;

void ThemingFilterProxy::setActiveOnly(bool activeOnly) {
    m_activeOnly = activeOnly;
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
}

void ThemingFilterProxy::setThemeIdFilter(const QList<quint64>& ids) {
    m_ids = ids;
    invalidateFilter();
    sort(0, Qt::AscendingOrder);
}

void ThemingFilterProxy::sort(int column, Qt::SortOrder order) {
    if (column != 0 || order != Qt::AscendingOrder)
        return;
    // Priorities change behind the model's back (no change signal), and the base class skips
    // a sort by the column it already sorts by: the order is worked out again here.
    if (sortColumn() == column && sortOrder() == order)
        invalidate();
    else
        QSortFilterProxyModel::sort(column, order);
}

bool ThemingFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid())
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QModelIndex theme = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_activeOnly && !theme.data(Qt::CheckStateRole).toBool())
        return false;
    if (m_ids.isEmpty())
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    return m_ids.contains(theme.data(ThemeIdRole).toULongLong());
}

bool ThemingFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return left.data(PriorityRole).toUInt() < right.data(PriorityRole).toUInt();
}

} // namespace orv
