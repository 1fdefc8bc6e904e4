#pragma once

#include "svframework/SvFrameworkExport.h"

#include <QString>
#include <QVariant>

class QSettings;

namespace orv {

// One preference: a settings key with a description, a default and a current value that is
// null until set or loaded.
class SVFRAMEWORK_EXPORT Setting {
public:
    Setting(const QString& group, const QString& name, const QString& description,
            const QVariant& defaultValue);

    const QString& group() const { return m_group; }
    const QString& name() const { return m_name; }
    const QString& description() const { return m_description; }
    // What value() gives while no value is set.
    const QVariant& defaultValue() const { return m_defaultValue; }

    // The current value, or the default while there is none.
    virtual const QVariant& value() const;
    virtual void setValue(const QVariant& value);
    virtual void clearValue();
    virtual void Load(QSettings& settings);
    // Writes the current value as it is, also when it is null.
    virtual void Save(QSettings& settings);

protected:
    QString key() const { return m_group + "/" + m_name; }

    QString m_group;
    QString m_name;
    QString m_description;
    QVariant m_value;
    QVariant m_defaultValue;
};

} // namespace orv
