/*
 * Runs the raster import end to end on generated rasters and checks what it leaves behind: tile
 * files, tile records in the model, log messages and version history. A test writes a source,
 * fills a config through Surface() or Texture(), and starts it with config.import() or, where
 * thread count or tile size matters, through TestImporter. Results are mostly read back with the
 * GDAL and ImageMagick command line tools, so the importer's output is not judged by its own code
 * alone. GoogleTest builds a new fixture for each test, but imports within one test add up in the
 * same model. Surface() and Texture() overwrite config fields, so a test's own settings must come
 * after them.
 */
#include "ImportRun.h"

#include "svcoreapi/Import/RasterDataDecorators.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"
#include "svcoreapi/Import/RasterDataImporter.h"

#include "svcore/images/DDSFileUtil.h"
#include "svcore/runtime/Progress.h"
#include "svdata/City.h"
#include "svdata/Terrain.h"
#include "terrain/GDALRasterData.h"
#include "townweave/DefaultStyles.h"
#include "townweave/IModelProcessor.h"
#include "townweave/TownweaveGenerator.h"

#include "svtest/GdalPeer.h"
#include "svtest/LogCapture.h"
#include "svtest/RasterFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace raster_import_test {

using namespace apitest;
using orv::api::RasterDataImportConfig;

namespace {

using Region = orv::BBox<2, std::int64_t>;

// Both corners are stored as given, without turning a size into a last cell. Callers pass cell
// indices: (0, 0, 3, 1) stands for the whole of a raster of 4 x 2 cells.
Region Cells(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    Region r;
    r.minimum() = orv::Vec<2, std::int64_t>(x0, y0);
    r.maximum() = orv::Vec<2, std::int64_t>(x1, y1);
    return r;
}

// Starts one process for a single cell and returns the tool's text rather than a number, so that
// "nan" and exact decimals can be compared as printed. Use Locations() for several cells.
std::string Location(const std::string& path, int col, int row) {
    std::string out = svtest::RunProcess({"gdallocationinfo", "-valonly", path, std::to_string(col),
                                          std::to_string(row)})
                          .out;
    // The tool ends its value with a line break, which would make the comparison with a plain
    // string such as "90" fail.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The values at several cells in one run of gdallocationinfo, which reads them from its input.
std::vector<std::string> Locations(const std::string& path,
                                   const std::vector<std::pair<int, int>>& cells) {
    // One "column row" pair goes on each input line, and the answers come back in the same order,
    // so values[k] belongs to cells[k].
    std::string input;
    for (const auto& [col, row] : cells)
        input += std::to_string(col) + " " + std::to_string(row) + "\n";
    const std::string out = svtest::RunProcess({"gdallocationinfo", "-valonly", path},
                                               svtest::ProcessOptions().Input(input))
                                .out;
    std::vector<std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // getline() removes only the line feed; a carriage return before it would stay in the
        // value. An empty line is still stored, which keeps later values at their cells' indices.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        values.push_back(line);
    }
    return values;
}

// The output is returned untrimmed and compared exactly. The format strings used here contain no
// line break, so none is expected at the end.
std::string Identify(const std::string& path, const std::string& format) {
    return svtest::RunProcess({"identify", "-format", format, path}).out;
}

// A tile loop on a chosen number of threads.
class TestImporter : public orv::api::RasterDataImporter {
public:
    // The defaults give tiles of 2048 cells, so a test that names only the thread count works with
    // large tiles; a smaller side lets a raster of 116 x 76 cells cover several.
    TestImporter(const RasterDataImportConfig* config, unsigned threads, std::int64_t side = 2048)
        : RasterDataImporter(config), m_threads(threads), m_side(side) {}
    using RasterDataImporter::WriteTextureTile;

protected:
    // Fixes the number of threads, so a test does not depend on the machine it runs on: 1 makes
    // the tiles follow one another, 8 makes them compete.
    unsigned threadCount() const override { return m_threads; }
    // Small tiles show the tiling's edges on rasters of a few thousand cells.
    std::int64_t tileSide() const override { return m_side; }

private:
    unsigned m_threads;
    std::int64_t m_side;
};

// Keeps the terrain texture the generator hands over; the rest of the model is passed over.
class TerrainTextureRecorder : public Townweave::IModelProcessor {
public:
    // This and the other empty overrides only satisfy the interface. A test learns about the model
    // solely through AddTextureFile().
    void BeginModel() override {}
    void BeginObject(const std::int64_t&) override {}
    void AddMesh(ObjectLOD, const orv::TriangleMesh*, const orv::EffectDefinition*) override {}
    void AddInstanceMesh(ObjectLOD, const orv::Mat<4, double>&, const wchar_t*) override {}
    std::wstring AddTextureFile(const wchar_t* name, const std::shared_ptr<orv::IImage>& image,
                                int kind) override {
        // Other kinds of texture, null images and images that are not RGBA are skipped silently. A
        // terrain texture handed over in another format therefore shows up as a count of 0, not as
        // wrong pixels.
        if (kind == TerrainTexture && image && image->format() == orv::IImage::RGBA) {
            ++count;
            width = static_cast<int>(image->width());
            height = static_cast<int>(image->height());
            // The buffer holds tightly packed rows of 4 bytes a pixel. A second accepted texture
            // replaces the first, so the pixels mean something only while count is 1.
            pixels.resize(4u * width * height);
            // Copied row by row because lineData() gives the address of one row; the copy then
            // needs no assumption about how the rows lie in the source image.
            for (int y = 0; y < height; ++y)
                std::memcpy(&pixels[4u * width * y], image->lineData(std::uint32_t(y), 0),
                            4u * width);
        }
        // The name goes back unchanged for skipped textures too, as the generator expects a name
        // for whatever it hands over.
        return name;
    }
    void EndObject() override {}
    void EndModel() override {}

    // No bounds check: a texture must have been recorded and x and y must lie inside it. With a
    // width of 16, pixel (12, 4) starts at byte 4 * (16 * 4 + 12) = 304.
    std::array<int, 4> at(int x, int y) const {
        const unsigned char* p = &pixels[4u * (width * y + x)];
        return {p[0], p[1], p[2], p[3]};
    }

