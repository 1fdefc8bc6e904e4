/*
 * Wraps a raster so that one aspect of it can be changed while the rest is passed through. The
 * base class forwards raster queries to the raster it holds and gives an empty, zero or unknown
 * answer when it holds none. One subclass replaces the geotransform and leaves the cells alone;
 * the other rescales float cells after they have been read. Since a wrapper is itself a raster,
 * wrappers can be stacked: a call runs inward to the source and its result comes back out through
 * the layers.
 */
#include "svcoreapi/Import/RasterDataDecorators.h"

namespace orv {

DecoratedRasterData::DecoratedRasterData(std::shared_ptr<IRasterData> decorated)
    : m_decorated(std::move(decorated)) {}

DecoratedRasterData::~DecoratedRasterData() = default;

std::shared_ptr<IRasterData> DecoratedRasterData::getDecorated() const {
    return m_decorated;
}

// A decorator over nothing answers like an empty raster.
Vec<2, std::int64_t> DecoratedRasterData::getSize() const {
    // The local shared pointer keeps the raster alive until the call is over.
    const auto raster = getDecorated();
    return raster ? raster->getSize() : Vec<2, std::int64_t>(0);
}

unsigned DecoratedRasterData::getBandCount() const {
    const auto raster = getDecorated();
    return raster ? raster->getBandCount() : 0u;
}

std::wstring DecoratedRasterData::getBandDescription(unsigned band) const {
    const auto raster = getDecorated();
    return raster ? raster->getBandDescription(band) : std::wstring();
}

int DecoratedRasterData::getBandDataType(unsigned band) const {
    const auto raster = getDecorated();
    return raster ? raster->getBandDataType(band) : Unknown;
}

bool DecoratedRasterData::isGeoReferenced() const {
    const auto raster = getDecorated();
    return raster && raster->isGeoReferenced();
}

Mat<3, double> DecoratedRasterData::getGeoTransform() const {
    const auto raster = getDecorated();
    return raster ? raster->getGeoTransform() : Mat<3, double>();
}

int DecoratedRasterData::getOverviewCount() const {
    const auto raster = getDecorated();
    return raster ? raster->getOverviewCount() : 0;
}

std::shared_ptr<RasterImage> DecoratedRasterData::readRegion(const BBox<2, std::int64_t>& region,
                                                             int format,
                                                             const std::vector<unsigned>& bands,
                                                             const std::vector<float>& noData,
                                                             const Vec<4, unsigned char>& colorMask,
                                                             const void* reserved) const {
    const auto raster = getDecorated();
    return raster ? raster->readRegion(region, format, bands, noData, colorMask, reserved)
                  : nullptr;
}

int DecoratedRasterData::getBlockWidth() const {
    const auto raster = getDecorated();
    return raster ? raster->getBlockWidth() : 0;
}

int DecoratedRasterData::getBlockHeight() const {
    const auto raster = getDecorated();
    return raster ? raster->getBlockHeight() : 0;
}

std::wstring DecoratedRasterData::getCoordinateSystem() const {
    const auto raster = getDecorated();
    return raster ? raster->getCoordinateSystem() : std::wstring();
}

ReorientedRasterData::ReorientedRasterData(std::shared_ptr<IRasterData> decorated,
                                           const Mat<3, double>& geoTransform)
    : DecoratedRasterData(std::move(decorated)), m_geoTransform(geoTransform) {}

// The transform given at construction answers in place of the decorated one, even when nothing is
// decorated; sizes and cells still come from the decorated raster.
Mat<3, double> ReorientedRasterData::getGeoTransform() const {
    return m_geoTransform;
}

ScaleAndBiasRasterData::ScaleAndBiasRasterData(std::shared_ptr<IRasterData> decorated, float scale,
                                               float bias)
    : DecoratedRasterData(std::move(decorated)), m_scale(scale), m_bias(bias) {}

std::shared_ptr<RasterImage> ScaleAndBiasRasterData::readRegion(
    const BBox<2, std::int64_t>& region, int format, const std::vector<unsigned>& bands,
    const std::vector<float>& noData, const Vec<4, unsigned char>& colorMask,
    const void* reserved) const {
    // The no-data values go down unscaled, so they are in the units of the decorated raster, not
    // of the scaled result.
    std::shared_ptr<RasterImage> image =
        DecoratedRasterData::readRegion(region, format, bands, noData, colorMask, reserved);
    // Only float images are changed; other formats, a failed read and the identity of scale 1 and
    // bias 0 come back as they are.
    if (!image || format != RasterImage::Float32 || (m_scale == 1.0f && m_bias == 0.0f))
        return image;
    // No-data cells are NaN and stay NaN.
    for (std::uint32_t row = 0; row < image->height(); ++row) {
        // The cells are rewritten in place: with scale 0.5 and bias 10, a cell of 100 becomes 60.
        float* cell = image->floatLine(row);
        for (std::uint32_t col = 0; col < image->width(); ++col)
            cell[col] = cell[col] * m_scale + m_bias;
    }
    return image;
}

} // namespace orv
