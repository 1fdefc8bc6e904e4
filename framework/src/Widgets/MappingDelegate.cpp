/*
 * Paints cells as links, underlined and in the palette's link colour, and makes them read-only in
 * place: the editor hooks are overridden to create nothing and to copy nothing.
 */
#include "svframework/Widgets/MappingDelegate.h"

#include <QPalette>

namespace orv {

MappingDelegate::MappingDelegate(QObject* parent) : QItemDelegate(parent) {}

MappingDelegate::~MappingDelegate() = default;

QWidget* MappingDelegate::createEditor(QWidget*, const QStyleOptionViewItem&,
                                       const QModelIndex&) const {
    return nullptr;
}

void MappingDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void MappingDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void MappingDelegate::updateEditorGeometry(QWidget*, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {}

QStyleOptionViewItem MappingDelegate::LinkOption(const QStyleOptionViewItem& option) {
    QStyleOptionViewItem link = option;
    link.font.setUnderline(true);
    // QItemDelegate draws unselected text in the Text colour, so replacing that entry on the
    // copied option recolours the cell. Selected text uses HighlightedText and keeps its usual
    // colour.
    link.palette.setColor(QPalette::Text, option.palette.color(QPalette::Link));
    return link;
}

void MappingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QItemDelegate::paint(painter, LinkOption(option), index);
}

} // namespace orv