    // Counts the accepted terrain textures, not the calls. The test requires exactly 1 before it
    // looks at the size or the pixels.
    int count = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};

// The size and the geotransform of a raster from one run of gdalinfo.
struct GdalShape {
    // size is columns, then rows. transform is GDAL's six numbers: left edge, cell width, row
    // rotation, top edge, column rotation and cell height, the last one negative when rows run
    // south.
    std::vector<double> size, transform;
};
GdalShape Shape(const std::string& path) {
    const std::string out = svtest::RunProcess({"gdalinfo", "-json", path}).out;
    // Searches the JSON text instead of parsing it: the first place where the key stands, then the
    // next opening bracket, then count numbers. The quotes are part of the key, so a longer name
    // that merely ends in "size" does not match.
    auto numbers = [&](const char* key, int count) {
        std::vector<double> values;
        const size_t at = out.find(key);
        // A missing key, for instance because gdalinfo could not open the file, gives an empty
        // list, which then fails the comparison with the expected numbers.
        if (at == std::string::npos)
            return values;
        const char* p = out.c_str() + out.find('[', at) + 1;
        for (int i = 0; i < count; ++i) {
            char* end = nullptr;
            values.push_back(std::strtod(p, &end));
            p = end;
            // strtod() skips white space by itself but stops at a comma, so separators have to be
            // passed before the next number. Without this the second number would read as 0.
            while (*p == ',' || *p == ' ' || *p == '\n')
                ++p;
        }
        return values;
    };
    return {numbers("\"size\"", 2), numbers("\"geoTransform\"", 6)};
}

// What a test compares of one tile record. triangles stays 0 for texture tiles, which have no such
// attribute read; source is the data source ID, expected to be the GUID of the config that made
// the tile.
struct Tile {
    std::wstring file;
    std::int64_t triangles = 0;
    orv::BBox<2, double> extent;
    std::wstring source;
};

class RasterImportTest : public ::testing::Test {
protected:
    // Cells of 1 m from (500000, 5000000) in the model's own zone.
    svtest::RasterSpec Spec(int w, int h, const std::string& type = "Float32", int bands = 1) {
        svtest::RasterSpec spec;
        spec.width = w;
        spec.height = h;
        spec.type = type;
        spec.bands = bands;
        spec.srs = "EPSG:32632";
        // This is the upper left corner, and rows run south from it: cell (c, r) spans 500000 + c
        // to 500001 + c in x and 4999999 - r to 5000000 - r in y. Expected extents below are
        // worked out this way.
        spec.ulx = 500000;
        spec.uly = 5000000;
        return spec;
    }
    std::wstring Make(const std::string& name, const svtest::RasterSpec& spec) {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot stand in a function that returns a path. A failed write is reported and the test
        // goes on.
        EXPECT_TRUE(svtest::MakeGeoTiff(fresh.path(name), spec)) << name;
        return fresh.wpath(name);
    }
    // A constant raster made fast by GDAL's own tool.
    std::wstring MakeLarge(const std::string& name, int w, int h, int bands, const char* type) {
        // Burns 90 into all bands. The right and bottom edges are derived from the size, 500000 +
        // w and 5000000 - h, which keeps the cells at 1 m; LZW keeps thousands of equal rows small
        // on disk.
        const std::string path = fresh.path(name);
        EXPECT_EQ(svtest::RunProcess({"gdal_create",
                                      "-q",
                                      "-of",
                                      "GTiff",
                                      "-outsize",
                                      std::to_string(w),
                                      std::to_string(h),
                                      "-bands",
                                      std::to_string(bands),
                                      "-ot",
                                      type,
                                      "-burn",
                                      "90",
                                      "-a_srs",
                                      "EPSG:32632",
                                      "-a_ullr",
                                      "500000",
                                      "5000000",
                                      std::to_string(500000 + w),
                                      std::to_string(5000000 - h),
                                      "-co",
                                      "COMPRESS=LZW",
                                      path})
                      .exitCode,
                  0);
        return fresh.wpath(name);
    }
    // The common settings for a height import. They are assigned unconditionally, so a test that
    // needs another coordinate system or offset sets it after this call.
    void Surface(RasterDataImportConfig& config, const std::wstring& path) {
        config.connectionString = path;
        config.targetClassName = orv::TerrainSurface::ClassName();
        config.srcCSCode = L"UTM84-32N";
        config.name = L"dem";
    }
    void Texture(RasterDataImportConfig& config, const std::wstring& path) {
        // Surface() comes first because it also sets the target class; called after the next line,
        // it would turn the texture import back into a height import.
        Surface(config, path);
        config.targetClassName = orv::TerrainTexture::ClassName();
        config.colorMode = RasterDataImportConfig::RgbColorMode;
    }
    // Reads the records of the class without any filter, so tiles from earlier imports in the same
    // test are included. Tests rely on the order too: back() is taken as the latest import, and
    // tiles[1] as the second.
    std::vector<Tile> Tiles(const wchar_t* cls = orv::TerrainSurface::ClassName()) {
        std::vector<Tile> out;
        orv::CityObject o(fresh.db(), cls);
        o.querySequential();
        while (o.readNext()) {
            Tile t;
            // The two classes keep their file name in different attributes, so the attribute has
            // to follow the class that was asked for.
            t.file = o.getStringValue(cls == std::wstring(orv::TerrainSurface::ClassName())
                                          ? orv::TerrainSurface::_SurfaceFile
                                          : orv::TerrainTexture::_TextureFile);
            if (cls == std::wstring(orv::TerrainSurface::ClassName()))
                t.triangles = o.getInt64Value(orv::TerrainSurface::_NumberOfTriangles);
            t.extent = o.getExtentOfGeometry();
            t.source = o.getDataSourceID();
            out.push_back(t);
        }
        o.endQuery();
        return out;
    }
    // With the error code, a folder that does not exist gives an empty set instead of an
    // exception, so tests of refused imports can call this whether or not the folder was made. The
    // set also removes the dependence on directory order.
    std::set<std::string> FilesIn(const std::wstring& folder) {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(orv::W2A_SLOW(folder), ec))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The name is appended directly, so this relies on rasterFolder(true) ending in a separator.
    std::string Abs(const RasterDataImportConfig& config, const std::string& name) {
        return orv::W2A_SLOW(config.rasterFolder(true)) + name;
    }

    // Declared before updater, so it is constructed first and destroyed last; the model exists for
    // as long as updater does.
    FreshModel fresh;
    InstalledUpdater updater;
};

} // namespace

