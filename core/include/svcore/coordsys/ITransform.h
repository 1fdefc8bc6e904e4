#pragma once

#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"
#include "svcore/runtime/DataArray.h"

namespace orv {

class GeometryBuffer;

// Moves coordinates from one space into another, in place. Every operation returns true
// when every coordinate was transformed. Transforms are owned through shared pointers made
// for their concrete class, so the interface has no virtual destructor.
class SVCORE_EXPORT ITransform {
public:
    ITransform() = default;
    ITransform(const ITransform&) = default;
    ITransform& operator=(const ITransform&) = default;

    // Every point through the (x, y, z) operation; stops at the first failure; the buffer's
    // bounds are recomputed in every case.
    virtual bool Transform(GeometryBuffer& geometry) const;
    virtual bool Transform(const IDataArray<Vec<3, double>>& points) const;
    virtual bool Transform(const IDataArray<Vec<2, double>>& points) const;
    // The box of the transformed corners (edges are not sampled).
    virtual bool Transform(BBox<3, double>& box) const;
    virtual bool Transform(BBox<2, double>& box) const;
    virtual bool Transform(Vec<3, double>& point) const;
    virtual bool Transform(Vec<2, double>& point) const;
    virtual bool Transform(double& x, double& y, double& z) const = 0;
    virtual bool Transform(double& x, double& y) const = 0;

protected:
    ~ITransform() = default;
};

} // namespace orv
