#pragma once

#include <cstdint>
#include <vector>

#include "svcore/BBox.h"
#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"

namespace orv {

class ITransform;

// Speeds up a slow 2D transform inside a rectangle: a quadtree of cells, refined lazily by the
// points asked for, answers by bilinear interpolation between transformed cell corners once a
// cell's centre agrees with the exact transform within the tolerance. One thread at a time.
class SVCORE_EXPORT TfCache {
public:
    // The transform is not owned and must outlive the cache; null makes a cache that changes
    // nothing. maxDepth bounds the nodes one lookup may visit (0: no limit).
    TfCache(const BBox<2, double>& box, double tolerance, const ITransform* transform,
            unsigned int maxDepth);
    TfCache(const TfCache&) = default;
    ~TfCache() = default;

    void transform(Vec<2, double>& point);

    // Sizes of the tree (for inspection).
    size_t sampleCount() const { return m_samples.size(); }
    size_t nodeCount() const { return m_nodes.size(); }

private:
    struct Node {
        uint32_t lowerLeft;
        uint32_t upperLeft;
        uint32_t lowerRight;
        uint32_t upperRight;
        int32_t children; // 0 untested, -1 accurate leaf, n > 0 first of four children
    };

    void interpolate(unsigned int node, const Vec<2, double>& lower, const Vec<2, double>& upper,
                     Vec<2, double>& point) const;
    // Tests an untested cell and splits it when its centre is off: the new child state, or
    // Unsplittable for a cell too small to split that failed the test (it stays untested).
    static constexpr int32_t Unsplittable = -2;
    int32_t test(unsigned int node, Vec<2, double> lower, Vec<2, double> upper,
                 Vec<2, double> middle);

    const ITransform* m_transform;
    BBox<2, double> m_box;
    std::vector<Vec<2, double>> m_samples;
    std::vector<Node> m_nodes;
    double m_toleranceSquared;
    unsigned int m_maxDepth;

    // The leaf the last lookup ended in, with its cell and the half-open region of points whose
    // descent ends there (a border cell's region is open outwards): the vertices of a geometry
    // mostly fall into the cell of the one before, and a leaf stays a leaf.
    static constexpr uint32_t NoLeaf = 0xffffffffu;
    uint32_t m_lastLeaf = NoLeaf;
    Vec<2, double> m_lastLower;
    Vec<2, double> m_lastUpper;
    Vec<2, double> m_regionFrom;
    Vec<2, double> m_regionTo;
};

} // namespace orv
