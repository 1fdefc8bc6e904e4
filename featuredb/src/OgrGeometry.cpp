/*
 * Converts geometries between WKB, as OGR exchanges it, and FGF, FDO's own format. WKB of linear
 * types is rewritten directly in one pass over the input, and other types go through the FDO
 * geometry factory, as does the whole way back from FGF to WKB. Both functions return the number
 * of bytes written, or -1 for input they cannot convert. The output vector is a reusable buffer
 * that grows but does not shrink, so the returned count, not its size, tells where the geometry
 * ends.
 */
#include "OgrGeometry.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fdo {
namespace detail {

namespace {

// Copies the array's bytes to the start of `out`, growing it when smaller.
int CopyOut(FdoByteArray* bytes, std::vector<unsigned char>& out) {
    if (!bytes)
        return -1;
    const FdoInt32 count = bytes->GetCount();
    if (count < 0)
        return -1;
    // A larger buffer keeps its size, and old bytes may follow the copied ones.
    if (out.size() < static_cast<size_t>(count))
        out.resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(out.data(), bytes->GetData(), static_cast<size_t>(count));
    return count;
}

} // namespace

namespace {

// WKB of the linear types (points, line strings, polygons and their collections) straight to
// FGF, without building a geometry: the bytes are checked as the geometry factory checks them
// and the coordinates copied as they are. The other types (curves) take the general path.
class LinearWkbToFgf {
public:
    // kOther means a type this class does not write, which leaves the input to the factory;
    // kInvalid is final.
    enum Status { kDone, kInvalid, kOther };

    LinearWkbToFgf(const unsigned char* wkb, size_t length, std::vector<unsigned char>& fgf)
        : m_in(wkb), m_length(length), m_out(fgf) {}

    // Geometry returns false for an unsupported type as well as for bad bytes, so m_status is
    // looked at first to tell them apart.
    Status Run() {
        int type = 0;
        const bool ok = Geometry(0, type);
        return m_status != kDone ? m_status : ok ? kDone : kInvalid;
    }
    size_t Written() const { return m_at; }

private:
    static constexpr int kMaxNesting = 32; // as deep as the factory reads

    bool UInt(std::uint32_t& v) {
        // m_off never passes m_length, so the difference cannot wrap; each read compares with what
        // is left before it moves on.
        if (m_length - m_off < 4)
            return false;
        std::memcpy(&v, m_in + m_off, 4);
        m_off += 4;
        if (m_swap)
            v = __builtin_bswap32(v);
        return true;
    }
    // A count of items of at least `itemBytes` bytes each that the rest of the input can hold.
    bool Count(size_t itemBytes, std::uint32_t& count) {
        // Checked before anything is reserved or looped over, so a wrong count cannot cause a huge
        // allocation: with 100 bytes left and 16 bytes per point, at most 6 points pass. The upper
        // limit keeps the count within a signed 32-bit integer.
        return UInt(count) && count <= 0x7FFFFFFFu &&
               (itemBytes == 0 || count <= (m_length - m_off) / itemBytes);
    }
    void Room(size_t bytes) {
        if (m_out.size() < m_at + bytes)
            m_out.resize(std::max(m_at + bytes, m_out.size() * 2));
    }
    void PutInt(std::uint32_t v) {
        Room(4);
        std::memcpy(m_out.data() + m_at, &v, 4);
        m_at += 4;
    }
    bool Doubles(size_t count) {
        // Dividing the remaining bytes avoids the overflow that count * 8 could have.
        if (count > (m_length - m_off) / 8)
            return false;
        const size_t bytes = count * 8;
        Room(bytes);
        // Taken after Room, which may move the buffer.
        unsigned char* to = m_out.data() + m_at;
        if (!m_swap) {
            if (bytes)
                std::memcpy(to, m_in + m_off, bytes);
        } else {
            for (size_t i = 0; i < count; ++i) {
                std::uint64_t v;
                // Copied through a local value because neither side need be aligned to 8 bytes.
                std::memcpy(&v, m_in + m_off + i * 8, 8);
                v = __builtin_bswap64(v);
                std::memcpy(to + i * 8, &v, 8);
            }
        }
        m_off += bytes;
        m_at += bytes;
        return true;
    }
    // Byte order, type and dimensionality: Z and M as flags (bits 31 and 30) or ISO codes,
    // an SRID (bit 29) skipped.
    bool Header(std::uint32_t& base, std::uint32_t& dim) {
        if (m_length - m_off < 1)
            return false;
        const unsigned char order = m_in[m_off++];
        if (order > 1)
            return false;
        // Order 0 is big-endian and is swapped for a little-endian host. Each nested geometry has
        // its own order byte, so the flag changes while a collection is read.
        m_swap = order == 0;
        std::uint32_t t = 0;
        if (!UInt(t))
            return false;
        // Bit 0 of dim stands for Z and bit 1 for M. The flag form 0x80000002 gives base 2 with
        // dim 1; the ISO code 3002 gives base 2 with dim 3.
        dim = ((t & 0x80000000u) ? 1u : 0u) | ((t & 0x40000000u) ? 2u : 0u);
        const bool srid = (t & 0x20000000u) != 0;
        t &= 0x0FFFFFFFu;
        const std::uint32_t iso = t / 1000;
        if (iso > 3)
            return false;
        dim |= (iso == 1 || iso == 3) ? 1u : 0u;
        dim |= (iso == 2 || iso == 3) ? 2u : 0u;
        std::uint32_t ignored;
        if (srid && !UInt(ignored))
            return false;
        base = t % 1000;
        return true;
    }

