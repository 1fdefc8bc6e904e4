#pragma once

#include "svcoreapi/Import/DataImporter.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <memory>

class FdoFilter;

namespace fdo {
class Database;
class ExprEval;
class Row;
class Table;
} // namespace fdo

namespace orv {

class GeometryBuffer;

namespace api {

struct FdoDataImportConfig;

// Reads the rows of one feature class of an FDO source and prepares each row's geometry for
// the model (source filter, Z handling, closed lines to polygons, the transform into the
// model) before handing row and geometry to the concrete importer. Reading and preparing run
// on a thread of the run's own; the concrete importer gets the rows in source order on the
// thread that runs the import. The run reports progress and can be cancelled through its
// progress node.
class SVCOREAPI_EXPORT BaseFdoDataImporter : public DataImporter {
public:
    explicit BaseFdoDataImporter(FdoDataImportConfig* config);
    ~BaseFdoDataImporter() override;

    // The extent of the source geometries that pass the source filter, in source
    // coordinates; empty when the source cannot be opened.
    BBox<3, double> srcExtent() const override;

protected:
    bool impl() override;
    // One source row with a geometry; false ends the run. The row is a copy of the source
    // row, unbound from the source table, whose cursor the reading thread holds meanwhile.
    virtual bool processRow(const fdo::Row* row, const GeometryBuffer* geometry) = 0;

    // The configured source filter (the caller releases it), or null for all rows.
    FdoFilter* srcFilter() const;
    // Reads the row's geometry (of the named column, or of the table's geometry column) and
    // prepares it; an empty buffer when the row has none. During `rowLoop` it runs on the
    // reading thread.
    void getGeometry(const fdo::Row* row, GeometryBuffer& geometry,
                     const wchar_t* column = nullptr) const;
    // The loop over the rows of `table` that pass `filter`; true unless the source fails.
    bool rowLoop(fdo::Table* table, FdoFilter* filter);

    struct SVCOREAPI_EXPORT SourceCloser {
        void operator()(fdo::Database* db) const;
    };
    using Source = std::unique_ptr<fdo::Database, SourceCloser>;
    // A connection of the run's own to the source as it is now, closed when it goes: a
    // pooled one may still show a file as it was when it was first opened. Null (with an
    // ERROR line) when the source cannot be opened.
    Source openSource() const;

    FdoDataImportConfig* m_fdoConfig;

private:
    std::unique_ptr<fdo::ExprEval> m_zEval;
};

} // namespace api
} // namespace orv
