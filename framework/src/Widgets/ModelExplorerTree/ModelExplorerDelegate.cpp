/*
 * Draws the switch columns of the model explorer as icons or a colour patch in place of plain
 * check boxes. What a cell shows depends on the row's kind and base-layer flag, read from column
 * 0, and on the cell's own check state.
 */
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerDelegate.h"

#include <QColor>
#include <QPainter>

#include "svframework/Utils/PaintingWithQt.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"

namespace orv {

ModelExplorerDelegate::ModelExplorerDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ModelExplorerDelegate::~ModelExplorerDelegate() = default;

void ModelExplorerDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The standard painting goes first, so the icon or colour lands on top of the background and
    // selection.
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.isValid())
        return;
    const QModelIndex first = index.sibling(index.row(), 0);
    const int kind = first.data(MxKindRole).toInt();
    const bool base = first.data(MxBaseLayerRole).toBool();
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // A base-layer category has one layer for all its feature types, so the icons appear on the
    // category and not on the types below it. Elsewhere each feature type has its own.
    const bool layerRow = (kind == MxFeatureTypeKind && !base) || (kind == MxCategoryKind && base);
    switch (index.column()) {
    case MxVisibleColumn:
        if (layerRow)
            PaintingWithQt::DrawIcon(painter, option,
                                     checked ? QStringLiteral(":/Icons/MX/visibility_16.png")
                                             : QStringLiteral(":/Icons/MX/visibility_off_16.png"));
        break;
    case MxLODColumn:
        if (layerRow)
            PaintingWithQt::DrawIcon(painter, option,
                                     checked ? QStringLiteral(":/Icons/MX/LOD_adaptive_16.png")
                                             : QStringLiteral(":/Icons/MX/LOD_maximum_16.png"));
        break;
    case MxSelectableColumn:
        if (kind == MxFeatureTypeKind)
            PaintingWithQt::DrawIcon(painter, option,
                                     checked ? QStringLiteral(":/Icons/MX/select_unlock_16.png")
                                             : QStringLiteral(":/Icons/MX/select_lock_16.png"));
        break;
    case MxHighlightColumn:
        // Subsets can be highlighted on their own, unlike the other switches, which they take from
        // above.
        if (kind == MxFeatureTypeKind || kind == MxSubsetKind)
            PaintingWithQt::DrawColor(painter, option, first.data(MxColorRole).value<QColor>(),
                                      checked);
        break;
    default:
        break;
    }
}

} // namespace orv
