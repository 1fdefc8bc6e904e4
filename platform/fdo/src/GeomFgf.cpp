// FGF: little-endian; every read is checked against the blob's length.
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfCursor.h"
#include "GeomModel.h"

#include <cstring>

namespace fdo_internal {

// Shared way out for failed checks. It throws and does not return, so the code after a check can
// rely on the condition having held.
void CheckedFgfCursor::Invalid() {
    throw FdoException::Create(L"Invalid FGF stream!");
}

FdoInt32 CheckedFgfCursor::Int() {
    FdoInt32 v = 0;
    if (!in.Int(v))
        Invalid();
    return v;
}

// minItemBytes is the smallest encoded size of one item, which lets the cursor refuse a count that
// the rest of the blob could not hold.
size_t CheckedFgfCursor::Count(size_t minItemBytes) {
    size_t c = 0;
    if (!in.Count(minItemBytes, c))
        Invalid();
    return c;
}

int CheckedFgfCursor::Dim() {
    FdoInt32 d = 0;
    if (!in.Dimensionality(d))
        Invalid();
    return d;
}

// Exact comparison: coordinates are compared by their bytes, so 0.0 and -0.0 differ while NaNs
// with equal bits match. The dimensionality of a collection itself is ignored, because its parts
// carry their own.
bool Geom::operator==(const Geom& o) const {
    auto sameDoubles = [](const std::vector<double>& a, const std::vector<double>& b) {
        // Empty vectors skip memcmp, since their data pointer may be null.
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    };
    // Unequal sizes end the comparison here, so the loops below can index both sides together.
    if (type != o.type || (!IsMulti(type) && dim != o.dim) || !sameDoubles(pts, o.pts) ||
        segs.size() != o.segs.size() || rings.size() != o.rings.size() ||
        parts.size() != o.parts.size())
        return false;
    for (size_t i = 0; i < segs.size(); ++i)
        if (segs[i].type != o.segs[i].type || !sameDoubles(segs[i].pts, o.segs[i].pts))
            return false;
    for (size_t i = 0; i < rings.size(); ++i) {
        if (!sameDoubles(rings[i].pts, o.rings[i].pts) ||
            rings[i].segs.size() != o.rings[i].segs.size())
            return false;
        for (size_t k = 0; k < rings[i].segs.size(); ++k)
            if (rings[i].segs[k].type != o.rings[i].segs[k].type ||
                !sameDoubles(rings[i].segs[k].pts, o.rings[i].segs[k].pts))
                return false;
    }
    for (size_t i = 0; i < parts.size(); ++i)
        if (!(parts[i] == o.parts[i]))
            return false;
    return true;
}

namespace {

struct FgfReader : CheckedFgfCursor {
    void Doubles(size_t count, std::vector<double>& out) {
        // Checked before resizing, so a damaged count cannot request more memory than the blob has
        // bytes for.
        if (count > in.Remaining() / 8)
            Invalid();
        size_t at = out.size();
        out.resize(at + count);
        in.Doubles(count, count ? out.data() + at : nullptr);
    }

    // Reads the segments that follow a start position. An arc has no count and holds exactly two
    // positions, mid and end, while a line segment states how many positions it has. Eight bytes
    // is the least a segment can take: its type and one more integer.
    void Segments(int stride, std::vector<Segment>& segs) {
        size_t count = Count(8);
        segs.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Segment s;
            s.type = Int();
            if (s.type == kArcSegment) {
                Doubles(2 * static_cast<size_t>(stride), s.pts);
            } else if (s.type == kLineSegment) {
                size_t pc = Count(8 * static_cast<size_t>(stride));
                Doubles(pc * static_cast<size_t>(stride), s.pts);
            } else {
                Invalid();
            }
            segs.push_back(std::move(s));
        }
    }

    Geom Read(int depth) {
        // Collections are read by recursion, so this limit also bounds the stack that nested input
        // can use.
        if (!FdoFgfCursor::NestingAllowed(depth))
            Invalid();
        Geom g;
        g.type = Int();
        switch (g.type) {
        case kPoint:
            g.dim = Dim();
            Doubles(static_cast<size_t>(Stride(g.dim)), g.pts);
            break;
        case kLineString: {
            g.dim = Dim();
            size_t st = static_cast<size_t>(Stride(g.dim));
            Doubles(Count(8 * st) * st, g.pts);
            break;
        }
        case kPolygon: {
            g.dim = Dim();
            size_t st = static_cast<size_t>(Stride(g.dim));
            size_t rings = Count(4);
            g.rings.resize(rings);
            for (Ring& r : g.rings)
                Doubles(Count(8 * st) * st, r.pts);
            break;
        }
        case kCurveString: {
            g.dim = Dim();
            int st = Stride(g.dim);
            Doubles(static_cast<size_t>(st), g.pts);
            Segments(st, g.segs);
            break;
        }
        case kCurvePolygon: {
            g.dim = Dim();
            int st = Stride(g.dim);
            // A ring holds at least a start position and a segment count, which for XY is 2 * 8 +
            // 4 = 20 bytes.
            size_t rings = Count(static_cast<size_t>(st) * 8 + 4);
            g.rings.resize(rings);
            for (Ring& r : g.rings) {
                Doubles(static_cast<size_t>(st), r.pts);
                Segments(st, r.segs);
            }
            break;
        }
        case kMultiPoint:
        case kMultiLineString:
        case kMultiPolygon:
        case kMultiGeometry:
        case kMultiCurveString:
        case kMultiCurvePolygon: {
            size_t count = Count(8);
            int want = PartType(g.type);
            g.parts.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                Geom part = Read(depth + 1);
                // A typed collection accepts only its own kind of part: a multi-point that holds a
                // line string is refused. A `want` of zero accepts any.
                if (want != 0 && part.type != want)
                    Invalid();
                g.parts.push_back(std::move(part));
            }
            // The stream stores no dimensionality for a collection, so the first part supplies it.
            // An empty collection keeps the default.
            if (!g.parts.empty())
                g.dim = g.parts.front().dim;
            break;
        }
        default:
            Invalid();
        }
        return g;
    }
};

