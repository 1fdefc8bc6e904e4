#pragma once

#include "svcoreapi/Import/FdoDataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>
#include <memory>

namespace orv {

class ITinSurface;

namespace api {

struct OrvicDataImportConfig;

// Imports one class of a model package. Corridors and surfaces carry their shape as
// triangulated render regions: before the ordinary mapping each of their rows gets a TIN
// surface file made from its regions' triangles (".qivl", named after its external ID), and a
// corridor also a material database (".sqlite") of its regions' boundaries and materials.
// Every other class imports as any FDO source.
class SVCOREAPI_EXPORT OrvicDataImporter : public FdoDataImporter {
public:
    explicit OrvicDataImporter(OrvicDataImportConfig* config);
    ~OrvicDataImporter() override;

protected:
    bool processRow(const fdo::Row* row, const GeometryBuffer* geometry) override;
    // Builds a corridor's material database and its TIN surface, kept only inside the
    // corridor's boundaries; always true.
    bool processCorridor(const fdo::Row* row, const GeometryBuffer* geometry);

private:
    // False when the row must not be imported (its surface file could not be made).
    bool processSurface(const fdo::Row* row);
    // Adds the triangles of one render region to the surface; the count added.
    std::size_t addRegionTriangles(fdo::Database& package, std::int64_t region,
                                   ITinSurface& tin) const;
    // The row's external ID as one safe file-name component; empty when the row has none.
    std::wstring externalName(const fdo::Row* row) const;
    void transformZ(double& z) const;
};

} // namespace api
} // namespace orv
