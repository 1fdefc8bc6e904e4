/*
 * Checks opening, reading, saving, joining and placing of rasters on small files that each test
 * writes for itself. Cell values mostly follow a formula of column and row, so a shifted or
 * swapped read shows up as a wrong number. Expected values come from those formulas or from
 * helpers that look at the same file separately. Some tests start gdalinfo, gdal_translate or
 * python3, which must be installed on the machine.
 */
#include "terrain/GDALRasterData.h"
#include "terrain/MultiSourceRasterData.h"
#include "terrain/RasterFileFormats.h"
#include "terrain/RasterUtils.h"

#include "svtest/GdalPeer.h"
#include "svtest/RasterFiles.h"
#include "svtest/TempDir.h"
#include "svtest/Threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace raster_data_test {

using orv::BBox;
using orv::IRasterData;
using orv::Mat;
using orv::RasterImage;
using orv::Vec;

namespace {

using Region = BBox<2, std::int64_t>;

// The second corner is excluded: Cells(30, 20, 39, 25) means 9 columns and 5 rows.
Region Cells(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    Region r;
    r.minimum() = Vec<2, std::int64_t>(x0, y0);
    r.maximum() = Vec<2, std::int64_t>(x1, y1);
    return r;
}

// For reads in which no colour is to become transparent; ColourReads passes a real mask colour,
// with 255 as its last component.
const Vec<4, unsigned char> kNoMask(0, 0, 0, 0);

// A user's DEM: Int16 heights in UTM zone 33N, 30 m cells, NoData -32768, LZW compressed.
svtest::RasterSpec Dem(int w, int h) {
    svtest::RasterSpec spec;
    spec.width = w;
    spec.height = h;
    spec.type = "Int16";
    spec.srs = "EPSG:32633";
    spec.ulx = 500000;
    spec.uly = 4000000;
    // The cell height is given as a positive size, though rows run south and the raster's own y
    // step is negative.
    spec.cellX = spec.cellY = 30;
    spec.noData = -32768;
    spec.lzw = true;
    // Columns and rows weigh differently, so a swap is noticed: (3, 1) gives 108 and (1, 3) gives
    // 100. The single hole is at column 3, row 2.
    spec.value = [](int, int c, int r) { return (c == 3 && r == 2) ? -32768.0 : 100 + c * 3 - r; };
    return spec;
}

// GoogleTest builds a new fixture for each test, so dir is not shared between them. sub() and
// wsub() name the same file, as narrow and as wide text.
class RasterDataTest : public ::testing::Test {
protected:
    svtest::TempDir dir{"terrain"};
};

// Follows one DEM from its header to its cells, including cells outside the raster and cells
// without data.
TEST_F(RasterDataTest, Int16DemReadsLikeGdalTools) {
    const std::string path = dir.sub("dem.tif");
    ASSERT_TRUE(svtest::MakeGeoTiff(path, Dem(37, 23)));
    const std::shared_ptr<IRasterData> raster = IRasterData::Open(dir.wsub("dem.tif"));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->getSize(), (Vec<2, std::int64_t>(37, 23)));
    EXPECT_EQ(raster->getBandCount(), 1u);
    EXPECT_EQ(raster->getBandDataType(0), IRasterData::Int16);
    // Bands count from 0, so 1 is past the end and must give Unknown rather than fail.
    EXPECT_EQ(raster->getBandDataType(1), IRasterData::Unknown);
    EXPECT_TRUE(raster->isGeoReferenced());
    EXPECT_NE(raster->getCoordinateSystem().find(L"UTM zone 33N"), std::wstring::npos);

