#pragma once

#include <QStyledItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Paints the colour cell of a bucket row as a colour strip (one colour, or the progression of
// a summary row) with the theme's transparency; every other cell as usual.
class SVFRAMEWORK_EXPORT ThemingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ThemingDelegate(QObject* parent = nullptr);
    ~ThemingDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace orv
