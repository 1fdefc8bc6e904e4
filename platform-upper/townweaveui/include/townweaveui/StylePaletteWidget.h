#pragma once

#include <memory>

#include <QModelIndex>
#include <QWidget>

#include "townweaveui/TownweaveUIExport.h"

class QTreeView;

namespace orv {

class OrvDocument;
class StyleModel;

// The main window's style palette: the active document's style catalogues as a tree (previews,
// renames and drags through the style model). A double click on a style makes it the manual
// style of the selected features it serves.
class TOWNWEAVEUI_EXPORT StylePaletteWidget : public QWidget {
    Q_OBJECT

public:
    explicit StylePaletteWidget(QWidget* parent = nullptr);
    ~StylePaletteWidget() override;

    QTreeView* treeView() const { return m_tree; }
    const std::shared_ptr<StyleModel>& styleModel() const { return m_model; }

    // Sets the style of the index as manual style of the selected features of the active
    // document whose class it serves: one write per class, one regeneration of the changed
    // regions, one FeaturesChanged per written class. Answers the number of classes written.
    int applyStyle(const QModelIndex& styleIndex);

public slots:
    // Shows the style model of the active document (none without one).
    void refresh();

private slots:
    void onDoubleClicked(const QModelIndex& index);

private:
    QTreeView* m_tree;
    std::shared_ptr<StyleModel> m_model;
};

} // namespace orv