    const std::vector<double> gt = svtest::GdalinfoGeoTransform(path);
    ASSERT_EQ(gt.size(), 6u);
    // GDAL's six numbers are origin x, x per column, x per row, origin y, y per column and y per
    // row. The matrix takes the step first and the axis second, which is why gt[2] belongs to m(1,
    // 0) and gt[4] to m(0, 1).
    const Mat<3, double> m = raster->getGeoTransform();
    EXPECT_EQ(m(2, 0), gt[0]);
    EXPECT_EQ(m(0, 0), gt[1]);
    EXPECT_EQ(m(1, 0), gt[2]);
    EXPECT_EQ(m(2, 1), gt[3]);
    EXPECT_EQ(m(0, 1), gt[4]);
    EXPECT_EQ(m(1, 1), gt[5]);

    // The region runs 2 cells past the right and bottom edges.
    const auto image =
        raster->readRegion(Cells(30, 20, 39, 25), RasterImage::Float32, {}, {}, kNoMask, nullptr);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 9u);
    ASSERT_EQ(image->height(), 5u);
    for (auto [c, r] : {std::pair{30, 20}, {36, 22}, {33, 21}})
        EXPECT_EQ(image->floatLine(r - 20)[c - 30], svtest::LocationValue(path, c, r))
            << c << "," << r;
    EXPECT_TRUE(std::isnan(image->floatLine(0)[7])); // column 37: past the edge
    EXPECT_TRUE(std::isnan(image->floatLine(3)[0])); // row 23

    // The NoData cell never becomes a height; an extra no-data value joins the file's own.
    const auto corner = raster->readRegion(Cells(0, 0, 4, 3), RasterImage::Float32, {0}, {100.0f},
                                           kNoMask, nullptr);
    ASSERT_TRUE(corner);
    // The file does hold -32768 in this cell, so the NaN checked next comes from the read.
    EXPECT_EQ(svtest::LocationValue(path, 3, 2), -32768.0);
    EXPECT_TRUE(std::isnan(corner->floatLine(2)[3]));
    EXPECT_TRUE(std::isnan(corner->floatLine(0)[0])); // 100, listed as no-data
    // 100 + 1 * 3 - 0: the neighbour of a listed value keeps its height.
    EXPECT_EQ(corner->floatLine(0)[1], 103.0f);
}

// Each request has one thing wrong with it and must end in null, not in a partly filled image.
TEST_F(RasterDataTest, BadReadsGiveNothing) {
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("dem.tif"), Dem(8, 8)));
    const auto raster = IRasterData::Open(dir.wsub("dem.tif"));
    ASSERT_TRUE(raster);
    // Only its address matters: a read given a non-null last argument is expected to be refused.
    const int dummy = 0;
    EXPECT_FALSE(raster->readRegion(Cells(0, 0, 4, 4), RasterImage::Float32, {1}, {}, kNoMask,
                                    nullptr)); // band 1 of a one-band raster
    EXPECT_FALSE(raster->readRegion(Cells(4, 0, 4, 4), RasterImage::Float32, {}, {}, kNoMask,
                                    nullptr)); // no columns
    // The 2 stands where the format goes and must be turned down.
    EXPECT_FALSE(raster->readRegion(Cells(0, 0, 4, 4), 2, {}, {}, kNoMask, nullptr));
    EXPECT_FALSE(
        raster->readRegion(Cells(0, 0, 4, 4), RasterImage::Float32, {}, {}, kNoMask, &dummy));
    EXPECT_FALSE(IRasterData::Open(dir.wsub("missing.tif")));
    // The name promises a raster but the content is none, unlike the missing file before it.
    dir.write("text.tif", "not a raster");
    EXPECT_FALSE(IRasterData::Open(dir.wsub("text.tif")));
}

