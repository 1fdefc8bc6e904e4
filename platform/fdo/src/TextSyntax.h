#pragma once
// Lexical rules shared by the filter parser and the text writer, so that what
// one writes the other reads.
#include "Fdo/FdoFilter.h"

#include <string>
#include <utility>
#include <vector>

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

/// The order of declarations a filter was parsed with, kept on its root.
struct FilterDeclarations {
    static void Set(FdoFilter& f, std::vector<std::wstring> names) {
        f.m_declared = std::move(names);
    }
    static const std::vector<std::wstring>& Get(const FdoFilter& f) { return f.m_declared; }
};

} // namespace fdo_internal
