/*
 * Turns WKB and WKT points into FGF bytes and tests a spatial relation between two FGF geometries.
 * Both converters build a geometry through the factory and pass it to PointFgf, which drops
 * whatever is not a point. EvaluateSpatial decodes the row before the literal, since a bad row
 * means no match while a bad literal throws to the caller.
 */
#include "ExprGeometry.h"

#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFgfGeometryFactory.h"
#include "Fdo/FdoPtr.h"
#include "Fdo/FdoSpatialUtility.h"

namespace fdo {
namespace detail {

namespace {

std::vector<unsigned char> PointFgf(FdoFgfGeometryFactory* factory, FdoIGeometry* geometry) {
    if (!geometry || geometry->GetDerivedType() != FdoGeometryType_Point)
        return {};
    FdoPtr<FdoByteArray> fgf(factory->GetFgf(geometry));
    if (!fgf)
        return {};
    // Copied out because the FdoPtr gives up the byte array on return.
    return std::vector<unsigned char>(fgf->GetData(), fgf->GetData() + fgf->GetCount());
}

} // namespace

std::vector<unsigned char> WkbPointToFgf(const unsigned char* wkb, int length) {
    FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
    FdoPtr<FdoIGeometry> geometry(factory->CreateGeometryFromWkb(wkb, length));
    return PointFgf(factory, geometry);
}

std::vector<unsigned char> WktPointToFgf(const wchar_t* wkt) {
    FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
    FdoPtr<FdoIGeometry> geometry(factory->CreateGeometry(wkt));
    return PointFgf(factory, geometry);
}

bool EvaluateSpatial(const unsigned char* rowFgf, int rowLength, int operation,
                     const unsigned char* literalFgf, int literalLength) {
    // Stands in for a null literal, so the factory gets a readable address with length 0.
    static const unsigned char kNoBytes = 0;
    FdoPtr<FdoFgfGeometryFactory> factory(FdoFgfGeometryFactory::GetInstance());
    // A row without a usable geometry (null, empty or unreadable) matches no spatial
    // condition; it must not end the query for the rows after it.
    if (!rowFgf || rowLength <= 0)
        return false;
    FdoPtr<FdoIGeometry> row;
    try {
        row = factory->CreateGeometryFromFgf(rowFgf, rowLength);
        // An empty envelope ends the test before the literal is decoded.
        FdoPtr<FdoIEnvelope> box(row->GetEnvelope());
        if (box->GetIsEmpty())
            return false;
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return false;
    }
    // Kept outside both try blocks: a literal that cannot be decoded is the query's error, not one
    // row's.
    FdoPtr<FdoIGeometry> literal(factory->CreateGeometryFromFgf(literalFgf ? literalFgf : &kNoBytes,
                                                                literalFgf ? literalLength : 0));
    try {
        return FdoSpatialUtility::Evaluate(row, static_cast<FdoSpatialOperations>(operation),
                                           literal);
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        return false;
    }
}

} // namespace detail
} // namespace fdo
