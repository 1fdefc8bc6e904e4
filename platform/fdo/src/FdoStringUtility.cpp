/*
 * Converts text between wide strings and UTF-8 by handing pointer ranges to the svutf8 engine. A
 * null pointer gives an empty result, and the overloads that fill a caller's string clear it
 * first.
 */
#include "Fdo/FdoStringUtility.h"

#include <cstring>
#include <cwchar>

#include "svutf8/Utf8Engine.h"

std::string FdoStringUtility::Utf8FromUnicode(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

void FdoStringUtility::Utf8FromUnicode(const wchar_t* text, std::string& out) {
    out.clear();
    if (text)
        svutf8::AppendUtf8(out, text, text + std::wcslen(text));
}

std::wstring FdoStringUtility::UnicodeFromUtf8(const char* text, size_t length) {
    return text ? svutf8::FromUtf8(text, text + length) : std::wstring();
}

void FdoStringUtility::UnicodeFromUtf8(const char* text, size_t length, std::wstring& out) {
    out.clear();
    if (text)
        svutf8::AppendWide(out, text, text + length);
}

// The length comes from strlen, so the text ends at the first zero byte.
std::wstring FdoStringUtility::UnicodeFromUtf8(const char* text) {
    return text ? UnicodeFromUtf8(text, std::strlen(text)) : std::wstring();
}
