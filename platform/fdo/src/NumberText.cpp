#include "NumberText.h"

#include "Fdo/FdoStringUtility.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace fdo_internal {

namespace {
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Positional notation within this range of decimal exponents, exponent form
// outside it (where positional text would mostly be zeros).
constexpr int kMinPositionalExponent = -9;
constexpr int kMaxPositionalExponent = 14;

/// Rewrites shortest scientific text ("-1.25e+13") positionally when its
/// exponent lies in range; other text (and "inf", "nan") is kept.
std::string FdoForm(std::string sci) {
    const size_t e = sci.find('e');
    if (e == std::string::npos)
        return sci;
    const int exponent = std::atoi(sci.c_str() + e + 1);
    if (exponent < kMinPositionalExponent || exponent > kMaxPositionalExponent)
        return sci;
    std::string out;
    size_t i = 0;
    if (sci[0] == '-') {
        out += '-';
        i = 1;
    }
    std::string digits;
    for (; i < e; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    // The first digit stands for 10^exponent.
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits;
            out.append(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole);
            out += '.';
            out += digits.substr(whole);
        }
    }
    return out;
}
} // namespace

std::string DoubleToText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FloatToText(float value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string DoubleToFdoText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return FdoForm(std::string(buf, r.ptr));
}

std::string FloatToFdoText(float value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return FdoForm(std::string(buf, r.ptr));
}

bool TextToDouble(const std::string& text, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, CLocale());
    return end == text.c_str() + text.size();
}

bool TextToFloat(const std::string& text, float& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    value = strtof_l(text.c_str(), &end, CLocale());
    return end == text.c_str() + text.size();
}

std::string WideToUtf8(const std::wstring& text) {
    return FdoStringUtility::Utf8FromUnicode(text);
}

std::wstring AsciiToWide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace fdo_internal