// A grid of two by two tiles of 64 cells: 116 x 76 cells leave a last column 52 wide and a last
// row 12 high, so a full, a partial and a doubly partial tile each show their names and
// placement, and a column mistaken for a row shows in the sizes.
TEST_F(RasterImportTest, SurfaceTilingNamesAndPlacement) {
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, MakeLarge("big.tif", 116, 76, 1, "Float32"));
    // The fresh model has no extent: the whole raster is imported although clipping is on.
    ASSERT_TRUE(config.clipToModelExtent);
    // The importer is run directly here, not through config.import(), so the config is saved by
    // hand before the importer gets it.
    config.save();
    TestImporter importer(&config, 4, 64);
    ASSERT_TRUE(importer.execute());

    const std::vector<Tile> tiles = Tiles();
    // Left to right, then down. The loop matches records to starts by index, so the test also
    // requires that records come in this order although four threads work on the tiles.
    const std::vector<std::pair<int, int>> starts = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    ASSERT_EQ(tiles.size(), starts.size());
    std::set<std::string> expected;
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE(k);
        const auto [x, y] = starts[k];
        // Names carry the tile's first column and row in cells, not its number in the grid: the
        // last tile is 64_64.tif, not 1_1.tif.
        const std::string name = std::to_string(x) + "_" + std::to_string(y) + ".tif";
        expected.insert(name);
        EXPECT_EQ(tiles[k].file, L"Rasters/Surfaces/" + config.guid + L"/" +
                                     std::wstring(name.begin(), name.end()));
        EXPECT_EQ(tiles[k].source, config.guid);
        const int w = x == 64 ? 52 : 64, h = y == 64 ? 12 : 64;
        // Two triangles for each cell: 8192 for the full tile, 2 * 52 * 12 = 1248 for the corner
        // one.
        EXPECT_EQ(tiles[k].triangles, 2LL * w * h);
        const GdalShape shape = Shape(Abs(config, name));
        // Each tile has its own origin: the one at (64, 64) starts at x = 500064 and y = 4999936.
        // Cell size and direction stay those of the source.
        EXPECT_EQ(shape.transform, (std::vector<double>{500000.0 + x, 1, 0, 5000000.0 - y, 0, -1}));
        EXPECT_EQ(shape.size, (std::vector<double>{double(w), double(h)}));
        // Footprints cover the tile's cells, the cells past the raster included.
        EXPECT_EQ(tiles[k].extent,
                  (orv::BBox<2, double>(orv::Vec2d(500000.0 + x, 5000000.0 - y - h),
                                        orv::Vec2d(500000.0 + x + w, 5000000.0 - y))));
    }
    // Compared as a whole set, so a leftover temporary file fails the test as much as a missing
    // tile.
    EXPECT_EQ(FilesIn(config.rasterFolder(true)), expected);
    // Cell (51, 11) of this tile is the raster's very last one, (115, 75). It would be missing or
    // empty if a partial tile were cut one cell short.
    EXPECT_EQ(Locations(Abs(config, "64_64.tif"), {{51, 11}, {51, 0}}),
              (std::vector<std::string>{"90", "90"}));
    EXPECT_EQ(Location(Abs(config, "64_0.tif"), 51, 0), "90");
    EXPECT_EQ(fresh.history().front(), "Commit imported data.");
}

TEST_F(RasterImportTest, UserDemsKeepHeightsAndNoData) {
    struct Case {
        const char* name;
        svtest::RasterSpec spec;
        const wchar_t* cs;
        std::pair<int, int> hole;
    };
    svtest::RasterSpec utm = Spec(41, 27, "Int16");
    utm.noData = -32768;
    utm.lzw = true;
    // Holes run diagonally, where (c + r) % 9 is 4: cell (4, 0) is one, while (17, 11) gives 28 %
    // 9 = 1 and so the height 200 + 34 - 11 = 223.
    utm.value = [](int, int c, int r) { return (c + r) % 9 == 4 ? -32768.0 : 200 + c * 2 - r; };
    svtest::RasterSpec geo = Spec(30, 20, "Float32");
    geo.srs = "EPSG:4326";
    geo.ulx = 9.0;
    geo.uly = 48.1;
    geo.cellX = geo.cellY = 0.001;
    geo.noData = -9999;
    geo.lzw = true;
    // The holes lie on the diagonal, so cell (0, 0) of this raster is one as well; that is why the
    // comparison below has to allow for missing cells besides the chosen hole.
    geo.value = [](int, int c, int r) { return c == r ? -9999.0 : 512.75 + c * 0.25 - r; };
    for (Case& test : std::vector<Case>{{"utm.tif", utm, L"UTM84-32N", {4, 0}},
                                        {"geo.tif", geo, L"LL84", {4, 4}}}) {
        SCOPED_TRACE(test.name);
        RasterDataImportConfig config(fresh.model.get());
        Surface(config, Make(test.name, test.spec));
        // Replaces the UTM code that Surface() has just set; otherwise the degrees of the second
        // raster would be taken for metres.
        config.srcCSCode = test.cs;
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        const std::string tile = Abs(config, "0_0.tif");
        const std::string source = fresh.path(test.name);
        // The last cell is the hole: NoData never becomes a height.
        const std::vector<std::pair<int, int>> cells = {
            {0, 0}, {5, 3}, {17, 11}, {test.spec.width - 1, test.spec.height - 1}, test.hole};
        // The expected values are read from the source by the same tool, so both sides are printed
        // alike. Using the same indices in both files also requires that even the geographic
        // raster keeps its cells and is not resampled to UTM.
        const std::vector<std::string> wants = Locations(source, cells);
        const std::vector<std::string> gots = Locations(tile, cells);
        // Both lists are indexed below, so a tool that failed or returned fewer lines has to stop
        // the test here.
        ASSERT_EQ(wants.size(), cells.size());
        ASSERT_EQ(gots.size(), cells.size());
        for (std::size_t k = 0; k + 1 < cells.size(); ++k) {
            const auto [c, r] = cells[k];
            // An exact comparison works because -32768 and -9999 are whole numbers that both cell
            // types hold without rounding.
            const bool missing = std::stod(wants[k]) == *test.spec.noData;
            EXPECT_EQ(gots[k], missing ? "nan" : wants[k]) << c << "," << r;
        }
        // Checks the test's own input: unless the source really reports NoData at this cell, the
        // "nan" asked of the tile would prove nothing.
        EXPECT_EQ(std::stod(wants.back()), *test.spec.noData);
        EXPECT_EQ(gots.back(), "nan");
    }
    // The geographic DEM's footprint lands in the model's UTM zone.
    const std::vector<Tile> tiles = Tiles();
    ASSERT_EQ(tiles.size(), 2u);
    // tiles[1] comes from the second import. Longitude 9 is the central meridian of zone 32, so
    // the real easting is about 500000, and latitude 48 gives a northing above 5.3 million. A
    // footprint left in degrees, near (9, 48), fails both checks.
    EXPECT_GT(tiles[1].extent.minimum()[0], 400000);
    EXPECT_GT(tiles[1].extent.minimum()[1], 5000000);
}

