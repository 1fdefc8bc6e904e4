/*
 * Imports raster files as terrain: cuts them into tiles, writes one image or height file per tile
 * and stores one feature per file. The run first settles the clip box and empties the output
 * folder, then opens the files as one raster, checks the bands and plans the tiles. Worker threads
 * read and write the tiles, each filling its own slot of a shared vector. After they have been
 * joined, the calling thread alone turns the filled slots into features. A slot with an empty path
 * is a tile that was not written, and it gets no feature.
 */
#include "svcoreapi/Import/RasterDataImporter.h"

#include "svcoreapi/Import/RasterDataDecorators.h"
#include "svcoreapi/Import/RasterDataImportConfig.h"

#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/geometry/GeometryBuffer.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/EnumerateAdapters.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/Progress.h"
#include "svcore/text/StringUtils.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"
#include "svdata/City.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"
#include "terrain/GDALRasterData.h"
#include "terrain/MultiSourceRasterData.h"
#include "terrain/RasterFileFormats.h"
#include "terrain/RasterUtils.h"

#include "linebuffer/RS_OutputStream.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace orv {
namespace api {

namespace {

// A multiple of both tile alignments, 4 for textures and 2 for surfaces, so PlanTiles can use it
// without rounding it down.
constexpr std::int64_t kMaxTileSide = 2048;

// What one import writes at most, checked before the first tile: a file of a few hundred bytes
// can claim any size, and a claim of 50,000 x 50,000 cells wrote 10 GB of tiles. 2^31 cells
// (46,340 x 46,340) is a 1 m elevation model of a region 46 km across, 8 GB of surface tiles;
// 2048 tiles hold that in whole tiles four times over.
constexpr std::int64_t kMaxImportCells = std::int64_t(1) << 31;
constexpr std::int64_t kMaxImportTiles = 2048;

// The shift sits in the third row, so points are row vectors and a product applies its left factor
// first: Translation * M shifts cells before georeferencing, M * Translation shifts the
// georeferenced result.
Mat<3, double> Translation(double x, double y) {
    Mat<3, double> m;
    m(2, 0) = x;
    m(2, 1) = y;
    return m;
}

// Rounds n up to a multiple of h, for n not negative and h positive: Align(905, 2) is 906 and
// Align(8, 4) stays 8.
std::int64_t Align(std::int64_t n, std::int64_t h) {
    return (n + h - 1) / h * h;
}

// The pixels read, as an image of the core's for compression and DDS writing.
std::shared_ptr<IImage> ToCoreImage(const RasterImage& pixels) {
    // The pixels must be RGBA like the image created here, since rows are copied byte for byte.
    // Copying row by row keeps this independent of how either image pads its lines.
    std::shared_ptr<IImage> image =
        ImageUtil::CreateImage(pixels.width(), pixels.height(), IImage::RGBA, 1);
    if (!image)
        return nullptr;
    for (std::uint32_t row = 0; row < pixels.height(); ++row)
        std::memcpy(image->lineData(row, 0), pixels.line(row), pixels.rowBytes());
    return image;
}

std::wstring TileName(std::int64_t x, std::int64_t y, bool texture) {
    // Two 64-bit numbers take at most 20 characters each, so 64 hold the name. The tile's first
    // cell makes the name, which is therefore unique within one import: 2048_0.dds is the second
    // full tile of the first row of an unclipped raster.
    char name[64];
    std::snprintf(name, sizeof name, "%" PRId64 "_%" PRId64, x, y);
    std::wstring wide(name, name + std::strlen(name));
    return wide + (texture ? L".dds" : L".tif");
}

void SetGeometry(CityObject& feature, const GeometryBuffer& geometry) {
    RS_BufferOutputStream fgf(256);
    geometry.ToAgf(fgf);
    feature.setGeometry(fgf.data(), static_cast<int>(fgf.length()));
}

} // namespace

// The base class takes a mutable configuration; this class keeps its own const pointer to the same
// object.
RasterDataImporter::RasterDataImporter(const RasterDataImportConfig* config)
    : DataImporter(const_cast<RasterDataImportConfig*>(config)), m_rasterConfig(config) {}

RasterDataImporter::~RasterDataImporter() = default;

BBox<3, double> RasterDataImporter::srcExtent() const {
    return BBox<3, double>();
}

std::wstring RasterDataImporter::sideFolder() const {
    return m_rasterConfig->rasterFolder(true);
}

// The standard library may report 0 when the number of cores is unknown; at least one thread is
// needed.
unsigned RasterDataImporter::threadCount() const {
    return std::max(1u, std::thread::hardware_concurrency());
}

// PlanTiles caps this value at kMaxTileSide and rounds it down to the tile alignment.
std::int64_t RasterDataImporter::tileSide() const {
    return kMaxTileSide;
}

// True only when the tile's file has been saved. On false the caller must not record the tile.
bool RasterDataImporter::WriteTextureTile(const RasterImage& image, int classification,
                                          const std::wstring& path) {
    const std::shared_ptr<IImage> colours = ToCoreImage(image);
    if (!colours)
        return false;
    // Anything but fully opaque counts as alpha and selects DXT5 below; opaque images get DXT1,
    // which takes half the space.
    const bool alpha = ImageUtil::ComputeAlphaHint(*colours) != ImageUtil::AlphaOpaque;
    // Photographs compress well; maps and flat colours keep every pixel.
    IImage::Format target = IImage::RGBA;
    // The comparison relies on the order of the classification values: those up to Satellite are
    // compressed, those after it stay RGBA.
    if (classification <= RasterDataImportConfig::Satellite)
        target = alpha ? IImage::DXT5 : IImage::DXT1;
    try {
        const std::shared_ptr<IImage> chain =
            ImageUtil::CreateMipmaps(colours, target, alpha, nullptr);
        if (!chain)
            return false;
        DDSFileUtil::SaveTexture(chain, path);
        return true;
    } catch (const wexception& e) {
        // A tile without its file would point at nothing: the caller leaves it out.
        ORV_LOG_ERROR("the texture tile " << path << " could not be written: " << e.message());
    }
    // Reached only after an exception, when part of the file may already be on disk.
    File::Remove(path);
    return false;
}

bool RasterDataImporter::impl() {
    std::vector<std::wstring> files;
    {
        EnumerateIntoStdWStringPushBackContainer<std::vector<std::wstring>> sink(&files);
        StringUtils::Split(m_rasterConfig->connectionString, L";", sink);
    }

    // Stays a default box unless the model has an extent of its own; ImportRegion then takes the
    // whole raster.
    BBox<2, double> clip;
    Database* db = m_rasterConfig->database;
    if (m_rasterConfig->clipToModelExtent && db) {
        // The extent the user gave the model: a model without one clips nothing (the extent of
        // the data imported so far would cut every later raster to the earlier ones).
        City city(db);
        if (city.queryAndRead(City::RecordID))
            clip = city.getExtent(false);
        // The model's extent is in the database's coordinate system, while cells are looked up in
        // that of the source, so the box is transformed before use. A box without area is left
        // alone, and ImportRegion ignores it by the same test.
        if (clip.isValid() && clip.size()[0] > 0 && clip.size()[1] > 0) {
            if (const std::shared_ptr<SRSTransform> toSource =
                    SRSTransform::Create(db->GetCoordinateSystem(), sourceCS()))
                toSource->Transform(clip);
        }
    }

    const std::wstring folder = m_rasterConfig->rasterFolder(true);
    if (folder.empty()) {
        ORV_LOG_ERROR("the raster import " << m_rasterConfig->name << " has no raster folder");
        return false;
    }
    // Tiles of an earlier run go first, as a different clip or raster size gives different names
    // and the old files would stay beside the new ones.
    if (File::Exists(folder) && !File::DeleteFolder(folder, true)) {
        ORV_LOG_ERROR("the raster folder " << folder << " could not be emptied");
        return false;
    }
    // A failed MakePath is accepted when the folder is there all the same.
    if (!File::MakePath(folder) && !File::IsDir(folder)) {
        ORV_LOG_ERROR("the raster folder " << folder << " could not be created");
        return false;
    }
    return CreateRasterTiles(IDataArray<const std::wstring>(files), clip);
}

// One tile: filled by the loop, read by the commit.
struct RasterDataImporter::Tile {
    // Set only after the file has been written; empty means that the tile failed or was never
    // reached.
    std::wstring uri;
    // The tile's area with the configuration's offset taken out again, before geoTransform is
    // applied in CommitTiles.
    BBox<2, double> footprint;
    std::int64_t cellsX = 0;
    std::int64_t cellsY = 0;
    // Maps the tile's own cells, counted from its first one, to source coordinates with the offset
    // included.
    Mat<3, double> cellOrientation;
};

// Where a tile's cells lie in the opened raster.
struct RasterDataImporter::TileCells {
    // Cells of the whole raster, not of the clipped region. Width and height are rounded up to the
    // alignment, so the last column or row may reach past the region.
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

namespace {

// The files read as one raster, moved by the configuration's offset and, for heights, scaled;
// null (with the reasons logged) when they cannot be opened.
std::shared_ptr<IRasterData> OpenRaster(const RasterDataImportConfig& config,
                                        const IDataArray<const std::wstring>& files) {
    std::vector<std::wstring> paths;
    for (std::uint32_t i = 0; i < files.size(); ++i)
        paths.push_back(files[i]);
    std::shared_ptr<IRasterData> raster = MultiSourceRasterData::OpenFromFiles(paths);
    if (!raster) {
        ORV_LOG_ERROR("the raster files of " << config.name << " could not be opened as one");
        // The combined open gives no reason, so each file is asked for its own, and those with an
        // answer are logged.
        for (const std::wstring& path : paths) {
            const std::string why = RasterFileFormats::Refusal(W2A_SLOW(path));
            if (!why.empty())
                ORV_LOG_ERROR("Error loading file: " << path << ". " << why);
        }
        return nullptr;
    }

    // The offset is multiplied on the right, so it acts after georeferencing and counts in source
    // units, not in cells.
    const Vec3d& offset = config.offset;
    // A NaN offset counts as one to apply.
    if (!(offset[0] == 0.0) || !(offset[1] == 0.0))
        raster = std::make_shared<ReorientedRasterData>(
            raster, raster->getGeoTransform() * Translation(offset[0], offset[1]));
    // Heights are scaled before the offset is added: scaling 2 and offset 5 turn 100 into 205.
    // This layer passes the geotransform query on, so a horizontal move made above still shows
    // through it.
    if (!config.isTexture() && (!(config.scaling[2] == 1.0) || !(offset[2] == 0.0)))
        raster = std::make_shared<ScaleAndBiasRasterData>(
            raster, static_cast<float>(config.scaling[2]), static_cast<float>(offset[2]));
    return raster;
}

// Band numbers count from 0, so a raster of three bands takes 0 to 2. The first number outside
// ends the check, and an empty list passes.
bool BandsExist(const std::vector<unsigned>& bands, const IRasterData& raster) {
    const unsigned bandCount = raster.getBandCount();
    for (std::size_t i = 0; i < bands.size(); ++i)
        if (bands[i] >= bandCount) {
            ORV_LOG_WARN("invalid band number #" << i << ": " << bands[i] << " / " << bandCount);
            return false;
        }
    return true;
}

// The cells to import: the whole raster, or the part inside the clip; false (logged where the
// user must learn why) when there are none or more than one import takes.
bool ImportRegion(const RasterDataImportConfig& config, const IRasterData& raster,
                  const BBox<2, double>& clip, BBox<2, std::int64_t>* region) {
    const bool texture = config.isTexture();
    // The maximum is exclusive: PlanTiles takes the difference of the two corners as the size.
    region->minimum() = Vec<2, std::int64_t>(0, 0);
    region->maximum() = raster.getSize();
    if (clip.isValid() && clip.size()[0] > 0 && clip.size()[1] > 0)
        *region = RasterUtils::CalculateCellRegion(clip, raster, texture ? 4 : 1, texture ? 4 : 2,
                                                   false, nullptr);
    if (!region->isValid()) {
        ORV_LOG_ERROR("the raster of " << config.name << " lies outside the model's extent");
        return false;
    }
    return true;
}

bool WithinImportLimits(const RasterDataImportConfig& config, std::int64_t width,
                        std::int64_t height, std::int64_t columns, std::int64_t rows) {
    // Dividing the limit avoids a product that could overflow, and for whole numbers it gives the
    // same answer. With 50,000 x 50,000 cells, 2^31 / 50,000 is 42,949, which is less than 50,000,
    // so the raster is refused. Height and rows must be positive, which PlanTiles sees to.
    const bool tooManyCells = width > kMaxImportCells / height;
    const bool tooManyTiles = columns > kMaxImportTiles / rows;
    if (!tooManyCells && !tooManyTiles)
        return true;
    if (tooManyCells)
        ORV_LOG_ERROR("the raster " << config.connectionString << " has " << width << " x "
                                    << height << " cells to import, more than the "
                                    << kMaxImportCells
                                    << " cells one import takes; nothing was imported");
    else
        ORV_LOG_ERROR("the raster " << config.connectionString << " makes " << columns << " x "
                                    << rows << " tiles, more than the " << kMaxImportTiles
                                    << " tiles one import takes; nothing was imported");
    return false;
}

} // namespace

// Splits the region into tiles that abut without overlap. A surface region of 5001 x 3000 cells
// with a side of 2048 gives 3 columns, 2048, 2048 and 906 wide, and 2 rows, 2048 and 952 high, so
// 6 tiles.
bool RasterDataImporter::PlanTiles(const IRasterData& raster, const BBox<2, double>& clip,
                                   std::vector<TileCells>* cells) const {
    const RasterDataImportConfig& config = *m_rasterConfig;
    BBox<2, std::int64_t> region;
    if (!ImportRegion(config, raster, clip, &region))
        return false;
    const std::int64_t h = config.isTexture() ? 4 : 2;
    const std::int64_t width = region.maximum()[0] - region.minimum()[0];
    const std::int64_t height = region.maximum()[1] - region.minimum()[1];
    // An empty region must stop here, because the steps and counts below are used as divisors.
    if (width <= 0 || height <= 0)
        return false;
    // The side is rounded down to the alignment but never below it: for textures 1001 becomes
    // 1000, and 3 becomes 4.
    const std::int64_t side = std::max(h, std::min(tileSide(), kMaxTileSide) / h * h);
    // A region smaller than a tile makes a single column of its own rounded width.
    const std::int64_t stepX = std::min(Align(width, h), side);
    const std::int64_t stepY = std::min(Align(height, h), side);
    // Each factor is at most 2^63 / 2048, so no product below overflows.
    const std::int64_t columns = (width + stepX - 1) / stepX;
    const std::int64_t rows = (height + stepY - 1) / stepY;
    // This has to come before the loop, which would otherwise fill the list for a raster of any
    // claimed size.
    if (!WithinImportLimits(config, width, height, columns, rows))
        return false;
    // Row by row from the region's minimum corner; CommitTiles stores the features in this order.
    for (std::int64_t j = 0; j * stepY < height; ++j)
        for (std::int64_t i = 0; i * stepX < width; ++i) {
            TileCells tile;
            tile.x = region.minimum()[0] + i * stepX;
            tile.y = region.minimum()[1] + j * stepY;
            tile.width = std::min(Align(width - i * stepX, h), side);
            tile.height = std::min(Align(height - j * stepY, h), side);
            cells->push_back(tile);
        }
    return !cells->empty();
}

// Reads and writes the tiles on several threads, so the raster must bear concurrent readRegion
// calls. The vector must already have one slot per entry of cells. False means cancelled; a tile
// that merely failed leaves its slot empty and does not change the answer.
bool RasterDataImporter::WriteTiles(const IRasterData& raster, const std::vector<unsigned>& bands,
                                    const std::vector<TileCells>& cells, Progress& progress,
                                    std::vector<Tile>* tiles) {
    const RasterDataImportConfig& config = *m_rasterConfig;
    const bool texture = config.isTexture();
    const Vec3d& offset = config.offset;
    std::atomic<std::int64_t> counter{0};
    // Hands out tile indexes: each one goes to a single thread, so the slots need no lock.
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned char> cancel{0};
    std::vector<float> noData;
    // NaN stands for no configured value, and the list then stays empty.
    if (!std::isnan(config.noHeightValues))
        noData.push_back(config.noHeightValues);
    const std::wstring relativeFolder = config.rasterFolder(false);
    const std::wstring absoluteFolder = config.rasterFolder(true);
    const Mat<3, double> rasterTransform = raster.getGeoTransform();
    const std::wstring wkt = raster.getCoordinateSystem();
    const int format = texture ? RasterImage::Rgba : RasterImage::Float32;

    auto work = [&](std::size_t k) {
        // After a cancel the remaining indexes are still drawn but return at once. Relaxed order
        // is enough, as the flag guards no other data.
        if (cancel.load(std::memory_order_relaxed))
            return;
        const std::int64_t done = counter.fetch_add(1);
        if (!progress.updateValue(done)) {
            cancel.store(1, std::memory_order_relaxed);
            return;
        }
        Progress::ThreadContext adopt(progress);
        const TileCells& tile = cells[k];
        BBox<2, std::int64_t> box;
        box.minimum() = Vec<2, std::int64_t>(tile.x, tile.y);
        box.maximum() = Vec<2, std::int64_t>(tile.x + tile.width, tile.y + tile.height);
        const std::shared_ptr<RasterImage> image =
            raster.readRegion(box, format, bands, noData, config.colorMask, nullptr);
        if (!image)
            return;
        // Shifts the tile's cells to their place in the raster, then georeferences them. With
        // cells of 0.5 and an origin at 1000, cell 0 of the tile at x 2048 lands at 1000 + 1024 =
        // 2024.
        const Mat<3, double> t =
            Translation(static_cast<double>(tile.x), static_cast<double>(tile.y)) * rasterTransform;
        const std::wstring name = TileName(tile.x, tile.y, texture);
        const std::wstring absolute = absoluteFolder + name;
        if (texture) {
            if (!WriteTextureTile(*image, config.imageClassification, absolute))
                return;
        } else if (!GDALRasterData::Save(absolute, *image, t, wkt)) {
            ORV_LOG_ERROR("the surface tile " << absolute << " could not be written");
            return;
        }
        // Only a tile whose file is on disk gets this far, so a filled slot vouches for its file.
        Tile& record = (*tiles)[k];
        record.uri = relativeFolder + name;
        record.cellsX = image->width();
        record.cellsY = image->height();
        record.cellOrientation = t;
        BBox<2, std::int64_t> own;
        own.minimum() = Vec<2, std::int64_t>(0, 0);
        own.maximum() = Vec<2, std::int64_t>(tile.width, tile.height);
        // The raster's transform already holds the offset if OpenRaster applied one; the opposite
        // shift on the right takes it out of the footprint, while cellOrientation keeps it.
        record.footprint = RasterUtils::BBox(t * Translation(-offset[0], -offset[1]), own);
    };

    // No more threads than tiles, and at least one, since the plan is never empty here.
    const unsigned threads =
        static_cast<unsigned>(std::min<std::size_t>(std::max(1u, threadCount()), cells.size()));
    auto loop = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < cells.size();)
            work(k);
    };
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread runs the loop as well.
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(loop);
    loop();
    // The workers hold references to locals of this method and write into the slots, so they must
    // end before it returns and before CommitTiles reads.
    for (std::thread& thread : pool)
        thread.join();
    return !cancel.load();
}

