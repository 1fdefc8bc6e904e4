/*
 * Sets up a dialog that shows a theme's colours as a table: ColorTableModel supplies the rows and
 * ColorTableDelegate handles the cells.
 */
#include "svframework/Widgets/Theming/UserColorTableDlg.h"

#include <QHeaderView>

#include "svcoreapi/Theming/ThemingItem.h"
#include "svframework/Widgets/Theming/ColorTableDelegate.h"
#include "svframework/Widgets/Theming/ColorTableModel.h"
#include "ui_UserColorTableDlg.h"

namespace orv {

namespace {
constexpr int kColorColumnWidth = 100;
} // namespace

UserColorTableDlg::UserColorTableDlg(const std::shared_ptr<ThemingItem>& theme, QWidget* parent,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags), m_theme(theme), m_ui(std::make_unique<Ui::UserColorTableDlg>()) {
    m_ui->setupUi(this);
    // Removes the question mark button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QTableView* view = m_ui->colorTableView;
    // A view does not own its model or delegate, so both get the dialog as parent and go with it.
    view->setModel(new ColorTableModel(theme, this));
    view->setItemDelegate(new ColorTableDelegate(this));
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(true);
    // The first column keeps its set width, while the next two follow their contents.
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, kColorColumnWidth);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

// Defined here, where the Ui class is complete, as unique_ptr needs to delete it.
UserColorTableDlg::~UserColorTableDlg() = default;

} // namespace orv
