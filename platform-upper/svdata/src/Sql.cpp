/*
 * Converts text between wide and UTF-8 form, and checks and quotes names for SQL.
 */
#include "Sql.h"

#include "Fdo/FdoStringUtility.h"

namespace orv {
namespace sql {

std::string ToUtf8(const std::wstring& text) {
    return FdoStringUtility::Utf8FromUnicode(text);
}

// A negative `bytes` means the text ends at its terminator.
std::wstring FromUtf8(const char* text, int bytes) {
    if (!text)
        return std::wstring();
    if (bytes < 0)
        return FdoStringUtility::UnicodeFromUtf8(text);
    return FdoStringUtility::UnicodeFromUtf8(text, static_cast<size_t>(bytes));
}

bool IsAcceptableName(const std::wstring& name) {
    if (name.empty())
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0))
            return false;
    }
    return true;
}

// Works on bytes, as UTF-8 never uses the quote's byte inside a longer character: a"b becomes
// "a""b".
std::string Quote(const std::wstring& name) {
    std::string out = "\"";
    for (char c : ToUtf8(name)) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace sql
} // namespace orv
