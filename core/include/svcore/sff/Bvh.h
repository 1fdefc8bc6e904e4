#pragma once

#include <cstdint>
#include <memory>

#include "svcore/SvCoreExport.h"

// Bounding-volume hierarchy over primitives that report their boxes, traversed
// with any ray/primitive test. The node layout is also what tile files store in
// their BVH block.
namespace fdo {

// Four floats (x, y, z, w); w is ignored.
struct alignas(16) bvh_vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// The caller fills the inverse direction (1/x, 1/y, 1/z of the direction).
struct bvh_ray {
    bvh_vec4 origin;
    bvh_vec4 direction;
    bvh_vec4 inv_direction;
};

// In and out: set distance to the farthest distance of interest before a
// traversal; every closer hit lowers it and sets the primitive.
struct bvh_hit {
    int primitive = -1;
    float distance = 0;
};

struct alignas(16) bvh_box {
    bvh_vec4 min;
    bvh_vec4 max;
};

// 32 bytes, the same in memory and in a tile file.
struct alignas(16) bvh_node {
    float min[3];
    // Leaf: first entry in the primitive index array; inner node: first child
    // (the second follows it).
    int32_t index;
    float max[3];
    // Leaf: number of primitives (at least 1); inner node: 0.
    int32_t count;
};
static_assert(sizeof(bvh_node) == 32, "tile files store 32-byte nodes");

class SVCORE_EXPORT bvh_primitive_iterator {
public:
    virtual ~bvh_primitive_iterator();
    virtual void bounds(int primitive, bvh_box& box) const = 0;
    virtual int count() const = 0;
};

class SVCORE_EXPORT bvh_primitive_intersector {
public:
    virtual ~bvh_primitive_intersector();
    // On a hit, result holds the distance t, then the barycentric u and v.
    virtual bool intersect(int primitive, const bvh_ray& ray, float result[3]) const = 0;
};

// Triangles given as three vertex numbers each, over vertices of three floats
// placed `stride` bytes apart.
class SVCORE_EXPORT simple_primitive_iterator : public bvh_primitive_iterator {
public:
    simple_primitive_iterator(const void* vertices, int stride, const int* triangles,
                              int triangleCount);
    void bounds(int primitive, bvh_box& box) const override;
    int count() const override { return m_count; }

private:
    const unsigned char* m_vertices;
    int m_stride;
    const int* m_triangles;
    int m_count;
};

class SVCORE_EXPORT bvh {
public:
    bvh();
    ~bvh();
    bvh(const bvh&) = delete;
    bvh& operator=(const bvh&) = delete;

    void build(const bvh_primitive_iterator& primitives);
    // The closest primitive hit along the ray nearer than hit.distance.
    void intersect(bvh_hit& hit, const bvh_ray& ray,
                   const bvh_primitive_intersector& intersector) const;

    // A hierarchy loaded from a tile file. Nodes that point outside the arrays
    // or back up the tree are skipped by the traversal.
    void setNodes(const void* nodes, int count);
    void setIndices(const int* indices, int count);
    void flipZ();
    void printRootBox() const;

    int nodeCount() const { return m_nodeCount; }
    const bvh_node* nodes() const { return m_nodes.get(); }
    int primitiveCount() const { return m_primitiveCount; }
    const int* primitiveIndices() const { return m_indices.get(); }
    float epsilon() const { return m_epsilon; }

private:
    void reserveNodes(int needed);

    std::unique_ptr<bvh_node[]> m_nodes;
    int m_nodeCount = 0;
    int m_nodeCapacity = 0;
    std::unique_ptr<int[]> m_indices;
    int m_primitiveCount = 0;
    float m_epsilon = 0;
};

} // namespace fdo
