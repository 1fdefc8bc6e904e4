#pragma once

#include <QStyledItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Paints the explorer's state columns: icons in place of the visibility, level-of-detail and
// selectability check boxes, and the highlight colour's swatch.
class SVFRAMEWORK_EXPORT ModelExplorerDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ModelExplorerDelegate(QObject* parent = nullptr);
    ~ModelExplorerDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace orv
