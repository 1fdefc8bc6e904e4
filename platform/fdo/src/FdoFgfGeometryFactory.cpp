#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoPtr.h"
#include "FgfGeometry.h"

#include <cmath>
#include <limits>

namespace fdo_internal {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

double EnvelopeImpl::GetMinX() {
    return m_box.empty ? kNaN : m_box.minx;
}
double EnvelopeImpl::GetMinY() {
    return m_box.empty ? kNaN : m_box.miny;
}
double EnvelopeImpl::GetMinZ() {
    return m_box.hasZ ? m_box.minz : kNaN;
}
double EnvelopeImpl::GetMaxX() {
    return m_box.empty ? kNaN : m_box.maxx;
}
double EnvelopeImpl::GetMaxY() {
    return m_box.empty ? kNaN : m_box.maxy;
}
double EnvelopeImpl::GetMaxZ() {
    return m_box.hasZ ? m_box.maxz : kNaN;
}

void FgfPoint::GetPositionByMembers(double* x, double* y, double* z, double* m,
                                    FdoInt32* dimensionality) {
    if (m_geom.type != kPoint || m_geom.pts.size() < 2)
        throw FdoException::Create(L"The geometry is not a point.");
    const double* p = m_geom.pts.data();
    int d = m_geom.dim;
    if (x)
        *x = p[0];
    if (y)
        *y = p[1];
    if (z)
        *z = (d & 1) ? p[2] : kNaN;
    if (m)
        *m = (d & 2) ? p[(d & 1) ? 3 : 2] : kNaN;
    if (dimensionality)
        *dimensionality = d;
}

FdoIDirectPosition* FgfPoint::GetPosition() {
    double x, y, z, m;
    FdoInt32 d;
    GetPositionByMembers(&x, &y, &z, &m, &d);
    return new DirectPosition(x, y, z, m, d);
}

FdoIGeometry* MakeGeometry(Geom g) {
    if (g.type == kPoint)
        return new FgfPoint(std::move(g));
    return new FgfGeometry(std::move(g));
}

Geom ModelOf(FdoIGeometry* g) {
    if (!g)
        throw FdoException::Create(L"No geometry given.");
    if (auto* impl = dynamic_cast<GeometryImpl*>(g))
        return impl->Model();
    return ParseWkt(g->GetText());
}

} // namespace fdo_internal

using namespace fdo_internal;

namespace {
FdoByteArray* ToArray(const std::vector<uint8_t>& bytes) {
    return FdoByteArray::Create(bytes.data(), static_cast<FdoInt32>(bytes.size()));
}

FdoIGeometry* Make(Geom g) {
    return MakeGeometry(std::move(g));
}
} // namespace

FdoFgfGeometryFactory* FdoFgfGeometryFactory::GetInstance() {
    static FdoFgfGeometryFactory* instance = new FdoFgfGeometryFactory();
    instance->AddRef();
    return instance;
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometryFromFgf(FdoByteArray* fgf) {
    if (!fgf)
        throw FdoException::Create(L"Invalid FGF stream!");
    return CreateGeometryFromFgf(fgf->GetData(), fgf->GetCount());
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometryFromFgf(const FdoByte* fgf, FdoInt32 count) {
    if (!fgf || count <= 0)
        throw FdoException::Create(L"Invalid FGF stream!");
    return Make(ReadFgf(fgf, static_cast<size_t>(count)));
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometryFromWkb(FdoByteArray* wkb) {
    if (!wkb)
        throw FdoException::Create(L"Invalid FGF stream!");
    return CreateGeometryFromWkb(wkb->GetData(), wkb->GetCount());
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometryFromWkb(const FdoByte* wkb, FdoInt32 count) {
    if (!wkb || count <= 0)
        throw FdoException::Create(L"Invalid FGF stream!");
    return Make(ReadWkb(wkb, static_cast<size_t>(count)));
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometry(FdoString* wkt) {
    return Make(ParseWkt(wkt ? wkt : L""));
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometry(FdoIEnvelope* envelope) {
    if (!envelope || envelope->GetIsEmpty())
        throw FdoException::Create(L"The envelope is empty.");
    double x0 = envelope->GetMinX(), y0 = envelope->GetMinY();
    double x1 = envelope->GetMaxX(), y1 = envelope->GetMaxY();
    Geom g;
    g.type = kPolygon;
    g.rings.resize(1);
    g.rings[0].pts = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
    return Make(std::move(g));
}

FdoIGeometry* FdoFgfGeometryFactory::CreateGeometry(FdoIGeometry* geometry) {
    return Make(ModelOf(geometry));
}

FdoIPoint* FdoFgfGeometryFactory::CreatePoint(FdoInt32 dimensionality, const double* ordinates) {
    if (dimensionality < 0 || dimensionality > 3 || !ordinates)
        throw FdoException::Create(L"Invalid point arguments.");
    Geom g;
    g.type = kPoint;
    g.dim = dimensionality;
    g.pts.assign(ordinates, ordinates + Stride(dimensionality));
    return new FgfPoint(std::move(g));
}

FdoByteArray* FdoFgfGeometryFactory::GetFgf(FdoIGeometry* geometry) {
    return ToArray(WriteFgf(ModelOf(geometry)));
}

FdoByteArray* FdoFgfGeometryFactory::GetWkb(FdoIGeometry* geometry) {
    return ToArray(WriteWkb(ModelOf(geometry)));
}
