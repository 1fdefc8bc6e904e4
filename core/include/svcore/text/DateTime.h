#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "Fdo/FdoDateTime.h"
#include "svcore/SvCoreExport.h"

namespace orv {

// Points in time as UTC ISO 8601 texts ("%Y-%m-%dT%H:%M:%SZ", or "%Y-%m-%d" for dates) and
// back. Time values are seconds since 1970-01-01 00:00:00 UTC; the range handled is
// 1970-01-01 00:00:00 up to 3000-12-31 23:59:59, and -1 stands for a refused time.
class SVCORE_EXPORT DateTime {
public:
    static std::wstring Now();
    static std::wstring Today();

    static std::wstring ToISO8601(const tm& time, bool dateOnly);
    // An empty text for a time value outside the range handled.
    static std::wstring ToISO8601(const int64_t& time, bool dateOnly);
    // Absent or negative fields count as 0; a day of 0 is the last day of the month before.
    static std::wstring ToISO8601(const FdoDateTime& time, bool dateOnly);

    static void ParseISO8601(const wchar_t* text, int64_t& out);
    static void ParseISO8601(const wchar_t* text, tm& out);
    static void ParseISO8601(const wchar_t* text, FdoDateTime& out);

    static void Convert(const tm& time, FdoDateTime& out);
    // Drops the fraction of the seconds and carries fields out of range (32 January is
    // 1 February); a time outside the range handled gives -1 in every field.
    static void Convert(const FdoDateTime& time, tm& out);

    static bool Validate(const std::wstring& text, bool dateOnly);

    DateTime& operator=(const DateTime&) { return *this; }

private:
    DateTime() {}
};

// The current time as "%Y-%m-%dT%H:%M:%SZ"; an empty text when it cannot be had.
SVCORE_EXPORT std::wstring ISO8601SystemTime();

} // namespace orv
