// FGF, WKB and geometry text from arbitrary bytes: readers never read out of
// bounds, and whatever reads writes back to bytes that read the same.
#include "Fdo/Fdo.h"
#include "Fdo/FdoCaught.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Exercise(FdoFgfGeometryFactory* f, FdoIGeometry* g) {
    FdoPtr<FdoByteArray> fgf = f->GetFgf(g);
    FdoPtr<FdoByteArray> wkb = f->GetWkb(g);
    FdoPtr<FdoIEnvelope> env = g->GetEnvelope();
    std::wstring text = g->GetText();
    FdoPtr<FdoIGeometry> again = f->CreateGeometryFromFgf(fgf);
    FdoPtr<FdoByteArray> fgf2 = f->GetFgf(again);
    if (fgf2->GetCount() != fgf->GetCount() ||
        std::memcmp(fgf2->GetData(), fgf->GetData(), static_cast<size_t>(fgf->GetCount())) != 0)
        abort();
    FdoPtr<FdoIGeometry> fromWkb = f->CreateGeometryFromWkb(wkb);
    try {
        FdoPtr<FdoIGeometry> fromText = f->CreateGeometry(text.c_str());
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        abort(); // written text must read back
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FdoPtr<FdoFgfGeometryFactory> f = FdoFgfGeometryFactory::GetInstance();
    // An exact-size copy so that any over-read is caught.
    std::vector<uint8_t> copy(data, data + size);
    auto attempt = [&](auto make) {
        try {
            FdoPtr<FdoIGeometry> g = make();
            Exercise(f, g);
        } catch (FdoException* e) {
            const FdoCaught caught(e);
        }
    };
    attempt([&] { return f->CreateGeometryFromFgf(copy.data(), static_cast<FdoInt32>(size)); });
    attempt([&] { return f->CreateGeometryFromWkb(copy.data(), static_cast<FdoInt32>(size)); });
    std::wstring text(copy.begin(), copy.end());
    attempt([&] { return f->CreateGeometry(text.c_str()); });
    return 0;
}
