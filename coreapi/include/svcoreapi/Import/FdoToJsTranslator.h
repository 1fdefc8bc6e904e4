#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/coordsys/UnitConverter.h"

#include <functional>
#include <memory>
#include <string>

namespace fdo {
class TableDef;
}

namespace orv {

class SchemaInfo;

// Turns a table of attribute mappings into the mapping script the importer runs. The script
// language belongs to the scripting layer, which installs the maker; without one no script
// can be made.
class SVCOREAPI_EXPORT FdoToJsTranslator {
public:
    using Maker = std::function<std::unique_ptr<FdoToJsTranslator>(
        const SchemaInfo& schema, const fdo::TableDef& source, const std::wstring& targetClass)>;

    virtual ~FdoToJsTranslator();
    virtual void AddMapping(const std::wstring& target, const std::wstring& expression,
                            Unit unit) = 0;
    virtual std::wstring GetResult() const = 0;

    // Installed once by the scripting layer; an empty function removes it.
    static void SetMaker(Maker maker);
    // Null without a maker.
    static std::unique_ptr<FdoToJsTranslator>
    Create(const SchemaInfo& schema, const fdo::TableDef& source, const std::wstring& targetClass);
};

} // namespace orv
