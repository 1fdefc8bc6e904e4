/*
 * A dialog around one link edit: the caller sets the text, runs the dialog and reads the plain
 * text back. The text is read straight from the edit whether the dialog was accepted or rejected,
 * so the caller has to look at the dialog's result.
 */
#include "svframework/Widgets/LinkEditor.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "svframework/Widgets/LinkEdit.h"

namespace orv {

LinkEditor::LinkEditor(const QString& featureClass, QWidget* parent)
    : QDialog(parent), m_edit(new LinkEdit(this)) {
    setWindowTitle(tr("Edit Link"));
    auto* layout = new QVBoxLayout(this);
    m_edit->setFeatureClasses(QStringList{featureClass});
    layout->addWidget(m_edit);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    layout->addWidget(buttons);
    resize(400, sizeHint().height());
    // Caps the height at the one just taken from the size hint; enlarging the dialog then widens
    // it without making it taller.
    setMaximumHeight(height());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LinkEditor::~LinkEditor() = default;

QString LinkEditor::text() const {
    return m_edit->toPlainText();
}

void LinkEditor::setText(const QString& text) {
    m_edit->setPlainText(text);
}

} // namespace orv
