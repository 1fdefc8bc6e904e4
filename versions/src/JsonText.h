#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {
namespace jsontext {

// Appends UTF-8 text escaped for a JSON string (without the quotes): tab, line feed, form
// feed, carriage return, double quote and backslash as their short escapes, every other
// control character as \u00XX.
void AppendEscaped(std::string& out, const char* text, std::size_t length);
inline void AppendEscaped(std::string& out, const std::string& text) {
    AppendEscaped(out, text.data(), text.size());
}
// A double of a value column: the shortest text that reads back as the same double, always
// a JSON float ("2.0", "0.1", "1e+300"); NaN and the infinities, which JSON cannot hold, as
// null. Independent of the locale.
void AppendDouble(std::string& out, double value);
// A coordinate: 17 significant digits as "%.17g" in the C locale.
void AppendCoordinate(std::string& out, double value);
void AppendInt64(std::string& out, std::int64_t value);

} // namespace jsontext
} // namespace orv
