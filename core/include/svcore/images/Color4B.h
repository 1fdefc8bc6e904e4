#pragma once

#include <cmath>
#include <cstdint>

#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"

namespace orv {

// Colour of four bytes red, green, blue, alpha: the layout of Vec<4, unsigned char>.
class SVCORE_EXPORT Color4B : public Vec<4, unsigned char> {
public:
    using Base = Vec<4, unsigned char>;

    Color4B() = default;
    explicit Color4B(unsigned char all) : Base(all) {}
    Color4B(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
        : Base(r, g, b, a) {}
    Color4B(const Base& v) : Base(v) {}

    unsigned char& r() { return (*this)[0]; }
    unsigned char r() const { return (*this)[0]; }
    unsigned char& g() { return (*this)[1]; }
    unsigned char g() const { return (*this)[1]; }
    unsigned char& b() { return (*this)[2]; }
    unsigned char b() const { return (*this)[2]; }
    unsigned char& a() { return (*this)[3]; }
    unsigned char a() const { return (*this)[3]; }

    // The shared colour of four zero bytes that marks an empty colour.
    static const Color4B& Zero();

    // Each channel times 1/divisor, the reciprocal formed once in single precision.
    Vec4f toFloat(float divisor) const {
        const float r = 1.0f / divisor;
        return Vec4f((*this)[0] * r, (*this)[1] * r, (*this)[2] * r, (*this)[3] * r);
    }
    // Each component times the factor in single precision, truncated toward zero, keeping
    // the low eight bits of the integer (no clamping, no rounding).
    static Color4B FromFloat(const Vec4f& c, float factor) {
        return Color4B(LowByte(c[0] * factor), LowByte(c[1] * factor), LowByte(c[2] * factor),
                       LowByte(c[3] * factor));
    }

    // Truncation toward zero, low eight bits; values no integer can hold give 0.
    static unsigned char LowByte(float v) {
        if (!std::isfinite(v) || std::fabs(v) >= 9.2e18f)
            return 0;
        return static_cast<unsigned char>(static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xFFu);
    }
};

} // namespace orv
