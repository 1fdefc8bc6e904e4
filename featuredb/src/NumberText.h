#pragma once

#include <cstdint>
#include <string>

// Number texts of the layer, independent of the process locale (the
// application may switch LC_NUMERIC; stored texts must not change with it).
namespace fdo {
namespace detail {

// "%.16g" of a double.
std::wstring FormatReal(double v);
// Decimal text of a 64-bit integer.
std::wstring FormatInt(std::int64_t v);
// "%0<width>.<precision>f" of a double.
std::wstring FormatFixed(double v, int width, int precision);

// Leading decimal integer of a text: blanks, an optional sign, digits;
// clamped to the 64-bit range; 0 when there is none. `end` receives the
// position after the number (the start when there is none).
std::int64_t ParseLeadingInt(const wchar_t* text, const wchar_t** end = nullptr);
// Leading decimal number: blanks, sign, digits, decimal point, exponent.
double ParseLeadingReal(const wchar_t* text, const wchar_t** end = nullptr);

// Units compared as unsigned numbers, a prefix first: <0, 0 or >0.
int CompareText(const wchar_t* a, const wchar_t* b);

} // namespace detail
} // namespace fdo
