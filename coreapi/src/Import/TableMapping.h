#pragma once

#include "svcoreapi/Import/IPropertyMapping.h"

#include "svcore/coordsys/UnitConverter.h"

#include <memory>
#include <string>
#include <vector>

namespace fdo {
class ExprEval;
}

namespace orv {
namespace api {

// The built-in property mapper: every entry of the configuration's mapping table is an FDO
// expression over the source row, evaluated in memory; a value in a length unit is stored in
// metres. A configuration with a mapping script of its own needs the scripting layer's mapper
// and is refused.
class TableMapping : public IPropertyMapping {
public:
    TableMapping();
    ~TableMapping() override;

    bool prepare(const FdoDataImportConfig* config, const SchemaInfo& schema, fdo::Table* source,
                 fdo::Row* target) override;
    bool mapRow(const fdo::Row* source, fdo::Row* target) override;
    bool stopRequested() override { return false; }
    bool finish(fdo::Table* source, fdo::Row* target) override;

private:
    struct Entry {
        std::wstring target;
        std::wstring expression;
        int column = -1;
        Unit unit = Undefined;
        std::unique_ptr<fdo::ExprEval> eval;
        bool warned = false;
    };
    std::vector<Entry> m_entries;
    // The external-ID column when the table does not map it: written as null, so that the
    // importer gives the feature its source identity.
    int m_external = -1;
};

} // namespace api
} // namespace orv