// The type is left at the helper's default, which the band type check below expects to be Float32.
TEST_F(RasterDataTest, Float32GeographicWithNoData) {
    svtest::RasterSpec spec;
    spec.width = 10;
    spec.height = 6;
    spec.srs = "EPSG:4326";
    spec.ulx = 13.0;
    spec.uly = 48.0;
    spec.cellX = spec.cellY = 0.25;
    spec.noData = -9999;
    // Row 5 is entirely without data. The other heights are multiples of a quarter, which a float
    // holds exactly: (3, 1) is 412.25 + 1.5 - 1 = 412.75.
    spec.value = [](int, int c, int r) { return r == 5 ? -9999.0 : 412.25 + c * 0.5 - r; };
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("geo.tif"), spec));
    const auto raster = IRasterData::Open(dir.wsub("geo.tif"));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->getBandDataType(0), IRasterData::Float32);
    const auto image =
        raster->readRegion(Cells(0, 0, 10, 6), RasterImage::Float32, {0}, {}, kNoMask, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->floatLine(1)[3],
              static_cast<float>(svtest::LocationValue(dir.sub("geo.tif"), 3, 1)));
    for (int c = 0; c < 10; ++c)
        EXPECT_TRUE(std::isnan(image->floatLine(5)[c]));
    const BBox<2, double> world =
        orv::RasterUtils::BBox(raster->getGeoTransform(), Cells(0, 0, 10, 6));
    // 10 cells of 0.25 reach from 13 to 15.5, and 6 rows lead down from 48 to 46.5. These numbers
    // are exact in binary, so comparing for equality works.
    EXPECT_EQ(world.minimum(), (Vec<2, double>(13.0, 46.5)));
    EXPECT_EQ(world.maximum(), (Vec<2, double>(15.5, 48.0)));
}

// Covers band order, missing data, the mask colour and alpha taken from a band, all on one 4 x 2
// picture.
TEST_F(RasterDataTest, ColourReads) {
    svtest::RasterSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.bands = 3;
    spec.type = "Byte";
    spec.srs = "EPSG:32633";
    spec.ulx = 1000;
    spec.uly = 2000;
    // The value 0 counts as missing, so the formula adds 1 to keep column 0 of band 0 away from
    // it.
    spec.noData = 0;
    // Cell (0, 0) is black (no data), cell (1, 0) the mask colour 10/20/30, others band*50 + col.
    spec.value = [](int b, int c, int r) {
        if (r == 0 && c == 0)
            return 0.0;
        if (r == 0 && c == 1)
            return 10.0 * (b + 1);
        return b * 50.0 + c + 1;
    };
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("rgb.tif"), spec));
    const auto raster = IRasterData::Open(dir.wsub("rgb.tif"));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->getBandDataType(0), IRasterData::UInt8);
    const auto rgb =
        raster->readRegion(Cells(0, 0, 4, 2), RasterImage::Rgba, {0, 1, 2}, {}, kNoMask, nullptr);
    ASSERT_TRUE(rgb);
    // Four bytes per cell, so this is cell (2, 1): b * 50 + 2 + 1 gives 3, 53 and 103, and the
    // read adds full alpha.
    const unsigned char* p = rgb->line(1) + 2 * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{3, 53, 103, 255}));
    p = rgb->line(0);
    // The cell without data is transparent as well as black.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 0, 0}));

    // Blue first, and the mask colour made transparent.
    const auto bgr = raster->readRegion(Cells(0, 0, 4, 2), RasterImage::Rgba, {2, 1, 0}, {},
                                        Vec<4, unsigned char>(30, 20, 10, 255), nullptr);
    ASSERT_TRUE(bgr);
    p = bgr->line(0) + 4;
    // The mask is matched in the order of the result, blue first here. Only alpha drops to 0; the
    // colour itself stays.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{30, 20, 10, 0}));
    p = bgr->line(1) + 4;
    // Cell (1, 1) holds 2, 52, 102, which comes out reversed. It is not the mask colour and stays
    // opaque.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{102, 52, 2, 255}));
    // Grey from one band, band 2 as alpha.
    const auto grey = raster->readRegion(Cells(3, 1, 4, 2), RasterImage::Rgba, {0, 0, 0, 2}, {},
                                         kNoMask, nullptr);
    ASSERT_TRUE(grey);
    p = grey->line(0);
    // Cell (3, 1) has 0 * 50 + 4 = 4 in band 0 and 2 * 50 + 4 = 104 in band 2. A fourth band index
    // supplies the alpha that is otherwise filled in.
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{4, 4, 4, 104}));
}

