#pragma once
// Text conversions and the exceptions of the provider families.
#include "Fdo/FdoTypes.h"

#include <cstddef>
#include <string>

namespace provider_support {

std::string ToUtf8(const std::wstring& text);
/// Null gives the empty text.
std::string ToUtf8(FdoString* text);
/// The same into `out`, whose storage is reused: for text written row after row.
void ToUtf8(FdoString* text, std::string& out);
/// Reads up to the first NUL; null gives the empty text.
std::wstring FromUtf8(const char* text);
std::wstring FromUtf8(const char* text, size_t length);
std::wstring FromUtf8(const std::string& text);
/// The same into `out`, whose storage is reused.
void FromUtf8(const std::string& text, std::wstring& out);

[[noreturn]] void ThrowCommand(const std::wstring& message);
[[noreturn]] void ThrowConnection(const std::wstring& message);
[[noreturn]] void ThrowSchema(const std::wstring& message);

} // namespace provider_support