TEST_F(RasterImportTest, ScaleBiasAndOffset) {
    svtest::RasterSpec spec = Spec(6, 4);
    // One negative, fractional cell among equal ones shows lost signs, rounding to whole metres
    // and a mix-up of cells.
    spec.value = [](int, int c, int r) { return c == 1 && r == 1 ? -1.5 : 10.0; };
    const std::wstring path = Make("dem.tif", spec);
    struct Case {
        double scale, bias, dx;
        bool texture;
        const char* at11;
        const char* other;
    };
    // Scale is applied before bias: 2 * -1.5 - 5 = -8 and 2 * 10 - 5 = 15. In the other order the
    // second would be 2 * (10 - 5) = 10.
    for (const Case& c : {Case{1, 0, 0, false, "-1.5", "10"}, Case{2, -5, 0, false, "-8", "15"},
                          Case{2, -5, 10, false, "-8", "15"}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.bias << " " << c.dx);
        RasterDataImportConfig config(fresh.model.get());
        Surface(config, path);
        // The vertical scale is the third component of scaling, and the bias travels as the third
        // component of offset, whose first component moves the tile east.
        config.scaling[2] = c.scale;
        config.offset = orv::Vec3d(c.dx, 0, c.bias);
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        const std::string tile = Abs(config, "0_0.tif");
        EXPECT_EQ(Locations(tile, {{1, 1}, {0, 0}}), (std::vector<std::string>{c.at11, c.other}));
        // The shift is already in the tile's own transform: with dx = 10 it starts at 500010,
        // while the cell size stays 1 although the heights are scaled by 2.
        EXPECT_EQ(svtest::GdalinfoGeoTransform(tile),
                  (std::vector<double>{500000 + c.dx, 1, 0, 5000000, 0, -1}));
        // The configured placement reaches the geometry once, through the import's transform.
        const Tile last = Tiles().back();
        // Six columns and four rows of 1 m. With dx = 10 the footprint runs from 500010 to 500016;
        // a shift applied twice would start it at 500020.
        EXPECT_EQ(last.extent, (orv::BBox<2, double>(orv::Vec2d(500000 + c.dx, 4999996),
                                                     orv::Vec2d(500006 + c.dx, 5000000))));
    }
}

TEST_F(RasterImportTest, DecoratorsForwardScaleAndReorient) {
    svtest::RasterSpec spec = Spec(4, 2);
    spec.value = [](int, int c, int) { return c == 0 ? 10.0 : -1.5; };
    const auto raster = orv::IRasterData::Open(Make("dem.tif", spec));
    ASSERT_TRUE(raster);
    orv::Mat<3, double> moved = raster->getGeoTransform();
    // One changed element is enough to tell the new transform from the raster's own, so a
    // decorator that answers with the source's transform is noticed.
    moved(2, 0) += 10;
    auto reoriented = std::make_shared<orv::ReorientedRasterData>(raster, moved);
    // The chain is scaled, then reoriented, then raster. The checks below ask the outer objects
    // for things only the inner ones know.
    auto scaled = std::make_shared<orv::ScaleAndBiasRasterData>(reoriented, 2.0f, -5.0f);
    EXPECT_EQ(scaled->getGeoTransform(), moved);
    EXPECT_EQ(reoriented->getSize(), raster->getSize());
    EXPECT_EQ(reoriented->getBandCount(), 1u);
    EXPECT_EQ(reoriented->getCoordinateSystem(), raster->getCoordinateSystem());
    // One layer down only: the scaling decorator returns the object it was given, not the raster
    // at the end of the chain.
    EXPECT_EQ(scaled->getDecorated(), reoriented);
    const orv::Vec<4, unsigned char> mask(0, 0, 0, 0);
    const auto heights =
        scaled->readRegion(Cells(0, 0, 3, 1), orv::RasterImage::Float32, {0}, {}, mask, nullptr);
    ASSERT_TRUE(heights);
    // 2 * 10 - 5 = 15 in the first column and 2 * -1.5 - 5 = -8 in the second, read through both
    // decorators.
    EXPECT_EQ(heights->floatLine(0)[0], 15.0f);
    EXPECT_EQ(heights->floatLine(0)[1], -8.0f);
    // Scale 1 and bias 0 must leave the heights exactly as they are.
    const auto unchanged =
        std::make_shared<orv::ScaleAndBiasRasterData>(raster, 1.0f, 0.0f)
            ->readRegion(Cells(0, 0, 3, 1), orv::RasterImage::Float32, {0}, {}, mask, nullptr);
    EXPECT_EQ(unchanged->floatLine(0)[1], -1.5f);
    // Read as colours, the same cells must come through without scale and bias, which apply to
    // heights only. The one band is asked for three times, as red, green and blue.
    const auto colours =
        scaled->readRegion(Cells(0, 0, 2, 1), orv::RasterImage::Rgba, {0, 0, 0}, {}, mask, nullptr);
    const auto plain =
        raster->readRegion(Cells(0, 0, 2, 1), orv::RasterImage::Rgba, {0, 0, 0}, {}, mask, nullptr);
    ASSERT_TRUE(colours && plain);
    // Eight bytes are two RGBA pixels, one from the column of 10 and one from the columns of -1.5.
    EXPECT_EQ(std::vector<unsigned char>(colours->line(0), colours->line(0) + 8),
              std::vector<unsigned char>(plain->line(0), plain->line(0) + 8));
}