// Saves a tile and checks it twice, from outside through the GDAL helpers and by opening it again.
TEST_F(RasterDataTest, SavedTileIsPlacedAsGdalSeesIt) {
    RasterImage image(6, 4, RasterImage::Float32);
    // Values are 10.5 * row + column, with NaN as the hole in the last cell.
    for (std::uint32_t r = 0; r < 4; ++r)
        for (std::uint32_t c = 0; c < 6; ++c)
            image.floatLine(r)[c] = r == 3 && c == 5 ? NAN : 10.5f * r + c;
    // A 2-unit cell with rows running south; the saved file is expected to show 0 for both
    // rotation terms.
    Mat<3, double> t;
    t(0, 0) = 2;
    t(1, 1) = -2;
    t(2, 0) = 500100;
    t(2, 1) = 4000200;
    // The coordinate system text is borrowed from an opened DEM. The lambda uses EXPECT_TRUE
    // because a failed ASSERT returns without a value, which a function returning a path cannot
    // do.
    const std::wstring wkt = IRasterData::Open([&] {
                                 EXPECT_TRUE(svtest::MakeGeoTiff(dir.sub("dem.tif"), Dem(4, 4)));
                                 return dir.wsub("dem.tif");
                             }())
                                 ->getCoordinateSystem();
    // Must run before the folder is made below. Save() does not create it, and the same call
    // succeeds once it exists.
    ASSERT_TRUE(orv::GDALRasterData::Save(dir.wsub("out/tile.tif"), image, t, wkt) == false)
        << "the folder does not exist";
    std::filesystem::create_directories(dir.sub("out"));
    ASSERT_TRUE(orv::GDALRasterData::Save(dir.wsub("out/tile.tif"), image, t, wkt));
    // Another extension is refused, and no file may be left behind by the attempt.
    EXPECT_FALSE(orv::GDALRasterData::Save(dir.wsub("out/tile.png"), image, t, wkt));
    EXPECT_FALSE(std::filesystem::exists(dir.sub("out/tile.png")));

    const std::string path = dir.sub("out/tile.tif");
    EXPECT_EQ(svtest::GdalinfoGeoTransform(path),
              (std::vector<double>{500100, 2, 0, 4000200, 0, -2}));
    const std::string info = svtest::Gdalinfo(path);
    // NaN is declared as the file's no-data value, so other programs see the holes too.
    EXPECT_NE(info.find("NoData Value=nan"), std::string::npos) << info;
    EXPECT_NE(info.find("UTM zone 33N"), std::string::npos);
    // 10.5 * 2 + 4 = 25.
    EXPECT_EQ(svtest::LocationValue(path, 4, 2), 25.0);
    const auto back = IRasterData::Open(dir.wsub("out/tile.tif"));
    ASSERT_TRUE(back);
    const auto cells =
        back->readRegion(Cells(0, 0, 6, 4), RasterImage::Float32, {}, {}, kNoMask, nullptr);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->floatLine(1)[2], 12.5f);
    // The hole must survive the way out and back.
    EXPECT_TRUE(std::isnan(cells->floatLine(3)[5]));
}

