#pragma once

#include <exception>
#include <string>

#include "csmap/CsMapExport.h"

namespace csmap {

// Failure of a coordinate-system operation. The message is the short text meant for users;
// the details say what the underlying library reported.
class CSMAP_EXPORT Exception : public std::exception {
public:
    Exception(std::wstring message, std::wstring details);

    const std::wstring& GetExceptionMessage() const { return m_message; }
    const std::wstring& GetDetails() const { return m_details; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    std::wstring m_message;
    std::wstring m_details;
    std::string m_what;
};

} // namespace csmap
