#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include "svframework/Content/ContentModel.h"
#include "svframework/SvFrameworkExport.h"

namespace orv {

// The proxy between the content model and the browser's views: libraries sort ahead of
// contents and pass every filter; contents are filtered by kind and by a search text on their
// names.
class SVFRAMEWORK_EXPORT ContentModelSortFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum FilterStringTypeFlag { LiteralString = 0, WildcardString = 1, RegExpString = 2 };

    explicit ContentModelSortFilter(QObject* parent = nullptr);
    ~ContentModelSortFilter() override;

    // Case-insensitive; any type other than wildcard and regular expression is fixed text.
    void setFilterString(const QString& text, FilterStringTypeFlag type);
    QString filterString() const;
    FilterStringTypeFlag filterStringType() const;
    void setContentFilter(ContentModel::ContentFilter filter);
    ContentModel::ContentFilter contentFilter() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    FilterStringTypeFlag m_filterStringType = LiteralString;
    QString m_filterString;
    ContentModel::ContentFilter m_contentFilter = ContentModel::AllFilter;
};

} // namespace orv
