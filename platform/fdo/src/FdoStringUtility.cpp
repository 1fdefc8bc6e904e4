#include "Fdo/FdoStringUtility.h"

#include <cstring>

#include "svutf8/Utf8Engine.h"

std::string FdoStringUtility::Utf8FromUnicode(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

std::wstring FdoStringUtility::UnicodeFromUtf8(const char* text, size_t length) {
    return text ? svutf8::FromUtf8(text, text + length) : std::wstring();
}

void FdoStringUtility::UnicodeFromUtf8(const char* text, size_t length, std::wstring& out) {
    out.clear();
    if (text)
        svutf8::AppendWide(out, text, text + length);
}

std::wstring FdoStringUtility::UnicodeFromUtf8(const char* text) {
    return text ? UnicodeFromUtf8(text, std::strlen(text)) : std::wstring();
}
