/*
 * An editable combo box with an ExtendedLineEdit as its text field; the button calls are passed on
 * to that line edit, which owns the buttons and places them.
 */
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"

namespace orv {

ExtendedComboBox::ExtendedComboBox(QWidget* parent)
    : QComboBox(parent), m_lineEdit(new ExtendedLineEdit) {
    // This first creates a plain line edit, which setLineEdit() then deletes and replaces with the
    // extended one.
    setEditable(true);
    // The combo box takes the line edit over as its child.
    setLineEdit(m_lineEdit);
}

ExtendedComboBox::~ExtendedComboBox() = default;

ExtendedLineEdit::EButtonPosition ExtendedComboBox::buttonPosition() const {
    return m_lineEdit->buttonPosition();
}

void ExtendedComboBox::setButtonPosition(ExtendedLineEdit::EButtonPosition position) {
    m_lineEdit->setButtonPosition(position);
}

QToolButton* ExtendedComboBox::registerButton(QAction* action) {
    return m_lineEdit->registerButton(action);
}

void ExtendedComboBox::setButtonVisible(QAction* action, bool visible) {
    m_lineEdit->setButtonVisible(action, visible);
}

void ExtendedComboBox::unregisterButton(QAction* action) {
    m_lineEdit->unregisterButton(action);
}

void ExtendedComboBox::clearButtons() {
    m_lineEdit->clearButtons();
}

} // namespace orv
