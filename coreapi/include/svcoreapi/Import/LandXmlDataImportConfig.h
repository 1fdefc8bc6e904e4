#pragma once

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace api {

// The import of elements of one kind from a LandXML file; the connection string is its path.
struct SVCOREAPI_EXPORT LandXmlDataImportConfig : public DataImportConfig {
    static constexpr const wchar_t* PROVIDER_GUID = L"ORV_LANDXML_CFG";

    enum SourceType : std::int32_t { Surface = 0, Corridor = 1, Parcel = 2, Pipe = 3, Struct = 4 };

    explicit LandXmlDataImportConfig(const CoreCityModel* model);

    // Set by every creator; -1 until then.
    std::int32_t sourceType = -1;
    std::vector<std::wstring> sourceIdentifiers;
    std::wstring style;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "LandXML"; }
    int getGeoLocationCapabilities() const override { return 383; }
    bool sourceAvailable() const override;
    bool isFileBased() const override { return true; }
    void getSourceFiles(IEnumerate<const wchar_t*>& sink) const override;
    void setSourceFiles(IEnumeration<std::wstring>& files) override;

protected:
    void potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    void encode(PropertyBag& bag) const override;
    bool decode(const PropertyBag& bag) override;
};

} // namespace api
} // namespace orv
