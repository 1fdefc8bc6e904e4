#pragma once

#include <memory>
#include <string>

#include "svcore/SvCoreExport.h"
#include "svcore/coordsys/ITransform.h"

namespace csmap {
class CoordinateSystemTransform;
}

namespace orv {

class SRSCoordSys;

// Transform between two coordinate systems. x and y go through the coordinate-system
// library; z is multiplied by the height factor (ratio of the two vertical units).
// One thread at a time may use a transform.
class SVCORE_EXPORT SRSTransform final : public ITransform {
public:
    // Empty pointer when either system is missing, both are the same object, or no transform
    // exists between them.
    static std::shared_ptr<SRSTransform> Create(const std::shared_ptr<SRSCoordSys>& source,
                                                const std::shared_ptr<SRSCoordSys>& target);
    // Codes or WKT; empty pointer also when either text is empty or both are equal.
    static std::shared_ptr<SRSTransform> Create(const std::wstring& source,
                                                const std::wstring& target);

    ~SRSTransform();
    SRSTransform(const SRSTransform&) = delete;
    SRSTransform& operator=(const SRSTransform&) = delete;

    using ITransform::Transform;
    bool Transform(GeometryBuffer& geometry) const override;
    bool Transform(const IDataArray<Vec<3, double>>& points) const override;
    bool Transform(const IDataArray<Vec<2, double>>& points) const override;
    bool Transform(Vec<3, double>& point) const override;
    bool Transform(Vec<2, double>& point) const override;
    bool Transform(double& x, double& y, double& z) const override;
    bool Transform(double& x, double& y) const override;
    virtual void scaleZ(double& z) const;

private:
    SRSTransform(std::shared_ptr<csmap::CoordinateSystemTransform> transform, double heightFactor);
    // x and y through the library; false (nothing logged) on failure.
    bool TransformXY(double& x, double& y) const;

    std::shared_ptr<csmap::CoordinateSystemTransform> m_transform;
    double m_heightFactor;
};

} // namespace orv