std::uint64_t RasterDataImporter::CommitTiles(const std::vector<Tile>& tiles) {
    // The features, on this thread, in tile order.
    const RasterDataImportConfig& config = *m_rasterConfig;
    const bool texture = config.isTexture();
    Database* db = config.database;
    std::uint64_t committed = 0;
    const std::shared_ptr<SRSCoordSys> cs = sourceCS();
    const std::wstring code = cs ? cs->GetCode() : std::wstring();
    // One object serves all tiles; clearValues keeps the values of one from reaching the next.
    CityObject feature(db, config.targetClassName);
    const wchar_t* fileColumn =
        texture ? TerrainTexture::_TextureFile : TerrainSurface::_SurfaceFile;
    feature.beginBulk();
    for (const Tile& record : tiles) {
        if (record.uri.empty())
            continue;
        feature.clearValues();
        if (feature.hasProperty(fileColumn))
            feature.setValue(fileColumn, record.uri);
        feature.setValue(TerrainBase::_CoordSysCode, code);
        const Mat<3, double>& m = record.cellOrientation;
        // Row 0 is the step of one cell along x, row 1 along y. Their lengths are the cell sizes,
        // so a negative y step of -0.5 gives 0.5. The rotation is the angle of the x step in
        // degrees: (0.3, 0.4) gives size 0.5 and about 53.13.
        feature.setValue(TerrainBase::_CellSizeX, std::hypot(m(0, 0), m(0, 1)));
        feature.setValue(TerrainBase::_CellSizeY, std::hypot(m(1, 0), m(1, 1)));
        feature.setValue(TerrainBase::_CellRotation, std::atan2(m(0, 1), m(0, 0)) * 180.0 / M_PI);
        // Two triangles per cell: a full tile of 2048 x 2048 cells counts 8,388,608.
        if (!texture && feature.hasProperty(TerrainSurface::_NumberOfTriangles))
            feature.setValue(TerrainSurface::_NumberOfTriangles,
                             static_cast<std::int64_t>(2 * record.cellsX * record.cellsY));
        GeometryBuffer geometry(record.footprint);
        geoTransform(geometry);
        SetGeometry(feature, geometry);
        commit(feature);
        ++committed;
    }
    feature.endBulk();
    return committed;
}

bool RasterDataImporter::CreateRasterTiles(const IDataArray<const std::wstring>& files,
                                           const BBox<2, double>& clip) {
    const std::shared_ptr<IRasterData> raster = OpenRaster(*m_rasterConfig, files);
    if (!raster)
        return false;
    std::vector<unsigned> bands;
    m_rasterConfig->getBands(bands);
    if (!BandsExist(bands, *raster))
        return false;
    std::vector<TileCells> cells;
    if (!PlanTiles(*raster, clip, &cells))
        return false;

    // Sized before the threads start, because they write by index and the vector must not move
    // under them.
    std::vector<Tile> tiles(cells.size());
    Progress progress(L"Creating raster tiles...", static_cast<int64_t>(cells.size()),
                      Progress::AllowCancel, true);
    const bool finished = WriteTiles(*raster, bands, cells, progress, &tiles);
    // Runs after a cancel too, so that the tiles already written get their features.
    const std::uint64_t committed = CommitTiles(tiles);
    if (!finished) {
        runInterruptedKeepingWork();
        return false;
    }
    // Some failed tiles do not fail the import; it fails when no tile at all was stored.
    return committed > 0;
}

} // namespace api
} // namespace orv
