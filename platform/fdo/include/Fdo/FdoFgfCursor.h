#pragma once
#include "Fdo/FdoGeometry.h"
#include "Fdo/FdoTypes.h"

#include <cstddef>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "FGF is read in host order");

/// Reads an FGF stream (little-endian 32-bit words and doubles) front to back. Every read is
/// checked against the end of the bytes and every count against what the rest can hold, so that
/// a hostile stream can neither make its reader step past its end nor reserve more than its
/// bytes could describe. A read the bytes cannot satisfy returns false and leaves the cursor
/// where it was: each reader decides what a broken stream means to it (an exception, a refusal,
/// the bytes kept as they are).
class FdoFgfCursor {
public:
    /// Multi geometries nest at most this deep (the outermost geometry is depth 0); deeper
    /// nesting than any real geometry has is a corrupt or hostile stream.
    static constexpr int kMaxNesting = 32;

    FdoFgfCursor(const unsigned char* data, std::size_t size)
        : m_p(data), m_end(data ? data + size : data) {}

    const unsigned char* Position() const { return m_p; }
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_p); }
    static bool NestingAllowed(int depth) { return depth <= kMaxNesting; }

    bool Int(FdoInt32& v) {
        if (Remaining() < 4)
            return false;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return true;
    }
    bool Double(double& v) { return Doubles(1, &v); }
    /// `count` doubles into `out`, or stepped over when `out` is null.
    bool Doubles(std::size_t count, double* out = nullptr) {
        if (count > Remaining() / 8)
            return false;
        if (out && count)
            std::memcpy(out, m_p, count * 8);
        m_p += count * 8;
        return true;
    }
    /// A count of items the rest of the bytes can hold, each at least `minItemBytes` long (0: no
    /// bound); a negative count fails.
    bool Count(std::size_t minItemBytes, std::size_t& count) {
        const unsigned char* at = m_p;
        FdoInt32 c = 0;
        if (!Int(c) || c < 0 ||
            (minItemBytes > 0 && static_cast<std::size_t>(c) > Remaining() / minItemBytes)) {
            m_p = at;
            return false;
        }
        count = static_cast<std::size_t>(c);
        return true;
    }
    /// A dimensionality word: FdoDimensionality_XY (0) with the Z (1) and M (2) flags, no more.
    bool Dimensionality(FdoInt32& dim) {
        const unsigned char* at = m_p;
        if (!Int(dim) || dim < 0 || dim > 3) {
            m_p = at;
            return false;
        }
        return true;
    }
    /// Doubles per position of a dimensionality: x and y, and one each for Z and M.
    static int Ordinates(FdoInt32 dim) { return 2 + (dim & 1) + ((dim >> 1) & 1); }

    /// The type every member of a multi geometry must have; FdoGeometryType_None for a multi
    /// geometry (members of any type) and for a type that holds no members.
    static FdoInt32 MemberType(FdoInt32 type) {
        switch (type) {
        case FdoGeometryType_MultiPoint:
            return FdoGeometryType_Point;
        case FdoGeometryType_MultiLineString:
            return FdoGeometryType_LineString;
        case FdoGeometryType_MultiPolygon:
            return FdoGeometryType_Polygon;
        case FdoGeometryType_MultiCurveString:
            return FdoGeometryType_CurveString;
        case FdoGeometryType_MultiCurvePolygon:
            return FdoGeometryType_CurvePolygon;
        default:
            return FdoGeometryType_None;
        }
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};
