#pragma once

#include <QTreeView>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QMouseEvent;

namespace orv {

// The content model as a tree with its name, favourite and type columns. Takes only a content
// model, directly or behind sort-filter proxies, and drops only on a writable one.
class SVFRAMEWORK_EXPORT ContentTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit ContentTreeView(QWidget* parent = nullptr);
    ~ContentTreeView() override;

    void setModel(QAbstractItemModel* model) override;

protected:
    // A press beside every item clears the selection, as in a file manager.
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace orv