// Groups a mixed list first, then joins the two tiles that fit and reads across their seam.
TEST_F(RasterDataTest, MosaicOfNeighbours) {
    auto tile = [&](const std::string& name, double ulx, int bands) {
        svtest::RasterSpec spec = Dem(10, 8);
        // 10 columns of 30 m make a tile 300 m wide, so origins 500000 and 500300 touch without a
        // gap.
        spec.bands = bands;
        spec.ulx = ulx;
        // The value carries the column of the whole mosaic: column 0 of the tile at 500300 starts
        // with 10 and so continues the left one. Rows add 1000 each.
        spec.value = [ulx](int, int c, int r) { return (ulx - 500000) / 30 + c + 1000.0 * r; };
        EXPECT_TRUE(svtest::MakeGeoTiff(dir.sub(name), spec));
        return dir.wsub(name);
    };
    // The third tile would fit by position but has two bands, which puts it in a group of its own.
    const std::wstring left = tile("a.tif", 500000, 1), right = tile("b.tif", 500300, 1),
                       odd = tile("c.tif", 500600, 2);
    svtest::RasterSpec unplaced;
    unplaced.width = unplaced.height = 4;
    unplaced.placed = false;
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("plain.tif"), unplaced));

    // The list mixes in a null and a raster without a position. Both are skipped, yet the others
    // keep their places, so the right tile is reported as 4.
    std::vector<std::shared_ptr<IRasterData>> rasters = {
        IRasterData::Open(left), nullptr, IRasterData::Open(odd),
        IRasterData::Open(dir.wsub("plain.tif")), IRasterData::Open(right)};
    EXPECT_FALSE(rasters[3]->isGeoReferenced());
    const auto groups = orv::MultiSourceRasterData::CreateGroupsFromRasters(rasters);
    EXPECT_EQ(groups, (std::vector<std::vector<size_t>>{{0, 4}, {2}}));

    const auto mosaic = orv::MultiSourceRasterData::OpenFromFiles({left, right});
    ASSERT_TRUE(mosaic);
    EXPECT_EQ(mosaic->getSize(), (Vec<2, std::int64_t>(20, 8)));
    // The left tile comes first and holds the upper left corner, so the mosaic takes over its
    // placement.
    EXPECT_EQ(mosaic->getGeoTransform(), rasters[0]->getGeoTransform());
    EXPECT_NE(mosaic->getCoordinateSystem().find(L"UTM zone 33N"), std::wstring::npos);
    // Columns 8 to 11 cross the seam at 10: two cells come from each tile. Row 2 adds 2000 to the
    // column.
    const auto row =
        mosaic->readRegion(Cells(8, 2, 12, 3), RasterImage::Float32, {}, {}, kNoMask, nullptr);
    ASSERT_TRUE(row);
    EXPECT_EQ((std::vector<float>(row->floatLine(0), row->floatLine(0) + 4)),
              (std::vector<float>{2008, 2009, 2010, 2011}));
    // Different band counts make two groups, and that is enough to refuse the files.
    EXPECT_FALSE(orv::MultiSourceRasterData::OpenFromFiles({left, odd}));
    // One file that cannot be opened fails the whole request instead of leaving a gap.
    EXPECT_FALSE(orv::MultiSourceRasterData::OpenFromFiles({left, dir.wsub("missing.tif")}));
}

// Traces one box through different margins and alignments, then tries boxes at and beyond the
// limits.
TEST_F(RasterDataTest, CellRegionOfABox) {
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("dem.tif"), Dem(100, 50)));
    const auto raster = IRasterData::Open(dir.wsub("dem.tif"));
    ASSERT_TRUE(raster);
    using orv::RasterUtils;
    // x 500000 + 30 * [10.5, 20.2], y 4000000 - 30 * [5.5, 9.9].
    const BBox<2, double> box(Vec<2, double>(500315, 3999703), Vec<2, double>(500606, 3999835));
    const Region plain = RasterUtils::CalculateCellRegion(box, *raster, 0, 1, false, nullptr);
    // Columns 10.5 to 20.2 widen to 10 and 21, rows 5.5 to 9.9 to 5 and 10, the ends being
    // excluded.
    EXPECT_EQ(plain, Cells(10, 5, 21, 10));
    const Region grown = RasterUtils::CalculateCellRegion(box, *raster, 1, 2, false, nullptr);
    // The margin gives columns 9 to 22 and rows 4 to 11. Only the odd start moves, from 9 to 8;
    // the end 11 stays odd.
    EXPECT_EQ(grown, Cells(8, 4, 22, 11));
    const Region texture = RasterUtils::CalculateCellRegion(box, *raster, 4, 4, false, nullptr);
    // Columns start at 10 - 4 = 6, aligned to 4, and rows at 5 - 4 = 1, aligned to 0. The ends are
    // just 21 + 4 and 10 + 4.
    EXPECT_EQ(texture, Cells(4, 0, 25, 14));
    // Clamped to the raster, and nothing at all for a box beside it.
    const BBox<2, double> wide(Vec<2, double>(499000, 3990000), Vec<2, double>(510000, 4010000));
    EXPECT_EQ(RasterUtils::CalculateCellRegion(wide, *raster, 1, 2, false, nullptr),
              Cells(0, 0, 100, 50));
    // x 600000 lies near column 3333 of a raster with 100, far beyond what a margin of 4 could
    // reach.
    const BBox<2, double> beside(Vec<2, double>(600000, 3999000), Vec<2, double>(600100, 3999900));
    EXPECT_FALSE(RasterUtils::CalculateCellRegion(beside, *raster, 4, 4, false, nullptr).isValid());
    // A default box is invalid and must give an invalid region.
    const BBox<2, double> empty;
    EXPECT_FALSE(RasterUtils::CalculateCellRegion(empty, *raster, 4, 4, false, nullptr).isValid());
    // Going back gives the outline of whole cells, so it is larger than the box at the start: x
    // begins at 500000 + 10 * 30 = 500300, not 500315.
    const BBox<2, double> world(Vec<2, double>(500300, 3999700), Vec<2, double>(500630, 3999850));
    EXPECT_EQ(RasterUtils::BBox(raster->getGeoTransform(), Cells(10, 5, 21, 10)), world);
}

