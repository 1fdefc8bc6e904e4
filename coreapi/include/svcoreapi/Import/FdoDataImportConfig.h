#pragma once

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/coordsys/UnitConverter.h"

#include "featuredb/TableDef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace fdo {
class Database;
}

namespace orv {
namespace api {

// The import of one feature class of an FDO source (files, servers, web services) into one
// class of the model.
struct SVCOREAPI_EXPORT FdoDataImportConfig : public DataImportConfig {
    static constexpr const wchar_t* PROVIDER_GUID = L"ORV_FDO_CFG";

    enum ZHandling : std::int32_t { KeepZ = 0, IgnoreZ = 1, ReplaceZ = 2 };

    // A source expression with the unit of its value; text form "expression;unit".
    struct SVCOREAPI_EXPORT SrcExpr {
        SrcExpr();
        std::wstring encode() const;
        // Split at the last ";": the unit is clamped to 0 to 12, 12 when it is no number; a
        // text without ";" is all expression and keeps the unit.
        void decode(const std::wstring& text);
        // The expression becomes the FDO identifier text of the attribute name.
        void setAttribute(const std::wstring& attribute);

        std::wstring expression;
        Unit unit;
    };

    explicit FdoDataImportConfig(const CoreCityModel* model);
    FdoDataImportConfig(const FdoDataImportConfig& other);
    FdoDataImportConfig& operator=(const FdoDataImportConfig& other);
    ~FdoDataImportConfig() override;

    std::wstring sourceFdoProviderName;
    std::wstring sourceFdoConfigString;
    std::wstring sourceFdoFeatureClassName;
    std::wstring sourceFdoFilterExpression;
    std::int32_t zHandling = KeepZ;
    std::wstring sourceGeometryZFdoExpression;
    bool closedLinesToPolygons = false;
    // Target attribute to source expression, ordered by target name.
    std::map<std::wstring, SrcExpr> propertyMappings;
    // When not empty it replaces the mapping table.
    std::wstring propertyMappingJavaScript;

    // This thread's pooled connection to the source (the caller gives it back), or null.
    fdo::Database* srcDb() const;
    // The source feature class's definition; empty when it cannot be found. Kept while the
    // four source settings stay the same.
    const fdo::TableDef* srcTable() const;
    // The mapping script: true when made from the mapping table, false for the user's own.
    bool getScript(std::wstring& script) const;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Vector"; }
    int getGeoLocationCapabilities() const override { return 383; }
    bool isComplete() const override;
    bool sourceAvailable() const override;
    const wchar_t* detectCoordSysWktInSource() const override;
    bool isFileBased() const override;
    void getSourceFiles(IEnumerate<const wchar_t*>& sink) const override;
    void setSourceFiles(IEnumeration<std::wstring>& files) override;
    bool setConnectionCredentials(const std::wstring& user, const std::wstring& password) override;
    virtual bool isContourData() const;

protected:
    void potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    void encode(PropertyBag& bag) const override;
    bool decode(const PropertyBag& bag) override;
    // Also the source feature class and the FDO provider.
    std::wstring missingForImport() const override;

private:
    // Where the path of a file-based connection string starts (after the opening quote), or
    // npos.
    std::wstring::size_type pathStart() const;

    mutable std::wstring m_cachedProvider;
    mutable std::wstring m_cachedConnection;
    mutable std::wstring m_cachedConfig;
    mutable std::wstring m_cachedClass;
    mutable fdo::TableDef m_cachedTable;
};

} // namespace api
} // namespace orv
