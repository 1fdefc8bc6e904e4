/*
 * Walks the bytes of one FGF geometry, either to compute its bounding box or to find where it
 * ends. Both public functions run the same FgfWalk and differ only in whether a box is passed.
 * Each read advances one shared cursor, so the reads must follow the order of the stored fields.
 * Malformed data leaves through ThrowInvalidFgf.
 */
#include "featuredb/Fgf.h"

#include "FgfError.h"

#include "Fdo/FdoFgfCursor.h"

#include <cfloat>
#include <cstdint>

namespace fdo {

namespace {

// Every read goes through the bounds-checked cursor; a stream it refuses is invalid.
class FgfWalk {
public:
    // Needs end at or after p, because the difference is cast to an unsigned size. A null box
    // means walking without measuring.
    FgfWalk(const unsigned char* p, const unsigned char* end, double* box)
        : m_in(p, static_cast<std::size_t>(end - p)), m_box(box) {}

    const unsigned char* Position() const { return m_in.Position(); }

    std::uint32_t Int() {
        FdoInt32 v = 0;
        if (!m_in.Int(v))
            detail::ThrowInvalidFgf();
        return static_cast<std::uint32_t>(v);
    }

    // Doubles per position of a dimensionality word.
    static int Ordinates(std::uint32_t dim) {
        return FdoFgfCursor::Ordinates(static_cast<FdoInt32>(dim));
    }

    // ordinates must be 2 to 4: zero would divide by zero below, and more than four would overrun
    // the position buffer.
    void Positions(std::uint32_t count, int ordinates) {
        const std::size_t size = static_cast<std::size_t>(ordinates) * 8;
        // Dividing avoids the overflow that count * size could cause. With 3 ordinates a position
        // takes 24 bytes, so 100 remaining bytes allow 4 positions and a count of 5 is refused.
        if (count > m_in.Remaining() / size)
            detail::ThrowInvalidFgf();
        for (std::uint32_t i = 0; i < count; ++i) {
            // The size check above makes every read succeed; zeroed so that the compiler sees
            // no path that widens the box by unread values.
            double position[4] = {};
            m_in.Doubles(static_cast<std::size_t>(ordinates), position);
            if (m_box)
                Widen(position[0], position[1]);
        }
    }

    void Geometry(int depth) {
        // Bounds the recursion, so deeply nested data cannot exhaust the stack.
        if (!FdoFgfCursor::NestingAllowed(depth))
            detail::ThrowInvalidFgf();
        const std::uint32_t type = Int();
        switch (type) {
        case FdoGeometryType_Point:
            Positions(1, Ordinates(Int()));
            break;
        case FdoGeometryType_LineString: {
            // Read in its own statement: C++ does not fix the order in which the arguments of one
            // call are evaluated, and the dimensionality comes before the count.
            const int ords = Ordinates(Int());
            Positions(Int(), ords);
            break;
        }
        case FdoGeometryType_Polygon: {
            const int ords = Ordinates(Int());
            // Needs no check of its own, as each ring reads at least a count and too large a
            // number fails at the end of the data.
            const std::uint32_t rings = Int();
            for (std::uint32_t r = 0; r < rings; ++r)
                Positions(Int(), ords);
            break;
        }
        case FdoGeometryType_CurveString:
            CurveString(Ordinates(Int()));
            break;
        case FdoGeometryType_CurvePolygon: {
            const int ords = Ordinates(Int());
            const std::uint32_t rings = Int();
            for (std::uint32_t r = 0; r < rings; ++r)
                CurveString(ords);
            break;
        }
        case FdoGeometryType_MultiPoint:
        case FdoGeometryType_MultiLineString:
        case FdoGeometryType_MultiPolygon:
        case FdoGeometryType_MultiGeometry:
        case FdoGeometryType_MultiCurveString:
        case FdoGeometryType_MultiCurvePolygon: {
            // Every part takes at least its type word.
            std::size_t parts = 0;
            if (!m_in.Count(4, parts))
                detail::ThrowInvalidFgf();
            // Each part is a complete geometry with its own type word.
            for (std::size_t i = 0; i < parts; ++i)
                Geometry(depth + 1);
            break;
        }
        default:
            break; // unknown: only its type word is stepped over
        }
    }

private:
    // The box holds min x, min y, max x, max y. The tests are independent because the first
    // position has to set both sides.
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
        // Stored once; each segment continues from the previous end.
        Positions(1, ords); // start position
        const std::uint32_t segments = Int();
        for (std::uint32_t s = 0; s < segments; ++s) {
            switch (Int()) {
            case FdoGeometryComponentType_CircularArcSegment:
                Positions(2, ords); // mid point and end point
                break;
            case FdoGeometryComponentType_LineStringSegment:
                Positions(Int(), ords);
                break;
            default:
                // The length of an unknown segment cannot be known, so the walk cannot go on.
                detail::ThrowInvalidFgf();
            }
        }
    }

    FdoFgfCursor m_in;
    double* m_box;
};

} // namespace

void FgfBoundingBox(const unsigned char* fgf, int length, double* box) {
    // Starts inverted, so any ordinary position replaces both limits; a minimum above its maximum
    // marks an empty box.
    box[0] = box[1] = DBL_MAX;
    box[2] = box[3] = -DBL_MAX;
    if (!fgf || length <= 0)
        return; // no geometry: the empty box
    FgfWalk cursor(fgf, fgf + length, box);
    cursor.Geometry(0);
}

// Returns the first byte after the geometry, so geometries stored back to back can be stepped
// through.
const unsigned char* SkipFgfGeometry(const unsigned char* fgf, const unsigned char* end) {
    if (!fgf || !end || end < fgf)
        detail::ThrowInvalidFgf();
    FgfWalk cursor(fgf, end, nullptr);
    cursor.Geometry(0);
    return cursor.Position();
}

} // namespace fdo
