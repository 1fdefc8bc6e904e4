/*
 * Asks for a video encoder and a bit rate and offers the last accepted pair when the dialog is
 * built again. That pair lives in class statics which are written only on an accepted OK, so
 * cancelling leaves them as they were. The caller has to fill the list through addEncoder, since
 * OK stays disabled while it is empty.
 */
#include "svframework/Widgets/Video/WMVPropertiesDialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "ui_WMVPropertiesDialog.h"

namespace orv {

// Kept in the spin box's unit, a thousandth of what getBitRate returns: 1500 here is 1500000
// there.
int WMVPropertiesDialog::s_BitRate = 1500;
unsigned WMVPropertiesDialog::s_SelectedEncoder = 0;

WMVPropertiesDialog::WMVPropertiesDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_shared<Ui_WMVPropertiesDialogClass>()) {
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui->spinBoxBitRate->setValue(s_BitRate);
    connect(ui->okButton, &QPushButton::clicked, this, &WMVPropertiesDialog::checkAccept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    updateUI();
}

WMVPropertiesDialog::~WMVPropertiesDialog() = default;

void WMVPropertiesDialog::addEncoder(const QString& name, unsigned index) {
    ui->comboBoxEncoder->addItem(name, QVariant(index));
    if (index == s_SelectedEncoder)
        ui->comboBoxEncoder->setCurrentIndex(ui->comboBoxEncoder->count() - 1);
    updateUI();
}

void WMVPropertiesDialog::setSelectedEncoder(unsigned index) {
    const int at = ui->comboBoxEncoder->findData(QVariant(index), Qt::UserRole, Qt::MatchExactly);
    ui->comboBoxEncoder->setCurrentIndex(at >= 0 ? at : 0);
    updateUI();
}

// An empty list gives an invalid variant, which toUInt turns into 0.
unsigned WMVPropertiesDialog::getSelectedEncoder() const {
    const int at = ui->comboBoxEncoder->currentIndex();
    return ui->comboBoxEncoder->itemData(at >= 0 ? at : 0).toUInt();
}

// The division drops the remainder: 1234567 reaches the spin box as 1234.
void WMVPropertiesDialog::setBitRate(int bitsPerSecond) {
    ui->spinBoxBitRate->setValue(bitsPerSecond / 1000);
}

int WMVPropertiesDialog::getBitRate() const {
    return ui->spinBoxBitRate->value() * 1000;
}

void WMVPropertiesDialog::updateUI() {
    ui->okButton->setEnabled(ui->comboBoxEncoder->currentIndex() >= 0);
}

void WMVPropertiesDialog::checkAccept() {
    const int at = ui->comboBoxEncoder->currentIndex();
    // The table behind the entries has two rows.
    if (at != 0 && at != 1)
        return;
    s_SelectedEncoder = ui->comboBoxEncoder->itemData(at).toUInt();
    s_BitRate = ui->spinBoxBitRate->value();
    accept();
}

} // namespace orv
