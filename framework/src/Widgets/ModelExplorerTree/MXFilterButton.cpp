/*
 * A flat icon button tied to one explorer item: a click is passed on as bttClicked with that item.
 * The item is not owned here.
 */
#include "svframework/Widgets/ModelExplorerTree/MXFilterButton.h"

#include <QIcon>

#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"

namespace orv {

MXFilterButton::MXFilterButton(AModelExplorerItem* item, QWidget* parent)
    : QPushButton(parent), m_item(item) {
    setFlat(true);
    const QIcon icon(QStringLiteral(":/Icons/MX/filter_16.png"));
    setIcon(icon);
    const QList<QSize> sizes = icon.availableSizes();
    // An icon without available sizes leaves the button's maximum size at its default.
    if (!sizes.isEmpty())
        setMaximumSize(sizes.first());
    connect(this, &QPushButton::clicked, this, &MXFilterButton::onClicked);
}

MXFilterButton::~MXFilterButton() = default;

void MXFilterButton::onClicked() {
    emit bttClicked(m_item);
}

} // namespace orv
