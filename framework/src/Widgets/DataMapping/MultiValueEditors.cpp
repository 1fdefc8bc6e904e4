/*
 * Implements editors that tie a widget, or three for a vector, to the same property of several
 * objects. The caller runs reset() first and then set() once per object: the first value decides
 * what is shown, and a later one that differs from it brings up the multiple-values marker. set()
 * keeps pointers to the caller's values, which must stay valid until the next reset(). When the
 * user finishes an edit, the widget's signal runs a handler that writes the input through these
 * pointers and emits modified(). Loading happens with signals blocked, so that it doesn't look
 * like an edit.
 */
#include "svframework/Widgets/DataMapping/MultiValueEditors.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QRegExpValidator>
#include <QSignalBlocker>

#include <cmath>
#include <limits>

#include "svframework/Widgets/CSLineEdit.h"
#include "svframework/Widgets/DataMapping/ExpressionLineEdit.h"
#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"
#include "svframework/Widgets/DataMapping/ExtendedLineEdit.h"
#include "svframework/Widgets/ToolTipEdit.h"

namespace orv {

namespace {

// Empty, or "#" with six hexadecimal digits; a started colour is padded with zeros when the
// field is left.
class ColorValidator : public QRegExpValidator {
public:
    explicit ColorValidator(QObject* parent)
        : QRegExpValidator(QRegExp("^(#([a-f]|[A-F]|[0-9]){6}){0,1}$"), parent) {}

