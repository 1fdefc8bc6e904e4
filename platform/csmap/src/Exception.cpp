/*
 * Joins message and details into one UTF-8 text, separated by a space if details exist.
 */
#include "csmap/Exception.h"

#include "Proj.h"

namespace csmap {

Exception::Exception(std::wstring message, std::wstring details)
    : m_message(std::move(message)), m_details(std::move(details)),
      m_what(detail::ToUtf8(m_message + (m_details.empty() ? L"" : L" " + m_details))) {}

} // namespace csmap
