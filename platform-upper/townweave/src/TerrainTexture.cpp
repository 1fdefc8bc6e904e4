/*
 * Composes one ground image for a run's region by painting its terrain texture rasters over a
 * plain ground colour. ComposeTerrainTexture opens a Raster for each feature it accepts, which
 * fixes placement and cell size but decodes no DDS pixels. It sorts the rasters, derives the image
 * size from the finest cell and the limits, and hands them one by one to Paint. Paint maps image
 * pixels back into raster pixels, so each image pixel takes one sample or keeps what lies beneath.
 * A raster that cannot be used is skipped and the others still go in; null comes back when there
 * is nothing to paint or no image can be made.
 */
#include "TerrainTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include <gdal.h>

#include "FeatureCursor.h"
#include "GdalSupport.h"
#include "GenerationRun.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/coordsys/SRSTransform.h"
#include "svcore/files/File.h"
#include "svcore/images/DDSFileUtil.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"
#include "svcore/text/wexception.h"
#include "svdata/Database.h"
#include "svdata/Terrain.h"
#include "svmeshbase/LODGenerationConfig.h"
#include "townweave/DefaultStyles.h"

namespace Townweave {

namespace {

using Box2d = orv::BBox<2, double>;

// Cells per side of the lattice in Paint: 17 x 17 points are transformed instead of every pixel. A
// higher value follows a curved projection more closely at the cost of more transforms.
constexpr int kLattice = 16;
constexpr double kMaxSide = 2048;

// One raster to paint: its file, placement and way from the target system into its pixels.
struct Raster {
    // Breaks ties between equal priorities, so the painting order stays the same from run to run.
    std::int64_t id = 0;
    // Higher values are painted later and so lie on top.
    int priority = 0;
    // Open from the start; a DDS texture is decoded only while it is painted (see DecodeDds).
    GdalDataset dataset;
    // The resolved path. Paint needs it again to decode a DDS, whose dataset stays null.
    std::wstring file;
    // Inverse geotransform in GDAL's order: column = inv[0] + inv[1] * x + inv[2] * y, and the row
    // likewise from inv[3] to inv[5]. It expects coordinates in the raster's own system, that is,
    // after toSource.
    double inv[6] = {0, 1, 0, 0, 0, 1};
    // Null means the coordinates go into inv unchanged, as for images laid over the feature's
    // extent.
    std::shared_ptr<orv::SRSTransform> toSource;
    // The size of a cell in target units.
    double cell = 0;
    // The path as stored in the feature, used for messages only.
    std::wstring name;
};

// Falls back to 1 for a missing system or a scale that is zero, negative or not finite, because
// the result is used as a divisor.
double UnitScale(const std::shared_ptr<orv::SRSCoordSys>& cs) {
    const double s = cs ? cs->GetUnitScale() : 1.0;
    return s > 0 && std::isfinite(s) ? s : 1.0;
}

bool IsDds(const std::wstring& path) {
    return orv::File::GetExtensionName(path, true) == L".dds";
}

// The width and height a DDS file's header gives; false for a file that is no DDS.
bool DdsSize(const std::wstring& path, int& width, int& height) {
    // Reads just the first 20 bytes, enough to reach the end of the width field, so sizing a tile
    // costs no decoding. The outputs are written only on success.
    std::ifstream in(orv::W2A_SLOW(path), std::ios::binary);
    unsigned char head[20];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "DDS ", 4) != 0)
        return false;
    // Puts the bytes together explicitly, as DDS fields are little-endian whatever the host is.
    auto word = [&](int at) {
        return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 |
               std::uint32_t(head[at + 2]) << 16 | std::uint32_t(head[at + 3]) << 24;
    };
    // Height comes before width in a DDS header, at bytes 12 and 16 counted from the magic word.
    const std::uint32_t h = word(12), w = word(16);
    // Sides of zero would lead to a division by zero when the cell size is derived, and the upper
    // limit of 65536 keeps both values well within int.
    if (w == 0 || h == 0 || w > 1u << 16 || h > 1u << 16)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Imported aerial images and maps are stored as DDS tiles (block-compressed or plain, with
// mip levels, without placement), which GDAL does not read: the core decodes the top level
// into memory. A decoded tile of 2048 x 2048 takes 16 MB, and an inner tile may reach over
// hundreds of them, so they are decoded one at a time, as they are painted.
GdalDataset DecodeDds(const std::wstring& path) {
    try {
        if (const std::shared_ptr<orv::IImage> image = orv::DDSFileUtil::LoadTexture(path))
            return RasterOfImage(*image);
    } catch (const orv::wexception& e) {
        ORV_LOG_WARN(path << ": " << e.message());
    }
    // An empty dataset stands for both failures, an exception and a null image; Paint tests for it
    // and skips the raster.
    return GdalDataset();
}

// Fills a Raster from the cursor's current feature. On false the output may be partly filled, so
// the caller has to drop it.
bool OpenTexture(GenerationRun& run, const FeatureCursor& feature, Raster& out) {
    const std::wstring stored = feature.text(orv::TerrainTexture::_TextureFile);
    if (stored.empty())
        return false;
    const std::wstring file = run.database().ResolveInternalResourcePath(stored);
    GdalDataset dataset;
    GDALDatasetH ds = nullptr;
    int cols = 0, rows = 0;
    // For a DDS, ds stays null. That sends it to the placement by extent below and later tells
    // Paint to decode the file.
    if (IsDds(file)) {
        if (!DdsSize(file, cols, rows)) {
            ORV_LOG_WARN("Terrain texture " << feature.id() << ": cannot read the image "
                                            << stored);
            return false;
        }
    } else {
        dataset = OpenRaster(file);
        ds = static_cast<GDALDatasetH>(dataset.get());
        if (!ds || GDALGetRasterCount(ds) < 1) {
            const std::string why = ds ? std::string() : RasterRefusal(file);
            ORV_LOG_WARN("Terrain texture " << feature.id() << ": cannot read the image " << stored
                                            << (why.empty() ? "" : ". ") << why);
            return false;
        }
        cols = GDALGetRasterXSize(ds);
        rows = GDALGetRasterYSize(ds);
    }
    double gt[6];
    if (ds && GeoTransformOf(ds, gt)) {
        std::shared_ptr<orv::SRSCoordSys> srs;
        const std::wstring code = feature.text(orv::TerrainBase::_CoordSysCode);
        // The feature's own code wins, then the projection written in the file, then the system of
        // the database.
        if (!code.empty())
            srs = orv::SRSCoordSys::Create(code);
        const char* wkt = GDALGetProjectionRef(ds);
        if (!srs && wkt && *wkt)
            srs = orv::SRSCoordSys::Create(orv::A2W_SLOW(wkt));
        if (!srs)
            srs = run.settings().getDatabaseSrs();
        // The transform runs from target to source, because Paint starts from image pixels and
        // looks up raster pixels.
        out.toSource = GenerationRun::MakeTransform(run.targetSrs(), srs);
        // The hypotenuses give the length of one column step and one row step, so rotated rasters
        // work too; the shorter one counts. The unit scales then convert it: a step of 0.2 with
        // source scale 1 and target scale 0.5 becomes 0.4 target units.
        out.cell = std::min(std::hypot(gt[1], gt[4]), std::hypot(gt[2], gt[5])) * UnitScale(srs) /
                   UnitScale(run.targetSrs());
    } else {
        // An image without placement covers the feature's extent.
        const Box2d& box = feature.box();
        gt[0] = box.minimum()[0];
        gt[1] = box.size()[0] / cols;
        gt[2] = 0;
        // Row 0 is the top of the image, so the origin is the maximum y and the row step is
        // negative. An extent 1000 wide under 2000 columns gives a cell of 0.5.
        gt[3] = box.maximum()[1];
        gt[4] = 0;
        gt[5] = -box.size()[1] / rows;
        out.cell = std::min(gt[1], -gt[5]);
    }
    // Catches a geotransform that cannot be inverted, and an extent without area. Written as a
    // negation, the test also refuses a NaN cell, which would spoil the image size computed from
    // it.
    if (!GDALInvGeoTransform(gt, out.inv) || !(out.cell > 0))
        return false;
    out.id = feature.id();
    out.priority = static_cast<int>(feature.number(orv::TerrainBase::_Priority, 0.0));
    out.dataset = std::move(dataset);
    out.file = file;
    out.name = stored;
    return true;
}

// The bands that give red, green, blue and alpha (0: none), and a colour table for a
// single paletted band.
struct BandUse {
    int red = 1, green = 1, blue = 1, alpha = 0;
    GDALColorTableH palette = nullptr;
};

// Works out the roles from band count and colour interpretation. With three or more bands the
// order 1, 2, 3 holds unless the bands say otherwise; with fewer, band 1 serves all three colours,
// and the second of two bands is taken as alpha when none is marked. The palette belongs to the
// dataset, so the result must not outlive it.
BandUse Bands(GDALDatasetH ds) {
    BandUse use;
    const int n = GDALGetRasterCount(ds);
    for (int b = 1; b <= n; ++b) {
        switch (GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, b))) {
        case GCI_AlphaBand:
            use.alpha = b;
            break;
        default:
            break;
        }
    }
    if (n >= 3) {
        use.red = 1;
        use.green = 2;
        use.blue = 3;
        for (int b = 1; b <= n; ++b) {
            const GDALColorInterp ci = GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, b));
            if (ci == GCI_RedBand)
                use.red = b;
            else if (ci == GCI_GreenBand)
                use.green = b;
            else if (ci == GCI_BlueBand)
                use.blue = b;
        }
    } else if (n == 2 && use.alpha == 0) {
        use.alpha = 2;
    } else if (n == 1 &&
               GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, 1)) == GCI_PaletteIndex) {
        use.palette = GDALGetRasterColorTable(GDALGetRasterBand(ds, 1));
    }
    return use;
}

