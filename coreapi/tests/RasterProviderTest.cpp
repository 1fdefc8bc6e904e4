// The raster provider: files grouped into mosaics, each group one configuration named,
// classified and placed as the files say.
#include "ImportRun.h"

#include "svcoreapi/Import/DataProviderRegistry.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataProvider.h"

#include "svdata/Terrain.h"

#include "svtest/LogCapture.h"
#include "svtest/RasterFiles.h"

#include <gtest/gtest.h>

namespace raster_provider_test {

using namespace apitest;
using orv::api::DataImportConfig;
using orv::api::RasterDataImportConfig;

namespace {

// Receives the configurations the provider hands out, one call for each group, and keeps them in
// the order they arrive, which the tests rely on when they index into configs.
class Collect : public orv::IEnumerate<std::shared_ptr<DataImportConfig>> {
public:
    bool Enumerate(const std::shared_ptr<DataImportConfig>& config) override {
        auto raster = std::dynamic_pointer_cast<RasterDataImportConfig>(config);
        EXPECT_TRUE(raster);
        // A failed cast is recorded by the expectation above but does not end the call, so null is
        // kept out here; the tests dereference the entries without checking them.
        if (raster)
            configs.push_back(raster);
        return false; // not looked at
    }
    std::vector<std::shared_ptr<RasterDataImportConfig>> configs;
};

// Each test gets its own model and temporary folder through fresh. Tile writes a real GeoTIFF
// there and returns its wide path; Connect runs the provider over such paths and returns what it
// offered, without importing anything.
class RasterProviderTest : public ::testing::Test {
protected:
    // A tile of a mosaic: `col` tiles of 10 x 10 cells of 30 m to the east of the origin.
    std::wstring Tile(const std::string& name, int col, int bands, const std::string& type,
                      const std::string& srs = "EPSG:32632") {
        svtest::RasterSpec spec;
        spec.width = spec.height = 10;
        spec.bands = bands;
        spec.type = type;
        spec.srs = srs;
        // A tile is 10 cells of 30 m, so 300 m wide, and neighbouring columns touch without a gap:
        // column 1 starts at 500300, where column 0 ends.
        spec.ulx = 500000 + col * 300;
        spec.uly = 5000000;
        spec.cellX = spec.cellY = 30;
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // reported with the file name and the test goes on. A name with a folder in it needs that
        // folder to exist; the tests create it first.
        EXPECT_TRUE(svtest::MakeGeoTiff(fresh.path(name), spec)) << name;
        return fresh.wpath(name);
    }
    std::vector<std::shared_ptr<RasterDataImportConfig>>
    Connect(const std::vector<std::wstring>& files) {
        Collect sink;
        orv::api::RasterDataProvider().filesConnect(fresh.model.get(), sink, files);
        return sink.configs;
    }

    FreshModel fresh;
};

} // namespace

TEST_F(RasterProviderTest, OneFolderOfTilesIsOneSurface) {
    std::filesystem::create_directories(fresh.path("mosaic"));
    // A braced list evaluates its elements from left to right, so the tiles are written and listed
    // in the order a, b, c.
    const std::vector<std::wstring> files = {Tile("mosaic/a.tif", 0, 1, "Int16"),
                                             Tile("mosaic/b.tif", 1, 1, "Int16"),
                                             Tile("mosaic/c.tif", 2, 1, "Int16")};
    const auto configs = Connect(files);
    ASSERT_EQ(configs.size(), 1u);
    const RasterDataImportConfig& config = *configs[0];
    EXPECT_EQ(config.name, L"mosaic");
    // The whole group travels in one string: full paths joined by semicolons, in the order the
    // files were given.
    EXPECT_EQ(config.connectionString, files[0] + L";" + files[1] + L";" + files[2]);
    EXPECT_EQ(config.targetClassName, orv::TerrainSurface::ClassName());
    // Surfaces are offered unclipped, whereas textures are offered with clipping to the model
    // extent, as the next test checks.
    EXPECT_FALSE(config.clipToModelExtent);
    EXPECT_EQ(config.colorMode, RasterDataImportConfig::GrayColorMode);
    // A band without a description still has its entry, so the list holds one empty string and is
    // not itself empty.
    EXPECT_EQ(config.bandDescriptions, std::vector<std::wstring>{L""});
    EXPECT_FALSE(config.srcCSCode.empty());

    // The mosaic imports as one raster of 30 x 10 cells: one tile.
    InstalledUpdater updater;
    // Just four settings are carried over into a new configuration, which shows that they are
    // enough to import the mosaic the provider described.
    RasterDataImportConfig copy(fresh.model.get());
    copy.connectionString = config.connectionString;
    copy.targetClassName = config.targetClassName;
    copy.srcCSCode = config.srcCSCode;
    copy.clipToModelExtent = false;
    ASSERT_TRUE(copy.import(nullptr, nullptr, nullptr, nullptr));
    orv::CityObject surfaces(fresh.db(), orv::TerrainSurface::ClassName());
    EXPECT_EQ(surfaces.queryCount(), 1);
    // Three tiles of 300 m reach from x 500000 to 500900. The origin is the upper left corner, so
    // the 10 rows of 30 m go down from y 5000000 to 4999700.
    EXPECT_EQ(surfaces.queryExtent(),
              (orv::BBox<2, double>(orv::Vec2d(500000, 4999700), orv::Vec2d(500900, 5000000))));
}

TEST_F(RasterProviderTest, GroupsAreNamedAndClassified) {
    for (const char* folder : {"north", "south"})
        std::filesystem::create_directories(fresh.path(folder));
    // The files of north and south alternate, so grouping cannot depend on neighbours in the list.
    // The last two share a folder but differ in their bands, 4 against 1, and have to stay apart.
    const std::vector<std::wstring> files = {
        Tile("north/a.tif", 0, 1, "Int16"), Tile("south/c.tif", 0, 3, "Byte"),
        Tile("north/b.tif", 1, 1, "Int16"), Tile("south/d.tif", 1, 3, "Byte"),
        Tile("rgba.tif", 5, 4, "Byte"),     Tile("grey.tif", 7, 1, "Byte")};
    // Two files that must yield no configuration: one readable raster without a position, and one
    // that is not a raster at all. Both come last in the list, and the errors are expected in that
    // same order.
    svtest::RasterSpec unplaced;
    unplaced.placed = false;
    ASSERT_TRUE(svtest::MakeGeoTiff(fresh.path("plain.tif"), unplaced));
    svtest::WriteText(fresh.path("broken.tif"), "broken");
    std::vector<std::wstring> all = files;
    all.push_back(fresh.wpath("plain.tif"));
    all.push_back(fresh.wpath("broken.tif"));

    svtest::LogCapture log;
    const auto configs = Connect(all);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "Error loading file: " + fresh.path("plain.tif") +
                                    ". Raster is not geo-referenced.",
                                "Generic error loading file: " + fresh.path("broken.tif") + "."}));
    // Six usable files make four groups. This has to be an ASSERT, as the loop below indexes
    // configs by the length of wants.
    ASSERT_EQ(configs.size(), 4u);
    struct Want {
        std::wstring name;
        std::wstring files;
        bool surface;
        int mode;
    };
    // Groups come in the order of their first file. With several groups a folder's name gets a
    // number, "north (1)", unlike the plain "mosaic" of the test above; a group of one file takes
    // the file's name. One Int16 band makes a surface, while one Byte band makes a grey texture.
    const std::vector<Want> wants = {
        {L"north (1)", files[0] + L";" + files[2], true, RasterDataImportConfig::GrayColorMode},
        {L"south (2)", files[1] + L";" + files[3], false, RasterDataImportConfig::RgbColorMode},
        {L"rgba.tif", files[4], false, RasterDataImportConfig::RgbaColorMode},
        {L"grey.tif", files[5], false, RasterDataImportConfig::GrayColorMode}};
    for (size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(configs[i]->name, wants[i].name);
        EXPECT_EQ(configs[i]->connectionString, wants[i].files);
        EXPECT_EQ(configs[i]->targetClassName, wants[i].surface ? orv::TerrainSurface::ClassName()
                                                                : orv::TerrainTexture::ClassName());
        EXPECT_EQ(configs[i]->clipToModelExtent, !wants[i].surface);
        EXPECT_EQ(configs[i]->colorMode, wants[i].mode);
    }
    // There is one description for each band, so four for the RGBA file.
    EXPECT_EQ(configs[2]->bandDescriptions.size(), 4u);
}