    void fixup(QString& input) const override {
        // leftJustified() fills up on the right: "#12a" becomes "#12a000".
        if (!input.isEmpty() && input.size() < 7)
            input = input.leftJustified(7, QChar('0'));
    }
};

// Alpha counts too, though the field doesn't show it: two colours with the same text can still
// differ.
bool SameColor4B(const Color4B& a, const Color4B& b) {
    return a.r() == b.r() && a.g() == b.g() && a.b() == b.b() && a.a() == b.a();
}

} // namespace

// ---- MultiStringValue

MultiStringValue::MultiStringValue(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueLineEdit(edit, parent) {
    connect(edit, &QLineEdit::editingFinished, this, &MultiStringValue::onEdited);
}

MultiStringValue::~MultiStringValue() = default;

void MultiStringValue::reset() {
    m_text.clear();
    m_values.clear();
    m_shown.clear();
    SetEmpty(m_lineEdit, true);
}

// Compares with the copies in m_shown and not with m_values, so a text that can't be written back
// may take part in the display. A null text counts as empty. Afterwards m_text holds what the
// field shows: the common text, or nothing beside the marker.
void MultiStringValue::setReadOnly(const wchar_t* text) {
    const std::wstring value = text ? text : L"";
    if (m_shown.empty()) {
        m_text = QString::fromStdWString(value);
        SetValue(m_lineEdit, m_text, true);
    } else if (value != m_shown.front()) {
        // Comparing with the first value is enough: once one differs the marker stays, and a third
        // value equal to the first doesn't bring the text back.
        SetMultiValue(m_lineEdit, true);
        m_text.clear();
    }
    m_shown.push_back(value);
}

void MultiStringValue::set(std::wstring* value) {
    // Shows the value by the same rules as a read-only one; only the pointer kept below makes it a
    // target for onEdited().
    setReadOnly(value->c_str());
    m_values.push_back(value);
}

void MultiStringValue::onEdited() {
    const QString text = m_lineEdit->text();
    // Leaving the field untouched must not write. Beside the marker both texts are empty, so
    // values that differ survive a visit to the field.
    if (text == m_text)
        return;
    for (std::wstring* value : m_values)
        *value = text.toStdWString();
    m_text = text;
    emit modified();
}

// ---- MultiExpressionValue

MultiExpressionValue::MultiExpressionValue(ExpressionLineEdit* entry, QObject* parent)
    : MultiValueEditableComboBox(entry, parent) {
    connect(entry->lineEdit(), &QLineEdit::editingFinished, this, &MultiExpressionValue::onEdited);
}

MultiExpressionValue::~MultiExpressionValue() = default;

void MultiExpressionValue::reset() {
    m_text.clear();
    m_values.clear();
    SetEmpty(m_comboBox->lineEdit(), true);
}

void MultiExpressionValue::set(std::wstring* value) {
    if (m_values.empty()) {
        m_text = QString::fromStdWString(*value);
        // The text goes straight into the line edit, so it need not be one of the listed items and
        // the current item stays as it is.
        SetValue(m_comboBox->lineEdit(), m_text, true);
    } else if (*value != *m_values.front()) {
        SetMultiValue(m_comboBox->lineEdit(), true);
        // With m_text empty like the field, onEdited() sees no change until something is typed
        // over the marker.
        m_text.clear();
    }
    m_values.push_back(value);
}

void MultiExpressionValue::onEdited() {
    const QString text = m_comboBox->lineEdit()->text();
    if (text == m_text)
        return;
    for (std::wstring* value : m_values)
        *value = text.toStdWString();
    // Remembered so that pressing Return and then leaving the field reports one change, not two.
    m_text = text;
    emit modified();
}

// ---- MultiEnumValue

MultiEnumValue::MultiEnumValue(ExtendedComboBox* box, QObject* parent)
    : MultiValueEditableComboBox(box, parent) {
    ctor();
}

MultiEnumValue::MultiEnumValue(const QStringList& items, ExtendedComboBox* box, QObject* parent)
    : MultiValueEditableComboBox(box, parent) {
    ctor();
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->addItems(items);
}

MultiEnumValue::~MultiEnumValue() = default;

void MultiEnumValue::ctor() {
    // The text can't be typed, only picked, so a choice arrives as an item index.
    m_comboBox->lineEdit()->setReadOnly(true);
    // activated comes from the user alone, and also when the current item is picked again. That
    // lets the user give the item that is current behind the marker to all values.
    connect(m_comboBox, qOverload<int>(&QComboBox::activated), this, &MultiEnumValue::onEdited);
}

void MultiEnumValue::reset() {
    m_values.clear();
    SetEmpty(m_comboBox->lineEdit(), true);
}

void MultiEnumValue::reset(const QStringList& items) {
    {
        const QSignalBlocker blocker(m_comboBox);
        m_comboBox->clear();
        m_comboBox->addItems(items);
    }
    // Filling the empty box selects its first item and shows that item's text. reset() has to come
    // afterwards to clear the text again.
    reset();
}

void MultiEnumValue::set(int* value) {
    const QSignalBlocker blocker(m_comboBox);
    // The value is itself the item index. An index outside the list, such as 7 with three items,
    // yields an empty text, and the field then shows the empty marker.
    if (m_values.empty())
        SetValue(m_comboBox, m_comboBox->itemText(*value), true);
    else if (*value != *m_values.front())
        SetMultiValue(m_comboBox->lineEdit(), true);
    m_values.push_back(value);
}

void MultiEnumValue::onEdited(int index) {
    // Qt uses -1 for "no item"; it must not end up in a value.
    if (index < 0 || m_values.empty())
        return;
    // Picking the item that all values already have reports nothing.
    bool changed = false;
    for (int* value : m_values) {
        if (*value != index) {
            *value = index;
            changed = true;
        }
    }
    if (changed)
        emit modified();
}

// ---- MultiDoubleValue

MultiDoubleValue::MultiDoubleValue(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueLineEdit(edit, parent) {
    edit->setValidator(new QDoubleValidator(this));
    connect(edit, &QLineEdit::editingFinished, this, &MultiDoubleValue::onEdited);
}

MultiDoubleValue::~MultiDoubleValue() = default;

void MultiDoubleValue::reset() {
    m_values.clear();
    SetEmpty(m_lineEdit, true);
}

void MultiDoubleValue::set(double* value) {
    if (m_values.empty())
        SetValue(m_lineEdit, *value, true);
    else if (!(*value == *m_values.front())) // NaN differs from everything, itself included
        SetMultiValue(m_lineEdit, true);
    m_values.push_back(value);
}

void MultiDoubleValue::onEdited() {
    bool ok = false;
    const double number = m_lineEdit->locale().toDouble(m_lineEdit->text(), &ok);
    // Text that is no number, such as the empty one beside the marker, leaves the values as they
    // are.
    if (ok)
        for (double* value : m_values)
            *value = number;
    emit modified();
}

// ---- MultiFloatValue

MultiFloatValue::MultiFloatValue(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueLineEdit(edit, parent) {
    edit->setValidator(
        new QDoubleValidator(-3.4028234663852886e38, 3.4028234663852886e38, 1000, this));
    connect(edit, &QLineEdit::editingFinished, this, &MultiFloatValue::onEdited);
}

MultiFloatValue::~MultiFloatValue() = default;

void MultiFloatValue::reset() {
    m_values.clear();
    SetEmpty(m_lineEdit, true);
}

void MultiFloatValue::set(float* value) {
    if (m_values.empty())
        SetValue(m_lineEdit, *value, true);
    else if (!(*value == *m_values.front()))
        SetMultiValue(m_lineEdit, true);
    m_values.push_back(value);
}

void MultiFloatValue::onEdited() {
    bool ok = false;
    const float number = m_lineEdit->locale().toFloat(m_lineEdit->text(), &ok);
    // toFloat() also fails for a number beyond the range of a float, and the values then stay
    // unchanged.
    if (ok)
        for (float* value : m_values)
            *value = number;
    emit modified();
}

// ---- MultiIntValue

MultiIntValue::MultiIntValue(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueLineEdit(edit, parent) {
    // Admits the non-negative ints; onEdited() checks the sign once more before it writes.
    edit->setValidator(new QIntValidator(0, 2147483647, this));
    connect(edit, &QLineEdit::editingFinished, this, &MultiIntValue::onEdited);
}

MultiIntValue::~MultiIntValue() = default;

void MultiIntValue::reset() {
    m_values.clear();
    SetEmpty(m_lineEdit, true);
}

void MultiIntValue::set(int* value) {
    if (m_values.empty())
        SetValue(m_lineEdit, *value, true);
    else if (*value != *m_values.front())
        SetMultiValue(m_lineEdit, true);
    m_values.push_back(value);
}

void MultiIntValue::onEdited() {
    // Read as an integer: through a float, numbers above 2^24 lost their last digits.
    bool ok = false;
    const int number = m_lineEdit->locale().toInt(m_lineEdit->text(), &ok);
    // 2147483648 no longer fits an int: toInt() fails and nothing is written.
    if (ok && number >= 0)
        for (int* value : m_values)
            *value = number;
    emit modified();
}

// ---- MultiColorValue

MultiColorValue::MultiColorValue(ExtendedLineEdit* edit, QObject* parent)
    : MultiValueLineEdit(edit, parent) {
    edit->setValidator(new ColorValidator(this));
    connect(edit, &QLineEdit::editingFinished, this, &MultiColorValue::onEdited);
}

MultiColorValue::~MultiColorValue() = default;

void MultiColorValue::reset() {
    m_values.clear();
    SetEmpty(m_lineEdit, true);
}

void MultiColorValue::set(Color4B* value) {
    if (m_values.empty())
        SetValue(m_lineEdit, *value, true);
    else if (!SameColor4B(*value, *m_values.front()))
        SetMultiValue(m_lineEdit, true);
    m_values.push_back(value);
}

void MultiColorValue::onEdited() {
    const QString text = m_lineEdit->text();
    // Stays all zero, the colour that SetValue() shows as an empty field, unless a full "#" text
    // with six digits is read below.
    Color4B colour(0, 0, 0, 0);
    if (text.size() == 7) {
        bool okR = false, okG = false, okB = false;
        // Each channel takes two digits after the "#": "#ff8000" gives 255, 128 and 0.
        const int r = text.mid(1, 2).toInt(&okR, 16);
        const int g = text.mid(3, 2).toInt(&okG, 16);
        const int b = text.mid(5, 2).toInt(&okB, 16);
        // The alpha of 255 keeps a typed black apart from the all-zero colour that stands for
        // empty.
        if (okR && okG && okB)
            colour = Color4B(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                             static_cast<unsigned char>(b), 255);
    }
    for (Color4B* value : m_values)
        *value = colour;
    emit modified();
}

// ---- MultiBoolValue

MultiBoolValue::MultiBoolValue(QCheckBox* box, QObject* parent)
    : MultiValueBase(parent), m_checkBox(box) {
    box->setTristate(false);
    connect(box, &QCheckBox::stateChanged, this, &MultiBoolValue::onStateChanged);
}

MultiBoolValue::~MultiBoolValue() = default;

void MultiBoolValue::reset() {
    m_values.clear();
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setTristate(false);
    m_checkBox->setChecked(false);
}

void MultiBoolValue::set(bool* value) {
    // Without the blocker, showing the partial state would run onStateChanged(). That reads
    // anything but Checked as false and would overwrite the values collected so far: true followed
    // by false would turn the first one false.
    const QSignalBlocker blocker(m_checkBox);
    if (m_values.empty())
        m_checkBox->setChecked(*value);
    else if (*value != *m_values.front())
        m_checkBox->setCheckState(Qt::PartiallyChecked);
    m_values.push_back(value);
}

void MultiBoolValue::onStateChanged() {
    {
        const QSignalBlocker blocker(m_checkBox);
        // Showing the partial state made the box tristate, and further clicks would cycle through
        // three states. The click on a partial box has already led to checked; from here on it is
        // a plain on/off box again.
        m_checkBox->setTristate(false);
    }
    const bool checked = m_checkBox->checkState() == Qt::Checked;
    bool changed = false;
    for (bool* value : m_values) {
        if (*value != checked) {
            *value = checked;
            changed = true;
        }
    }
    if (changed)
        emit modified();
}

// ---- MultiVec3dValue

namespace {

// Two unset components (NaN) agree.
bool SameComponent(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

MultiVec3dValue::MultiVec3dValue(ExtendedLineEdit* x, ExtendedLineEdit* y, ExtendedLineEdit* z,
                                 QObject* parent)
    : MultiValueBase(parent), m_edits{x, y, z} {
    for (ExtendedLineEdit* edit : m_edits)
        edit->setValidator(new QDoubleValidator(this));
    connect(x, &QLineEdit::editingFinished, this, &MultiVec3dValue::onEditedX);
    connect(y, &QLineEdit::editingFinished, this, &MultiVec3dValue::onEditedY);
    connect(z, &QLineEdit::editingFinished, this, &MultiVec3dValue::onEditedZ);
}

MultiVec3dValue::~MultiVec3dValue() = default;

void MultiVec3dValue::reset() {
    m_values.clear();
    for (ExtendedLineEdit* edit : m_edits) {
        SetEmpty(edit, true);
        edit->setModified(false);
    }
}

void MultiVec3dValue::set(Vec<3, double>* value) {
    for (int i = 0; i < 3; ++i) {
        // Each axis is compared on its own: (1, 2, 3) and (1, 5, 3) show 1, the marker and 3.
        if (m_values.empty())
            SetValue(m_edits[i], (*value)[i], true);
        else if (!SameComponent((*value)[i], (*m_values.front())[i]))
            SetMultiValue(m_edits[i], true);
        // From here on only typing by the user may count as an edit, which edited() tells by this
        // flag.
        m_edits[i]->setModified(false);
    }
    m_values.push_back(value);
}

void MultiVec3dValue::markComplete(bool x, bool y, bool z) {
    markMissing(m_edits[0], x);
    markMissing(m_edits[1], y);
    markMissing(m_edits[2], z);
}

void MultiVec3dValue::onEditedX() {
    edited(0);
}

void MultiVec3dValue::onEditedY() {
    edited(1);
}

void MultiVec3dValue::onEditedZ() {
    edited(2);
}

void MultiVec3dValue::edited(int component) {
    // A field shows its number rounded: leaving it without typing must not write the rounded
    // value back.
    if (!m_edits[component]->isModified())
        return;
    // Cleared before parsing, so Return followed by leaving the field handles the same text once.
    m_edits[component]->setModified(false);
    bool ok = false;
    const double number = m_edits[component]->locale().toDouble(m_edits[component]->text(), &ok);
    // An emptied or unreadable field writes nothing, so a component can't be unset by deleting its
    // text.
    if (!ok)
        return;
    // Only this axis is written; the other two keep their values, even where these differ between
    // the objects.
    for (Vec<3, double>* value : m_values)
        (*value)[component] = number;
    emit modified();
}

// ---- MultiWktValue

MultiWktValue::MultiWktValue(CSLineEdit* edit, QObject* parent)
    : MultiValueBase(parent), m_lineEdit(edit) {
    connect(edit, &CSLineEdit::coordSysChanged, this, &MultiWktValue::onEdited);
}

MultiWktValue::~MultiWktValue() = default;

void MultiWktValue::reset() {
    m_values.clear();
    const QSignalBlocker blocker(m_lineEdit);
    SetEmpty(m_lineEdit, true);
    m_lineEdit->setCoordSysWkt(QString());
}

void MultiWktValue::set(std::wstring* value) {
    // onEdited() writes without comparing, so a coordSysChanged let through here would overwrite
    // the values collected so far.
    const QSignalBlocker blocker(m_lineEdit);
    if (m_values.empty()) {
        if (value->empty()) {
            SetEmpty(m_lineEdit, true);
            m_lineEdit->setCoordSysWkt(QString());
        } else {
            m_lineEdit->setCoordSysWkt(QString::fromStdWString(*value));
        }
    } else if (*value != *m_values.front()) {
        // The marker replaces the text, and the coordinate system is emptied as well, so the field
        // doesn't go on holding that of the first object.
        SetMultiValue(m_lineEdit, true);
        m_lineEdit->setCoordSysWkt(QString());
    }
    m_values.push_back(value);
}

// The mark takes the place of the globe on the field's own button, where the other editors add a
// button through markMissing().
void MultiWktValue::markComplete(bool complete) {
    m_lineEdit->setButtonIcon(complete ? QIcon(":/Icons/Common/Globe24x24.png")
                                       : m_missing->icon());
}

void MultiWktValue::onEdited() {
    const std::wstring wkt = m_lineEdit->coordSysWkt().toStdWString();
    for (std::wstring* value : m_values)
        *value = wkt;
    emit modified();
}

// ---- MultiValueToolTipEdit

MultiValueToolTipEdit::MultiValueToolTipEdit(ToolTipEdit* edit, QObject* parent)
    : MultiValueBase(parent), m_edit(edit) {
    // The two signals depend on each other: onEntered() must take the marker out before onEdited()
    // reads the text, or the marker would be stored as if typed.
    connect(edit, &ToolTipEdit::editingFinished, this, &MultiValueToolTipEdit::onEdited);
    connect(edit, &ToolTipEdit::editingStarted, this, &MultiValueToolTipEdit::onEntered);
}

MultiValueToolTipEdit::~MultiValueToolTipEdit() = default;

void MultiValueToolTipEdit::reset() {
    m_text.clear();
    m_values.clear();
    const QSignalBlocker blocker(m_edit);
    m_edit->clear();
}

// The marker is real text in the editor and not a placeholder, so it has to be removed before the
// user types. Gray without highlighting sets it apart from a value.
void MultiValueToolTipEdit::showMarker(const QString& marker) {
    m_edit->setHtmlHighlighting(false);
    m_edit->clear();
    m_edit->setTextColor(Qt::gray);
    m_edit->insertPlainText(marker);
}

void MultiValueToolTipEdit::set(std::wstring* value) {
    const QSignalBlocker blocker(m_edit);
    if (m_values.empty()) {
        if (value->empty()) {
            // m_text stays empty while a marker is shown; onEntered() and onEdited() go by that.
            showMarker(EmptyValueString());
        } else {
            m_text = QString::fromStdWString(*value);
            m_edit->setHtmlHighlighting(true);
            m_edit->clear();
            m_edit->setTextColor(m_edit->palette().color(QPalette::Text));
            m_edit->insertPlainText(m_text);
        }
    } else if (*value != *m_values.front()) {
        m_text.clear();
        showMarker(MultipleValuesString());
    }
    m_values.push_back(value);
}

void MultiValueToolTipEdit::onEntered() {
    const QSignalBlocker blocker(m_edit);
    // A real text stays for editing, only a marker has to make way.
    if (!m_text.isEmpty())
        return;
    m_edit->setHtmlHighlighting(true);
    m_edit->clear();
    m_edit->setTextColor(Qt::white);
    m_edit->insertPlainText(m_text);
}

void MultiValueToolTipEdit::onEdited() {
    const QString text = m_edit->toPlainText();
    // Entering a marker and leaving without typing gives empty text on both sides, so nothing is
    // written and differing values are kept.
    if (text != m_text) {
        for (std::wstring* value : m_values)
            *value = text.toStdWString();
        m_text = text;
        emit modified();
    }
    if (!m_text.isEmpty())
        return;
    // The emptied editor gets its marker back, chosen from the values themselves. After the user
    // erased a common text they are all empty and equal; after a mere visit to mixed values they
    // still differ.
    bool allEqual = true;
    // With no values the loop doesn't run, so front() is not touched and the empty marker is
    // chosen.
    for (std::wstring* value : m_values)
        allEqual = allEqual && *value == *m_values.front();
    const QSignalBlocker blocker(m_edit);
    showMarker(allEqual ? EmptyValueString() : MultipleValuesString());
}

} // namespace orv
