/*
 * Asks for the name and description of a proposal and keeps OK disabled until the name is usable.
 * Typing passes two gates: the validator blocks characters outside the pattern, then
 * activateOkButton runs IsAcceptableName on what got through. The texts are read back through
 * name() and description().
 */
#include "svframework/Widgets/NewProposalDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTextEdit>

#include "ui_NewProposalDialog.h"

namespace orv {

namespace {

// Each group is an optional slash and at least one character, so "a/b" matches while "a//b" and
// "a/" do not. The empty text and "/a" match too, which is why IsAcceptableName tests for those
// itself.
const char* const kProposalNamePattern = "(/?[A-Za-z0-9_#{}]+)*";

} // namespace

NewProposalDialog::NewProposalDialog(QWidget* parent)
    : QDialog(parent), m_ui(std::make_shared<Ui_NewProposalDialog>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->nameLineEdit, &QLineEdit::textEdited, this, &NewProposalDialog::activateOkButton);
    m_ui->nameLineEdit->setValidator(new QRegExpValidator(
        QRegExp(QString::fromLatin1(kProposalNamePattern), Qt::CaseSensitive, QRegExp::RegExp),
        this));
}

NewProposalDialog::~NewProposalDialog() = default;

QString NewProposalDialog::name() const {
    return m_ui->nameLineEdit->text();
}

QString NewProposalDialog::description() const {
    return m_ui->descTextEdit->toPlainText();
}

bool NewProposalDialog::IsAcceptableName(const QString& text) {
    // git drops a leading "/" and refuses a trailing one: such a name would not be the
    // version's name.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')))
        return false;
    return QRegExp(QString::fromLatin1(kProposalNamePattern), Qt::CaseSensitive, QRegExp::RegExp)
        .exactMatch(text);
}

void NewProposalDialog::activateOkButton(const QString& text) {
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(IsAcceptableName(text));
}

} // namespace orv
