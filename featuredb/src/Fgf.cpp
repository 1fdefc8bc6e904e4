#include "featuredb/Fgf.h"

#include "FgfError.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace fdo {

namespace {

enum FgfType {
    kPoint = 1,
    kLineString = 2,
    kPolygon = 3,
    kMultiPoint = 4,
    kMultiLineString = 5,
    kMultiPolygon = 6,
    kMultiGeometry = 7,
    kCurveString = 10,
    kCurvePolygon = 11,
    kMultiCurveString = 12,
    kMultiCurvePolygon = 13,
};

enum SegmentType { kCircularArc = 130, kLineStringSegment = 131 };

// Nesting deeper than any real geometry is a corrupt (or hostile) stream.
constexpr int kMaxDepth = 32;

// Every read is checked against the end of the bytes.
class FgfCursor {
public:
    FgfCursor(const unsigned char* p, const unsigned char* end, double* box)
        : m_p(p), m_end(end), m_box(box) {}

    const unsigned char* Position() const { return m_p; }

    std::uint32_t Int() {
        Need(4);
        std::uint32_t v;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }

    // Doubles per position of a dimensionality word.
    static int Ordinates(std::uint32_t dim) { return 2 + (dim & 1) + ((dim >> 1) & 1); }

    void Positions(std::uint32_t count, int ordinates) {
        const std::size_t size = static_cast<std::size_t>(ordinates) * 8;
        if (count > Remaining() / size)
            detail::ThrowInvalidFgf();
        for (std::uint32_t i = 0; i < count; ++i) {
            if (m_box) {
                double xy[2];
                std::memcpy(xy, m_p, sizeof(xy));
                Widen(xy[0], xy[1]);
            }
            m_p += size;
        }
    }

    void Geometry(int depth) {
        if (depth > kMaxDepth)
            detail::ThrowInvalidFgf();
        const std::uint32_t type = Int();
        switch (type) {
        case kPoint:
            Positions(1, Ordinates(Int()));
            break;
        case kLineString: {
            const int ords = Ordinates(Int());
            Positions(Int(), ords);
            break;
        }
        case kPolygon: {
            const int ords = Ordinates(Int());
            const std::uint32_t rings = Int();
            for (std::uint32_t r = 0; r < rings; ++r)
                Positions(Int(), ords);
            break;
        }
        case kCurveString:
            CurveString(Ordinates(Int()));
            break;
        case kCurvePolygon: {
            const int ords = Ordinates(Int());
            const std::uint32_t rings = Int();
            for (std::uint32_t r = 0; r < rings; ++r)
                CurveString(ords);
            break;
        }
        case kMultiPoint:
        case kMultiLineString:
        case kMultiPolygon:
        case kMultiGeometry:
        case kMultiCurveString:
        case kMultiCurvePolygon: {
            const std::uint32_t parts = Int();
            // Every part takes at least its type word.
            if (parts > Remaining() / 4)
                detail::ThrowInvalidFgf();
            for (std::uint32_t i = 0; i < parts; ++i)
                Geometry(depth + 1);
            break;
        }
        default:
            break; // unknown: only its type word is stepped over
        }
    }

private:
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_p); }

    void Need(std::size_t bytes) const {
        if (bytes > Remaining())
            detail::ThrowInvalidFgf();
    }

    void Widen(double x, double y) {
        if (x < m_box[0])
            m_box[0] = x;
        if (y < m_box[1])
            m_box[1] = y;
        if (x > m_box[2])
            m_box[2] = x;
        if (y > m_box[3])
            m_box[3] = y;
    }

    void CurveString(int ords) {
        Positions(1, ords); // start position
        const std::uint32_t segments = Int();
        for (std::uint32_t s = 0; s < segments; ++s) {
            switch (Int()) {
            case kCircularArc:
                Positions(2, ords); // mid point and end point
                break;
            case kLineStringSegment:
                Positions(Int(), ords);
                break;
            default:
                detail::ThrowInvalidFgf();
            }
        }
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
    double* m_box;
};

} // namespace

void FgfBoundingBox(const unsigned char* fgf, int length, double* box) {
    box[0] = box[1] = DBL_MAX;
    box[2] = box[3] = -DBL_MAX;
    if (!fgf || length <= 0)
        return; // no geometry: the empty box
    FgfCursor cursor(fgf, fgf + length, box);
    cursor.Geometry(0);
}

const unsigned char* SkipFgfGeometry(const unsigned char* fgf, const unsigned char* end) {
    if (!fgf || !end || end < fgf)
        detail::ThrowInvalidFgf();
    FgfCursor cursor(fgf, end, nullptr);
    cursor.Geometry(0);
    return cursor.Position();
}

} // namespace fdo
