// WKB as OGR writes and reads it. Linear types use the old Z flag (bit 31);
// M and the curve types use the ISO codes.
#include "Fdo/FdoException.h"
#include "GeomModel.h"

#include <cstring>

namespace fdo_internal {

namespace {

// Turns WKB bytes into a Geom tree and a Geom tree back into bytes. ReadWkb walks the buffer with
// a single offset; each nested header sets the byte order for what follows it, and counts are
// checked against the bytes left before they are used. WriteWkb first adds up the exact size, then
// fills a buffer of that size without bounds checks, so the sizing and the writing code must
// describe the same layout. The reader folds curve strings into a start position plus segments,
// and CurvePieces splits them again for both sizing and writing.
enum : uint32_t {
    kWkbCircularString = 8,
    kWkbCompoundCurve = 9,
    kWkbCurvePolygon = 10,
    kWkbMultiCurve = 11,
    kWkbMultiSurface = 12
};

[[noreturn]] void Invalid() {
    throw FdoException::Create(L"Invalid FGF stream!");
}

uint32_t Swap32(uint32_t v) {
    return __builtin_bswap32(v);
}

// Cursor over a borrowed buffer. Each read checks before it advances, so `off` never passes `n`
// and `n - off` cannot wrap around.
struct WkbReader {
    const uint8_t* p;
    size_t n;
    size_t off = 0;
    bool swap = false;

    uint32_t UInt() {
        if (n - off < 4)
            Invalid();
        uint32_t v;
        std::memcpy(&v, p + off, 4);
        off += 4;
        return swap ? Swap32(v) : v;
    }
    // Reads an item count and refuses one that the remaining bytes cannot hold, before the caller
    // allocates for it. With 40 bytes left and 16 per item, 2 passes and 3 throws. The bound also
    // keeps a caller's count * stride from overflowing.
    size_t Count(size_t minItemBytes) {
        uint32_t c = UInt();
        if (c > 0x7FFFFFFF || (minItemBytes > 0 && c > (n - off) / minItemBytes))
            Invalid();
        return c;
    }
    void Doubles(size_t count, std::vector<double>& out) {
        // Dividing the bytes left avoids the overflow that count * 8 could have.
        if (count > (n - off) / 8)
            Invalid();
        size_t at = out.size();
        out.resize(at + count);
        for (size_t i = 0; i < count; ++i) {
            uint64_t v;
            std::memcpy(&v, p + off + i * 8, 8);
            if (swap)
                v = __builtin_bswap64(v);
            std::memcpy(&out[at + i], &v, 8);
        }
        off += count * 8;
    }

    struct Header {
        uint32_t base;
        int dim;
    };
    // Merges the flag bits and the ISO thousands into one `dim`: 0x80000001 gives base 1 with dim
    // 1, and 3002 gives base 2 with dim 3.
    Header ReadHeader() {
        if (n - off < 1)
            Invalid();
        uint8_t order = p[off++];
        if (order > 1)
            Invalid();
        // Holds until the next header. Containers read their count before the first member's
        // header, so a member in the other byte order does not disturb them.
        swap = (order == 0);
        uint32_t t = UInt();
        int dim = 0;
        if (t & 0x80000000u)
            dim |= 1;
        if (t & 0x40000000u)
            dim |= 2;
        bool srid = (t & 0x20000000u) != 0;
        // The flag bits have to go before the division, or they would be taken for thousands.
        t &= 0x0FFFFFFFu;
        uint32_t iso = t / 1000;
        if (iso > 3)
            Invalid();
        dim |= (iso == 1 || iso == 3) ? 1 : 0;
        dim |= (iso == 2 || iso == 3) ? 2 : 0;
        // The SRID stands between the type code and the body. It is read only to step over it, as
        // Geom has no field for it.
        if (srid)
            UInt();
        return {t % 1000, dim};
    }

