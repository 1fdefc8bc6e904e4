#pragma once
// Locale-independent number text shared by the filter and WKT codecs.
#include <string>

namespace fdo_internal {

/// Shortest text that reads back as exactly `value` ("4.5", "1e+20", "inf").
std::string DoubleToText(double value);
std::string FloatToText(float value);
/// FDO's text of a number in filters, expressions and geometry text: the
/// shortest digits that read back as `value`, written positionally for
/// 1e-9 <= |value| < 1e15 ("12000000000000", "0.00000001", "12") and in
/// exponent form beyond ("1.2345678901234568e+20", "1e-10"); "inf", "-inf"
/// and "nan" as such.
std::string DoubleToFdoText(double value);
std::string FloatToFdoText(float value);
/// Reads the whole of `text` as a number in the C locale (overflow gives
/// infinity); false when any character is left over or nothing was read.
bool TextToDouble(const std::string& text, double& value);
bool TextToFloat(const std::string& text, float& value);
/// UTF-8 of wide text and back (every code point, never surrogates).
std::string WideToUtf8(const std::wstring& text);
std::wstring AsciiToWide(const std::string& text);

} // namespace fdo_internal
