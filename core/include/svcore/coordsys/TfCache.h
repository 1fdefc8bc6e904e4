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

    // A lookup's first steps through the tree: the cell of a regular grid kGridLevel halvings
    // deep names the deepest node an earlier descent met there at that depth or above, and the
    // descent goes on from it. The grid's lines are the middles the descent itself computes,
    // so a point lands in the cell its descent would reach.
    static constexpr unsigned int kGridLevel = 8;
    static constexpr unsigned int kGridSide = 1u << kGridLevel;
    // Bits of a grid entry for the node's depth (the rest is the node's index).
    static constexpr unsigned int kDepthBits = 4;
    void makeGrid();
    static unsigned int gridCell(double p, const std::vector<double>& lines, double origin,
                                 double scale);

    const ITransform* m_transform;
    BBox<2, double> m_box;
    std::vector<Vec<2, double>> m_samples;
    std::vector<Node> m_nodes;
    double m_toleranceSquared;
    unsigned int m_maxDepth;
    // The grid's lines along x and y (kGridSide + 1 each) and its entries, row by row; empty
    // until the first lookup, and for good where the lines do not rise (a box beyond the
    // doubles' range).
    std::vector<double> m_linesX;
    std::vector<double> m_linesY;
    std::vector<uint32_t> m_grid;
    double m_gridScaleX = 0;
    double m_gridScaleY = 0;
    bool m_gridTried = false;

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
