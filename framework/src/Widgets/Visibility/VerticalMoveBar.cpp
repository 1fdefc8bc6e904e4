/*
 * Passes clicks on four buttons to the bar's own moveBegin, moveUp, moveDown and moveEnd. The
 * caller decides through setButtonsEnabled which of them can be clicked; all four start enabled.
 */
#include "svframework/Widgets/Visibility/VerticalMoveBar.h"

#include <QPushButton>

#include "ui_VerticalMoveBar.h"

namespace orv {

VerticalMoveBar::VerticalMoveBar(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_ui(std::make_shared<Ui_VerticalMoveBar>()) {
    // Creates the buttons, so it must come before the lines below, which dereference them.
    m_ui->setupUi(this);
    setButtonsEnabled(true, true, true, true);
    connect(m_ui->btnBegin, &QPushButton::clicked, this, &VerticalMoveBar::moveBegin);
    connect(m_ui->btnUp, &QPushButton::clicked, this, &VerticalMoveBar::moveUp);
    connect(m_ui->btnDown, &QPushButton::clicked, this, &VerticalMoveBar::moveDown);
    connect(m_ui->btnEnd, &QPushButton::clicked, this, &VerticalMoveBar::moveEnd);
}

VerticalMoveBar::~VerticalMoveBar() = default;

void VerticalMoveBar::setButtonsEnabled(bool begin, bool up, bool down, bool end) {
    m_ui->btnBegin->setEnabled(begin);
    m_ui->btnUp->setEnabled(up);
    m_ui->btnDown->setEnabled(down);
    m_ui->btnEnd->setEnabled(end);
}

} // namespace orv
