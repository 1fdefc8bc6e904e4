/*
 * Extends the common import record with the settings of a single-file source: through these
 * overrides the base operations reach the file, its target classes and its importer, and keep the
 * extra fields as property-bag text.
 */
#pragma once

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

#include <cstdint>

namespace orv {
namespace api {

// The import of one 3D model file (FBX, 3DS, OBJ, DAE or DXF); the connection string is its
// path.
struct SVCOREAPI_EXPORT FbxDataImportConfig : public DataImportConfig {
    // `DataImportConfig::Create` compares this text exactly, so another spelling would no longer
    // select this kind.
    static constexpr const wchar_t* PROVIDER_GUID = L"ORV_FBX_CFG";

    explicit FbxDataImportConfig(const CoreCityModel* model);

    bool invertOrientation = false;
    bool flipYZ = false;
    bool invertAxisSign = false;
    std::int32_t texBlendMode = 0;

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "3D Model"; }
    // All GeoLocation bits except GeoBasic (1): 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256 = 510.
    int getGeoLocationCapabilities() const override { return 510; }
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
