#pragma once

#include <QListView>

#include "svframework/SvFrameworkExport.h"

class QAbstractItemModel;
class QMouseEvent;

namespace orv {

// The children of one library of the content model, as icons or as a list. Takes only a content
// model, directly or behind sort-filter proxies, and drops only on a writable one.
class SVFRAMEWORK_EXPORT ContentListView : public QListView {
    Q_OBJECT

public:
    explicit ContentListView(QWidget* parent = nullptr);
    ~ContentListView() override;

    void setModel(QAbstractItemModel* model) override;

protected:
    // A press beside every item clears the selection, as in a file manager.
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace orv
