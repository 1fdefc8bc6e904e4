/*
 * Edits names in place in column 0 of top-level rows. The view asks createEditor for a line edit,
 * has setEditorData fill it, and on commit calls setModelData, which compares the text with the
 * other rows before it writes.
 */
#include "Widgets/MappingNameDelegate.h"

#include <QAbstractItemModel>
#include <QLineEdit>

#include "svcore/runtime/UiPrompt.h"

namespace orv {

MappingNameDelegate::MappingNameDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

MappingNameDelegate::~MappingNameDelegate() = default;

QWidget* MappingNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    // A null editor tells the view not to start editing, which covers nested rows and the other
    // columns.
    if (!index.isValid() || index.parent().isValid() || index.column() != 0)
        return nullptr;
    return new QLineEdit(parent);
}

void MappingNameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void MappingNameDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !model)
        return;
    const QString text = line->text();
    for (int row = 0; row < model->rowCount(index.parent()); ++row) {
        // The edited row still holds its old name; without this skip, committing an unchanged name
        // would count as a duplicate of itself.
        if (row == index.row())
            continue;
        if (model->index(row, 0, index.parent()).data(Qt::DisplayRole).toString() == text) {
            UiPrompt::Message message;
            message.icon = UiPrompt::Icon::Information;
            message.title = tr("Duplicate Mapping Name").toStdWString();
            message.text =
                tr("A mapping with the name: %1 already exists!").arg(text).toStdWString();
            message.buttons = UiPrompt::Ok;
            message.parent = editor;
            UiPrompt::Ask(message);
            // Returning before setData leaves the old name in the model.
            return;
        }
    }
    model->setData(index, text, Qt::EditRole);
}

} // namespace orv
