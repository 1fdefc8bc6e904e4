#pragma once

#include <QStyledItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Draws child rows as their text with a small drop-down arrow at the right edge, highlighted
// under the mouse or with keyboard focus; top-level rows are drawn as usual.
class SVFRAMEWORK_EXPORT DropDownHintDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit DropDownHintDelegate(QObject* parent = nullptr);
    ~DropDownHintDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace orv
