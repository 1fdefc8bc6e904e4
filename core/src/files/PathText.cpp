/*
 * Joins path pieces as text: AppendPath does the work, and SlashForm and ConcatPaths build on it.
 * SlashForm appends to an empty path, so it too drops a leading "//:".
 */
#include "files/PathText.h"

namespace orv::pathtext {

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

void AppendPath(std::wstring& path, const std::wstring& text) {
    size_t start = 0;
    if (text.compare(0, 3, L"//:") == 0)
        start = 3;
    if (start >= text.size())
        return;
    // "C:" and "a\b" join without a slash after the colon, as "C:a/b".
    if (!path.empty() && !IsSeparator(text[start]) && path.back() != L'/' && path.back() != L':')
        path += L'/';
    for (size_t i = start; i < text.size(); ++i)
        path += text[i] == L'\\' ? L'/' : text[i];
}

std::wstring SlashForm(const std::wstring& text) {
    std::wstring path;
    AppendPath(path, text);
    return path;
}

std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second) {
    std::wstring path = SlashForm(first);
    AppendPath(path, second);
    return path;
}

} // namespace orv::pathtext
