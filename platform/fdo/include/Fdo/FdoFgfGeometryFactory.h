#pragma once
#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoGeometry.h"

/// Makes geometries from FGF, WKB and FDO well-known text, and writes them
/// back. Bad input raises FdoException* ("Invalid FGF stream!" for FGF and WKB alike).
class FDOAPI_EXPORT FdoFgfGeometryFactory : public FdoIDisposable {
public:
    /// The shared factory, with a reference.
    static FdoFgfGeometryFactory* GetInstance();

    FdoIGeometry* CreateGeometryFromFgf(FdoByteArray* fgf);
    FdoIGeometry* CreateGeometryFromFgf(const FdoByte* fgf, FdoInt32 count);
    FdoIGeometry* CreateGeometryFromWkb(FdoByteArray* wkb);
    FdoIGeometry* CreateGeometryFromWkb(const FdoByte* wkb, FdoInt32 count);
    /// From FDO well-known text (OGC Z, M and ZM are accepted too).
    FdoIGeometry* CreateGeometry(FdoString* wkt);
    /// The polygon of an envelope's x and y.
    FdoIGeometry* CreateGeometry(FdoIEnvelope* envelope);
    /// A copy of any geometry of this factory.
    FdoIGeometry* CreateGeometry(FdoIGeometry* geometry);
    /// A point of 2, 3 or 4 ordinates by `dimensionality`.
    FdoIPoint* CreatePoint(FdoInt32 dimensionality, const double* ordinates);

    FdoByteArray* GetFgf(FdoIGeometry* geometry);
    /// Little-endian WKB; Z through bit 31 of the type, M and curves with ISO codes.
    FdoByteArray* GetWkb(FdoIGeometry* geometry);

protected:
    FdoFgfGeometryFactory() = default;
    ~FdoFgfGeometryFactory() override = default;
    void Dispose() override {}
};
