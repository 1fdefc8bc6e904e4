#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace orv {
namespace jsontext {

void AppendEscaped(std::string& out, const char* text, std::size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

void AppendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
    // A whole number keeps a fraction so that it reads back as a float, not an integer.
    for (const char* p = buffer; p != r.ptr; ++p)
        if (*p == '.' || *p == 'e')
            return;
    out += ".0";
}

namespace {

// 10^0 to 10^22.
struct Powers {
    unsigned __int128 at[23];
    constexpr Powers() : at() {
        at[0] = 1;
        for (int i = 1; i < 23; ++i)
            at[i] = at[i - 1] * 10;
    }
};
constexpr Powers kPowers;

// "%.17g" of the values whose 17 digits come out of one exact 128-bit product: normal numbers
// from 1e-4 to below 1e17, those printed without an exponent (every coordinate of a map). The
// digits are the value's exact decimal expansion rounded to nearest, halves to even, as printf
// rounds; the general conversion at 17 digits costs several times as much, and every position
// of every geometry a version writes goes through here. False for any other value.
bool AppendFixedCoordinate(std::string& out, double value) {
    using Wide = unsigned __int128;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF)
        return false; // zero, subnormal, infinite or not a number
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int exponent = biased - 1075;                  // value = mantissa * 2^exponent
    constexpr std::uint64_t kLow = 10000000000000000ull; // 10^16
    constexpr std::uint64_t kHigh = kLow * 10;           // 10^17
    // The decimal exponent, from the binary one: right or one too low, which the loop mends.
    int decimal = ((biased - 1023) * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (decimal < -6 || decimal >= 17)
            return false;
        const int scale = 16 - decimal; // digits = value * 10^scale, 17 of them
        const Wide power = kPowers.at[scale];
        Wide digits = 0;
        bool up = false;
        if (exponent >= 0) {
            digits = (Wide(mantissa) << exponent) * power; // a whole number below 10^17: exact
        } else {
            const Wide product = Wide(mantissa) * power; // below 2^53 * 10^22 < 2^127
            const int shift = -exponent;
            digits = product >> shift;
            const Wide rest = product & ((Wide(1) << shift) - 1);
            const Wide half = Wide(1) << (shift - 1);
            up = rest > half || (rest == half && (digits & 1) != 0);
        }
        if (digits < kLow) {
            --decimal;
            continue;
        }
        if (digits >= kHigh) {
            ++decimal;
            continue;
        }
        std::uint64_t d = static_cast<std::uint64_t>(digits) + (up ? 1 : 0);
        if (d == kHigh) {
            // Rounded up to the next power of ten.
            d = kLow;
            if (++decimal >= 17)
                return false;
        }
        if (decimal < -4)
            return false; // printed with an exponent
        char text[17];
        for (int i = 16; i >= 0; --i, d /= 10)
            text[i] = static_cast<char>('0' + d % 10);
        if (bits >> 63)
            out += '-';
        // Whole part, then the fraction without its trailing zeros.
        int fractionFrom = 0;
        if (decimal >= 0) {
            out.append(text, static_cast<std::size_t>(decimal) + 1);
            fractionFrom = decimal + 1;
        } else {
            out += '0';
        }
        int last = 16;
        while (last >= fractionFrom && text[last] == '0')
            --last;
        if (last >= fractionFrom || decimal < 0) {
            out += '.';
            if (decimal < 0)
                out.append(static_cast<std::size_t>(-decimal - 1), '0');
            out.append(text + fractionFrom, static_cast<std::size_t>(last - fractionFrom + 1));
        }
        return true;
    }
    return false;
}

} // namespace

void AppendCoordinate(std::string& out, double value) {
    if (AppendFixedCoordinate(out, value))
        return;
    char buffer[64];
    std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    out.append(buffer, r.ptr);
}

void AppendInt64(std::string& out, std::int64_t value) {
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

} // namespace jsontext
} // namespace orv
