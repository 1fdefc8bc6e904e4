#pragma once

#include <QString>
#include <QStyledItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Paints the rows of the coordinate-system list with every match of the search text marked
// in the palette's highlight colour. The search text is read as a regular expression here,
// so that a user who types one sees what it matches.
class SVFRAMEWORK_EXPORT CSPickerItemDelegate : public QStyledItemDelegate {
public:
    explicit CSPickerItemDelegate(QObject* parent = nullptr);
    ~CSPickerItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setFilter(const QString& filter, Qt::CaseSensitivity sensitivity);
    QString filter() const { return m_filter; }
    // The item text as the delegate lays it out: HTML with the matches marked.
    QString highlighted(const QString& text, const QColor& colour) const;

private:
    QString m_filter;
    Qt::CaseSensitivity m_sensitivity = Qt::CaseInsensitive;
};

} // namespace orv
