#pragma once

#include "svcoreapi/Import/DataImportConfig.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/images/Color4B.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {
namespace api {

// The import of raster files as terrain surface (heights) or terrain texture (image); the
// connection string lists the files joined by ";".
struct SVCOREAPI_EXPORT RasterDataImportConfig : public DataImportConfig {
    static constexpr const wchar_t* PROVIDER_GUID = L"ORV_RASTER_CFG";

    enum RasterType : std::int32_t { UndefinedRaster = 0, Terrain = 1, Texture = 2 };
    enum ColorMode : std::int32_t {
        UndefinedColorMode = 0,
        GrayColorMode = 1,
        GrayAlphaColorMode = 2,
        RgbColorMode = 3,
        RgbaColorMode = 4,
    };
    enum ImageClassification : std::int32_t {
        UndefinedImageClassification = 0,
        Aerial = 1,
        Satellite = 2,
        TopographicMap = 3,
        SmoothColor = 4,
        DiscreteColor = 5,
    };

    explicit RasterDataImportConfig(const CoreCityModel* model);

    bool clipToModelExtent = true;
    std::int32_t heightBand = 0;
    float noHeightValues;
    std::int32_t colorMode = UndefinedColorMode;
    std::int32_t imageClassification = UndefinedImageClassification;
    std::int32_t redBand = 0;
    std::int32_t greenBand = 1;
    std::int32_t blueBand = 2;
    std::int32_t grayBand = 0;
    std::int32_t alphaBand = 3;
    std::vector<std::wstring> bandDescriptions;
    Color4B colorMask;

    RasterType getType() const;
    bool isTexture() const { return getType() == Texture; }

    const wchar_t* providerGuid() const override { return PROVIDER_GUID; }
    const char* sourceTypeName() const override { return "Raster"; }
    int getGeoLocationCapabilities() const override { return getType() == Terrain ? 89 : 9; }
    bool sourceAvailable() const override;
    void removeFeatures(BBox<2, double>* affected, std::uint64_t* removed) override;
    bool isFileBased() const override { return true; }
    void getSourceFiles(IEnumerate<const wchar_t*>& sink) const override;
    // Paths holding ";" cannot be listed and are refused.
    void setSourceFiles(IEnumeration<std::wstring>& files) override;
    // The bands the importer reads.
    virtual void getBands(std::vector<unsigned>& bands) const;
    // "Rasters/" + "Textures/" or "Surfaces/" + guid + "/", resolved against the model's files
    // folder when asked; empty when the GUID names no folder.
    virtual std::wstring rasterFolder(bool absolute) const;

protected:
    void potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const override;
    std::shared_ptr<DataImporter> createImporter() const override;
    void encode(PropertyBag& bag) const override;
    bool decode(const PropertyBag& bag) override;
};

} // namespace api
} // namespace orv
