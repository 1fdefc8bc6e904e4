#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "terrain/IRasterData.h"

#include <memory>

namespace orv {

// A raster seen through another: every operation goes to the wrapped raster, found through
// `getDecorated`. Decorators keep no state that changes, so they are as safe to share between
// threads as the raster they wrap.
class SVCOREAPI_EXPORT DecoratedRasterData : public IRasterData {
public:
    explicit DecoratedRasterData(std::shared_ptr<IRasterData> decorated);
    ~DecoratedRasterData() override;

    Vec<2, std::int64_t> getSize() const override;
    unsigned getBandCount() const override;
    std::wstring getBandDescription(unsigned band) const override;
    int getBandDataType(unsigned band) const override;
    bool isGeoReferenced() const override;
    Mat<3, double> getGeoTransform() const override;
    int getOverviewCount() const override;
    std::shared_ptr<RasterImage> readRegion(const BBox<2, std::int64_t>& region, int format,
                                            const std::vector<unsigned>& bands,
                                            const std::vector<float>& noData,
                                            const Vec<4, unsigned char>& colorMask,
                                            const void* reserved) const override;
    int getBlockWidth() const override;
    int getBlockHeight() const override;
    std::wstring getCoordinateSystem() const override;

    virtual std::shared_ptr<IRasterData> getDecorated() const;

private:
    std::shared_ptr<IRasterData> m_decorated;
};

// The wrapped raster's cells placed by another geo-transform.
class SVCOREAPI_EXPORT ReorientedRasterData : public DecoratedRasterData {
public:
    ReorientedRasterData(std::shared_ptr<IRasterData> decorated,
                         const Mat<3, double>& geoTransform);
    Mat<3, double> getGeoTransform() const override;

private:
    Mat<3, double> m_geoTransform;
};

// Values read as floats come back as value x scale + bias (single precision); colour reads
// are untouched.
class SVCOREAPI_EXPORT ScaleAndBiasRasterData : public DecoratedRasterData {
public:
    ScaleAndBiasRasterData(std::shared_ptr<IRasterData> decorated, float scale, float bias);
    std::shared_ptr<RasterImage> readRegion(const BBox<2, std::int64_t>& region, int format,
                                            const std::vector<unsigned>& bands,
                                            const std::vector<float>& noData,
                                            const Vec<4, unsigned char>& colorMask,
                                            const void* reserved) const override;

private:
    float m_scale;
    float m_bias;
};

} // namespace orv
