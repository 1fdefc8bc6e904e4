#pragma once

#include <QStyledItemDelegate>

namespace orv {

// The name column of the material mapping table: a plain line edit, and a name that another
// row already has (compared exactly) is refused with a message.
class MappingNameDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MappingNameDelegate(QObject* parent = nullptr);
    ~MappingNameDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

} // namespace orv
