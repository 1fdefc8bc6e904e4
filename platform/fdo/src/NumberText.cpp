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
