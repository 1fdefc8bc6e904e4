#pragma once

#include "svcoreapi/Data/UsageDataStore.h"

#include <string>

namespace orv {

// One typed attribute of a usage-data state; it makes the store's form of itself.
class TellyAttribute {
public:
    explicit TellyAttribute(const std::wstring& name) : m_name(name) {}
    virtual ~TellyAttribute() = default;
    virtual UsageDataStore::Attribute create() const = 0;
    const std::wstring& name() const { return m_name; }

private:
    std::wstring m_name;
};

} // namespace orv