    bool Geometry(int depth, int& type) {
        if (depth > kMaxNesting)
            return false;
        std::uint32_t base = 0, dim = 0;
        if (!Header(base, dim))
            return false;
        // Doubles per point: 2 for XY, 3 with Z or M, 4 with both.
        const size_t stride = 2 + (dim & 1) + ((dim >> 1) & 1);
        std::uint32_t count = 0;
        type = static_cast<int>(base);
        switch (base) {
        case 1:
            PutInt(base);
            PutInt(dim);
            return Doubles(stride);
        case 2:
            if (!Count(8 * stride, count))
                return false;
            PutInt(base);
            PutInt(dim);
            PutInt(count);
            return Doubles(count * stride);
        case 3:
            // A ring takes at least the 4 bytes of its own point count.
            if (!Count(4, count))
                return false;
            PutInt(base);
            PutInt(dim);
            PutInt(count);
            for (std::uint32_t r = 0; r < count; ++r) {
                std::uint32_t points = 0;
                if (!Count(8 * stride, points))
                    return false;
                PutInt(points);
                if (!Doubles(points * stride))
                    return false;
            }
            return true;
        case 4:
        case 5:
        case 6:
        case 7: {
            // The smallest part has 9 bytes: byte order, type and a count of zero.
            if (!Count(9, count))
                return false;
            // FGF collections carry no dimensionality of their own; each part writes its own.
            PutInt(base);
            PutInt(count);
            // A multi type accepts only its single type: 4 wants 1, 5 wants 2 and 6 wants 3. A
            // collection (7) takes parts of mixed types.
            const int want = base == 7 ? 0 : static_cast<int>(base) - 3;
            for (std::uint32_t i = 0; i < count; ++i) {
                int part = 0;
                if (!Geometry(depth + 1, part))
                    return false;
                if (want != 0 && part != want)
                    return false;
            }
            return true;
        }
        default:
            // The false result unwinds every level, so one curve inside a collection sends the
            // entire input to the factory.
            m_status = kOther;
            return false;
        }
    }

    const unsigned char* m_in;
    size_t m_length;
    size_t m_off = 0;
    bool m_swap = false;
    std::vector<unsigned char>& m_out;
    // End of the bytes written so far; m_out is usually larger.
    size_t m_at = 0;
    Status m_status = kDone;
};

} // namespace

int WkbToFgf(const unsigned char* wkb, size_t length, std::vector<unsigned char>& fgf) {
    // The factory takes the length as an FdoInt32, so longer input is refused before the cast.
    if (!wkb || length == 0 || length > static_cast<size_t>(std::numeric_limits<FdoInt32>::max()))
        return -1;
    LinearWkbToFgf direct(wkb, length, fgf);
    switch (direct.Run()) {
    case LinearWkbToFgf::kDone:
        return static_cast<int>(direct.Written());
    case LinearWkbToFgf::kInvalid:
        return -1;
    // The partial output is given up: the factory reads the input from its start, and CopyOut
    // overwrites fgf from its first byte.
    case LinearWkbToFgf::kOther:
        break;
    }
    try {
        FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
        FdoPtr<FdoIGeometry> geometry(
            factory->CreateGeometryFromWkb(wkb, static_cast<FdoInt32>(length)));
        FdoPtr<FdoByteArray> bytes(factory->GetFgf(geometry.p));
        return CopyOut(bytes.p, fgf);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return -1;
    }
}

int FgfToWkb(const unsigned char* fgf, int length, std::vector<unsigned char>& wkb) {
    if (!fgf || length <= 0)
        return -1;
    try {
        FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
        FdoPtr<FdoIGeometry> geometry(factory->CreateGeometryFromFgf(fgf, length));
        FdoPtr<FdoByteArray> bytes(factory->GetWkb(geometry.p));
        return CopyOut(bytes.p, wkb);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return -1;
    }
}

} // namespace detail
} // namespace fdo
