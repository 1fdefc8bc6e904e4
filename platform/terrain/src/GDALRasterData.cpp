/*
 * Opens rasters through GDAL, reads cell regions from them into RGBA or float images, and writes
 * float images as GeoTIFF. Opening copies the raster's description into Impl once, so the getters
 * answer without touching GDAL. Reading borrows a data set handle from the pool in Impl, which
 * opens another when none is free, and gives it back when the read ends. Source files and mosaics
 * share this path and differ only in the drivers allowed to open them.
 */
#include "terrain/GDALRasterData.h"
#include "terrain/RasterFileFormats.h"

#include "GdalSupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

namespace orv {

using terrain::QuietErrors;
using terrain::Utf8;
using terrain::Wide;

namespace {

// A region read at once; larger ones are refused rather than allocated.
constexpr std::int64_t kMaxSide = 1 << 15;

// Mosaics are described by this library itself, over files opened through the list above.
const char* const kMosaicDrivers[] = {"VRT", nullptr};

GDALDatasetH OpenHandle(const std::string& source, const char* const* drivers) {
    QuietErrors quiet;
    // GDAL tries only the drivers in the null-terminated list, so the list decides which formats
    // can open at all.
    return GDALOpenEx(source.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
}

int TypeCode(GDALDataType type) {
    switch (type) {
    case GDT_Byte:
        return IRasterData::UInt8;
    case GDT_Int16:
        return IRasterData::Int16;
    case GDT_UInt16:
        return IRasterData::UInt16;
    case GDT_Int32:
        return IRasterData::Int32;
    case GDT_UInt32:
        return IRasterData::UInt32;
    case GDT_Float32:
        return IRasterData::Float32;
    case GDT_Float64:
        return IRasterData::Float64;
    default:
        // Types without a code of their own, such as GDAL's complex ones, end up here.
        return IRasterData::Unknown;
    }
}

// GDAL fills in exactly these numbers when a raster has no placement. A file that really stores
// them cannot be told apart and counts as not geo-referenced.
bool IsDefaultTransform(const double* gt) {
    return gt[0] == 0 && gt[1] == 1 && gt[2] == 0 && gt[3] == 0 && gt[4] == 0 && gt[5] == 1;
}

// The byte values among `values` (integral, 0 to 255).
void AddByteValues(std::vector<int>& out, const std::vector<double>& values) {
    // Values a byte cell can never hold are dropped: -9999, 0.5 and NaN go, 0 and 255 stay.
    for (double v : values)
        if (std::isfinite(v) && v >= 0 && v <= 255 && std::floor(v) == v)
            out.push_back(static_cast<int>(v));
}

} // namespace

// Open fills the descriptive fields before the object is shared, and afterwards they are only
// read, so they need no lock. The pool is the one part that changes during reads, which is why it
// and its mutex are mutable.
struct GDALRasterData::Impl {
    std::string source;
    // Kept for acquire(), which opens the source again later; the array must therefore outlive
    // this object.
    const char* const* drivers = RasterFileFormats::Drivers();
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    unsigned bandCount = 0;
    std::vector<std::wstring> descriptions;
    std::vector<int> types;
    std::vector<bool> hasNoData;
    std::vector<double> noData;
    bool geoReferenced = false;
    double gt[6] = {0, 1, 0, 0, 0, 1};
    int overviews = 0;
    int blockWidth = 0;
    int blockHeight = 0;
    std::wstring wkt;

    // Handles not in use. A GDAL handle serves one thread at a time; each reader borrows one.
    mutable std::mutex poolLock;
    mutable std::vector<GDALDatasetH> pool;

    // Closes only the handles lying in the pool, so each borrowed one must be back before the
    // raster goes.
    ~Impl() {
        for (GDALDatasetH handle : pool)
            GDALClose(handle);
    }

