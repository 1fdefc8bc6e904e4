#include "svcore/runtime/CNumberText.h"

#include <charconv>
#include <cmath>

namespace orv {

namespace {

std::string Convert(double value, std::chars_format format, int precision) {
    // Non-finite values are spelled as printf spells them.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The longest fixed form: 309 integer digits, a sign, a point and the decimals.
    std::string text(400 + static_cast<size_t>(precision < 0 ? 0 : precision), '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, format,
                                      precision < 0 ? 0 : precision);
    text.resize(result.ec == std::errc() ? static_cast<size_t>(result.ptr - text.data()) : 0);
    return text;
}

} // namespace

std::string CNumberText::General(double value, int significantDigits) {
    return Convert(value, std::chars_format::general, significantDigits);
}

std::string CNumberText::Fixed(double value, int decimals) {
    return Convert(value, std::chars_format::fixed, decimals);
}

} // namespace orv
