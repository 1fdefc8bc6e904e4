#pragma once

#include <string>

// Paths as text: joining and separator forms, with no file-system access and no logging, so
// that the logger can place its folder without the file utilities (which log).
namespace orv::pathtext {

bool IsSeparator(wchar_t c);

// Appends a text to a path in slash form: one "/" between the two unless either side
// already supplies a separator (or the path ends with a drive colon).
void AppendPath(std::wstring& path, const std::wstring& text);

// The text with every "\" turned into "/".
std::wstring SlashForm(const std::wstring& text);

// first and second joined in slash form.
std::wstring ConcatPaths(const std::wstring& first, const std::wstring& second);

} // namespace orv::pathtext
