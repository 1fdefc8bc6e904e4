#pragma once

#include "svcoreapi/Import/FdoDataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

namespace orv {
namespace api {

// The import of one class of the program's own model package ("CORRIDORS", "STRUCTURES",
// "PIPELINES", "SURFACES") with fixed target classes and default mappings.
struct SVCOREAPI_EXPORT OrvicDataImportConfig : public FdoDataImportConfig {
    static constexpr const wchar_t* PROVIDER_GUID = L"ORV_ORVIC_CFG";

    explicit OrvicDataImportConfig(const CoreCityModel* model);

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Velmora SVX"; }
    int getGeoLocationCapabilities() const override { return 81; }
    void setupDefaults() override;
    bool isContourData() const override { return false; }

protected:
    void potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
};

} // namespace api
} // namespace orv
