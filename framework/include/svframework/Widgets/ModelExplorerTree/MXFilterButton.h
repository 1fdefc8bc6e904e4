#pragma once

#include <QPushButton>

#include "svframework/SvFrameworkExport.h"

namespace orv {

class AModelExplorerItem;

// The small filter button in the last column of a feature type or subset row; a click asks
// for a new subset below the row's item.
class SVFRAMEWORK_EXPORT MXFilterButton : public QPushButton {
    Q_OBJECT

public:
    explicit MXFilterButton(AModelExplorerItem* item, QWidget* parent = nullptr);
    ~MXFilterButton() override;

    AModelExplorerItem* item() const { return m_item; }

signals:
    void bttClicked(const AModelExplorerItem* item);

public slots:
    void onClicked();

private:
    AModelExplorerItem* m_item;
};

} // namespace orv
