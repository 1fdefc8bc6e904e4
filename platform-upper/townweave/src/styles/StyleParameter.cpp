/*
 * Converts parameter types and real numbers to and from text. Both type conversions share one name
 * table indexed by the enum value, and ParseReal reads back what FormatReal writes for finite
 * numbers. TypeFromName and ParseReal return false on text they don't accept and leave the output
 * argument untouched.
 */
#include "townweave/styles/StyleParameter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Townweave {
namespace APIStyles {

namespace {
// The entries must stand in the order of the enum, with StyleRef last, as both lookups stop there.
const wchar_t* const kParameterTypeNames[] = {L"text",  L"integer", L"real",    L"boolean",
                                              L"color", L"file",    L"styleref"};
}

const wchar_t* StyleParameter::TypeName(Type type) {
    const int i = static_cast<int>(type);
    return i >= 0 && i <= static_cast<int>(StyleRef) ? kParameterTypeNames[i] : L"text";
}

bool StyleParameter::TypeFromName(const std::wstring& name, Type& type) {
    for (int i = 0; i <= static_cast<int>(StyleRef); ++i)
        if (name == kParameterTypeNames[i]) {
            type = static_cast<Type>(i);
            return true;
        }
    return false;
}

std::wstring StyleParameter::FormatReal(double value) {
    char buffer[64];
    // to_chars ignores the locale and gives the shortest text that reads back exactly.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so r.ptr marks the end.
    return std::wstring(buffer, r.ptr);
}

bool StyleParameter::ParseReal(const std::wstring& text, double& value) {
    std::string narrow;
    for (wchar_t c : text) {
        if (c > 0x7F)
            return false;
        narrow.push_back(static_cast<char>(c));
    }
    if (narrow.empty())
        return false;
    const char* begin = narrow.c_str();
    const char* end = begin + narrow.size();
    double parsed = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, parsed);
    // The whole text must be used up: "1.5m" stops at the m and fails, while "inf" parses but is
    // not finite.
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace APIStyles
} // namespace Townweave
