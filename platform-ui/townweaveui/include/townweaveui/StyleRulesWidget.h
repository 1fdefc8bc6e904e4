#pragma once

#include <QWidget>

#include "townweaveui/TownweaveUIExport.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace orv {

// The main window's style rules panel: per class of the active document's model, the style
// references its features use as manual style, with their counts; a reference that no
// catalogue of a kind serving the class holds is marked. A double click selects the features
// of that reference.
class TOWNWEAVEUI_EXPORT StyleRulesWidget : public QWidget {
    Q_OBJECT

public:
    // Item data of a reference row.
    static constexpr int kClassIdRole = Qt::UserRole + 1;
    static constexpr int kReferenceRole = Qt::UserRole + 2;
    static constexpr int kUnresolvedRole = Qt::UserRole + 3; // true for a marked reference

    explicit StyleRulesWidget(QWidget* parent = nullptr);
    ~StyleRulesWidget() override;

    QTreeWidget* treeWidget() const { return m_tree; }
    // Replaces the selection by the features of the reference row; false for another row.
    bool selectFeatures(QTreeWidgetItem* item);

public slots:
    // Reads the references in use again.
    void refresh();

private:
    QTreeWidget* m_tree;
};

} // namespace orv
