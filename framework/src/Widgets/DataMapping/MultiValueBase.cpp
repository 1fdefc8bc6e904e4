/*
 * Gives the editors of several values their common way to show a state in a line edit or combo
 * box. Either the field's text is the value, or the text is empty and the placeholder tells
 * whether the value is empty or the values differ. Code that reads the field back therefore gets
 * an empty string in both of the latter cases. Two thin subclasses bind a line edit or an editable
 * combo box and add the missing-field mark to it. The block flag decides whether the widget's
 * signals stay silent during a change.
 */
#include "svframework/Widgets/DataMapping/MultiValueBase.h"

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>

#include <cmath>

#include "svcore/images/Color4B.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"

namespace orv {

namespace {

// Blocks (or not) the object's signals for its life, then restores what was before.
class MultiValueBlockScope {
public:
    // blockSignals() returns the former state, so nested scopes unwind to what the outer one had
    // set.
    MultiValueBlockScope(QObject* object, bool block)
        : m_object(object), m_was(object->blockSignals(block)) {}
    ~MultiValueBlockScope() { m_object->blockSignals(m_was); }
    MultiValueBlockScope(const MultiValueBlockScope&) = delete;
    MultiValueBlockScope& operator=(const MultiValueBlockScope&) = delete;

private:
    QObject* m_object;
    bool m_was;
};

void ShowMultiValueText(QLineEdit* edit, const QString& text, bool block) {
    const MultiValueBlockScope scope(edit, block);
    // An earlier SetMultiValue() may have left its marker as the placeholder, so the empty marker
    // is put back with each text.
    edit->setPlaceholderText(MultiValueBase::EmptyValueString());
    edit->setText(text);
}

} // namespace

MultiValueBase::MultiValueBase(QObject* parent)
    : QObject(parent),
      m_missing(new QAction(QIcon(":/Icons/Import/missing.png"), "Missing Field", this)) {}

MultiValueBase::~MultiValueBase() = default;

const QString& MultiValueBase::EmptyValueString() {
    // Translated once, at the first call.
    static const QString text = tr("<Empty>");
    return text;
}

const QString& MultiValueBase::MultipleValuesString() {
    static const QString text = tr("<Multiple Values>");
    return text;
}

void MultiValueBase::SetValue(QLineEdit* edit, const QString& text, bool block) {
    ShowMultiValueText(edit, text, block);
}

void MultiValueBase::SetValue(QLineEdit* edit, double value, bool block) {
    // NaN stands for an unset number and leaves the field empty. Six significant digits turn
    // 1234.5678 into 1234.57, so the text can't be read back as the exact value.
    ShowMultiValueText(edit, std::isnan(value) ? QString() : QString::number(value, 'g', 6), block);
}

void MultiValueBase::SetValue(QLineEdit* edit, float value, bool block) {
    SetValue(edit, static_cast<double>(value), block);
}

void MultiValueBase::SetValue(QLineEdit* edit, int value, bool block) {
    ShowMultiValueText(edit, QString::number(value), block);
}

void MultiValueBase::SetValue(QLineEdit* edit, const Color4B& colour, bool block) {
    // All four channels at zero mean no colour. Opaque black has an alpha of 255 and so still
    // shows as #000000; the alpha itself is not part of the text.
    const bool zero = colour.r() == 0 && colour.g() == 0 && colour.b() == 0 && colour.a() == 0;
    ShowMultiValueText(edit,
                       zero ? QString()
                            : QString("#%1%2%3")
                                  .arg(colour.r(), 2, 16, QChar('0'))
                                  .arg(colour.g(), 2, 16, QChar('0'))
                                  .arg(colour.b(), 2, 16, QChar('0')),
                       block);
}

void MultiValueBase::SetValue(QComboBox* box, const QString& text, bool block) {
    const MultiValueBlockScope scope(box, block);
    if (QLineEdit* edit = box->lineEdit())
        edit->setPlaceholderText(EmptyValueString());
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Selecting a listed item also fills the line edit. A text that is not in the list is written
    // there directly and leaves the current item as it was.
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (QLineEdit* edit = box->lineEdit())
        edit->setText(text);
}

void MultiValueBase::SetEmpty(QLineEdit* edit, bool block) {
    ShowMultiValueText(edit, QString(), block);
}

void MultiValueBase::SetMultiValue(QLineEdit* edit, bool block) {
    const MultiValueBlockScope scope(edit, block);
    edit->setPlaceholderText(MultipleValuesString());
    edit->clear();
}

// One action per editor marks its fields, such as the three of MultiVec3dValue.
void MultiValueBase::markMissing(ExtendedLineEdit* edit, bool complete) {
    if (complete) {
        edit->unregisterButton(m_missing);
    } else {
        edit->registerButton(m_missing);
        // A button made while the field is on screen would stay hidden until the field is
        // shown again: the mark must show now.
        edit->setButtonVisible(m_missing, true);
    }
    edit->refresh();
}

MultiValueLineEdit::MultiValueLineEdit(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueBase(parent), m_lineEdit(edit) {}

MultiValueLineEdit::~MultiValueLineEdit() = default;

void MultiValueLineEdit::markComplete(bool complete) {
    markMissing(m_lineEdit, complete);
}

MultiValueEditableComboBox::MultiValueEditableComboBox(ExtendedComboBox* box, QObject* parent)
    : MultiValueBase(parent), m_comboBox(box) {}

MultiValueEditableComboBox::~MultiValueEditableComboBox() = default;

void MultiValueEditableComboBox::markComplete(bool complete) {
    markMissing(m_comboBox->extendedLineEdit(), complete);
}

} // namespace orv
