/*
 * Edits one string in several objects at once through a combo box, translating between the stored
 * keys and the texts shown for them. After reset(), one set() call per object narrows the choices
 * to those the objects share and shows the common text or the multiple-values marker. An edit that
 * matches a shared choice goes the other way, from text to key to the collected strings. The
 * validator holds the shared texts, and set() and onEdited() both read them from there. The
 * strings belong to the caller and must stay valid until the next reset().
 */
#include "svframework/Widgets/DataMapping/MultiStringListValue.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

#include "svframework/Widgets/DataMapping/ExtendedComboBox.h"

namespace orv {

InSetValidator::InSetValidator(QObject* parent) : QValidator(parent) {}

InSetValidator::~InSetValidator() = default;

QValidator::State InSetValidator::validate(QString& input, int&) const {
    if (input.isEmpty() || m_set.contains(input))
        return Acceptable;
    // The beginning of a member may still grow into it: with "Gauss" in the set, "Ga" is
    // intermediate and "Gx" invalid.
    for (const QString& member : m_set)
        if (member.startsWith(input, Qt::CaseSensitive))
            return Intermediate;
    return Invalid;
}

void InSetValidator::fixup(QString& input) const {
    if (input.isEmpty() && m_set.contains(QString()))
        return;
    QString found;
    bool any = false;
    for (const QString& member : m_set) {
        if (member.startsWith(input, Qt::CaseSensitive)) {
            found = member;
            any = true;
        }
    }
    if (any)
        input = found;
}

MultiStringListValue::MultiStringListValue(ExtendedComboBox* box, QObject* parent,
                                           const QMap<std::wstring, QString>& displayNames)
    : MultiValueEditableComboBox(box, parent), m_names(displayNames),
      m_validator(new InSetValidator(this)) {
    box->lineEdit()->setValidator(m_validator);
    connect(box, &QComboBox::editTextChanged, this, &MultiStringListValue::onEdited);
}

MultiStringListValue::~MultiStringListValue() = default;

QString MultiStringListValue::displayText(const std::wstring& key) {
    auto it = m_names.find(key);
    // A key without a name is entered with an empty one, so onEdited() can find it again by that
    // text.
    if (it == m_names.end())
        it = m_names.insert(key, QString());
    return it.value();
}

void MultiStringListValue::reset() {
    m_values.clear();
    m_validator->setSet(QSet<QString>());
    const QSignalBlocker blocker(m_comboBox);
    m_comboBox->clear();
    SetEmpty(m_comboBox->lineEdit(), true);
}

void MultiStringListValue::set(std::wstring* value, const std::set<std::wstring>& choices) {
    const QSignalBlocker blocker(m_comboBox);
    QSet<QString> texts;
    for (const std::wstring& key : choices)
        texts.insert(displayText(key));
    // The first object brings its whole set, later ones can only shrink it: {A, B, C} and then {B,
    // C, D} leave {B, C}.
    if (m_values.empty())
        m_validator->setSet(texts);
    else
        m_validator->setSet(QSet<QString>(m_validator->set()).intersect(texts));

    m_comboBox->clear();
    QStringList items = m_validator->set().values();
    items.sort();
    m_comboBox->addItems(items);

    const std::wstring& first = m_values.empty() ? *value : *m_values.front();
    // The refill above wipes the field, so the marker is worked out anew from all values: for a,
    // b, a the third equals the first, yet the second still differs.
    bool same = *value == first;
    for (const std::wstring* earlier : m_values)
        same = same && *earlier == first;
    if (same)
        SetValue(m_comboBox, displayText(*value), true);
    else
        SetMultiValue(m_comboBox->lineEdit(), true);

    m_comboBox->setEnabled(m_validator->set().size() > 1);
    m_values.push_back(value);
}

void MultiStringListValue::onEdited() {
    const QString text = m_comboBox->lineEdit()->text();
    // Half-typed text is not a choice yet and must not reach the values.
    if (!m_validator->set().contains(text))
        return;
    // Keys come in ascending order: several keys of one text write the first.
    std::wstring key;
    bool found = false;
    for (auto it = m_names.cbegin(); it != m_names.cend() && !found; ++it) {
        if (it.value() == text) {
            key = it.key();
            found = true;
        }
    }
    if (!found)
        return;
    bool changed = false;
    for (std::wstring* value : m_values) {
        if (*value != key) {
            *value = key;
            changed = true;
        }
    }
    if (changed)
        emit modified();
}

} // namespace orv
