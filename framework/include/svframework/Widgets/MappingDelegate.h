#pragma once

#include <QItemDelegate>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// Shows every cell as a link (underlined, in the palette's link colour) and edits nothing: the
// owner of the view acts on clicks itself.
class SVFRAMEWORK_EXPORT MappingDelegate : public QItemDelegate {
    Q_OBJECT

public:
    explicit MappingDelegate(QObject* parent = nullptr);
    ~MappingDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // The option a cell is painted with: underlined, text in the link colour.
    static QStyleOptionViewItem LinkOption(const QStyleOptionViewItem& option);
};

} // namespace orv
