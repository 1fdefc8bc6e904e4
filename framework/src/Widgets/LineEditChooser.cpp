/*
 * Pairs a line edit with a small "..." button and leaves the choosing to its owner. A click only
 * emits chooseClicked; the owner then passes its result to setText.
 */
#include "svframework/Widgets/LineEditChooser.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace orv {

LineEditChooser::LineEditChooser(QWidget* parent)
    : QWidget(parent), m_lineEdit(new QLineEdit(this)), m_button(new QPushButton(tr("..."), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_lineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_button->setFixedSize(23, 18);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(m_lineEdit);
    layout->addWidget(m_button);
    // Focus given to the whole widget goes to the line edit, so the user can type at once.
    setFocusProxy(m_lineEdit);
    // textEdited reports typing but not setText, so valueChanged stays silent when the program
    // sets the text.
    connect(m_lineEdit, &QLineEdit::textEdited, this, &LineEditChooser::valueChanged);
    connect(m_button, &QPushButton::clicked, this, &LineEditChooser::chooseClicked);
}

LineEditChooser::~LineEditChooser() = default;

QString LineEditChooser::text() const {
    return m_lineEdit->text();
}

void LineEditChooser::setText(const QString& text) {
    m_lineEdit->setText(text);
}

void LineEditChooser::setChooseButtonEnabled(bool enabled) {
    m_button->setEnabled(enabled);
}

} // namespace orv
