/*
 * Converts numbers to wide text and back with to_chars and from_chars, which ignore the locale,
 * and compares wide texts unit by unit. The parsers read the longest number at the start of a text
 * and report where it ends, so a caller can go on from there.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>
#include <system_error>

namespace fdo {
namespace detail {

namespace {

std::wstring Widen(const char* begin, const char* end) {
    return std::wstring(begin, end);
}

bool IsBlank(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}
bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

} // namespace

// Sixteen significant digits hide binary noise: 0.1 + 0.2 is written as 0.3, not
// 0.30000000000000004.
std::wstring FormatReal(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 16);
    return Widen(buf, r.ptr);
}

std::wstring FormatInt(std::int64_t v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return Widen(buf, r.ptr);
}

std::wstring FormatFixed(double v, int width, int precision) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, precision);
    // A precision too large for the buffer gives an empty text.
    if (r.ec != std::errc())
        return std::wstring();
    std::wstring text = Widen(buf, r.ptr);
    if (!std::isfinite(v))
        return text;
    // Zeros go in behind the sign: -1.5 with width 8 and precision 2 is first "-1.50", then
    // "-0001.50".
    const size_t signLen = (!text.empty() && text[0] == L'-') ? 1 : 0;
    if (static_cast<int>(text.size()) < width)
        text.insert(signLen, width - text.size(), L'0');
    return text;
}

std::int64_t ParseLeadingInt(const wchar_t* text, const wchar_t** end) {
    if (end)
        *end = text;
    if (!text)
        return 0;
    const wchar_t* p = text;
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    if (!IsDigit(*p))
        return 0;
    // Accumulate as a negative number so that the smallest integer fits.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t acc = 0;
    bool overflow = false;
    for (; IsDigit(*p); ++p) {
        const int digit = *p - L'0';
        // The bound is the last acc that can take this digit: at -922337203685477580 a final 8
        // still fits, a 9 does not. After an overflow the loop keeps running so that p passes the
        // remaining digits.
        if (acc < (lowest + digit) / 10)
            overflow = true;
        else
            acc = acc * 10 - digit;
    }
    if (end)
        *end = p;
    if (overflow)
        return negative ? lowest : std::numeric_limits<std::int64_t>::max();
    // 9223372036854775808 without a minus reaches lowest, which has no positive counterpart, so it
    // is clamped.
    if (!negative)
        return acc == lowest ? std::numeric_limits<std::int64_t>::max() : -acc;
    return acc;
}

double ParseLeadingReal(const wchar_t* text, const wchar_t** end) {
    if (end)
        *end = text;
    if (!text)
        return 0;
    const wchar_t* p = text;
    while (IsBlank(*p))
        ++p;
    std::string number;
    // A plus is skipped without being copied, because from_chars does not accept one.
    if (*p == L'+' || *p == L'-') {
        if (*p == L'-')
            number += '-';
        ++p;
    }
    int digits = 0;
    for (; IsDigit(*p); ++p, ++digits)
        number += static_cast<char>(*p);
    if (*p == L'.') {
        const wchar_t* q = p + 1;
        std::string fraction = ".";
        int fractionDigits = 0;
        for (; IsDigit(*q); ++q, ++fractionDigits)
            fraction += static_cast<char>(*q);
        // A point belongs to the number if a digit stands on either side: "5." and ".5" are read,
        // a lone "." is not.
        if (digits + fractionDigits > 0) {
            number += fraction;
            digits += fractionDigits;
            p = q;
        }
    }
    if (digits == 0)
        return 0;
    if (*p == L'e' || *p == L'E') {
        const wchar_t* q = p + 1;
        std::string exponent = "e";
        if (*q == L'+' || *q == L'-')
            exponent += static_cast<char>(*q++);
        // An e without digits is left unread: "2em" gives 2 with the end at the e.
        if (IsDigit(*q)) {
            for (; IsDigit(*q); ++q)
                exponent += static_cast<char>(*q);
            number += exponent;
            p = q;
        }
    }
    double v = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Keep the C library's answer for numbers beyond the double range.
        const bool negative = number[0] == '-';
        // 1e-400 has a minus after its e and becomes 0, while 1e400 becomes infinity.
        const size_t e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            v = -v;
    }
    if (end)
        *end = p;
    return v;
}

int CompareText(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        // The casts keep units of a signed wchar_t from comparing as negative.
        const auto ua = static_cast<std::uint32_t>(*a);
        const auto ub = static_cast<std::uint32_t>(*b);
        if (ua != ub)
            return ua < ub ? -1 : 1;
        if (ua == 0)
            return 0;
    }
}

} // namespace detail
} // namespace fdo
