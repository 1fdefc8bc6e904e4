#pragma once

#include <cstdint>

#include <QModelIndex>
#include <QPushButton>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// A flat refresh button that carries a theme's id and reports clicks with it.
class SVFRAMEWORK_EXPORT ThemingUpdateButton : public QPushButton {
    Q_OBJECT

public:
    explicit ThemingUpdateButton(const QModelIndex& themeIndex, QWidget* parent = nullptr);
    ~ThemingUpdateButton() override;

    std::uint32_t themeId() const { return m_id; }

signals:
    void bttClicked(uint id);

public slots:
    void onClicked();

private:
    std::uint32_t m_id;
};

} // namespace orv