    // A linear or circular string as the positions of a curve: appends to
    // `ring` (start position, then segments) when `first`, else continues.
    void CurvePart(uint32_t base, int dim, Ring& ring, bool& started) {
        size_t st = static_cast<size_t>(Stride(dim));
        std::vector<double> pts;
        // The stored count is in positions: each takes 8 * st bytes and yields st doubles.
        Doubles(Count(8 * st) * st, pts);
        size_t np = pts.size() / st;
        // An empty member leaves `started` as it was; Curve throws if no member supplied a start.
        if (np == 0)
            return;
        size_t from = 0;
        if (!started) {
            ring.pts.assign(pts.begin(), pts.begin() + static_cast<ptrdiff_t>(st));
            started = true;
        }
        from = 1; // the first position repeats the current point
        if (base == 2) {
            if (np > from) {
                Segment s;
                s.type = kLineSegment;
                s.pts.assign(pts.begin() + static_cast<ptrdiff_t>(from * st), pts.end());
                ring.segs.push_back(std::move(s));
            }
        } else {
            // After the start, each arc takes two positions, mid and end. Five positions make two
            // arcs; four leave three over and are refused.
            if ((np - from) % 2 != 0)
                Invalid();
            for (size_t i = from; i + 1 < np; i += 2) {
                Segment s;
                s.type = kArcSegment;
                s.pts.assign(pts.begin() + static_cast<ptrdiff_t>(i * st),
                             pts.begin() + static_cast<ptrdiff_t>((i + 2) * st));
                ring.segs.push_back(std::move(s));
            }
        }
    }

    // Line string, circular string or compound curve into a curve ring.
    void Curve(Ring& ring, int& dim, int depth) {
        Header h = ReadHeader();
        dim = h.dim;
        bool started = false;
        if (h.base == 2 || h.base == kWkbCircularString) {
            CurvePart(h.base, h.dim, ring, started);
        } else if (h.base == kWkbCompoundCurve) {
            size_t count = Count(9);
            for (size_t i = 0; i < count; ++i) {
                Header ph = ReadHeader();
                // All members must share the curve's dimensionality, because the segments are
                // later cut up with a single stride.
                if ((ph.base != 2 && ph.base != kWkbCircularString) || ph.dim != h.dim)
                    Invalid();
                CurvePart(ph.base, ph.dim, ring, started);
            }
        } else {
            Invalid();
        }
        if (!started)
            Invalid(); // a curve needs at least its start position
        (void)depth;
    }

    // Reads the header too, so `off` must stand on the byte order mark, unlike CurvePolygonBody,
    // whose caller has already read the header.
    Geom CurveString(int depth) {
        Geom g;
        g.type = kCurveString;
        Ring r;
        Curve(r, g.dim, depth);
        g.pts = std::move(r.pts);
        g.segs = std::move(r.segs);
        return g;
    }

    Geom CurvePolygonBody(int dim, int depth) {
        Geom g;
        g.type = kCurvePolygon;
        g.dim = dim;
        size_t rings = Count(9);
        g.rings.resize(rings);
        for (Ring& r : g.rings) {
            int rd = 0;
            Curve(r, rd, depth);
            // A ring has no dimensionality of its own in the model, so it must match the
            // polygon's.
            if (rd != dim)
                Invalid();
        }
        return g;
    }

