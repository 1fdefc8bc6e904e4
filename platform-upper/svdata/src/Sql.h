#pragma once

#include <string>

namespace orv {
namespace sql {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text, int bytes = -1);

// A name read from outside (template, cloned schema, caller) becomes an
// identifier only when it is not empty and holds no control character.
bool IsAcceptableName(const std::wstring& name);
// "name" with embedded quotes doubled: the only way names reach SQL text.
std::string Quote(const std::wstring& name);

} // namespace sql
} // namespace orv
