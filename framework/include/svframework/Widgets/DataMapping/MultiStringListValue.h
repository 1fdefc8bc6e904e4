#pragma once

#include <set>
#include <string>
#include <vector>

#include <QMap>
#include <QSet>
#include <QString>
#include <QValidator>

#include "svframework/SvFrameworkExport.h"
#include "svframework/Widgets/DataMapping/MultiValueBase.h"

namespace orv {

// Accepts only the texts of its set (and the empty text); a text that begins one of them is
// still being typed.
class SVFRAMEWORK_EXPORT InSetValidator : public QValidator {
    Q_OBJECT

public:
    explicit InSetValidator(QObject* parent = nullptr);
    ~InSetValidator() override;

    State validate(QString& input, int& position) const override;
    // Completes a started text to a member that begins with it.
    void fixup(QString& input) const override;

    const QSet<QString>& set() const { return m_set; }
    void setSet(const QSet<QString>& set) { m_set = set; }

private:
    QSet<QString> m_set;
};

// One key out of the keys each selected configuration allows, shown by its display text. The
// combo box offers the choices all configurations allow, sorted, and is enabled only when
// there are at least two.
class SVFRAMEWORK_EXPORT MultiStringListValue : public MultiValueEditableComboBox {
    Q_OBJECT

public:
    MultiStringListValue(ExtendedComboBox* box, QObject* parent,
                         const QMap<std::wstring, QString>& displayNames);
    ~MultiStringListValue() override;

    void reset() override;
    // The key field of one configuration and the keys that configuration allows.
    virtual void set(std::wstring* value, const std::set<std::wstring>& choices);

    InSetValidator* validator() const { return m_validator; }

protected slots:
    virtual void onEdited();

private:
    QString displayText(const std::wstring& key);

    std::vector<std::wstring*> m_values;
    QMap<std::wstring, QString> m_names;
    InSetValidator* m_validator;
};

} // namespace orv
