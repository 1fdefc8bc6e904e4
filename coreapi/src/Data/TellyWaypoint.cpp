/*
 * Builds the data that usage reports carry: a named waypoint holds shared states, and a state
 * holds a list of typed attributes. The C++ type of a value selects the addAttribute overload,
 * which wraps it in the matching attribute class. The value keeps its type until create turns it
 * into a name, a kind and a text for the store.
 */
#include "svcoreapi/Data/TellyWaypoint.h"

#include "Data/TellyAttribute.h"

#include <cwchar>
#include <sstream>

namespace orv {

namespace {

class TellyStringAttribute : public TellyAttribute {
public:
    TellyStringAttribute(const std::wstring& name, const std::wstring& value)
        : TellyAttribute(name), m_value(value) {}
    UsageDataStore::Attribute create() const override {
        return {name(), UsageDataStore::Kind::Text, m_value};
    }

private:
    std::wstring m_value;
};

class TellyIntAttribute : public TellyAttribute {
public:
    TellyIntAttribute(const std::wstring& name, std::int64_t value)
        : TellyAttribute(name), m_value(value) {}
    UsageDataStore::Attribute create() const override {
        // Written in plain decimal, so -42 becomes "-42".
        return {name(), UsageDataStore::Kind::Integer, std::to_wstring(m_value)};
    }

private:
    std::int64_t m_value;
};

class TellyDoubleAttribute : public TellyAttribute {
public:
    TellyDoubleAttribute(const std::wstring& name, double value)
        : TellyAttribute(name), m_value(value) {}
    UsageDataStore::Attribute create() const override {
        std::wostringstream text;
        // The classic locale fixes the decimal point as "." whatever the program's global locale
        // is. The stream's default precision keeps six significant digits: 1234567.0 becomes
        // "1.23457e+06".
        text.imbue(std::locale::classic());
        text << m_value;
        return {name(), UsageDataStore::Kind::Real, text.str()};
    }

private:
    double m_value;
};

class TellyBoolAttribute : public TellyAttribute {
public:
    TellyBoolAttribute(const std::wstring& name, bool value)
        : TellyAttribute(name), m_value(value) {}
    UsageDataStore::Attribute create() const override {
        return {name(), UsageDataStore::Kind::Boolean, m_value ? L"true" : L"false"};
    }

private:
    bool m_value;
};

} // namespace

// Each constructor creates a state with one attribute, handing the value to the overload of its
// own type; further ones are added with addAttribute.
TellyState::TellyState(const std::wstring& name, const std::wstring& attribute, bool value)
    : m_name(name) {
    addAttribute(attribute, value);
}

TellyState::TellyState(const std::wstring& name, const std::wstring& attribute, int value)
    : m_name(name) {
    addAttribute(attribute, value);
}

TellyState::TellyState(const std::wstring& name, const std::wstring& attribute, std::int64_t value)
    : m_name(name) {
    addAttribute(attribute, value);
}

TellyState::TellyState(const std::wstring& name, const std::wstring& attribute, double value)
    : m_name(name) {
    addAttribute(attribute, value);
}

TellyState::TellyState(const std::wstring& name, const std::wstring& attribute,
                       const std::wstring& value)
    : m_name(name) {
    addAttribute(attribute, value);
}

TellyState::TellyState(const std::wstring& name, const std::wstring& attribute,
                       const wchar_t* value)
    : m_name(name) {
    addAttribute(attribute, value);
}

// A copy gets its own list but shares the attribute objects. Adding an attribute to the copy
// leaves the original as it was.
TellyState::TellyState(const TellyState& other) = default;
TellyState& TellyState::operator=(const TellyState& other) = default;
TellyState::~TellyState() = default;

std::wstring TellyState::getName() const {
    return m_name;
}

const TellyState::Attributes& TellyState::getAttributes() const {
    return m_attributes;
}

void TellyState::addAttribute(const std::wstring& attribute, bool value) {
    m_attributes.push_back(std::make_shared<TellyBoolAttribute>(attribute, value));
}

void TellyState::addAttribute(const std::wstring& attribute, int value) {
    // The cast selects the 64-bit overload; without it this method would call itself without end.
    addAttribute(attribute, static_cast<std::int64_t>(value));
}

void TellyState::addAttribute(const std::wstring& attribute, std::int64_t value) {
    m_attributes.push_back(std::make_shared<TellyIntAttribute>(attribute, value));
}

void TellyState::addAttribute(const std::wstring& attribute, double value) {
    m_attributes.push_back(std::make_shared<TellyDoubleAttribute>(attribute, value));
}

void TellyState::addAttribute(const std::wstring& attribute, const std::wstring& value) {
    m_attributes.push_back(std::make_shared<TellyStringAttribute>(attribute, value));
}

// Without this overload a string literal would go to the bool one, because C++ prefers the
// built-in pointer-to-bool conversion over building a std::wstring.
void TellyState::addAttribute(const std::wstring& attribute, const wchar_t* value) {
    // Null becomes an empty text, as a std::wstring must not be built from a null pointer.
    addAttribute(attribute, std::wstring(value ? value : L""));
}

TellyWaypoint::TellyWaypoint(const std::wstring& name) : m_name(name) {}
// Copies share their states, so an attribute added to a state later shows up in both waypoints.
TellyWaypoint::TellyWaypoint(const TellyWaypoint& other) = default;
TellyWaypoint& TellyWaypoint::operator=(const TellyWaypoint& other) = default;
TellyWaypoint::~TellyWaypoint() = default;

std::wstring TellyWaypoint::getName() const {
    return m_name;
}

const TellyWaypoint::States& TellyWaypoint::getStates() const {
    return m_states;
}

// Null is stored as it is; removeState steps over such entries.
void TellyWaypoint::addState(const std::shared_ptr<TellyState>& state) {
    m_states.push_back(state);
}

// Removes only the first state of that name: from A, B, A, removing "A" leaves B, A. An unknown
// name changes nothing.
void TellyWaypoint::removeState(const std::wstring& name) {
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (*it && (*it)->getName() == name) {
            m_states.erase(it);
            // Must leave at once, since erase has invalidated the loop's iterator.
            return;
        }
    }
}

} // namespace orv