TEST_F(RasterImportTest, TextureCompressionByClassification) {
    svtest::RasterSpec wide = Spec(2951, 5, "Byte", 3);
    // Column, row and band all enter the value, so swapped channels or shifted cells change it.
    // Cell (7, 3) is 10, 70 and 130 in the three bands; the checks at the end of the test use it.
    wide.value = [](int b, int c, int r) { return (b * 60 + c + r) % 256; };
    svtest::RasterSpec rgb = Spec(8, 8, "Byte", 3);
    rgb.value = [](int b, int, int) { return 40.0 + b; };
    svtest::RasterSpec rgba = Spec(8, 8, "Byte", 4);
    // Band index 3 is the alpha band, opaque except for the single cell (2, 2).
    rgba.value = [](int b, int c, int r) {
        return b == 3 ? (c == 2 && r == 2 ? 0 : 255) : 100.0 + b;
    };
    const std::wstring opaque = Make("rgb.tif", rgb), holes = Make("rgba.tif", rgba),
                       map = Make("wide.tif", wide);
    struct Case {
        std::wstring path;
        int mode;
        int classification;
        const char* compression;
    };
    // Three outcomes: an opaque photo without alpha becomes DXT1, a photo imported with its alpha
    // band becomes DXT5, and a map stays uncompressed so that its colours are kept exactly.
    for (const Case& c : {Case{opaque, RasterDataImportConfig::RgbColorMode,
                               RasterDataImportConfig::Aerial, "DXT1"},
                          Case{holes, RasterDataImportConfig::RgbaColorMode,
                               RasterDataImportConfig::Satellite, "DXT5"},
                          Case{map, RasterDataImportConfig::RgbColorMode,
                               RasterDataImportConfig::TopographicMap, "None"}}) {
        SCOPED_TRACE(c.compression);
        RasterDataImportConfig config(fresh.model.get());
        Texture(config, c.path);
        config.colorMode = c.mode;
        config.imageClassification = c.classification;
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        const std::string first = Abs(config, "0_0.dds");
        EXPECT_EQ(Identify(first, "%[compression]"), c.compression);
    }
    // 2951 = 2048 + 903 cells: the second tile is 904 wide, and 5 rows become 8. Cells past
    // the raster are transparent.
    RasterDataImportConfig last(fresh.model.get());
    Texture(last, map);
    last.imageClassification = RasterDataImportConfig::DiscreteColor;
    ASSERT_TRUE(last.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(FilesIn(last.rasterFolder(true)), (std::set<std::string>{"0_0.dds", "2048_0.dds"}));
    EXPECT_EQ(Identify(Abs(last, "0_0.dds"), "%w %h"), "2048 8");
    EXPECT_EQ(Identify(Abs(last, "2048_0.dds"), "%w %h"), "904 8");
    const auto pixel = [&](int x, int y) {
        // The [0] picks the first image in the file. The expressions turn channel values from 0..1
        // into 0..255, rounded to the nearest whole number, and print green, then alpha.
        return svtest::RunProcess({"convert", Abs(last, "0_0.dds") + "[0]", "-format",
                                   "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                                       "}.g+0.5)] %[fx:int(255*p{" + std::to_string(x) + "," +
                                       std::to_string(y) + "}.a+0.5)]",
                                   "info:"})
            .out;
    };
    // Green is band 1: 60 + 7 + 3 = 70, opaque because the cell lies inside the raster.
    EXPECT_EQ(pixel(7, 3), "70 255");
    // The raster has rows 0 to 4, so row 6 is padding added to reach a height of 8.
    EXPECT_EQ(pixel(7, 6), "0 0");
    // Red and blue in their places, as the file's channel masks say.
    const auto image = orv::DDSFileUtil::LoadTexture(last.rasterFolder(true) + L"0_0.dds");
    ASSERT_TRUE(image);
    // Row 3, then seven pixels of four bytes along. This is the same cell the external tool was
    // asked for, now with all four channels.
    const unsigned char* p = image->lineData(3, 0) + 7 * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{10, 70, 130, 255}));
    // One tile each for the two 8 x 8 images, two for the first import of the wide map and two for
    // the second.
    EXPECT_EQ(Tiles(orv::TerrainTexture::ClassName()).size(), 6u);
}

// Imported aerial images and maps are painted onto the terrain where the source raster lies.
// The source is 16 x 8 cells of 1 m: the left half red, the right half blue, the lower right
// 4 x 4 cells white (transparent where the import takes the alpha band), all on whole
// compression blocks so that every stored format gives the colours back exactly.
TEST_F(RasterImportTest, ImportedTexturesArePaintedOnTheTerrain) {
    // A flat terrain under all of them.
    svtest::RasterSpec dem = Spec(100, 25);
    // 100 x 25 cells of 4 m cover 400 m by 100 m, enough ground for three textures placed 100 m
    // apart, each 16 m wide.
    dem.cellX = dem.cellY = 4;
    dem.value = [](int, int, int) { return 50.0; };
    RasterDataImportConfig ground(fresh.model.get());
    Surface(ground, Make("dem.tif", dem));
    ASSERT_TRUE(ground.import(nullptr, nullptr, nullptr, nullptr));

    const std::array<int, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
    // Where a texture is transparent the terrain's default colour has to show, and the finished
    // texture is opaque there.
    const orv::Color4B soil = Townweave::DefaultStyles::TerrainColor();
    const std::array<int, 4> bare{soil[0], soil[1], soil[2], 255};
    struct Case {
        const char* name;
        int classification;
        bool alpha;
        orv::IImage::Format stored;
    };
    const Case cases[] = {
        {"aerial", RasterDataImportConfig::Aerial, false, orv::IImage::DXT1},
        {"satellite", RasterDataImportConfig::Satellite, true, orv::IImage::DXT5},
        {"map", RasterDataImportConfig::TopographicMap, false, orv::IImage::RGBA},
    };
    // One source, with an alpha band that the colour modes without alpha leave out.
    svtest::RasterSpec spec = Spec(16, 8, "Byte", 4);
    // The corner is white in the colour bands and 0 in the alpha band. Whether an import took the
    // alpha band is therefore visible: without it the corner is white, with it the ground shows.
    spec.value = [](int band, int col, int row) {
        const bool corner = col >= 12 && row >= 4;
        if (band == 3)
            return corner ? 0.0 : 255.0;
        if (corner)
            return 255.0;
        return (col < 8 ? band == 0 : band == 2) ? 255.0 : 0.0;
    };
    const std::wstring source = Make("pattern.tif", spec);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each import placed 100 m east of the one before.
        const double shift = 100.0 * k++, west = 500000 + shift;
        RasterDataImportConfig config(fresh.model.get());
        Texture(config, source);
        config.offset = orv::Vec3d(shift, 0, 0);
        config.imageClassification = c.classification;
        // Texture() has set the mode without alpha, so this replaces it for the one case that
        // needs the fourth band.
        if (c.alpha)
            config.colorMode = RasterDataImportConfig::RgbaColorMode;
        ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
        // Makes sure the case really goes through the format it is meant to cover; otherwise the
        // painting of DXT1 or DXT5 might never be tested.
        ASSERT_EQ(orv::DDSFileUtil::GetFormat(config.rasterFolder(true) + L"0_0.dds"), c.stored);

        const std::array<int, 4> corner = c.alpha ? bare : white;
        // Takes source columns and rows. The corner is tested first because it lies inside the
        // blue half.
        auto expected = [&](int col, int row) {
            return col >= 12 && row >= 4 ? corner : col < 8 ? red : blue;
        };
        // The whole source, then its east half alone.
        for (int firstColumn : {0, 8}) {
            SCOPED_TRACE(firstColumn);
            Townweave::TownweaveGenerator::Settings settings;
            settings.database = fresh.db();
            settings.setCityPath(fresh.db()->FilesPath());
            settings.setSrs(fresh.db()->GetCoordinateSystem(), fresh.db()->GetCoordinateSystem());
            TerrainTextureRecorder recorder;
            svtest::LogCapture log;
            // The box is 16 or 8 m wide and 8 m high, and the texture is expected at one pixel a
            // metre. Starting the box at column 8 reveals a painter that begins at the image's
            // first column instead of the box's west edge.
            Townweave::TownweaveGenerator::generate(
                recorder, settings,
                orv::BBox<2, double>(orv::Vec2d(west + firstColumn, 4999992),
                                     orv::Vec2d(west + 16, 5000000)),
                L"",
                {fresh.db()->GetClassID(orv::TerrainSurface::ClassName()),
                 fresh.db()->GetClassID(orv::TerrainTexture::ClassName())});
            // Only warnings about terrain textures count; others are left aside, so the test does
            // not depend on unrelated messages.
            for (const std::string& line : log.warnings())
                EXPECT_EQ(line.find("Terrain texture"), std::string::npos) << line;
            // These three checks stop the test before the loop, as at() does not check its bounds.
            ASSERT_EQ(recorder.count, 1);
            ASSERT_EQ(recorder.width, 16 - firstColumn);
            ASSERT_EQ(recorder.height, 8);
            for (int y = 0; y < recorder.height; ++y)
                for (int x = 0; x < recorder.width; ++x)
                    EXPECT_EQ(recorder.at(x, y), expected(x + firstColumn, y)) << x << "," << y;
        }
    }
}

