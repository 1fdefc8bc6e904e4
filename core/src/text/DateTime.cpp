/*
 * Converts between seconds since 1970, tm, FdoDateTime and ISO 8601 text, all in UTC. BreakDown
 * and MakeTime are the two gates between seconds and fields, and both accept just the range from 0
 * to kLastTime. Outside it a time value becomes -1 and a tm has -1 in its fields. Parsing runs
 * from text to seconds to tm to FdoDateTime, so the later forms inherit the range check of the
 * first.
 */
#include "svcore/text/DateTime.h"
#include "svcore/text/Utf8.h"

#include <cwchar>

namespace orv {

namespace {

// 3000-12-31 23:59:59 UTC, the last second the conversions accept.
const int64_t kLastTime = 32535215999LL;

// Breaks a time value down in UTC; outside the range every field becomes -1.
bool BreakDown(int64_t value, tm& out) {
    if (value >= 0 && value <= kLastTime) {
        const time_t t = static_cast<time_t>(value);
        if (gmtime_r(&t, &out))
            return true;
    }
    // ParseISO8601 and Convert ignore the return value, so these fields are how their callers
    // learn of an invalid time.
    out.tm_sec = out.tm_min = out.tm_hour = out.tm_mday = out.tm_mon = out.tm_year = -1;
    out.tm_wday = out.tm_yday = out.tm_isdst = -1;
    return false;
}

// Makes a time value of a broken-down UTC time (fields out of range carry over); -1 for
// times before 1970 or after 3000, which glibc would otherwise accept.
int64_t MakeTime(tm value) {
    // The tm is a copy, so timegm's corrections do not reach the caller. It turns 31 April into 1
    // May, for example.
    value.tm_isdst = 0;
    const int64_t t = static_cast<int64_t>(timegm(&value));
    if (t < 0 || t > kLastTime)
        return -1;
    return t;
}

// strftime converts no time zone and the Z is plain text, so the fields must already be in UTC.
std::wstring Format(const tm& time, bool dateOnly) {
    char text[64];
    const size_t size =
        std::strftime(text, sizeof(text), dateOnly ? "%Y-%m-%d" : "%Y-%m-%dT%H:%M:%SZ", &time);
    return A2W_SLOW(std::string(text, size));
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Compares a text with a shape in which '9' stands for one ASCII digit.
bool HasShape(const std::wstring& text, const wchar_t* shape) {
    const size_t size = std::wcslen(shape);
    if (text.size() != size)
        return false;
    for (size_t i = 0; i < size; ++i) {
        // Characters other than '9' must match exactly, so a lower-case 't' or 'z' is refused.
        if (shape[i] == L'9' ? !IsDigit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
}

} // namespace

std::wstring DateTime::Now() {
    return ToISO8601(static_cast<int64_t>(std::time(nullptr)), false);
}

std::wstring DateTime::Today() {
    return ToISO8601(static_cast<int64_t>(std::time(nullptr)), true);
}

// Formats the fields as given, without the range check of the overload for seconds.
std::wstring DateTime::ToISO8601(const tm& time, bool dateOnly) {
    return Format(time, dateOnly);
}

std::wstring DateTime::ToISO8601(const int64_t& time, bool dateOnly) {
    tm broken{};
    // An invalid time, including the -1 from a failed parse, gives an empty text.
    if (!BreakDown(time, broken))
        return std::wstring();
    return Format(broken, dateOnly);
}

std::wstring DateTime::ToISO8601(const FdoDateTime& time, bool dateOnly) {
    tm value{};
    // A year that is not positive becomes 1900, which MakeTime refuses, so the text comes out
    // empty.
    value.tm_year = time.year > 0 ? time.year - 1900 : 0;
    value.tm_mon = time.month > 0 ? time.month - 1 : 0;
    value.tm_mday = time.day > 0 ? time.day : 0;
    value.tm_hour = time.hour > 0 ? time.hour : 0;
    value.tm_min = time.minute > 0 ? time.minute : 0;
    // The cast drops fractions: 59.9 seconds become 59.
    value.tm_sec = time.seconds > 0 ? static_cast<int>(time.seconds) : 0;
    return ToISO8601(MakeTime(value), dateOnly);
}

void DateTime::ParseISO8601(const wchar_t* text, int64_t& out) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // swscanf returns the number of fields it read, so null text or text without a leading number
    // gives -1. Reading stops after the seconds, and the fields are taken as UTC.
    if (!text || std::swscanf(text, L"%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                              &second) < 1) {
        out = -1;
        return;
    }
    tm value{};
    // tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
    value.tm_year = year - 1900;
    value.tm_mon = month - 1;
    value.tm_mday = day;
    value.tm_hour = hour;
    value.tm_min = minute;
    value.tm_sec = second;
    out = MakeTime(value);
}

// The detour through seconds normalises the fields and fills in the weekday and day of the year.
void DateTime::ParseISO8601(const wchar_t* text, tm& out) {
    int64_t value = -1;
    ParseISO8601(text, value);
    out = tm{};
    BreakDown(value, out);
}

void DateTime::ParseISO8601(const wchar_t* text, FdoDateTime& out) {
    tm value{};
    ParseISO8601(text, value);
    Convert(value, out);
}

// Copies field by field without a check: a tm full of -1 comes out as year 1899, month 0 and -1 in
// the rest.
void DateTime::Convert(const tm& time, FdoDateTime& out) {
    out.year = static_cast<FdoInt16>(time.tm_year + 1900);
    out.month = static_cast<FdoInt8>(time.tm_mon + 1);
    out.day = static_cast<FdoInt8>(time.tm_mday);
    out.hour = static_cast<FdoInt8>(time.tm_hour);
    out.minute = static_cast<FdoInt8>(time.tm_min);
    out.seconds = static_cast<FdoFloat>(time.tm_sec);
}

void DateTime::Convert(const FdoDateTime& time, tm& out) {
    tm value{};
    value.tm_year = time.year - 1900;
    value.tm_mon = time.month - 1;
    value.tm_mday = time.day;
    value.tm_hour = time.hour;
    value.tm_min = time.minute;
    value.tm_sec = static_cast<int>(time.seconds);
    out = tm{};
    // Unlike the other direction, this one normalises the fields, and times outside the range
    // become -1 throughout.
    BreakDown(MakeTime(value), out);
}

// Tests the shape, not the calendar: 2024-13-45 passes as a date.
bool DateTime::Validate(const std::wstring& text, bool dateOnly) {
    return HasShape(text, dateOnly ? L"9999-99-99" : L"9999-99-99T99:99:99Z");
}

std::wstring ISO8601SystemTime() {
    const time_t now = std::time(nullptr);
    tm broken{};
    if (!gmtime_r(&now, &broken))
        return std::wstring();
    char text[32];
    // The text takes 20 characters. strftime returns 0 when its buffer is too small.
    const size_t size = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &broken);
    if (size == 0)
        return std::wstring();
    return A2W_SLOW(std::string(text, size));
}

} // namespace orv
