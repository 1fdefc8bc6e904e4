#include "OgrGeometry.h"

#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"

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
    if (out.size() < static_cast<size_t>(count))
        out.resize(static_cast<size_t>(count));
    if (count > 0)
        std::memcpy(out.data(), bytes->GetData(), static_cast<size_t>(count));
    return count;
}

} // namespace

int WkbToFgf(const unsigned char* wkb, size_t length, std::vector<unsigned char>& fgf) {
    if (!wkb || length == 0 || length > static_cast<size_t>(std::numeric_limits<FdoInt32>::max()))
        return -1;
    try {
        FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
        FdoPtr<FdoIGeometry> geometry(
            factory->CreateGeometryFromWkb(wkb, static_cast<FdoInt32>(length)));
        FdoPtr<FdoByteArray> bytes(factory->GetFgf(geometry.p));
        return CopyOut(bytes.p, fgf);
    } catch (FdoException* e) {
        e->Release();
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
        e->Release();
        return -1;
    }
}

} // namespace detail
} // namespace fdo
