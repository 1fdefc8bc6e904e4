#pragma once
// Lexical rules shared by the filter parser and the text writer, so that what
// one writes the other reads.
#include <string>

namespace fdo_internal {

bool IsNameStart(wchar_t c);
bool IsNameChar(wchar_t c);
/// Length of the unquoted name at `s` (parts joined by '.' and one schema ':').
size_t ScanName(const std::wstring& s, size_t at);
/// Reserved words (compared without case).
bool IsKeyword(const std::wstring& word);
/// The identifier as written: bare when it reads back as itself, else in
/// double quotes with inner quotes doubled.
std::wstring QuoteIdentifier(const std::wstring& text);
/// Single-quoted string with inner quotes doubled.
std::wstring QuoteString(const std::wstring& text);
/// True when `text` is a bare simple name (no scope), not a keyword.
bool IsPlainName(const std::wstring& text);

} // namespace fdo_internal
