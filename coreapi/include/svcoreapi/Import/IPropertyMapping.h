#pragma once

#include "svcoreapi/SvCoreApiExport.h"

namespace fdo {
class Row;
class Table;
} // namespace fdo

namespace orv {

class SchemaInfo;

namespace api {

struct FdoDataImportConfig;

// Fills a target feature from one source row during an FDO import. One mapper serves one run:
// `prepare` once, then `mapRow` and `stopRequested` for every source row with a geometry, then
// `finish` (only after a successful `prepare`). Made by the factory registered with
// `PropertyMappingRegistry`; used on the thread that runs the import.
class SVCOREAPI_EXPORT IPropertyMapping {
public:
    IPropertyMapping() = default;
    IPropertyMapping(const IPropertyMapping&) {}
    IPropertyMapping& operator=(const IPropertyMapping&) { return *this; }
    virtual ~IPropertyMapping();

    // `source` is the table the run reads (its layout; its cursor belongs to the run's
    // reading thread until `finish`); `target` is the row that is committed for each feature.
    // False when the import must not run.
    virtual bool prepare(const FdoDataImportConfig* config, const SchemaInfo& schema,
                         fdo::Table* source, fdo::Row* target) = 0;
    // Fills the target's values (attributes and, when it wants, its geometry) from a copy of
    // the source row; false skips the row.
    virtual bool mapRow(const fdo::Row* source, fdo::Row* target) = 0;
    // True when the run must end after the current row.
    virtual bool stopRequested() = 0;
    // False when the mapping failed during the run: the importer then keeps nothing of it.
    virtual bool finish(fdo::Table* source, fdo::Row* target) = 0;
};

} // namespace api
} // namespace orv
