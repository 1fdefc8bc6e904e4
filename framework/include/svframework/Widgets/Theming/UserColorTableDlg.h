#pragma once

#include <memory>

#include <QDialog>

#include "svframework/SvFrameworkExport.h"

namespace Ui {
class UserColorTableDlg;
}

namespace orv {

class ThemingItem;

// Hand-picked bucket colours of a theme with a user-defined palette. Edits go into the theme
// at once; after an accepted run the caller reads the theme's colour table, after a cancelled
// one it drops the theme.
class SVFRAMEWORK_EXPORT UserColorTableDlg : public QDialog {
    Q_OBJECT

public:
    explicit UserColorTableDlg(const std::shared_ptr<ThemingItem>& theme, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~UserColorTableDlg() override;

private:
    std::shared_ptr<ThemingItem> m_theme;
    std::unique_ptr<Ui::UserColorTableDlg> m_ui;
};

} // namespace orv