// Reads the window of cw x rh raster pixels at (c0, r0) into bw x bh bytes, row by row. Averaging
// when shrinking keeps fine detail from flickering into single stray pixels.
bool ReadBand(GDALDatasetH ds, int band, int c0, int r0, int cw, int rh, int bw, int bh,
              std::vector<unsigned char>& out) {
    out.resize(static_cast<std::size_t>(bw) * bh);
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = (bw < cw || bh < rh) ? GRIORA_Average : GRIORA_NearestNeighbour;
    return GDALRasterIOEx(GDALGetRasterBand(ds, band), GF_Read, c0, r0, cw, rh, out.data(), bw, bh,
                          GDT_Byte, 0, 0, &extra) == CE_None;
}

// Paints one raster over the image.
void Paint(const Raster& raster, const Box2d& region, orv::IImage& image) {
    // Owns a decoded DDS for the length of this call, so its memory is released before the next
    // raster is painted.
    GdalDataset decoded;
    GDALDatasetH ds = static_cast<GDALDatasetH>(raster.dataset.get());
    if (!ds) {
        decoded = DecodeDds(raster.file);
        ds = static_cast<GDALDatasetH>(decoded.get());
        if (!ds) {
            ORV_LOG_WARN("Terrain texture " << raster.id << ": cannot read the image "
                                            << raster.name);
            return;
        }
    }
    const int cols = GDALGetRasterXSize(ds), rows = GDALGetRasterYSize(ds);
    const int W = static_cast<int>(image.width()), H = static_cast<int>(image.height());

    // Pixel positions of the raster at a lattice over the region; the positions between are
    // interpolated, which is exact for rasters in the target system.
    std::vector<double> lu((kLattice + 1) * (kLattice + 1)), lv(lu.size());
    double umin = 1e300, umax = -1e300, vmin = 1e300, vmax = -1e300;
    for (int j = 0; j <= kLattice; ++j) {
        for (int i = 0; i <= kLattice; ++i) {
            double x = region.minimum()[0] + region.size()[0] * i / kLattice;
            double y = region.maximum()[1] - region.size()[1] * j / kLattice;
            // Transforms x and y in place. One failing lattice point drops the whole raster, since
            // the cells around it could not be interpolated.
            if (raster.toSource && !raster.toSource->Transform(x, y)) {
                ORV_LOG_WARN("Terrain texture " << raster.id
                                                << ": the tile lies outside its coordinate system");
                return;
            }
            const double u = raster.inv[0] + raster.inv[1] * x + raster.inv[2] * y;
            const double v = raster.inv[3] + raster.inv[4] * x + raster.inv[5] * y;
            lu[j * (kLattice + 1) + i] = u;
            lv[j * (kLattice + 1) + i] = v;
            umin = std::min(umin, u);
            umax = std::max(umax, u);
            vmin = std::min(vmin, v);
            vmax = std::max(vmax, v);
        }
    }
    // Clamping comes before the conversion to int, as positions far off the raster might not fit.
    // With 1000 columns, a span from -30.5 to 412.3 gives columns 0 to 413; a raster wholly to one
    // side gives an empty window and is left out.
    const int c0 = static_cast<int>(std::floor(std::clamp(umin, 0.0, double(cols))));
    const int c1 = static_cast<int>(std::ceil(std::clamp(umax, 0.0, double(cols))));
    const int r0 = static_cast<int>(std::floor(std::clamp(vmin, 0.0, double(rows))));
    const int r1 = static_cast<int>(std::ceil(std::clamp(vmax, 0.0, double(rows))));
    if (c1 <= c0 || r1 <= r0)
        return;
    const int cw = c1 - c0, rh = r1 - r0;
    // Read no more than about twice the pixels the image has.
    const int bw = std::min(cw, std::max(1, 2 * W)), bh = std::min(rh, std::max(1, 2 * H));

    const BandUse use = Bands(ds);
    std::vector<unsigned char> red, green, blue, alpha;
    // Green and blue are read only when they differ from red; their vectors otherwise stay empty,
    // which the pixel loop takes as a sign to reuse red.
    if (!ReadBand(ds, use.red, c0, r0, cw, rh, bw, bh, red) ||
        (use.green != use.red && !ReadBand(ds, use.green, c0, r0, cw, rh, bw, bh, green)) ||
        (use.blue != use.red && !ReadBand(ds, use.blue, c0, r0, cw, rh, bw, bh, blue)) ||
        (use.alpha && !ReadBand(ds, use.alpha, c0, r0, cw, rh, bw, bh, alpha))) {
        ORV_LOG_WARN("Terrain texture " << raster.id << ": failed to read " << raster.name);
        return;
    }
    int hasNoData = 0;
    const double noData = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, use.red), &hasNoData);

    for (int py = 0; py < H; ++py) {
        unsigned char* line = image.lineData(static_cast<std::uint32_t>(py), 0);
        const double fy = (py + 0.5) / H * kLattice;
        // Picks the lattice row above the pixel centre, with b as the fraction below it. For H =
        // 256 and py = 100, fy is 6.28, so j is 6 and b is 0.28. The limit keeps j + 1 inside the
        // lattice.
        const int j = std::min(static_cast<int>(fy), kLattice - 1);
        const double b = fy - j;
        for (int px = 0; px < W; ++px) {
            const double fx = (px + 0.5) / W * kLattice;
            const int i = std::min(static_cast<int>(fx), kLattice - 1);
            const double a = fx - i;
            auto lerp = [&](const std::vector<double>& l) {
                const double* p = &l[j * (kLattice + 1) + i];
                const double top = p[0] + a * (p[1] - p[0]);
                const double bottom = p[kLattice + 1] + a * (p[kLattice + 2] - p[kLattice + 1]);
                return top + b * (bottom - top);
            };
            const double u = lerp(lu), v = lerp(lv);
            // Outside the raster the pixel keeps the ground or the rasters painted earlier. The
            // negated form also skips NaN positions.
            if (!(u >= 0 && u < cols && v >= 0 && v < rows))
                continue;
            // Scales from the window to the reduced buffer: with cw = 8192 and bw = 2048, a
            // position 4100 columns into the window lands in buffer column 1025. The check after
            // it guards against rounding at the edges.
            const int iu = static_cast<int>((u - c0) * bw / cw);
            const int iv = static_cast<int>((v - r0) * bh / rh);
            if (iu < 0 || iu >= bw || iv < 0 || iv >= bh)
                continue;
            const std::size_t k = static_cast<std::size_t>(iv) * bw + iu;
            unsigned char rgba[4];
            if (use.palette) {
                // Here the byte read is an index into the colour table; an index without an entry
                // leaves the pixel alone.
                const GDALColorEntry* e = GDALGetColorEntry(use.palette, red[k]);
                if (!e)
                    continue;
                rgba[0] = static_cast<unsigned char>(e->c1);
                rgba[1] = static_cast<unsigned char>(e->c2);
                rgba[2] = static_cast<unsigned char>(e->c3);
                rgba[3] = static_cast<unsigned char>(e->c4);
            } else {
                if (hasNoData && red[k] == noData)
                    continue;
                rgba[0] = red[k];
                rgba[1] = green.empty() ? red[k] : green[k];
                rgba[2] = blue.empty() ? red[k] : blue[k];
                rgba[3] = alpha.empty() ? 255 : alpha[k];
            }
            unsigned char* dst = line + 4 * px;
            const unsigned sa = rgba[3];
            // Blends by source alpha in integers, with 127 added for rounding: 200 over 100 at
            // alpha 128 gives (25600 + 12700 + 127) / 255 = 150. Alpha 0 keeps the old colour and
            // 255 replaces it.
            for (int c = 0; c < 3; ++c)
                dst[c] =
                    static_cast<unsigned char>((rgba[c] * sa + dst[c] * (255 - sa) + 127) / 255);
            dst[3] = 255;
        }
    }
}

} // namespace

