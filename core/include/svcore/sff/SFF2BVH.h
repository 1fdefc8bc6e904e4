#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "svcore/SvCoreExport.h"
#include "svcore/sff/Bvh.h"

namespace orv {

// The picking structure of one SFF tile: a bounding-volume hierarchy over the
// triangles of all meshes of the file and a ray/triangle test over the same
// triangles. Referenced shared models are not part of it. Reading errors of
// the file (missing, wrong magic, truncated) pass to the caller as the SFF
// reader's std::runtime_error.
class SVCORE_EXPORT SFF2BVH {
public:
    // The triangles of a tile's meshes in file order, given mesh by mesh with the arrays
    // its records hold. A writer that hands over what it writes gets the structure a read
    // of the finished file would give, without reading it back.
    class SVCORE_EXPORT Triangles {
    public:
        Triangles();
        ~Triangles();
        Triangles(const Triangles&) = delete;
        Triangles& operator=(const Triangles&) = delete;

        void beginMesh();
        void vertices(const float* xyz, unsigned count);
        void faces(const std::uint32_t* indices, unsigned count);
        void endMesh();

    private:
        friend class SFF2BVH;
        struct Data;
        std::unique_ptr<Data> m_data;
    };

    explicit SFF2BVH(const std::wstring& path);
    // The structure of the triangles gathered; they are taken, the collection is left empty.
    explicit SFF2BVH(Triangles& triangles);
    SFF2BVH(const SFF2BVH&) = default;
    SFF2BVH& operator=(const SFF2BVH&) = default;
    ~SFF2BVH();

    // False for a tile without triangles; both pointers are then null.
    bool valid() const { return static_cast<bool>(m_bvh); }
    std::shared_ptr<fdo::bvh> getBVH() const { return m_bvh; }
    std::shared_ptr<fdo::bvh_primitive_intersector> getIntersector() const { return m_intersector; }

private:
    void build(Triangles& triangles);

    std::shared_ptr<fdo::bvh> m_bvh;
    std::shared_ptr<fdo::bvh_primitive_intersector> m_intersector;
};

} // namespace orv