TEST_F(RasterImportTest, ClippedTextureNamesCarryAbsoluteCells) {
    {
        orv::City city(fresh.db());
        ASSERT_TRUE(city.queryAndRead(orv::City::RecordID));
        // The raster starts at (500000, 5000000), so this box is columns 501030 - 500000 = 1030 to
        // 1500 and rows 5000000 - 4999484 = 516 to 1000.
        city.setExtent(
            orv::BBox<2, double>(orv::Vec2d(501030, 4999000), orv::Vec2d(501500, 4999484)));
        ASSERT_EQ(city.update(orv::City::RecordID), 1);
    }
    RasterDataImportConfig config(fresh.model.get());
    Texture(config, MakeLarge("ortho.tif", 3000, 2000, 3, "Byte"));
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    // Cells 1030..1500 and 516..1000, grown by 4 and started on a multiple of 4.
    EXPECT_EQ(FilesIn(config.rasterFolder(true)), (std::set<std::string>{"1024_512.dds"}));
    const std::vector<Tile> clipped = Tiles(orv::TerrainTexture::ClassName());
    ASSERT_EQ(clipped.size(), 1u);
    // Grown by 4, columns 1026 to 1504 start at 1024 and rows 512 to 1004 stay, which makes 480 x
    // 492 cells. In the model that is x from 501024 to 501504 and y from 4998996 to 4999488.
    EXPECT_EQ(clipped[0].extent,
              (orv::BBox<2, double>(orv::Vec2d(501024, 4998996), orv::Vec2d(501504, 4999488))));
    // Block compression stores the 480 x 492 cells at the next powers of two.
    EXPECT_EQ(Identify(Abs(config, "1024_512.dds"), "%w %h %[compression]"), "512 512 DXT1");

    // Clipped away entirely: nothing imported, the model unchanged.
    {
        orv::City city(fresh.db());
        ASSERT_TRUE(city.queryAndRead(orv::City::RecordID));
        // The raster is 3000 m wide and ends at x = 503000, far west of this box, so no cell is
        // left after clipping.
        city.setExtent(
            orv::BBox<2, double>(orv::Vec2d(600000, 4999000), orv::Vec2d(600100, 4999100)));
        ASSERT_EQ(city.update(orv::City::RecordID), 1);
    }
    RasterDataImportConfig outside(fresh.model.get());
    Texture(outside, fresh.wpath("ortho.tif"));
    EXPECT_FALSE(outside.import(nullptr, nullptr, nullptr, nullptr));
    // The one record is that of the first import; the refused one has neither added to it nor
    // removed it.
    EXPECT_EQ(Tiles(orv::TerrainTexture::ClassName()).size(), 1u);
}

TEST_F(RasterImportTest, BadBandsAndBadSources) {
    RasterDataImportConfig config(fresh.model.get());
    Texture(config, MakeLarge("rgb.tif", 8, 8, 3, "Byte"));
    // Band numbers start at 0, so a file of three bands has 0, 1 and 2. Counting from 1, as here,
    // leaves red and green valid and puts blue one past the end.
    config.redBand = 1;
    config.greenBand = 2;
    config.blueBand = 3;
    {
        svtest::LogCapture log;
        EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
        // The message names the channel, the band asked for and the number of bands: channel 2 is
        // blue, and band 3 does not exist among 3.
        EXPECT_EQ(log.warnings(), std::vector<std::string>{"invalid band number #2: 3 / 3"});
    }
    RasterDataImportConfig text(fresh.model.get());
    svtest::WriteText(fresh.path("fake.tif"), "not a raster");
    Surface(text, fresh.wpath("fake.tif"));
    EXPECT_FALSE(text.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Tiles(orv::TerrainTexture::ClassName()).empty());
    EXPECT_TRUE(Tiles().empty());
}

