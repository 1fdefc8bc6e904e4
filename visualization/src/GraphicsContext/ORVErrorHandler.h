#pragma once

#include <string>

#include "Vesk/Objects.h"

namespace orv {

// Routes the graphics system's error and warning reports into the log (never thrown).
class ORVErrorHandler : public Vesk::Objects::IErrorHandler {
public:
    explicit ORVErrorHandler(bool reportWarnings) : m_reportWarnings(reportWarnings) {}
    ~ORVErrorHandler() override;
    void Report(const std::wstring& category, const std::wstring& message,
                const std::wstring& detail1, const std::wstring& detail2) override;

    // The log text of a report; empty when the report is dropped.
    static std::wstring Format(const std::wstring& category, const std::wstring& message,
                               const std::wstring& detail1, const std::wstring& detail2,
                               bool reportWarnings);

private:
    bool m_reportWarnings;
};

} // namespace orv
