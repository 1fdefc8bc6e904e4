/*
 * Lets the user edit the tooltip template of one feature class in a dialog, with a preview. The
 * template is set before the dialog is shown and read back afterwards; accepting or rejecting only
 * closes it, so the caller has to check the result before using the text.
 */
#include "svframework/Widgets/ToolTipEditor.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include "svframework/Widgets/ToolTip.h"
#include "svframework/Widgets/ToolTipEdit.h"
#include "ui_ToolTipEditor.h"

namespace orv {

ToolTipEditor::ToolTipEditor(const QString& featureClass, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ToolTipEditor>()) {
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->textEdit->setFeatureClasses(QStringList{featureClass});
    connect(m_ui->textEdit, &QTextEdit::textChanged, this, &ToolTipEditor::onTextChanged);
    connect(m_ui->btnPreview, &QPushButton::clicked, this, &ToolTipEditor::showPreview);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ToolTipEditor::~ToolTipEditor() = default;

QString ToolTipEditor::text() const {
    return m_ui->textEdit->toPlainText();
}

void ToolTipEditor::setText(const QString& text) {
    // Goes in and out as plain text, so that markup in the template stays visible as typed and is
    // not rendered.
    m_ui->textEdit->setPlainText(text);
}

ToolTipEdit* ToolTipEditor::editor() const {
    return m_ui->textEdit;
}

void ToolTipEditor::onTextChanged() {
    // An empty template offers nothing to preview.
    m_ui->btnPreview->setEnabled(!m_ui->textEdit->toPlainText().isEmpty());
}

void ToolTipEditor::showPreview() {
    // The template as written: the wrapper applies, the placeholders stay unfilled.
    ToolTip::Show(m_ui->textEdit->toPlainText(), nullptr, ToolTip::Modal);
}

} // namespace orv