TEST_F(RasterImportTest, FailedReimportGivesTheTilesBack) {
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, Make("dem.tif", Spec(10, 10)));
    ASSERT_TRUE(config.import(nullptr, nullptr, nullptr, nullptr));
    // Taken after the first, successful import, so it holds the tile record that the failed second
    // import has to give back.
    const std::string dump = fresh.dump();
    ASSERT_EQ(FilesIn(config.rasterFolder(true)), (std::set<std::string>{"0_0.tif"}));
    // The source is replaced by a file that does not read.
    svtest::WriteText(fresh.path("dem.tif"), "broken");
    // The same config is imported again, so both runs concern the same folder and the same
    // records; a new config would leave the old tiles alone anyway.
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(fresh.dump(), dump);
    EXPECT_EQ(FilesIn(config.rasterFolder(true)), (std::set<std::string>{"0_0.tif"}));
    // A file of the right name is not enough: it must still read as a raster with its old height.
    EXPECT_EQ(Location(Abs(config, "0_0.tif"), 2, 2), "0");
}

TEST_F(RasterImportTest, FailedTextureWriteLeavesNoFile) {
    orv::RasterImage image(8, 8, orv::RasterImage::Rgba);
    // The parent folder does not exist. The writer must report this by its result, and must not
    // create the folder to get round it.
    EXPECT_FALSE(TestImporter::WriteTextureTile(image, RasterDataImportConfig::Aerial,
                                                fresh.wpath("missing/folder/0_0.dds")));
    EXPECT_FALSE(std::filesystem::exists(fresh.path("missing/folder/0_0.dds")));
    std::filesystem::create_directories(fresh.path("here"));
    // The same image and classification succeed once the folder exists, which ties the failure
    // above to the folder alone.
    EXPECT_TRUE(TestImporter::WriteTextureTile(image, RasterDataImportConfig::Aerial,
                                               fresh.wpath("here/0_0.dds")));
    // An aerial image from a source without alpha was stored as DXT1 in the compression test, so
    // classification alone does not decide the format.
    EXPECT_EQ(Identify(fresh.path("here/0_0.dds"), "%[compression]"), "DXT5");
}

TEST_F(RasterImportTest, CancelCommitsFinishedTilesAndFails) {
    RasterDataImportConfig config(fresh.model.get());
    // 5000 x 3000 cells in tiles of 2048 make three columns and two rows, six tiles in all. That
    // leaves time to interrupt while tiles are still to come.
    Surface(config, MakeLarge("big.tif", 5000, 3000, 1, "Float32"));
    config.save();
    const size_t commits = fresh.history().size();
    // With one thread the tiles follow one another, so a progress of 1 means one tile is done and
    // the others are not all begun.
    TestImporter importer(&config, 1);
    // The versions' connection belongs to the thread that first asks for it: this one.
    ASSERT_TRUE(fresh.db()->Versions());
    orv::Progress task(L"refresh", 1, orv::Progress::AllowCancel, true);
    bool result = true;
    std::atomic<bool> running{true};
    std::thread worker([&] {
        // Ties the worker thread to task, so the progress the import opens there appears among the
        // children that the loop below searches.
        orv::Progress::ThreadContext context(task);
        // result is a plain bool: the worker writes it before it clears running, and this thread
        // reads it only after join().
        result = importer.execute();
        running = false;
    });
    // Interrupted as a progress window would do it, once the second tile is under way.
    bool interrupted = false;
    // Also ends when the import finishes without having been interrupted; the test then fails at
    // the check of interrupted instead of waiting for ever.
    while (running && !interrupted) {
        // The children may come and go on the worker's side, so they are looked at only while the
        // lock is held, and the lock is released before yielding to let the import go on.
        if (orv::Progress::LockProgressInfo()) {
            for (orv::Progress* child : task.children())
                if (child->description() == L"Creating raster tiles..." && child->value() >= 1) {
                    child->interrupt();
                    interrupted = true;
                }
            orv::Progress::UnlockProgressInfo();
        }
        std::this_thread::yield();
    }
    // Has to come before any ASSERT: leaving the function with a thread that is still joinable
    // ends the whole program.
    worker.join();
    ASSERT_TRUE(interrupted);
    EXPECT_FALSE(result);
    EXPECT_TRUE(importer.cancelled());
    const std::vector<Tile> tiles = Tiles();
    // The tile under way at the interruption is finished and kept, hence at least two; fewer than
    // six shows that the import did stop.
    EXPECT_GE(tiles.size(), 2u);
    EXPECT_LT(tiles.size(), 6u);
    std::set<std::string> named;
    for (const Tile& t : tiles)
        named.insert(orv::W2A_SLOW(t.file.substr(t.file.rfind(L'/') + 1)));
    // Files and records must match both ways: no file without a record from a tile that was
    // dropped, and no record without its file.
    EXPECT_EQ(FilesIn(config.rasterFolder(true)), named);
    // Exactly one new version holds the finished tiles, although execute() returned false.
    EXPECT_EQ(fresh.history().size(), commits + 1);
}

// Tiles of 32 cells make twelve tiles: more than eight threads take at once.
TEST_F(RasterImportTest, EightThreadsAgreeWithOne) {
    svtest::RasterSpec spec = Spec(116, 76, "Int16");
    // The largest value is 115 * 3 + 75 * 7 = 870, so the modulo never wraps, and neighbouring
    // tiles differ in content.
    spec.value = [](int, int c, int r) { return (c * 3 + r * 7) % 3000; };
    const std::wstring path = Make("dem.tif", spec);
    std::vector<std::string> values[2];
    std::string corner;
    int run = 0;
    for (unsigned threads : {1u, 8u}) {
        // A new config for each run gives each its own folder, so the second run cannot pass by
        // finding the first one's files.
        RasterDataImportConfig config(fresh.model.get());
        Surface(config, path);
        config.save();
        TestImporter importer(&config, threads, 32);
        ASSERT_TRUE(importer.execute());
        // The names come sorted from the set, so both lists have the same order whichever thread
        // finished first. Whole files are compared, headers included.
        for (const std::string& name : FilesIn(config.rasterFolder(true)))
            values[run].push_back(name + " " + svtest::ReadText(Abs(config, name)));
        corner = Abs(config, "96_64.tif");
        ++run;
    }
    // 116 columns give four tiles of at most 32 and 76 rows give three. Without this check two
    // empty lists would count as equal.
    EXPECT_EQ(values[0].size(), 12u);
    EXPECT_EQ(values[0], values[1]);
    // The tiles hold the raster's cells: cell (99, 70) is (3, 6) of the last tile.
    EXPECT_EQ(Location(corner, 3, 6), "787");
}

