#include "SqliteGeometry.h"

#include "ProviderText.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfCursor.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace sqlite_provider {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "FGF is written in host order");

namespace {

bool SameText(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Nesting of multi geometries accepted in any encoding, as FDO's own readers accept it.
constexpr int kMaxNesting = FdoFgfCursor::kMaxNesting;

int Stride(int dim) {
    return FdoFgfCursor::Ordinates(dim);
}

// --- FGF -------------------------------------------------------------------------------

// Walks FGF without building anything: the same rules as FDO's FGF reader.
struct FgfWalk {
    FdoFgfCursor in;
    // Minimum x, minimum y, maximum x, maximum y of the linear parts, when asked for.
    double* box = nullptr;
    bool boxEmpty = true;
    bool curved = false; // arcs met: their envelope is not that of their positions

    // Positions of a point, line string or ring; with `box`, their x/y envelope grows by them
    // (as FDO's envelope grows: the first position sets it, then minima and maxima).
    bool Positions(size_t count, int stride) {
        if (count > in.Remaining() / (static_cast<size_t>(stride) * 8))
            return false;
        for (size_t i = 0; i < count; ++i) {
            double position[4];
            in.Doubles(static_cast<size_t>(stride), position);
            if (!box)
                continue;
            const double x = position[0], y = position[1];
            if (boxEmpty) {
                box[0] = box[2] = x;
                box[1] = box[3] = y;
                boxEmpty = false;
            } else {
                box[0] = std::min(box[0], x);
                box[2] = std::max(box[2], x);
                box[1] = std::min(box[1], y);
                box[3] = std::max(box[3], y);
            }
        }
        return true;
    }
    bool Dim(int& stride) {
        FdoInt32 d = 0;
        if (!in.Dimensionality(d))
            return false;
        stride = Stride(d);
        return true;
    }
    bool Segments(int stride) {
        size_t count = 0;
        if (!in.Count(8, count))
            return false;
        for (size_t i = 0; i < count; ++i) {
            FdoInt32 type = 0;
            size_t points = 0;
            if (!in.Int(type))
                return false;
            if (type == FdoGeometryComponentType_CircularArcSegment) { // mid and end position
                if (!in.Doubles(2 * static_cast<size_t>(stride)))
                    return false;
            } else if (type != FdoGeometryComponentType_LineStringSegment ||
                       !in.Count(8 * static_cast<size_t>(stride), points) ||
                       !in.Doubles(points * static_cast<size_t>(stride))) {
                return false;
            }
        }
        return true;
    }
    bool Geometry(int depth, int& type) {
        if (!FdoFgfCursor::NestingAllowed(depth) || !in.Int(type))
            return false;
        int stride = 2;
        size_t count = 0;
        switch (type) {
        case FdoGeometryType_Point:
            return Dim(stride) && Positions(1, stride);
        case FdoGeometryType_LineString:
            return Dim(stride) && in.Count(8 * static_cast<size_t>(stride), count) &&
                   Positions(count, stride);
        case FdoGeometryType_Polygon: {
            if (!Dim(stride) || !in.Count(4, count))
                return false;
            for (size_t i = 0; i < count; ++i) {
                size_t points = 0;
                if (!in.Count(8 * static_cast<size_t>(stride), points) ||
                    !Positions(points, stride))
                    return false;
            }
            return true;
        }
        case FdoGeometryType_CurveString:
            curved = true;
            return Dim(stride) && in.Doubles(static_cast<size_t>(stride)) && Segments(stride);
        case FdoGeometryType_CurvePolygon: {
            curved = true;
            if (!Dim(stride) || !in.Count(static_cast<size_t>(stride) * 8 + 4, count))
                return false;
            for (size_t i = 0; i < count; ++i)
                if (!in.Doubles(static_cast<size_t>(stride)) || !Segments(stride))
                    return false;
            return true;
        }
        case FdoGeometryType_MultiPoint:
        case FdoGeometryType_MultiLineString:
        case FdoGeometryType_MultiPolygon:
        case FdoGeometryType_MultiGeometry:
        case FdoGeometryType_MultiCurveString:
        case FdoGeometryType_MultiCurvePolygon: {
            const int want = FdoFgfCursor::MemberType(type);
            if (!in.Count(8, count))
                return false;
            for (size_t i = 0; i < count; ++i) {
                int part = 0;
                if (!Geometry(depth + 1, part) || (want != 0 && part != want))
                    return false;
            }
            return true;
        }
        default:
            return false;
        }
    }
};

// --- SpatiaLite -----------------------------------------------------------------------

// Reads a SpatiaLite blob in its byte order and writes the same geometry as FGF.
class SpatiaLiteReader {
public:
    SpatiaLiteReader(const unsigned char* p, size_t n, bool little)
        : m_p(p), m_n(n), m_little(little) {}

    // The geometry of class `cls` (its type already read) into `out`.
    bool Body(int32_t cls, int depth, std::string& out) {
        if (depth > kMaxNesting)
            return false;
        const bool compressed = cls >= 1000000 && cls < 2000000;
        const int32_t rest = compressed ? cls - 1000000 : cls;
        const int dim = rest / 1000, base = rest % 1000;
        if (rest < 0 || dim > 3 || base < 1 || base > 7 || (compressed && base != 2 && base != 3))
            return false;
        if (base <= 3) {
            Put(out, base);
            Put(out, dim);
        }
        switch (base) {
        case 1:
            return Positions(dim, 1, false, out);
        case 2: {
            int32_t points = 0;
            if (!Int(points) || points < 0)
                return false;
            Put(out, points);
            return Positions(dim, points, compressed, out);
        }
        case 3: {
            int32_t rings = 0;
            if (!Int(rings) || rings < 0)
                return false;
            Put(out, rings);
            for (int32_t r = 0; r < rings; ++r) {
                int32_t points = 0;
                if (!Int(points) || points < 0)
                    return false;
                Put(out, points);
                if (!Positions(dim, points, compressed, out))
                    return false;
            }
            return true;
        }
        default: {
            // Collections: each part is an entity of its own class.
            int32_t parts = 0;
            if (!Int(parts) || parts < 0)
                return false;
            Put(out, base);
            Put(out, parts);
            for (int32_t i = 0; i < parts; ++i) {
                int32_t partClass = 0;
                if (m_off >= m_n || m_p[m_off] != 0x69)
                    return false;
                ++m_off;
                if (!Int(partClass))
                    return false;
                const int32_t partRest =
                    partClass >= 1000000 && partClass < 2000000 ? partClass - 1000000 : partClass;
                const int partBase = partRest % 1000;
                if (partBase > 3 || (base != 7 && partBase != base - 3))
                    return false;
                if (!Body(partClass, depth + 1, out))
                    return false;
            }
            return true;
        }
        }
    }

    bool Int(int32_t& v) {
        if (m_n - m_off < 4)
            return false;
        uint32_t u;
        std::memcpy(&u, m_p + m_off, 4);
        if (!m_little)
            u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
        m_off += 4;
        return true;
    }
    bool Double(double& v) {
        if (m_n - m_off < 8)
            return false;
        uint64_t u;
        std::memcpy(&u, m_p + m_off, 8);
        if (!m_little)
            u = __builtin_bswap64(u);
        std::memcpy(&v, &u, 8);
        m_off += 8;
        return true;
    }
    bool Float(float& v) {
        int32_t i = 0;
        if (!Int(i))
            return false;
        std::memcpy(&v, &i, 4);
        return true;
    }
    size_t Offset() const { return m_off; }
    void Seek(size_t off) { m_off = off; }

    // `count` positions. Compressed lines and rings keep their first and last positions whole;
    // the others are float offsets from the one before (x, y and z; m stays whole).
    bool Positions(int dim, int32_t count, bool compressed, std::string& out) {
        const int stride = Stride(dim);
        const bool hasZ = (dim & 1) != 0, hasM = (dim & 2) != 0;
        const size_t whole = 8 * static_cast<size_t>(stride);
        const size_t small = 4 * static_cast<size_t>(hasZ ? 3 : 2) + (hasM ? 8 : 0);
        if (static_cast<size_t>(count) > (m_n - m_off) / (compressed ? small : whole))
            return false;
        double last[4] = {0, 0, 0, 0};
        for (int32_t i = 0; i < count; ++i) {
            double pos[4] = {0, 0, 0, 0};
            if (!compressed || i == 0 || i == count - 1) {
                for (int k = 0; k < stride; ++k)
                    if (!Double(pos[k]))
                        return false;
            } else {
                const int deltas = hasZ ? 3 : 2;
                for (int k = 0; k < deltas; ++k) {
                    float d = 0;
                    if (!Float(d))
                        return false;
                    pos[k] = last[k] + d;
                }
                if (hasM && !Double(pos[stride - 1]))
                    return false;
            }
            for (int k = 0; k < stride; ++k) {
                Put(out, pos[k]);
                last[k] = pos[k];
            }
        }
        return true;
    }

    static void Put(std::string& out, int32_t v) {
        out.append(reinterpret_cast<const char*>(&v), 4);
    }
    static void Put(std::string& out, double v) {
        out.append(reinterpret_cast<const char*>(&v), 8);
    }

private:
    const unsigned char* m_p;
    size_t m_n;
    size_t m_off = 0;
    bool m_little;
};

bool SpatiaLiteToFgf(const std::string& bytes, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 8 || p[0] != 0x00 || p[n - 1] != 0xFE)
        return false;
    if (p[1] == 0x80 || p[1] == 0x81) {
        // A point of the short form: start, order, srid, one byte of class, ordinates, end.
        const int cls = p[6];
        if (cls < 1 || cls > 4)
            return false;
        const int dim = cls - 1;
        SpatiaLiteReader r(p, n - 1, p[1] == 0x81);
        r.Seek(7);
        SpatiaLiteReader::Put(out, int32_t{1});
        SpatiaLiteReader::Put(out, int32_t{dim});
        return r.Positions(dim, 1, false, out) && r.Offset() == n - 1;
    }
    // Start, order, srid, envelope (4 doubles), 0x7C, class, geometry, end.
    if ((p[1] != 0x00 && p[1] != 0x01) || n < 44 || p[38] != 0x7C)
        return false;
    SpatiaLiteReader r(p, n - 1, p[1] == 0x01);
    r.Seek(39);
    int32_t cls = 0;
    return r.Int(cls) && r.Body(cls, 0, out) && r.Offset() == n - 1;
}

// --- WKB and WKT through FDO's factory ---------------------------------------------------

// OGC text may give a third and fourth ordinate without saying so ("POINT (1 2 3)", as GDAL
// writes 3D geometries as WKT); FDO's reader wants the Z or ZM word then, after each type.
std::string WithDimensionWords(const std::string& wkt) {
    static const char* const kTypes[] = {
        "POINT",           "LINESTRING",   "POLYGON",           "MULTIPOINT",
        "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION"};
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    size_t i = 0;
    while (i < wkt.size()) {
        if (!std::isalpha(static_cast<unsigned char>(wkt[i]))) {
            out += wkt[i++];
            continue;
        }
        size_t end = i;
        while (end < wkt.size() && std::isalpha(static_cast<unsigned char>(wkt[end])))
            ++end;
        const std::string word = wkt.substr(i, end - i);
        out += word;
        i = end;
        bool type = false;
        for (const char* t : kTypes)
            type = type || SameText(word, t);
        size_t j = i;
        while (j < wkt.size() && blank(wkt[j]))
            ++j;
        if (!type || j >= wkt.size() || wkt[j] != '(')
            continue; // a dimension word or EMPTY follows, or no type at all
        while (j < wkt.size() && (wkt[j] == '(' || blank(wkt[j])))
            ++j;
        int ordinates = 0;
        bool inNumber = false;
        for (; j < wkt.size() && wkt[j] != ',' && wkt[j] != ')'; ++j) {
            if (std::isalpha(static_cast<unsigned char>(wkt[j])) && !inNumber) {
                ordinates = 0; // a tagged part: it says its own
                break;
            }
            if (!blank(wkt[j]) && !inNumber)
                ++ordinates;
            inNumber = !blank(wkt[j]);
        }
        if (ordinates == 3)
            out += " Z";
        else if (ordinates == 4)
            out += " ZM";
    }
    return out;
}

bool ThroughFactory(GeometryFormat format, std::string& bytes) {
    try {
        FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
        FdoPtr<FdoIGeometry> g;
        if (format == GeometryFormat::Wkb) {
            g = factory->CreateGeometryFromWkb(reinterpret_cast<const FdoByte*>(bytes.data()),
                                               static_cast<FdoInt32>(bytes.size()));
        } else {
            g = factory->CreateGeometry(
                provider_support::FromUtf8(WithDimensionWords(bytes)).c_str());
        }
        FdoPtr<FdoByteArray> fgf = factory->GetFgf(g);
        bytes.assign(reinterpret_cast<const char*>(fgf->GetData()),
                     static_cast<size_t>(fgf->GetCount()));
        return true;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return false;
    }
}

} // namespace

