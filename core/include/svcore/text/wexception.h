#pragma once

#include <exception>
#include <string>

#include "svcore/SvCoreExport.h"

namespace orv {

// The exception core functions throw where they throw at all; callers show or log message().
class SVCORE_EXPORT wexception : public std::exception {
public:
    wexception();
    explicit wexception(const std::wstring& message);
    wexception(const wexception& other);
    wexception& operator=(const wexception& other);
    ~wexception() override;

    // The message in code page 1252, converted on the first call and kept.
    const char* what() const noexcept override;
    virtual const wchar_t* message() const;

private:
    std::wstring m_message;
    mutable std::string m_narrow;
};

} // namespace orv