    GDALDatasetH acquire() const {
        {
            // The lock covers only the look into the pool. Opening a file can be slow and happens
            // after the lock is released, so other readers are not held up.
            std::lock_guard<std::mutex> lock(poolLock);
            if (!pool.empty()) {
                GDALDatasetH handle = pool.back();
                pool.pop_back();
                return handle;
            }
        }
        return OpenHandle(source, drivers);
    }
    void release(GDALDatasetH handle) const {
        std::lock_guard<std::mutex> lock(poolLock);
        // Handles stay open for reuse until the raster is destroyed, so the pool grows to the
        // largest number of readers that were active at once.
        pool.push_back(handle);
    }
};

namespace {

// Holds a handle for the length of a scope, so that every early return in readRegion gives it
// back. The handle is null when opening failed, and then nothing is returned to the pool. The Impl
// must outlive this object.
class Borrowed {
public:
    // A template because GDALRasterData::Impl is private and cannot be named here; its type is
    // deduced from the argument and then hidden inside the std::function.
    template <class Impl> explicit Borrowed(const Impl& impl) : m_handle(impl.acquire()) {
        m_release = [&impl](GDALDatasetH h) { impl.release(h); };
    }
    ~Borrowed() {
        if (m_handle)
            m_release(m_handle);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    GDALDatasetH get() const { return m_handle; }

private:
    GDALDatasetH m_handle;
    std::function<void(GDALDatasetH)> m_release;
};

} // namespace

GDALRasterData::GDALRasterData(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

GDALRasterData::~GDALRasterData() = default;

std::shared_ptr<GDALRasterData> GDALRasterData::OpenSource(const std::string& source) {
    // GDAL's virtual file systems fetch from the network or from inside other files; a raster
    // source is a plain file.
    if (!RasterFileFormats::IsPlainPath(source))
        return nullptr;
    return Open(source, RasterFileFormats::Drivers());
}

std::shared_ptr<GDALRasterData> GDALRasterData::OpenMosaic(const std::string& description) {
    return Open(description, kMosaicDrivers);
}

std::shared_ptr<GDALRasterData> GDALRasterData::Open(const std::string& source,
                                                     const char* const* drivers) {
    terrain::RegisterGdal();
    GDALDatasetH handle = OpenHandle(source, drivers);
    if (!handle)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->source = source;
    impl->drivers = drivers;
    // The pool takes ownership before any check can return early, so Impl's destructor closes the
    // handle on those paths.
    impl->pool.push_back(handle);
    const int count = GDALGetRasterCount(handle);
    if (count < 1)
        return nullptr; // the handle closes with `impl`
    impl->columns = GDALGetRasterXSize(handle);
    impl->rows = GDALGetRasterYSize(handle);
    impl->bandCount = static_cast<unsigned>(count);
    // GDAL numbers bands from 1, while the vectors filled here, like the public interface, count
    // from 0.
    for (int b = 1; b <= count; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(handle, b);
        impl->descriptions.push_back(Wide(GDALGetDescription(band)));
        impl->types.push_back(TypeCode(GDALGetRasterDataType(band)));
        int has = 0;
        const double value = GDALGetRasterNoDataValue(band, &has);
        impl->hasNoData.push_back(has != 0);
        impl->noData.push_back(value);
        // The first band stands for the whole raster in overview count and block size.
        if (b == 1) {
            impl->overviews = GDALGetOverviewCount(band);
            GDALGetBlockSize(band, &impl->blockWidth, &impl->blockHeight);
        }
    }
    double gt[6];
    if (GDALGetGeoTransform(handle, gt) == CE_None && !IsDefaultTransform(gt)) {
        std::copy(gt, gt + 6, impl->gt);
        impl->geoReferenced = true;
    }
    impl->wkt = Wide(GDALGetProjectionRef(handle));
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<GDALRasterData>(new GDALRasterData(std::move(impl)));
}

const std::string& GDALRasterData::source() const {
    return m_impl->source;
}

Vec<2, std::int64_t> GDALRasterData::getSize() const {
    return Vec<2, std::int64_t>(m_impl->columns, m_impl->rows);
}

unsigned GDALRasterData::getBandCount() const {
    return m_impl->bandCount;
}

std::wstring GDALRasterData::getBandDescription(unsigned band) const {
    return band < m_impl->bandCount ? m_impl->descriptions[band] : std::wstring();
}

int GDALRasterData::getBandDataType(unsigned band) const {
    return band < m_impl->bandCount ? m_impl->types[band] : Unknown;
}

bool GDALRasterData::isGeoReferenced() const {
    return m_impl->geoReferenced;
}

Mat<3, double> GDALRasterData::getGeoTransform() const {
    Mat<3, double> m;
    if (!m_impl->geoReferenced)
        return m;
    const double* gt = m_impl->gt;
    // GDAL computes x = gt[0] + column * gt[1] + row * gt[2] and y = gt[3] + column * gt[4] + row
    // * gt[5]. With row vectors the offsets belong in the bottom row and the coefficients are
    // transposed. For gt = {500, 2, 0, 900, 0, -2}, cell (10, 5) lands at (520, 890).
    m(0, 0) = gt[1];
    m(0, 1) = gt[4];
    m(1, 0) = gt[2];
    m(1, 1) = gt[5];
    m(2, 0) = gt[0];
    m(2, 1) = gt[3];
    return m;
}

int GDALRasterData::getOverviewCount() const {
    return m_impl->overviews;
}

int GDALRasterData::getBlockWidth() const {
    return m_impl->blockWidth;
}

int GDALRasterData::getBlockHeight() const {
    return m_impl->blockHeight;
}

std::wstring GDALRasterData::getCoordinateSystem() const {
    return m_impl->wkt;
}

std::shared_ptr<RasterImage>
GDALRasterData::readRegion(const BBox<2, std::int64_t>& region, int format,
                           const std::vector<unsigned>& bands, const std::vector<float>& noData,
                           const Vec<4, unsigned char>& colorMask, const void* reserved) const {
    if (reserved || (format != RasterImage::Rgba && format != RasterImage::Float32))
        return nullptr;
    const Impl& impl = *m_impl;
    const std::int64_t width = region.maximum()[0] - region.minimum()[0];
    const std::int64_t height = region.maximum()[1] - region.minimum()[1];
    // Refuses empty and inverted regions, and sides above 32768 cells. The limit also keeps the
    // later casts to int and 32-bit unsigned in range.
    if (!(width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide))
        return nullptr;

    // Output channels and the source band of each.
    std::vector<unsigned> channels;
    if (format == RasterImage::Float32) {
        channels.push_back(bands.empty() ? 0u : bands[0]);
    } else {
        std::vector<unsigned> chosen = bands;
        if (chosen.empty())
            for (unsigned b = 0; b < std::min(impl.bandCount, 4u); ++b)
                chosen.push_back(b);
        // Colour output ends up with three or four channels: one band is repeated as grey, two are
        // grey and alpha, and a longer list is cut to four. The no-data step below indexes three
        // channels and relies on this.
        switch (chosen.size()) {
        case 1:
            channels = {chosen[0], chosen[0], chosen[0]};
            break;
        case 2:
            channels = {chosen[0], chosen[0], chosen[0], chosen[1]};
            break;
        default:
            channels.assign(chosen.begin(),
                            chosen.begin() + std::min<std::size_t>(chosen.size(), 4));
            break;
        }
    }
    // Band numbers come from the caller and index impl.hasNoData and impl.noData later, so they
    // are checked before use.
    for (unsigned band : channels)
        if (band >= impl.bandCount)
            return nullptr;

    auto image = std::make_shared<RasterImage>(static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height),
                                               static_cast<RasterImage::Format>(format));
    // A region within the side limit can still need up to 4 GiB, and an image that could not be
    // had comes back without pixels.
    if (image->empty())
        return nullptr;

    // The part of the region inside the raster; the rest stays no-data.
    const std::int64_t x0 = std::max<std::int64_t>(region.minimum()[0], 0);
    const std::int64_t y0 = std::max<std::int64_t>(region.minimum()[1], 0);
    const std::int64_t x1 = std::min(region.maximum()[0], impl.columns);
    const std::int64_t y1 = std::min(region.maximum()[1], impl.rows);
    const bool inside = x0 < x1 && y0 < y1;
    const int iw = inside ? static_cast<int>(x1 - x0) : 0;
    const int ih = inside ? static_cast<int>(y1 - y0) : 0;
    const std::uint32_t ox = inside ? static_cast<std::uint32_t>(x0 - region.minimum()[0]) : 0;
    const std::uint32_t oy = inside ? static_cast<std::uint32_t>(y0 - region.minimum()[1]) : 0;
    // The stride is a full image row even when fewer columns are read, so that each row of the
    // clipped block starts at ox.
    const GSpacing line = static_cast<GSpacing>(image->rowBytes());

    if (format == RasterImage::Float32) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The whole image starts as NaN, so cells outside the raster need no further handling.
        for (std::uint32_t r = 0; r < image->height(); ++r)
            std::fill(image->floatLine(r), image->floatLine(r) + image->width(), nan);
        if (!inside)
            return image;
        Borrowed handle(impl);
        if (!handle.get())
            return nullptr;
        const unsigned band = channels[0];
        QuietErrors quiet;
        // Source window and buffer have the same size, so cells are copied one to one without
        // resampling; GDAL converts them to float.
        if (GDALRasterIOEx(GDALGetRasterBand(handle.get(), static_cast<int>(band) + 1), GF_Read,
                           static_cast<int>(x0), static_cast<int>(y0), iw, ih,
                           image->floatLine(oy) + ox, iw, ih, GDT_Float32, 4, line,
                           nullptr) != CE_None)
            return nullptr;
        // No-data values are narrowed to float because the cells were. A double 0.1 would never
        // equal a cell holding 0.1f. NaN entries from the caller are left out, as NaN compares
        // equal to nothing and such cells already read as NaN.
        std::vector<float> missing;
        if (impl.hasNoData[band])
            missing.push_back(static_cast<float>(impl.noData[band]));
        for (float v : noData)
            if (!std::isnan(v))
                missing.push_back(v);
        if (!missing.empty())
            for (int r = 0; r < ih; ++r) {
                float* cell = image->floatLine(oy + r) + ox;
                for (int c = 0; c < iw; ++c)
                    if (std::find(missing.begin(), missing.end(), cell[c]) != missing.end())
                        cell[c] = nan;
            }
        return image;
    }

