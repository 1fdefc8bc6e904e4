/*
 * A flat icon button tied to one theme: it reads the theme's id from the model index once, when
 * built, and passes that id on with bttClicked, so later row changes in the model cannot mislead
 * it.
 */
#include "svframework/Widgets/Theming/ThemingUpdateButton.h"

#include <QIcon>
#include <QList>
#include <QSize>

#include "svframework/Widgets/Theming/ThemingModel.h"

namespace orv {

ThemingUpdateButton::ThemingUpdateButton(const QModelIndex& themeIndex, QWidget* parent)
    : QPushButton(parent), m_id(themeIndex.data(ThemeIdRole).toUInt()) {
    const QIcon icon(QStringLiteral(":/Icons/Common/refresh_16.png"));
    setFlat(true);
    setIcon(icon);
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // An icon that offers no sizes leaves the button's maximum size untouched.
    if (!sizes.isEmpty())
        setMaximumSize(sizes.first());
    connect(this, &QPushButton::clicked, this, &ThemingUpdateButton::onClicked);
}

ThemingUpdateButton::~ThemingUpdateButton() = default;

void ThemingUpdateButton::onClicked() {
    emit bttClicked(m_id);
}

} // namespace orv
