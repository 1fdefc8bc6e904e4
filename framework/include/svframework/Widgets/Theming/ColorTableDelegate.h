#pragma once

#include <QStyledItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Column 0 of the user colour table: a swatch over the middle of the cell, and a colour
// choice through the prompt service when the cell is edited. Other columns as usual.
class SVFRAMEWORK_EXPORT ColorTableDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit ColorTableDelegate(QObject* parent = nullptr);
    ~ColorTableDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // Column 0 asks for the colour at once and writes an accepted choice into the model; no
    // editor widget stays open.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // For a QColorDialog editor: shows the cell's colour with its alpha channel.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // For a QColorDialog editor: its current colour goes into the cell.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

} // namespace orv
