#pragma once

#include <QList>
#include <QSortFilterProxyModel>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// The themes in ascending priority (the theme that wins the colouring on top), optionally
// only the enabled ones and only those with listed ids; bucket rows follow their theme.
class SVFRAMEWORK_EXPORT ThemingFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit ThemingFilterProxy(QObject* parent = nullptr);
    ~ThemingFilterProxy() override;

    void setActiveOnly(bool activeOnly);
    // An empty list filters nothing.
    void setThemeIdFilter(const QList<quint64>& ids);

    // Only column 0 in ascending order sorts; every other request is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    bool m_activeOnly = false;
    QList<quint64> m_ids;
};

} // namespace orv