GeometryFormat FormatNamed(const std::string& name, bool named) {
    if (!named || SameText(name, "FGF"))
        return GeometryFormat::Fgf;
    if (SameText(name, "WKB"))
        return GeometryFormat::Wkb;
    if (SameText(name, "WKT"))
        return GeometryFormat::Wkt;
    if (SameText(name, "SpatiaLite"))
        return GeometryFormat::SpatiaLite;
    return GeometryFormat::Unknown;
}

const wchar_t* FormatText(GeometryFormat format) {
    switch (format) {
    case GeometryFormat::Fgf:
        return L"FGF";
    case GeometryFormat::Wkb:
        return L"WKB";
    case GeometryFormat::Wkt:
        return L"WKT";
    case GeometryFormat::SpatiaLite:
        return L"SpatiaLite";
    default:
        return L"an unknown format";
    }
}

namespace {

enum class FgfPoint { None, Whole, Broken };

// Most geometries read are points, checked for every row a reader hands out: their one form is
// tested by its header and size (the walk's rules: a known dimension, the whole position).
FgfPoint PointForm(const unsigned char* bytes, size_t size) {
    if (size < 8)
        return FgfPoint::None;
    int32_t head[2];
    std::memcpy(head, bytes, 8);
    if (head[0] != 1)
        return FgfPoint::None;
    return head[1] >= 0 && head[1] <= 3 && size - 8 >= static_cast<size_t>(Stride(head[1])) * 8
               ? FgfPoint::Whole
               : FgfPoint::Broken;
}

} // namespace