TEST_F(RasterImportTest, AVirtualRasterNamedLikeAnImageIsNotRead) {
    // Its raw band would copy the bytes of a file of the user's into the model as heights.
    svtest::WriteText(fresh.path("secret.bin"), "SECRET!!");
    svtest::WriteText(fresh.path("dem.tif"),
                      "<VRTDataset rasterXSize=\"4\" rasterYSize=\"2\">\n"
                      "  <SRS>EPSG:32632</SRS>\n"
                      "  <GeoTransform>500000, 1, 0, 5000000, 0, -1</GeoTransform>\n"
                      "  <VRTRasterBand dataType=\"Float32\" band=\"1\" "
                      "subClass=\"VRTRawRasterBand\">\n"
                      "    <SourceFilename relativeToVRT=\"0\">" +
                          fresh.path("secret.bin") +
                          "</SourceFilename>\n"
                          "  </VRTRasterBand>\n"
                          "</VRTDataset>\n");
    // GDAL itself accepts the file as a virtual raster despite its name, so the refusal below
    // comes from the import and not from an unreadable file.
    ASSERT_NE(svtest::RunProcess({"gdalinfo", fresh.path("dem.tif")}).out.find("Driver: VRT"),
              std::string::npos);
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, fresh.wpath("dem.tif"));
    config.save();
    // Taken after save(), so whatever saving writes is already in it and any later difference
    // comes from the failed import.
    const std::string dump = fresh.dump();
    svtest::LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Tiles().empty());
    EXPECT_TRUE(FilesIn(config.rasterFolder(true)).empty());
    EXPECT_EQ(fresh.dump(), dump);
    // The log says why.
    const std::vector<std::string> errors = log.errors();
    // The whole message is compared, path and format name included, as it is what tells the user
    // why nothing was imported.
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "Error loading file: " + fresh.path("dem.tif") +
                            ". Its format (VRT, Virtual Raster) takes its cells from other files, "
                            "which are not read through it."),
              errors.end())
        << ::testing::PrintToString(errors);
}

TEST_F(RasterImportTest, AHugeClaimedSizeIsRefusedBeforeAnyTile) {
    // 101 bytes claiming 50,000 x 50,000 cells, which would be 10 GB of surface tiles.
    svtest::WriteText(fresh.path("huge.asc"),
                      "ncols 50000\nnrows 50000\nxllcorner 500000\n"
                      "yllcorner 4950000\ncellsize 1\nNODATA_value -1\n7\n");
    // Shows that GDAL believes the header although only one cell value follows, so the import has
    // to judge the size itself.
    ASSERT_NE(
        svtest::RunProcess({"gdalinfo", fresh.path("huge.asc")}).out.find("Size is 50000, 50000"),
        std::string::npos);
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, fresh.wpath("huge.asc"));
    config.save();
    const std::string dump = fresh.dump();
    svtest::LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<std::string> errors = log.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find(fresh.path("huge.asc")), std::string::npos) << errors.front();
    // The number in the message is 2 to the power of 31. The claimed 50,000 * 50,000 =
    // 2,500,000,000 cells lie above it.
    EXPECT_NE(errors.front().find("2147483648 cells"), std::string::npos) << errors.front();
    EXPECT_TRUE(Tiles().empty());
    EXPECT_TRUE(FilesIn(config.rasterFolder(true)).empty());
    EXPECT_EQ(fresh.dump(), dump);
}

// A received model whose raster folder is a link out of it: the import writes and removes
// nothing there.
TEST_F(RasterImportTest, ARasterFolderThatLeadsOutOfTheModelIsRefused) {
    svtest::WriteText(fresh.path("small.asc"), "ncols 2\nnrows 2\nxllcorner 500000\n"
                                               "yllcorner 5000000\ncellsize 1\n1 2\n3 4\n");
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, fresh.wpath("small.asc"));
    config.save();
    const std::string rasters = orv::W2A_SLOW(fresh.db()->ResolveInternalResourcePath(L"Rasters"));
    // The subfolder has the name surface tiles are stored under, so through the link
    // Rasters/Surfaces exists and could be written to.
    std::filesystem::create_directories(fresh.path("outside/Surfaces"));
    svtest::WriteText(fresh.path("outside/Surfaces/keep.txt"), "the user's own");
    // The real folder has to go first, since a link cannot be created under a name that is taken.
    std::filesystem::remove_all(rasters);
    std::filesystem::create_directory_symlink(fresh.path("outside"), rasters);
    svtest::LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<std::string> errors = log.errors();
    // Exactly one error: the import stops at the folder and does not go on to report failed tiles
    // as well.
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find("leads out of the model's files folder"), std::string::npos);
    EXPECT_TRUE(Tiles().empty());
    std::vector<std::string> outside;
    // The listing names a folder before its contents, and each level holds a single entry here, so
    // the order is fixed. A new tile, a new subfolder or a missing keep.txt would all change it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fresh.path("outside")))
        outside.push_back(entry.path().string());
    EXPECT_EQ(outside, (std::vector<std::string>{fresh.path("outside/Surfaces"),
                                                 fresh.path("outside/Surfaces/keep.txt")}));
}

TEST_F(RasterImportTest, ANarrowStripOfTooManyTilesIsRefused) {
    // 2 x 4,300,000 cells are few, but 2,100 tiles of 2 x 2048.
    svtest::WriteText(fresh.path("strip.asc"), "ncols 2\nnrows 4300000\nxllcorner 500000\n"
                                               "yllcorner 700000\ncellsize 1\n7 7\n");
    // The strip has 8.6 million cells, far below the cell count named for the huge raster, so only
    // the number of tiles can refuse it: 4,300,000 / 2048 rounds up to 2100.
    RasterDataImportConfig config(fresh.model.get());
    Surface(config, fresh.wpath("strip.asc"));
    svtest::LogCapture log;
    EXPECT_FALSE(config.import(nullptr, nullptr, nullptr, nullptr));
    const std::vector<std::string> errors = log.errors();
    ASSERT_FALSE(errors.empty());
    // The 2048 in this message counts tiles; that the default tile side is also 2048 cells is a
    // separate matter.
    EXPECT_NE(errors.front().find("2048 tiles"), std::string::npos) << errors.front();
    EXPECT_TRUE(Tiles().empty());
    EXPECT_TRUE(FilesIn(config.rasterFolder(true)).empty());
}

} // namespace raster_import_test
