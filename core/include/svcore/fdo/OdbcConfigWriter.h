#pragma once
// Configuration writer of the ODBC provider: adds classes whose point
// geometry is built from ordinate columns.
#include "svcore/files/ConfigWriter.h"

class FdoClassDefinition;

namespace orv {

class SVCORE_EXPORT OdbcConfigWriter : public ConfigWriter {
public:
    OdbcConfigWriter() = default;
    ~OdbcConfigWriter() override;

    /// As the base; without `describe` an empty ODBC mapping named after the
    /// schema is collected as well.
    bool Initialize(const std::wstring& schemaName, FdoIConnection* connection,
                    bool describe) override;

    /// Adds class `className` made from `source` to the schema and mapping.
    /// Given X and Y (non-empty), the class gets a point geometry "Geometry"
    /// read from those columns (and Z when given), which are left out as
    /// properties. An empty spatial context name means "Default". False when
    /// not initialised, without a source class, without a schema to add to,
    /// or when X and Y are given and the source already has a geometry.
    bool AddLayer(const std::wstring& className, const std::wstring& x, const std::wstring& y,
                  const std::wstring& z, const std::wstring& spatialContext,
                  FdoClassDefinition* source);
};

} // namespace orv