    // Reads one geometry with its header and calls itself for the parts of multi geometries, one
    // level deeper each time. The depth check bounds the recursion on nested input.
    Geom Read(int depth) {
        if (depth > kMaxGeometryNesting)
            Invalid();
        size_t start = off;
        Header h = ReadHeader();
        Geom g;
        g.dim = h.dim;
        size_t st = static_cast<size_t>(Stride(h.dim));
        switch (h.base) {
        case 1:
            g.type = kPoint;
            Doubles(st, g.pts);
            break;
        case 2:
            g.type = kLineString;
            Doubles(Count(8 * st) * st, g.pts);
            break;
        case 3:
            g.type = kPolygon;
            // An empty ring is just its four-byte count, the smallest a ring can be.
            g.rings.resize(Count(4));
            for (Ring& r : g.rings)
                Doubles(Count(8 * st) * st, r.pts);
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            // The cast relies on the layer's codes for these four types being equal to the WKB
            // codes.
            g.type = static_cast<int>(h.base);
            size_t count = Count(9);
            int want = PartType(g.type);
            g.parts.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                Geom part = Read(depth + 1);
                if (want != 0 && part.type != want)
                    Invalid();
                g.parts.push_back(std::move(part));
            }
            // The parts decide the dimensionality of the container; only an empty one keeps what
            // its own header said.
            if (!g.parts.empty())
                g.dim = g.parts.front().dim;
            break;
        }
        case kWkbCircularString:
        case kWkbCompoundCurve:
            // CurveString reads the header itself, so go back to where it begins.
            off = start;
            return CurveString(depth);
        case kWkbCurvePolygon:
            return CurvePolygonBody(h.dim, depth);
        case kWkbMultiCurve: {
            g.type = kMultiCurveString;
            size_t count = Count(9);
            // Members may be plain line strings as well; Curve turns them into a start and one
            // line segment.
            for (size_t i = 0; i < count; ++i)
                g.parts.push_back(CurveString(depth + 1));
            if (!g.parts.empty())
                g.dim = g.parts.front().dim;
            break;
        }
        case kWkbMultiSurface: {
            g.type = kMultiCurvePolygon;
            size_t count = Count(9);
            for (size_t i = 0; i < count; ++i) {
                Header ph = ReadHeader();
                // A plain polygon is accepted as a member but stored as a curve polygon, since the
                // parts of this multi type have to be of that type.
                if (ph.base == 3) {
                    Geom poly;
                    poly.type = kCurvePolygon;
                    poly.dim = ph.dim;
                    size_t pst = static_cast<size_t>(Stride(ph.dim));
                    poly.rings.resize(Count(4));
                    for (Ring& r : poly.rings) {
                        std::vector<double> pts;
                        Doubles(Count(8 * pst) * pst, pts);
                        // A curve ring needs a start position, so an empty ring cannot be
                        // converted.
                        if (pts.empty())
                            Invalid();
                        r.pts.assign(pts.begin(), pts.begin() + static_cast<ptrdiff_t>(pst));
                        // The rest of the ring becomes one line segment, the default Segment type:
                        // five positions give the start and a segment of four.
                        if (pts.size() > pst) {
                            Segment s;
                            s.pts.assign(pts.begin() + static_cast<ptrdiff_t>(pst), pts.end());
                            r.segs.push_back(std::move(s));
                        }
                    }
                    g.parts.push_back(std::move(poly));
                } else if (ph.base == kWkbCurvePolygon) {
                    g.parts.push_back(CurvePolygonBody(ph.dim, depth + 1));
                } else {
                    Invalid();
                }
            }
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

// ---------------------------------------------------------------------------

uint32_t LinearCode(uint32_t base, int dim) {
    // A line string (2) becomes 2, 0x80000002, 2002 or 3002 for dim 0 to 3.
    if (dim == 0)
        return base;
    if (dim == 1)
        return base | 0x80000000u;
    return base + (dim == 2 ? 2000u : 3000u);
}

uint32_t IsoCode(uint32_t base, int dim) {
    return base + (dim == 1 ? 1000u : dim == 2 ? 2000u : dim == 3 ? 3000u : 0u);
}

// Parts of a curve string as WKB strings: runs of arcs become one circular
// string, each line segment one line string; each part repeats the point it
// starts from.
struct CurvePiece {
    uint32_t base;
    std::vector<double> pts;
};

// Start (0 0), arcs (1 1, 2 0) and (3 -1, 4 0), then a line to (5 0) give two pieces: a circular
// string of five positions and a line string (4 0, 5 0).
std::vector<CurvePiece> CurvePieces(const std::vector<double>& start,
                                    const std::vector<Segment>& segs, int stride) {
    std::vector<CurvePiece> out;
    std::vector<double> cur = start;
    for (const Segment& s : segs) {
        // An empty segment has no last position, so the step that updates `cur` would reach before
        // its beginning.
        if (s.pts.empty())
            continue;
        uint32_t base = s.type == kArcSegment ? kWkbCircularString : 2u;
        if (base == kWkbCircularString && !out.empty() && out.back().base == base) {
            // The run already ends at the point this arc starts from, so only mid and end are
            // added.
            out.back().pts.insert(out.back().pts.end(), s.pts.begin(), s.pts.end());
        } else {
            CurvePiece piece{base, cur};
            piece.pts.insert(piece.pts.end(), s.pts.begin(), s.pts.end());
            out.push_back(std::move(piece));
        }
        cur.assign(s.pts.end() - stride, s.pts.end());
    }
    if (out.empty() && !start.empty())
        out.push_back(CurvePiece{2u, start}); // keeps the start of a curve without segments
    return out;
}

// Nine bytes for a header and count, once for the compound curve and once per piece. A start and
// one XY arc take 9 + 9 + 48 = 66 bytes.
size_t CompoundSize(const std::vector<CurvePiece>& pieces) {
    size_t s = 9;
    for (const CurvePiece& p : pieces)
        s += 9 + p.pts.size() * 8;
    return s;
}

// Must count exactly the bytes that WkbWriter::Write puts out for the same geometry; a change to
// one needs the same change in the other.
size_t WkbSize(const Geom& g) {
    switch (g.type) {
    case kPoint:
        return 5 + g.pts.size() * 8;
    case kLineString:
        return 9 + g.pts.size() * 8;
    case kPolygon: {
        size_t s = 9;
        for (const Ring& r : g.rings)
            s += 4 + r.pts.size() * 8;
        return s;
    }
    case kCurveString:
        return CompoundSize(CurvePieces(g.pts, g.segs, Stride(g.dim)));
    case kCurvePolygon: {
        size_t s = 9;
        for (const Ring& r : g.rings)
            s += CompoundSize(CurvePieces(r.pts, r.segs, Stride(g.dim)));
        return s;
    }
    default: {
        size_t s = 9;
        for (const Geom& p : g.parts)
            s += WkbSize(p);
        return s;
    }
    }
}

// Writes through `p` unchecked, so the buffer must hold WkbSize bytes for the geometry passed to
// Write.
struct WkbWriter {
    uint8_t* p;
    size_t off = 0;
    void Byte(uint8_t b) { p[off++] = b; }
    void UInt(uint32_t v) {
        std::memcpy(p + off, &v, 4);
        off += 4;
    }
    void Doubles(const std::vector<double>& v) {
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (!v.empty())
            std::memcpy(p + off, v.data(), v.size() * 8);
        off += v.size() * 8;
    }
    void Header(uint32_t code) {
        Byte(1);
        UInt(code);
    }
    // A curve is written as a compound curve even when it has a single piece, which is also what
    // CompoundSize assumes.
    void Compound(const std::vector<CurvePiece>& pieces, int dim) {
        Header(IsoCode(kWkbCompoundCurve, dim));
        UInt(static_cast<uint32_t>(pieces.size()));
        size_t st = static_cast<size_t>(Stride(dim));
        for (const CurvePiece& piece : pieces) {
            Header(IsoCode(piece.base, dim));
            UInt(static_cast<uint32_t>(piece.pts.size() / st));
            Doubles(piece.pts);
        }
    }
    void Write(const Geom& g) {
        size_t st = static_cast<size_t>(Stride(g.dim));
        switch (g.type) {
        case kPoint:
            Header(LinearCode(1, g.dim));
            Doubles(g.pts);
            break;
        case kLineString:
            Header(LinearCode(2, g.dim));
            UInt(static_cast<uint32_t>(g.pts.size() / st));
            Doubles(g.pts);
            break;
        case kPolygon:
            Header(LinearCode(3, g.dim));
            UInt(static_cast<uint32_t>(g.rings.size()));
            for (const Ring& r : g.rings) {
                UInt(static_cast<uint32_t>(r.pts.size() / st));
                Doubles(r.pts);
            }
            break;
        case kCurveString:
            Compound(CurvePieces(g.pts, g.segs, Stride(g.dim)), g.dim);
            break;
        case kCurvePolygon:
            Header(IsoCode(kWkbCurvePolygon, g.dim));
            UInt(static_cast<uint32_t>(g.rings.size()));
            for (const Ring& r : g.rings)
                Compound(CurvePieces(r.pts, r.segs, Stride(g.dim)), g.dim);
            break;
        default: {
            // Multi geometries: the container carries its parts' dimensionality.
            int dim = g.parts.empty() ? 0 : g.parts.front().dim;
            uint32_t code;
            if (g.type == kMultiCurveString)
                code = IsoCode(kWkbMultiCurve, dim);
            else if (g.type == kMultiCurvePolygon)
                code = IsoCode(kWkbMultiSurface, dim);
            else
                code = LinearCode(static_cast<uint32_t>(g.type), dim);
            Header(code);
            UInt(static_cast<uint32_t>(g.parts.size()));
            // Each part writes its own header with its own dimensionality.
            for (const Geom& part : g.parts)
                Write(part);
        }
        }
    }
};

} // namespace

Geom ReadWkb(const uint8_t* data, size_t size) {
    if (!data)
        Invalid();
    WkbReader r{data, size};
    return r.Read(0);
}

// The buffer has its final size before the writer takes the pointer; resizing it later would leave
// `w.p` dangling.
std::vector<uint8_t> WriteWkb(const Geom& g) {
    std::vector<uint8_t> out(WkbSize(g));
    WkbWriter w{out.data()};
    w.Write(g);
    return out;
}

} // namespace fdo_internal
