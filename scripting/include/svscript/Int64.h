#pragma once

#include <cstdint>

#include <QMetaType>

namespace velm {
namespace js {

// The script-facing signed 64-bit integer of feature ids, counts and sizes (meta type "Int64").
// A script number holds 53 bits exactly; the conversions warn where a value does not survive.
class Int64 {
public:
    Int64() = default;
    Int64(std::int64_t value) : m_value(value) {}

    operator std::int64_t() const { return m_value; }
    std::int64_t value() const { return m_value; }

private:
    std::int64_t m_value = 0;
};

} // namespace js
} // namespace velm

Q_DECLARE_METATYPE(velm::js::Int64)