bool IsFgf(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const FgfPoint point = PointForm(data, bytes.size());
    if (point != FgfPoint::None)
        return point == FgfPoint::Whole;
    FgfWalk walk{FdoFgfCursor(data, bytes.size())};
    int type = 0;
    return walk.Geometry(0, type);
}

FgfEnvelope LinearFgfEnvelope(const unsigned char* bytes, size_t size, double* box) {
    const FgfPoint point = PointForm(bytes, size);
    if (point == FgfPoint::Broken)
        return FgfEnvelope::Unknown;
    if (point == FgfPoint::Whole) {
        std::memcpy(&box[0], bytes + 8, 8);
        std::memcpy(&box[1], bytes + 16, 8);
        box[2] = box[0];
        box[3] = box[1];
        return FgfEnvelope::Box;
    }
    FgfWalk walk{FdoFgfCursor(bytes, size)};
    walk.box = box;
    int type = 0;
    if (!walk.Geometry(0, type) || walk.curved)
        return FgfEnvelope::Unknown;
    return walk.boxEmpty ? FgfEnvelope::Empty : FgfEnvelope::Box;
}

bool StoredToFgf(GeometryFormat format, std::string& bytes) {
    switch (format) {
    case GeometryFormat::Fgf:
        return IsFgf(bytes);
    case GeometryFormat::SpatiaLite: {
        std::string fgf;
        if (!SpatiaLiteToFgf(bytes, fgf))
            return false;
        bytes.swap(fgf);
        return true;
    }
    case GeometryFormat::Wkb:
    case GeometryFormat::Wkt:
        return ThroughFactory(format, bytes);
    default:
        return false;
    }
}

std::string FgfToStored(GeometryFormat format, const std::string& fgf) {
    if (format != GeometryFormat::Wkb)
        return fgf;
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    FdoPtr<FdoIGeometry> g = factory->CreateGeometryFromFgf(
        reinterpret_cast<const FdoByte*>(fgf.data()), static_cast<FdoInt32>(fgf.size()));
    FdoPtr<FdoByteArray> wkb = factory->GetWkb(g);
    return std::string(reinterpret_cast<const char*>(wkb->GetData()),
                       static_cast<size_t>(wkb->GetCount()));
}

} // namespace sqlite_provider
