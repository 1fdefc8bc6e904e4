#pragma once

#include <memory>

#include <QModelIndex>
#include <QWidget>

#include "townweaveui/TownweaveUIExport.h"

class QToolButton;
class QTreeView;

namespace orv {

class OrvDocument;
class StyleModel;

// The main window's style palette: the active document's style catalogues as a tree (previews,
// renames, new and removed styles and drags through the style model). A double click on a
// style makes it the manual style of the selected features it serves.
class TOWNWEAVEUI_EXPORT StylePaletteWidget : public QWidget {
    Q_OBJECT

public:
    explicit StylePaletteWidget(QWidget* parent = nullptr);
    ~StylePaletteWidget() override;

    QTreeView* treeView() const { return m_tree; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    const std::shared_ptr<StyleModel>& styleModel() const { return m_model; }

    // Sets the style of the index as manual style of the selected features of the active
    // document whose class it serves: one write per class, one regeneration of the changed
    // regions, one FeaturesChanged per written class. Answers the number of classes written.
    int applyStyle(const QModelIndex& styleIndex);

public slots:
    // Shows the style model of the active document (none without one).
    void refresh();
    // A new style in the current catalogue (or the catalogue of the current style); false
    // when neither is current.
    bool addStyle();
    // Removes the current style or catalogue once the user confirms it.
    bool removeCurrent();

private slots:
    void onDoubleClicked(const QModelIndex& index);

private:
    QTreeView* m_tree;
    QToolButton* m_add;
    QToolButton* m_remove;
    std::shared_ptr<StyleModel> m_model;
};

} // namespace orv
