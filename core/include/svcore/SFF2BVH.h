#pragma once

#include <memory>
#include <string>

#include "svcore/Bvh.h"
#include "svcore/SvCoreExport.h"

namespace orv {

// The picking structure of one SFF tile: a bounding-volume hierarchy over the
// triangles of all meshes of the file and a ray/triangle test over the same
// triangles. Referenced shared models are not part of it. Reading errors of
// the file (missing, wrong magic, truncated) pass to the caller as the SFF
// reader's std::runtime_error.
class SVCORE_EXPORT SFF2BVH {
public:
    explicit SFF2BVH(const std::wstring& path);
    SFF2BVH(const SFF2BVH&) = default;
    SFF2BVH& operator=(const SFF2BVH&) = default;
    ~SFF2BVH();

    // False for a tile without triangles; both pointers are then null.
    bool valid() const { return static_cast<bool>(m_bvh); }
    std::shared_ptr<fdo::bvh> getBVH() const { return m_bvh; }
    std::shared_ptr<fdo::bvh_primitive_intersector> getIntersector() const { return m_intersector; }

private:
    std::shared_ptr<fdo::bvh> m_bvh;
    std::shared_ptr<fdo::bvh_primitive_intersector> m_intersector;
};

} // namespace orv