std::shared_ptr<orv::IImage> ComposeTerrainTexture(GenerationRun& run) {
    const Box2d& region = run.region();
    // An empty or NaN region ends here, before its size is divided by the cell.
    if (!(region.size()[0] > 0 && region.size()[1] > 0))
        return nullptr;
    std::vector<Raster> rasters;
    for (short classId : run.classesOfType(101)) {
        FeatureCursor cursor(run, classId, region);
        while (cursor.next()) {
            if (!run.takesArea(cursor.box()))
                continue;
            Raster raster;
            if (OpenTexture(run, cursor, raster))
                rasters.push_back(std::move(raster));
        }
    }
    if (rasters.empty())
        return nullptr;
    // Paint order is bottom to top: ascending priority, then ascending id, so of two equal
    // priorities the higher id covers the lower.
    std::stable_sort(rasters.begin(), rasters.end(), [](const Raster& a, const Raster& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.id < b.id;
    });

    // The finest raster sets the resolution, so none loses detail unless a limit below steps in. A
    // region of 500 x 250 with a cell of 0.2 asks for 2500 x 1250 and is brought down to 2048 x
    // 1024, keeping its proportions.
    double cell = rasters.front().cell;
    for (const Raster& r : rasters)
        cell = std::min(cell, r.cell);
    double w = std::ceil(region.size()[0] / cell), h = std::ceil(region.size()[1] / cell);
    const double longest = std::max(w, h);
    if (longest > kMaxSide) {
        w = std::ceil(w * kMaxSide / longest);
        h = std::ceil(h * kMaxSide / longest);
    }
    if (run.isInnerTile()) {
        // An inner tile carries no more texture data than the configuration allows.
        const double budget = std::max(1, orv::LODGenerationConfig::FacadeTextureDataPerTile());
        if (w * h > budget) {
            // Scaling both sides by the square root brings the product down to the budget. Raising
            // a side to 1 can push it over again: 2048 x 1 with a budget of 1000 becomes 1431 x 1,
            // and the loop then trims the longer side to 1000.
            const double scale = std::sqrt(budget / (w * h));
            w = std::max(std::floor(w * scale), 1.0);
            h = std::max(std::floor(h * scale), 1.0);
            while (w * h > budget && (w > 1 || h > 1))
                (w >= h ? w : h) -= 1;
        }
    }
    const auto width = static_cast<std::uint32_t>(std::max(w, 1.0));
    const auto height = static_cast<std::uint32_t>(std::max(h, 1.0));
    orv::ImageUtil::ImagePtr image =
        orv::ImageUtil::CreateImage(width, height, orv::IImage::RGBA, 1);
    if (!image)
        return nullptr;
    const orv::Color4B ground = DefaultStyles::TerrainColor();
    // The ground has to be laid before any raster, as Paint blends with what is there and skips
    // pixels it has no data for.
    for (std::uint32_t y = 0; y < height; ++y) {
        unsigned char* line = image->lineData(y, 0);
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(line + 4 * x, ground.data(), 4);
    }
    for (const Raster& raster : rasters)
        Paint(raster, region, *image);
    return image;
}

} // namespace Townweave
