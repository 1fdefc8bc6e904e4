#pragma once

#include "svframework/Setting.h"

#include <cstdint>

namespace orv {

// A whole-number preference with limits and a unit factor: the stored number times the factor
// is the quantity meant (512 with the factor "MB" is 536870912 bytes).
class SVFRAMEWORK_EXPORT NumericSetting : public Setting {
public:
    enum Unit : std::int32_t {
        None = 1,
        K = 1000,
        KB = 1024,
        M = 1000000,
        MB = 1048576,
        G = 1000000000,
        GB = 1073741824,
    };

    NumericSetting(const QString& group, const QString& name, const QString& description,
                   std::int64_t defaultValue, std::int64_t minimum, std::int64_t maximum,
                   Unit unit);

    int unit() const { return m_unit; }
    int min() const { return static_cast<int>(m_minimum); }
    int max() const { return static_cast<int>(m_maximum); }
    // Empty for a factor outside the six named ones.
    QString unitString() const;
    std::int64_t normedValue() const;

    void setValue(const QVariant& value) override;
    // A stored text that is no number leaves the current value null, so the default applies.
    void Load(QSettings& settings) override;

private:
    std::int32_t m_unit;
    std::int64_t m_minimum;
    std::int64_t m_maximum;
};

} // namespace orv