size_t DoublesBytes(const std::vector<double>& v) {
    return v.size() * 8;
}

// Four bytes for the segment count, four for each type and four more for the position count of a
// line segment. One XY arc takes 4 + 4 + 32 = 40 bytes, one XY line segment with three positions 4
// + 4 + 4 + 48 = 60.
size_t SegmentsSize(const std::vector<Segment>& segs) {
    size_t s = 4;
    for (const Segment& seg : segs)
        s += 4 + (seg.type == kLineSegment ? 4 : 0) + DoublesBytes(seg.pts);
    return s;
}

// Must agree with FgfWriter::Write byte for byte, since the buffer is allocated from this number.
// An XY line string with two positions takes 12 + 32 = 44 bytes, and a multi-point of two XY
// points 8 + 2 * 24 = 56.
size_t FgfSize(const Geom& g) {
    switch (g.type) {
    case kPoint:
        return 8 + DoublesBytes(g.pts);
    case kLineString:
        return 12 + DoublesBytes(g.pts);
    case kPolygon: {
        size_t s = 12;
        for (const Ring& r : g.rings)
            s += 4 + DoublesBytes(r.pts);
        return s;
    }
    case kCurveString:
        return 8 + DoublesBytes(g.pts) + SegmentsSize(g.segs);
    case kCurvePolygon: {
        size_t s = 12;
        // Unlike a plain polygon ring, this one has no position count, so no extra four bytes are
        // added. SegmentsSize already includes the segment count.
        for (const Ring& r : g.rings)
            s += DoublesBytes(r.pts) + SegmentsSize(r.segs);
        return s;
    }
    default: {
        size_t s = 8;
        for (const Geom& p : g.parts)
            s += FgfSize(p);
        return s;
    }
    }
}

// Fills a buffer it does not own, with `off` as the next free byte. It makes no bounds checks and
// relies on FgfSize for the room. Values are copied in the host's byte order, so a little-endian
// stream needs a little-endian host.
struct FgfWriter {
    uint8_t* p;
    size_t off = 0;
    void Int(size_t v) { Int32(static_cast<int32_t>(v)); }
    void Int32(int32_t v) {
        std::memcpy(p + off, &v, 4);
        off += 4;
    }
    void Doubles(const std::vector<double>& v) {
        if (!v.empty())
            std::memcpy(p + off, v.data(), v.size() * 8);
        off += v.size() * 8;
    }
    void Segments(const std::vector<Segment>& segs, int stride) {
        Int(segs.size());
        for (const Segment& s : segs) {
            Int32(s.type);
            // The reader expects a position count after a line segment's type but none after an
            // arc's.
            if (s.type == kLineSegment)
                Int(s.pts.size() / static_cast<size_t>(stride));
            Doubles(s.pts);
        }
    }
    void Write(const Geom& g) {
        int st = Stride(g.dim);
        Int32(g.type);
        switch (g.type) {
        case kPoint:
            Int32(g.dim);
            Doubles(g.pts);
            break;
        case kLineString:
            Int32(g.dim);
            // pts holds single values, not positions: six values with a stride of 2 are written as
            // a count of 3.
            Int(g.pts.size() / static_cast<size_t>(st));
            Doubles(g.pts);
            break;
        case kPolygon:
            Int32(g.dim);
            Int(g.rings.size());
            for (const Ring& r : g.rings) {
                Int(r.pts.size() / static_cast<size_t>(st));
                Doubles(r.pts);
            }
            break;
        case kCurveString:
            Int32(g.dim);
            Doubles(g.pts);
            Segments(g.segs, st);
            break;
        case kCurvePolygon:
            Int32(g.dim);
            Int(g.rings.size());
            for (const Ring& r : g.rings) {
                Doubles(r.pts);
                Segments(r.segs, st);
            }
            break;
        default:
            // A collection has no dimensionality field. Each part follows as a complete geometry
            // with its own type.
            Int(g.parts.size());
            for (const Geom& part : g.parts)
                Write(part);
        }
    }
};

} // namespace

Geom ReadFgf(const uint8_t* data, size_t size) {
    if (!data)
        CheckedFgfCursor::Invalid();
    FgfReader r{{FdoFgfCursor(data, size)}};
    return r.Read(0);
}

std::vector<uint8_t> WriteFgf(const Geom& g) {
    // Sized once up front, so the pointer given to the writer stays valid through the whole
    // recursion.
    std::vector<uint8_t> out(FgfSize(g));
    FgfWriter w{out.data()};
    w.Write(g);
    return out;
}

} // namespace fdo_internal
