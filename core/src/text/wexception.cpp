/*
 * An exception with a wide message, whose narrow form is converted on the first what() call and
 * cached in m_narrow.
 */
#include "svcore/text/wexception.h"

#include "svcore/text/StringUtils.h"

namespace orv {

wexception::wexception() = default;

wexception::wexception(const std::wstring& message) : m_message(message) {}

wexception::wexception(const wexception& other)
    : std::exception(other), m_message(other.m_message) {}

wexception& wexception::operator=(const wexception& other) {
    if (this != &other) {
        m_message = other.m_message;
        // The cached text belongs to the old message; left in place, what() would keep returning
        // it.
        m_narrow.clear();
    }
    return *this;
}

wexception::~wexception() = default;

const char* wexception::what() const noexcept {
    if (m_narrow.empty() && !m_message.empty()) {
        try {
            m_narrow = StringUtils::WString2AnsiString(m_message);
        } catch (...) {
            // what() is noexcept, so an exception escaping the conversion would terminate the
            // program.
            return "";
        }
    }
    return m_narrow.c_str();
}

const wchar_t* wexception::message() const {
    return m_message.c_str();
}

} // namespace orv