// A file that is refused for its format says so, as the raster import's formats are listed.
TEST_F(RasterProviderTest, ARefusedRasterSaysWhy) {
    // The text is 8 bytes long, exactly the 4 x 2 Byte cells the virtual raster declares, so a
    // reader that followed the reference would find a complete band.
    svtest::WriteText(fresh.path("secret.bin"), "SECRET!!");
    // The name ends in .tif but the content is a VRT, so the refusal has to come from the format
    // that is detected and not from the extension.
    svtest::WriteText(fresh.path("virtual.tif"),
                      "<VRTDataset rasterXSize=\"4\" rasterYSize=\"2\">\n"
                      "  <VRTRasterBand dataType=\"Byte\" band=\"1\" "
                      "subClass=\"VRTRawRasterBand\">\n"
                      "    <SourceFilename relativeToVRT=\"0\">" +
                          fresh.path("secret.bin") +
                          "</SourceFilename>\n"
                          "  </VRTRasterBand>\n"
                          "</VRTDataset>\n");
    svtest::LogCapture log;
    // Both inputs are refused without a configuration, the first for its format and the second for
    // its path prefix, and each leaves its own error in the log.
    EXPECT_TRUE(
        Connect({fresh.wpath("virtual.tif"), L"/vsicurl/http://127.0.0.1:1/a.tif"}).empty());
    EXPECT_EQ(log.errors(),
              (std::vector<std::string>{
                  "Error loading file: " + fresh.path("virtual.tif") +
                      ". Its format (VRT, Virtual Raster) takes its cells from other files, which "
                      "are not read through it.",
                  "Error loading file: /vsicurl/http://127.0.0.1:1/a.tif. Paths into GDAL's "
                  "virtual file systems (\"/vsi...\") are not read."}));
}

TEST_F(RasterProviderTest, GridExtensionsAndSystems) {
    // An ASCII grid is a surface by its extension; one file alone keeps its file name.
    svtest::WriteText(fresh.path("dem.asc"), "ncols 2\nnrows 2\nxllcorner 500000\n"
                                             "yllcorner 5000000\ncellsize 10\n1 2\n3 4\n");
    svtest::WriteText(fresh.path("dem.prj"), "");
    auto configs = Connect({fresh.wpath("dem.asc")});
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0]->name, L"dem.asc");
    EXPECT_EQ(configs[0]->targetClassName, orv::TerrainSurface::ClassName());

    // A system the model cannot take is reported and left empty.
    svtest::LogCapture log;
    configs = Connect({Tile("local.tif", 0, 1, "Int16", "LOCAL_CS[\"local\",UNIT[\"metre\",1]]")});
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_TRUE(configs[0]->srcCSCode.empty());
    ASSERT_EQ(log.warnings().size(), 1u);
    // rfind with position 0 tests for a prefix; the rest of the message, which depends on the
    // system, is left open.
    EXPECT_EQ(log.warnings()[0].rfind("Incompatible source CS found: ", 0), 0u);
}

} // namespace raster_provider_test
