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

    const ITransform* m_transform;
    BBox<2, double> m_box;
    std::vector<Vec<2, double>> m_samples;
    std::vector<Node> m_nodes;
    double m_toleranceSquared;
    unsigned int m_maxDepth;
};

} // namespace orv
