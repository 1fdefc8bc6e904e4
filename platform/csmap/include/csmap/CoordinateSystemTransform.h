#pragma once

#include <memory>

#include "csmap/CsMapExport.h"

namespace csmap {

struct TransformImpl;

// Transform between two coordinate systems in two dimensions. It may be used by one thread at
// a time, any thread: its PROJ object follows the thread that uses it.
class CSMAP_EXPORT CoordinateSystemTransform {
public:
    explicit CoordinateSystemTransform(std::unique_ptr<TransformImpl> impl);
    ~CoordinateSystemTransform();
    CoordinateSystemTransform(const CoordinateSystemTransform&) = delete;
    CoordinateSystemTransform& operator=(const CoordinateSystemTransform&) = delete;

    // In place; throws csmap::Exception ("Coordinate system transform error.") when the point
    // cannot be transformed. The point is unchanged then.
    void Transform(double& x, double& y);

    // With the switch off, a point outside the source system's useful range is an error.
    void IgnoreOutsideDomainWarning(bool ignore);
    // With the switch off, a transform that has to guess the datum shift (no known
    // transformation between the two datums) is an error.
    void IgnoreDatumShiftWarning(bool ignore);

private:
    std::unique_ptr<TransformImpl> m_impl;
};

} // namespace csmap