// All threads read through one shared raster object, and each cell is checked against the formula.
TEST_F(RasterDataTest, ReadsOnEightThreadsMatchOneThread) {
    svtest::RasterSpec spec = Dem(300, 200);
    // Values stay below 2000, which a float holds exactly, so the comparison below needs no
    // tolerance.
    spec.value = [](int, int c, int r) { return (c * 7 + r * 13) % 2000; };
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("dem.tif"), spec));
    const auto raster = IRasterData::Open(dir.wsub("dem.tif"));
    ASSERT_TRUE(raster);
    // Each thread counts in its own element, so no lock is needed; the counts are checked after
    // OnThreads() returns.
    std::vector<int> wrong(8, 0);
    svtest::OnThreads(8, [&](int t) {
        for (int k = 0; k < 12; ++k) {
            // x stays below 250 and y below 150, so a window of 50 cells never leaves the 300 x
            // 200 raster. The factors spread the windows so that threads overlap in different
            // places.
            const std::int64_t x = (t * 37 + k * 23) % 250, y = (t * 11 + k * 17) % 150;
            const auto image = raster->readRegion(Cells(x, y, x + 50, y + 50), RasterImage::Float32,
                                                  {}, {}, kNoMask, nullptr);
            if (!image) {
                ++wrong[t];
                continue;
            }
            for (int r = 0; r < 50; ++r)
                for (int c = 0; c < 50; ++c)
                    if (image->floatLine(r)[c] != ((x + c) * 7 + (y + r) * 13) % 2000)
                        ++wrong[t];
        }
    });
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

} // namespace

namespace {

// A virtual raster whose raw band reads the bytes of another file: GDAL knows it by its content,
// whatever its name, so a file handed over as an image would copy any local file into a model.
std::string RawBandOver(const std::string& file) {
    // Lays the file's bytes out as 2 rows of 4, with cell (col, row) at byte 4 * row + col. The
    // eight characters written by the test below fill it exactly: cell (1, 1) is byte 5, the T.
    return "<VRTDataset rasterXSize=\"4\" rasterYSize=\"2\">\n"
           "  <GeoTransform>500000, 1, 0, 4000000, 0, -1</GeoTransform>\n"
           "  <VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
           "    <SourceFilename relativeToVRT=\"0\">" +
           file +
           "</SourceFilename>\n"
           "    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset>"
           "<LineOffset>4</LineOffset>\n"
           "  </VRTRasterBand>\n"
           "</VRTDataset>\n";
}

} // namespace