    if (!inside)
        return image; // transparent black
    Borrowed handle(impl);
    if (!handle.get())
        return nullptr;
    {
        QuietErrors quiet;
        // Each channel fills every fourth byte, starting at its own offset: channel 2 writes bytes
        // 2, 6, 10 and so on. With three channels the alpha bytes stay 0 until the loop below sets
        // them.
        for (std::size_t c = 0; c < channels.size(); ++c)
            if (GDALRasterIOEx(GDALGetRasterBand(handle.get(), static_cast<int>(channels[c]) + 1),
                               GF_Read, static_cast<int>(x0), static_cast<int>(y0), iw, ih,
                               image->line(oy) + ox * 4 + c, iw, ih, GDT_Byte, 4, line,
                               nullptr) != CE_None)
                return nullptr;
    }
    // No-data values each colour channel can take as a byte.
    std::vector<int> missing[3];
    bool anyMissing = false;
    std::vector<double> listed(noData.begin(), noData.end());
    // Each channel is compared with its own band's no-data value plus the caller's list. Alpha
    // takes no part.
    for (int c = 0; c < 3; ++c) {
        const unsigned band = channels[c];
        if (impl.hasNoData[band])
            AddByteValues(missing[c], {impl.noData[band]});
        AddByteValues(missing[c], listed);
        anyMissing = anyMissing || !missing[c].empty();
    }
    const bool opaque = channels.size() < 4;
    const bool masked = colorMask[3] != 0;
    // With alpha read from the source and nothing to hide, the pixels are already final.
    if (!opaque && !anyMissing && !masked)
        return image;
    auto in = [](const std::vector<int>& values, unsigned char v) {
        return std::find(values.begin(), values.end(), v) != values.end();
    };
    for (int r = 0; r < ih; ++r) {
        unsigned char* p = image->line(oy + r) + ox * 4;
        for (int c = 0; c < iw; ++c, p += 4) {
            // Alpha is set first, so that the two tests after it can take it away again.
            if (opaque)
                p[3] = 255;
            // A pixel is dropped only when all three colours are missing. With 0 as no-data, (0,
            // 0, 0) is cleared while (0, 12, 0) stays.
            if (anyMissing && in(missing[0], p[0]) && in(missing[1], p[1]) &&
                in(missing[2], p[2])) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            // Only alpha changes here; the colour bytes keep their values, unlike those of a
            // no-data pixel.
            if (masked && p[0] == colorMask[0] && p[1] == colorMask[1] && p[2] == colorMask[2])
                p[3] = 0;
        }
    }
    return image;
}

bool GDALRasterData::Save(const std::wstring& path, const RasterImage& image,
                          const Mat<3, double>& geoTransform, const std::wstring& wkt) {
    if (image.format() != RasterImage::Float32 || image.empty())
        return false;
    // The comparison is case-sensitive, so a name ending in ".TIF" is refused.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, L".tif") != 0)
        return false;
    terrain::RegisterGdal();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    if (!driver)
        return false;
    const std::string file = Utf8(path);
    const int width = static_cast<int>(image.width());
    const int height = static_cast<int>(image.height());
    QuietErrors quiet;
    // Clears errors left by earlier GDAL calls on this thread, because the error state is
    // consulted after closing.
    CPLErrorReset();
    GDALDatasetH ds = GDALCreate(driver, file.c_str(), width, height, 1, GDT_Float32, nullptr);
    if (!ds)
        return false;
    // The reverse of the mapping in getGeoTransform: offsets come from the bottom row of the
    // matrix.
    double gt[6] = {geoTransform(2, 0), geoTransform(0, 0), geoTransform(1, 0),
                    geoTransform(2, 1), geoTransform(0, 1), geoTransform(1, 1)};
    // Once a step fails, ok stays false and the remaining steps are skipped, but control still
    // reaches GDALClose.
    bool ok = GDALSetGeoTransform(ds, gt) == CE_None;
    if (ok && !wkt.empty())
        ok = GDALSetProjection(ds, Utf8(wkt).c_str()) == CE_None;
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    ok = ok && GDALSetRasterNoDataValue(band, std::numeric_limits<double>::quiet_NaN()) == CE_None;
    // GDAL uses one non-const buffer parameter for both directions; with GF_Write it only reads
    // from it, which permits the const_cast.
    ok = ok && GDALRasterIOEx(band, GF_Write, 0, 0, width, height,
                              const_cast<float*>(image.floatLine(0)), width, height, GDT_Float32, 4,
                              static_cast<GSpacing>(image.rowBytes()), nullptr) == CE_None;
    // Closing flushes the remaining data, so it has to come before both the last error check and
    // the removal of the file.
    GDALClose(ds);
    // Write failures during the flush at close only show in the error state.
    ok = ok && CPLGetLastErrorType() < CE_Failure;
    if (!ok)
        VSIUnlink(file.c_str());
    return ok;
}

} // namespace orv
