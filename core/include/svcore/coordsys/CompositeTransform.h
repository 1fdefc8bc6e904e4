/*
 * Declares a transform made of other transforms, so that several steps can be passed around as one
 * ITransform.
 */
#pragma once

#include <memory>
#include <vector>

#include "svcore/SvCoreExport.h"
#include "svcore/coordsys/ITransform.h"

namespace orv {

// Chain of transforms applied in order; adjacent matrices are merged when added.
class SVCORE_EXPORT CompositeTransform final : public ITransform {
public:
    CompositeTransform() = default;
    // Copies share the steps through their pointers to const; adding to one copy leaves the
    // other's chain as it was.
    CompositeTransform(const CompositeTransform&) = default;
    CompositeTransform& operator=(const CompositeTransform&) = default;
    ~CompositeTransform() = default;

    void add(const std::shared_ptr<const ITransform>& t);
    // The chain as it is (for inspection).
    const std::vector<std::shared_ptr<const ITransform>>& chain() const { return m_chain; }

    using ITransform::Transform;
    // The using-declaration keeps the base's BBox and Vec<2, double> overloads callable, which the
    // overrides here would otherwise hide.
    bool Transform(GeometryBuffer& geometry) const override;
    bool Transform(const IDataArray<Vec<3, double>>& points) const override;
    bool Transform(const IDataArray<Vec<2, double>>& points) const override;
    bool Transform(Vec<3, double>& point) const override;
    bool Transform(double& x, double& y, double& z) const override;
    bool Transform(double& x, double& y) const override;

private:
    std::vector<std::shared_ptr<const ITransform>> m_chain;
};

} // namespace orv
