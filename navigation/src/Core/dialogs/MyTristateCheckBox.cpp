/*
 * A tristate check box whose clicks turn unchecked to checked, and checked or partial to
 * unchecked.
 */
#include "svnavui/Core/dialogs/MyTristateCheckBox.h"

MyTristateCheckBox::MyTristateCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent) {
    setTristate(true);
}

void MyTristateCheckBox::nextCheckState() {
    setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}
