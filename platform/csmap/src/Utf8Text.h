#pragma once

// Text conversion of the layer, over the project's one UTF-8 engine (the layer sits below
// the feature-data layer, so it takes the engine's header rather than a library).

#include <cstring>
#include <string>

#include "svutf8/Utf8Engine.h"

namespace csmap {
namespace detail {

inline std::string ToUtf8(const std::wstring& text) {
    return svutf8::ToUtf8(text.data(), text.data() + text.size());
}

// Null gives an empty text.
inline std::wstring FromUtf8(const char* text) {
    return text ? svutf8::FromUtf8(text, text + std::strlen(text)) : std::wstring();
}

} // namespace detail
} // namespace csmap
