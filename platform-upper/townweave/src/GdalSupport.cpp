#include "GdalSupport.h"

#include <sys/stat.h>
#include <time.h>

#include <cpl_error.h>
#include <list>
#include <mutex>
#include <ogr_srs_api.h>
#include <utility>

#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/text/Utf8.h"
#include "terrain/RasterFileFormats.h"
#include "townweave/FileClock.h"

namespace Townweave {

namespace {

void EnsureDrivers() {
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

// Datasets this thread opened and no one uses now, newest first. A dataset serves one thread
// at a time, so each thread keeps its own. Opening a file costs GDAL a probe of its drivers,
// side files and header, and the blocks it read are lost with the dataset; runs of the
// generator one tile after another read the same few files.
class OpenFiles {
public:
    ~OpenFiles() {
        for (auto& entry : m_idle)
            GDALClose(entry.second);
    }

    GDALDatasetH take(const std::string& key) {
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->first == key) {
                GDALDatasetH dataset = it->second;
                m_idle.erase(it);
                return dataset;
            }
        }
        return nullptr;
    }

    void giveBack(const std::string& key, GDALDatasetH dataset) {
        // A file changed since is known by a key of its own: its old entries go.
        const std::string file = key.substr(key.find('\n') + 1);
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (it->first == key ||
                it->first.compare(it->first.find('\n') + 1, std::string::npos, file) == 0) {
                GDALClose(it->second);
                it = m_idle.erase(it);
            } else {
                ++it;
            }
        }
        m_idle.emplace_front(key, dataset);
        while (m_idle.size() > kKept) {
            GDALClose(m_idle.back().second);
            m_idle.pop_back();
        }
    }

private:
    static constexpr std::size_t kKept = 8;
    std::list<std::pair<std::string, GDALDatasetH>> m_idle;
};

// Makes GDAL's PROJ context of the calling thread, which GDAL keeps in a thread-local holder of
// its own and asks for whenever a coordinate system goes, a dataset's on its closing included.
void MakeGdalThreadContext() {
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 4326);
    OSRDestroySpatialReference(srs);
}

OpenFiles& ThreadFiles() {
    // Thread-local objects end in the reverse order of their making, so GDAL's holder is made
    // before the cache: when the thread ends, the kept datasets are closed while the holder still
    // exists. The other way round, closing them made GDAL a new context that nothing freed.
    thread_local const bool gdalContextFirst = (MakeGdalThreadContext(), true);
    (void)gdalContextFirst;
    thread_local OpenFiles files;
    return files;
}

// What tells one version of a file from another: its identity and state, then its name.
// Empty when the file cannot be looked at or was changed within the last second: file times
// advance in coarse steps, so a file rewritten at once with the same size could keep its
// times. Such a file is opened afresh each time, and not kept.
std::string FileKey(const std::string& file, unsigned flags) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    const timespec now = FileClock::Now();
    const auto settled = [&](const timespec& t) { return t.tv_sec + 1 < now.tv_sec; };
    if (!settled(st.st_mtim) || !settled(st.st_ctim))
        return std::string();
    return std::to_string(flags) + ':' + std::to_string(st.st_dev) + ':' +
           std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
           std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec) + '\n' +
           file;
}

GdalDataset Open(const std::wstring& path, unsigned flags, const char* const* drivers) {
    if (path.empty())
        return GdalDataset();
    EnsureDrivers();
    const std::string file = orv::W2A_SLOW(path);
    if (!orv::RasterFileFormats::IsPlainPath(file))
        return GdalDataset();
    std::string key = FileKey(file, flags);
    if (!key.empty())
        if (GDALDatasetH kept = ThreadFiles().take(key))
            return GdalDataset(kept, GdalDatasetCloser{std::move(key)});
    // A file that is not of the kind asked for is no error worth a message of GDAL's own;
    // the caller reports what it could not open.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDatasetH dataset =
        GDALOpenEx(file.c_str(), flags | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    CPLPopErrorHandler();
    if (!dataset)
        return GdalDataset();
    return GdalDataset(dataset, GdalDatasetCloser{std::move(key)});
}

} // namespace

void GdalDatasetCloser::operator()(void* dataset) const {
    if (!dataset)
        return;
    if (key.empty())
        GDALClose(static_cast<GDALDatasetH>(dataset));
    else
        ThreadFiles().giveBack(key, static_cast<GDALDatasetH>(dataset));
}

GdalDataset OpenRaster(const std::wstring& path) {
    return Open(path, GDAL_OF_RASTER, orv::RasterFileFormats::Drivers());
}

GdalDataset OpenVector(const std::wstring& path) {
    return Open(path, GDAL_OF_VECTOR, nullptr);
}

std::string RasterRefusal(const std::wstring& path) {
    return path.empty() ? std::string() : orv::RasterFileFormats::Refusal(orv::W2A_SLOW(path));
}

GdalDataset RasterOfImage(const orv::IImage& image) {
    const int width = static_cast<int>(image.width()), height = static_cast<int>(image.height());
    if (width <= 0 || height <= 0 || image.mipLevels() < 1)
        return GdalDataset();
    std::shared_ptr<const orv::IImage> pixels(&image, [](const orv::IImage*) {});
    if (image.isCompressed()) {
        pixels = orv::ImageUtil::DecompressImage(pixels, orv::IImage::RGBA);
    } else if (image.format() != orv::IImage::RGBA && image.format() != orv::IImage::BGRA) {
        return GdalDataset();
    }
    if (!pixels)
        return GdalDataset();
    EnsureDrivers();
    GDALDriverH memory = GDALGetDriverByName("MEM");
    if (!memory)
        return GdalDataset();
    GdalDataset dataset(GDALCreate(memory, "", width, height, 4, GDT_Byte, nullptr),
                        GdalDatasetCloser{});
    GDALDatasetH ds = static_cast<GDALDatasetH>(dataset.get());
    if (!ds)
        return GdalDataset();
    // The pixels' channels in memory order, as bands of the raster.
    int bands[4] = {1, 2, 3, 4};
    if (pixels->format() == orv::IImage::BGRA)
        std::swap(bands[0], bands[2]);
    void* first = const_cast<unsigned char*>(pixels->lineData(0, 0));
    if (GDALDatasetRasterIO(ds, GF_Write, 0, 0, width, height, first, width, height, GDT_Byte, 4,
                            bands, 4, static_cast<int>(pixels->rowPitch()), 1) != CE_None)
        return GdalDataset();
    const GDALColorInterp meaning[4] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand};
    for (int b = 0; b < 4; ++b)
        GDALSetRasterColorInterpretation(GDALGetRasterBand(ds, b + 1), meaning[b]);
    return dataset;
}

bool GeoTransformOf(GDALDatasetH dataset, double geoTransform[6]) {
    if (GDALGetGeoTransform(dataset, geoTransform) != CE_None)
        return false;
    const double det = geoTransform[1] * geoTransform[5] - geoTransform[2] * geoTransform[4];
    return det != 0;
}

} // namespace Townweave