TEST_F(RasterDataTest, OnlyFormatsThatReadTheirOwnFileOpen) {
    dir.write("secret.bin", "SECRET!!");
    const std::string vrt = RawBandOver(dir.sub("secret.bin"));
    // GDAL's own tool reads the secret through it: the fixture is what it claims to be.
    dir.write("peer.vrt", vrt);
    // The checksum option makes gdalinfo go through the cells and not just the header.
    ASSERT_NE(
        svtest::RunProcess({"gdalinfo", "-checksum", dir.sub("peer.vrt")}).out.find("Size is 4, 2"),
        std::string::npos);
    // The same content under four extensions: the name must not decide whether it is opened.
    for (const char* name : {"image.tif", "image.vrt", "image.asc", "image.img"}) {
        SCOPED_TRACE(name);
        dir.write(name, vrt);
        EXPECT_FALSE(IRasterData::Open(dir.wsub(name)));
    }
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("a.tif"), Dem(4, 4)));
    // Nor through one of GDAL's virtual file systems, which reach into archives and the network.
    ASSERT_EQ(svtest::RunProcess({"python3", "-c",
                                  "import sys, zipfile\n"
                                  "zipfile.ZipFile(sys.argv[1], 'w').write(sys.argv[2], 'a.tif')",
                                  dir.sub("dem.zip"), dir.sub("a.tif")})
                  .exitCode,
              0);
    // GDAL itself can open this archive path, so the refusal that follows is the layer's own
    // decision and not a broken archive.
    ASSERT_NE(svtest::RunProcess({"gdalinfo", "/vsizip/" + dir.sub("dem.zip") + "/a.tif"})
                  .out.find("Size is 4, 4"),
              std::string::npos);
    EXPECT_FALSE(IRasterData::Open(L"/vsizip/" + dir.wsub("dem.zip") + L"/a.tif"));

    // Each refusal says why, as messages show it; a file that is simply no raster has no reason.
    dir.write("broken.tif", "broken");
    const struct {
        std::string path;
        const char* reason; // empty: none
    } reasons[] = {
        {dir.sub("image.tif"), "Its format (VRT, Virtual Raster) takes its cells from other "
                               "files, which are not read through it."},
        {"/vsizip/" + dir.sub("dem.zip") + "/a.tif",
         "Paths into GDAL's virtual file systems (\"/vsi...\") are not read."},
        {dir.sub("a.tif"), ""},
        {dir.sub("broken.tif"), ""},
        {dir.sub("missing.tif"), ""},
    };
    // The path goes into the failure message, as the reasons alone would not tell which entry
    // failed.
    for (const auto& r : reasons)
        EXPECT_EQ(orv::RasterFileFormats::Refusal(r.path), r.reason) << r.path;
}

// Converts one DEM into each format with gdal_translate, then opens the result.
TEST_F(RasterDataTest, TheFormatsUsersImportOpen) {
    ASSERT_TRUE(svtest::MakeGeoTiff(dir.sub("dem.tif"), Dem(6, 4)));
    const struct {
        const char* driver;
        const char* name;
        const char* type;
    } cases[] = {{"HFA", "dem.img", "Float32"},
                 {"AAIGrid", "dem.asc", "Float32"},
                 {"GSBG", "dem.grd", "Float32"},
                 {"BT", "dem.bt", "Float32"},
                 {"PNG", "dem.png", "Byte"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        ASSERT_EQ(svtest::RunProcess({"gdal_translate", "-q", "-of", c.driver, "-ot", c.type,
                                      dir.sub("dem.tif"), dir.sub(c.name)})
                      .exitCode,
                  0);
        const auto raster = IRasterData::Open(dir.wsub(c.name));
        ASSERT_TRUE(raster);
        // Only the size is compared. Conversion to Byte cannot keep the -32768 cell, so values
        // would not match in every format.
        EXPECT_EQ(raster->getSize(), (Vec<2, std::int64_t>(6, 4)));
    }
}

} // namespace raster_data_test
