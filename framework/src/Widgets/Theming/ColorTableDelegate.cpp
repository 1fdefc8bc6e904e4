/*
 * Draws and edits the colour cells of a ColorTableModel, which are those in column 0; other
 * columns keep the standard behaviour. paint shows the colour as a swatch. createEditor does the
 * whole edit itself: it asks for a colour, stores the answer in the model and opens no editor in
 * the cell. Both use ColorRole, which carries a full QColor.
 */
#include "svframework/Widgets/Theming/ColorTableDelegate.h"

#include <QColor>
#include <QColorDialog>
#include <QPainter>

#include "svcore/runtime/UiPrompt.h"
#include "svframework/Utils/ColorConversion.h"
#include "svframework/Widgets/Theming/ColorTableModel.h"
#include "svframework/Widgets/Theming/ColorTablePreview.h"

namespace orv {

ColorTableDelegate::ColorTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ColorTableDelegate::~ColorTableDelegate() = default;

void ColorTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QColor color = index.data(ColorTableModel::ColorRole).value<QColor>();
    Color4B swatch;
    ColorConversion::QColor2Color4B(color, swatch);
    const QRect cell = option.rect;
    // A margin of a tenth on each side: a cell of 50 by 20 pixels gets a swatch of 40 by 16.
    const int dx = static_cast<int>(cell.width() * 0.1);
    const int dy = static_cast<int>(cell.height() * 0.1);
    // The table-wide transparency is 0, so the swatch shows just the colour's own alpha.
    ColorTablePreview::draw(painter, cell.adjusted(dx, dy, -dx, -dy), {swatch}, 0);
}

QWidget* ColorTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    if (index.column() != 0)
        return QStyledItemDelegate::createEditor(parent, option, index);
    UiPrompt::Color request;
    // rgba() keeps the alpha, and fromRgba() below reads it back; fromRgb() would make the colour
    // opaque.
    request.initial = index.data(ColorTableModel::ColorRole).value<QColor>().rgba();
    request.alpha = true;
    request.parent = parent;
    const UiPrompt::ColorAnswer answer = UiPrompt::Current()->color(request);
    if (answer.accepted) {
        // An index hands out its model as const, hence the cast before writing.
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        model->setData(index, QColor::fromRgba(answer.argb), ColorTableModel::ColorRole);
        // The model sends no change signal: the cell is repainted here.
        if (parent)
            parent->update();
    }
    // Null tells the view that there is no editor to place in the cell.
    return nullptr;
}

void ColorTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* dialog = qobject_cast<QColorDialog*>(editor);
    if (index.column() != 0 || !dialog) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    dialog->setCurrentColor(index.data(ColorTableModel::ColorRole).value<QColor>());
}

void ColorTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const {
    auto* dialog = qobject_cast<QColorDialog*>(editor);
    if (index.column() != 0 || !dialog) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    model->setData(index, dialog->currentColor(), ColorTableModel::ColorRole);
}

} // namespace orv
