#pragma once

#include <string>

namespace orv {
namespace internal {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace internal
} // namespace orv
