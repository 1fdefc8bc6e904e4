#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class TellyAttribute;

// A named state of a usage-data waypoint with its typed attributes. Copies share the
// attributes.
class SVCOREAPI_EXPORT TellyState {
public:
    using Attributes = std::vector<std::shared_ptr<TellyAttribute>>;

    TellyState(const std::wstring& name, const std::wstring& attribute, bool value);
    // A 32-bit value is kept as a 64-bit one.
    TellyState(const std::wstring& name, const std::wstring& attribute, int value);
    TellyState(const std::wstring& name, const std::wstring& attribute, std::int64_t value);
    TellyState(const std::wstring& name, const std::wstring& attribute, double value);
    TellyState(const std::wstring& name, const std::wstring& attribute, const std::wstring& value);
    TellyState(const std::wstring& name, const std::wstring& attribute, const wchar_t* value);
    TellyState(const TellyState& other);
    TellyState& operator=(const TellyState& other);
    ~TellyState();

    std::wstring getName() const;
    const Attributes& getAttributes() const;

    void addAttribute(const std::wstring& attribute, bool value);
    void addAttribute(const std::wstring& attribute, int value);
    void addAttribute(const std::wstring& attribute, std::int64_t value);
    void addAttribute(const std::wstring& attribute, double value);
    void addAttribute(const std::wstring& attribute, const std::wstring& value);
    void addAttribute(const std::wstring& attribute, const wchar_t* value);

private:
    std::wstring m_name;
    Attributes m_attributes;
};

// A usage-data event: a name and its states in order. Copies share the states.
class SVCOREAPI_EXPORT TellyWaypoint {
public:
    using States = std::vector<std::shared_ptr<TellyState>>;

    explicit TellyWaypoint(const std::wstring& name);
    TellyWaypoint(const TellyWaypoint& other);
    TellyWaypoint& operator=(const TellyWaypoint& other);
    ~TellyWaypoint();

    std::wstring getName() const;
    const States& getStates() const;
    void addState(const std::shared_ptr<TellyState>& state);
    // Removes the first state of that name.
    void removeState(const std::wstring& name);

private:
    std::wstring m_name;
    States m_states;
};

} // namespace orv
