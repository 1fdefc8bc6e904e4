#pragma once

#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

class TriangleMesh;

// Quadric-error edge collapses into an endpoint, cheapest first, until the cheapest costs
// more than maxError. Boundary vertices stay; collapses that would turn a triangle over are
// refused.
class SVMESHBASE_EXPORT TriangleMeshSimplifier {
public:
    // True when at least one collapse was made and out was written (without object ids);
    // false, out untouched, otherwise.
    static bool SimplifyMesh(const TriangleMesh& source, double maxError, TriangleMesh& out);

private:
    TriangleMeshSimplifier() = delete;
};

} // namespace orv
