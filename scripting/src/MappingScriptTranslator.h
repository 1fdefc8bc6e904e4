#pragma once

#include <string>
#include <vector>

#include "svcore/coordsys/UnitConverter.h"
#include "svcoreapi/Import/FdoToJsTranslator.h"

namespace fdo {
class TableDef;
}

namespace velm {
namespace js {

// Writes the mapping script of a configuration that has a mapping table and no script of its
// own. The script maps what the importer's table mapper maps, value for value: a plain source
// column is read from the source row, any other expression is evaluated by the feature
// database layer through the mapping engine's FdoExpression function, and a length unit turns
// numbers (and texts that are wholly a number) into metres.
class MappingScriptTranslator : public orv::FdoToJsTranslator {
public:
    MappingScriptTranslator(const fdo::TableDef& source, std::wstring targetClass);

    void AddMapping(const std::wstring& target, const std::wstring& expression,
                    orv::Unit unit) override;
    std::wstring GetResult() const override;

    // Installs this translator as the one the importer's configurations use.
    static void Install();

private:
    struct Entry {
        std::wstring target;
        std::wstring expression;
        orv::Unit unit = orv::Undefined;
    };

    // The script text that reads the expression's value from the row object "src".
    std::wstring ValueOf(const std::wstring& expression, int index) const;

    const fdo::TableDef& m_source;
    std::wstring m_targetClass;
    std::vector<Entry> m_entries;
};

} // namespace js
} // namespace velm
