#include "ImportModel.h"

#include "svcoreapi/Import/FbxDataImportConfig.h"
#include "svcoreapi/Import/LandXmlDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataProvider.h"

#include "svcore/runtime/EnumerateAdapters.h"

#include <gtest/gtest.h>

namespace file_import_config_test {

using namespace apitest;
using orv::api::FbxDataImportConfig;
using orv::api::LandXmlDataImportConfig;
using orv::api::RasterDataImportConfig;

namespace {

void SetFiles(orv::api::DataImportConfig& config, std::vector<std::wstring> files) {
    orv::FeedFromContainer<std::wstring, std::vector<std::wstring>> feed(&files);
    config.setSourceFiles(feed);
}

} // namespace

TEST(FileImportConfigTest, RasterFilesAndAvailability) {
    ImportModel& m = ImportModel::Get();
    m.installation().dir().write("first.tif", "tif");
    m.installation().dir().write("second.tif", "tif");
    const std::wstring first = m.installation().path("first.tif");
    const std::wstring second = m.installation().path("second.tif");
    const std::wstring missing = m.installation().path("missing.tif");
    RasterDataImportConfig raster(&m.model());
    struct Case {
        std::wstring connection;
        bool available;
    } cases[] = {{first + L";" + missing, true},
                 {missing + L";" + second, true},
                 {missing + L";" + missing, false},
                 {L"", false}};
    for (const Case& c : cases) {
        raster.connectionString = c.connection;
        EXPECT_EQ(raster.sourceAvailable(), c.available);
    }
    SetFiles(raster, {first, second});
    EXPECT_EQ(raster.connectionString, first + L";" + second);
    EXPECT_EQ(Names([&](orv::IEnumerate<const wchar_t*>& s) { raster.getSourceFiles(s); }),
              (std::vector<std::wstring>{first, second}));
    raster.connectionString = L"a.tif;;b.tif";
    EXPECT_EQ(Names([&](orv::IEnumerate<const wchar_t*>& s) { raster.getSourceFiles(s); }),
              (std::vector<std::wstring>{L"a.tif", L"", L"b.tif"}));
    // A path holding ";" would read back as two: refused.
    SetFiles(raster, {first, L"/data/a;b.tif"});
    EXPECT_EQ(raster.connectionString, L"a.tif;;b.tif");

    FbxDataImportConfig model3d(&m.model());
    SetFiles(model3d, {first, second});
    EXPECT_EQ(model3d.connectionString, first);
    EXPECT_TRUE(model3d.sourceAvailable());
    SetFiles(model3d, {});
    EXPECT_EQ(model3d.connectionString, first);
    LandXmlDataImportConfig landxml(&m.model());
    landxml.connectionString = missing;
    EXPECT_FALSE(landxml.sourceAvailable());
    EXPECT_EQ(landxml.getGeoLocationCapabilities(), 383);
    EXPECT_EQ(model3d.getGeoLocationCapabilities(), 510);
}

TEST(FileImportConfigTest, RasterBandsFoldersAndKinds) {
    RasterDataImportConfig raster(&ImportModel::Get().model());
    EXPECT_TRUE(raster.clipToModelExtent);
    EXPECT_EQ(raster.getType(), RasterDataImportConfig::UndefinedRaster);
    raster.targetClassName = L"TerrainSurfaces";
    raster.heightBand = 2;
    std::vector<unsigned> bands{9, 9};
    raster.getBands(bands);
    EXPECT_EQ(bands, (std::vector<unsigned>{2}));
    EXPECT_EQ(raster.getGeoLocationCapabilities(), 89);
    EXPECT_EQ(raster.rasterFolder(false), L"Rasters/Surfaces/" + raster.guid + L"/");

    raster.targetClassName = L"TerrainTextures";
    EXPECT_TRUE(raster.isTexture());
    EXPECT_EQ(raster.getGeoLocationCapabilities(), 9);
    EXPECT_EQ(raster.rasterFolder(false), L"Rasters/Textures/" + raster.guid + L"/");
    EXPECT_EQ(raster.rasterFolder(true),
              ImportModel::Get().installation().path("imports.files/Rasters/Textures/") +
                  raster.guid + L"/");
    struct Case {
        int mode, red, green, blue, gray, alpha;
        std::vector<unsigned> bands;
    } cases[] = {
        {RasterDataImportConfig::GrayAlphaColorMode, 0, 1, 2, 0, 3, {0, 0, 0, 3}},
        {RasterDataImportConfig::RgbColorMode, 0, 1, 2, 0, 3, {0, 1, 2}},
        {RasterDataImportConfig::RgbaColorMode, 0, 1, 2, 0, -1, {0, 1, 2}},
        {RasterDataImportConfig::RgbaColorMode, 0, 1, 2, 0, 3, {0, 1, 2, 3}},
        {RasterDataImportConfig::RgbColorMode, -1, 1, 2, 0, 3, {}},
        {RasterDataImportConfig::GrayColorMode, 0, 1, 2, -1, 3, {}},
        {RasterDataImportConfig::GrayColorMode, 0, 1, 2, 4, 3, {4, 4, 4}},
        {RasterDataImportConfig::UndefinedColorMode, 0, 1, 2, 0, 3, {}},
    };
    for (const Case& c : cases) {
        raster.colorMode = c.mode;
        raster.redBand = c.red;
        raster.greenBand = c.green;
        raster.blueBand = c.blue;
        raster.grayBand = c.gray;
        raster.alphaBand = c.alpha;
        raster.getBands(bands);
        EXPECT_EQ(bands, c.bands) << c.mode;
    }
    EXPECT_TRUE(orv::api::RasterDataProvider::IsGridExtension(L".asc"));
    EXPECT_FALSE(orv::api::RasterDataProvider::IsGridExtension(L".ASC"));
    EXPECT_FALSE(orv::api::RasterDataProvider::IsGridExtension(L"asc"));
    EXPECT_FALSE(orv::api::RasterDataProvider::IsGridExtension(L".tif"));
}

} // namespace file_import_config_test
