#include "svcore/coordsys/TfCache.h"

#include "svcore/coordsys/ITransform.h"
#include "svcore/runtime/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv {

namespace {

// The middles between lines[from] and lines[to], down to neighbouring lines, each computed
// from the two lines around it as a descent computes a cell's middle from its bounds.
void Halve(std::vector<double>& lines, size_t from, size_t to) {
    if (to - from < 2)
        return;
    const size_t middle = from + (to - from) / 2;
    lines[middle] = (lines[from] + lines[to]) * 0.5;
    Halve(lines, from, middle);
    Halve(lines, middle, to);
}

bool Rising(const std::vector<double>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (!std::isfinite(lines[i]) || (i > 0 && lines[i] < lines[i - 1]))
            return false;
    return true;
}

} // namespace

TfCache::TfCache(const BBox<2, double>& box, double tolerance, const ITransform* transform,
                 unsigned int maxDepth)
    : m_transform(transform), m_box(box), m_toleranceSquared(tolerance * tolerance),
      m_maxDepth(maxDepth) {
    if (!m_transform)
        return;
    // Room for the root and one full split of it and of its four children.
    m_samples.reserve(29);
    m_nodes.reserve(21);
    const Vec<2, double>& lo = box.minimum();
    const Vec<2, double>& hi = box.maximum();
    m_samples.emplace_back(lo.x(), lo.y());
    m_samples.emplace_back(hi.x(), lo.y());
    m_samples.emplace_back(lo.x(), hi.y());
    m_samples.emplace_back(hi.x(), hi.y());
    for (auto& s : m_samples)
        m_transform->Transform(s);
    m_nodes.push_back(Node{0, 2, 1, 3, 0});
}

void TfCache::makeGrid() {
    m_gridTried = true;
    std::vector<double> x(kGridSide + 1), y(kGridSide + 1);
    x.front() = m_box.minimum().x();
    x.back() = m_box.maximum().x();
    y.front() = m_box.minimum().y();
    y.back() = m_box.maximum().y();
    Halve(x, 0, kGridSide);
    Halve(y, 0, kGridSide);
    if (!Rising(x) || !Rising(y))
        return;
    m_linesX = std::move(x);
    m_linesY = std::move(y);
    m_gridScaleX = kGridSide / (m_linesX.back() - m_linesX.front());
    m_gridScaleY = kGridSide / (m_linesY.back() - m_linesY.front());
    m_grid.assign(size_t(kGridSide) * kGridSide, 0); // the root, at depth 0
}

// The column (or row) a descent reaches for `p` after kGridLevel steps: each step goes to the
// upper half unless p lies below its middle, which ends in the last cell whose lower line is
// not above p (NaN in the last cell, a point below the first line in the first).
unsigned int TfCache::gridCell(double p, const std::vector<double>& lines, double origin,
                               double scale) {
    constexpr unsigned int last = kGridSide - 1;
    if (p < lines[1])
        return 0;
    if (!(p < lines[last]))
        return last;
    // Lines [1, last) hold p in between: the estimate is corrected by them.
    const double guess = (p - origin) * scale;
    unsigned int i = 1;
    if (guess >= last - 1)
        i = last - 1;
    else if (guess > 1)
        i = static_cast<unsigned int>(guess);
    while (p < lines[i])
        --i;
    while (!(p < lines[i + 1]))
        ++i;
    return i;
}

void TfCache::interpolate(unsigned int node, const Vec<2, double>& lower,
                          const Vec<2, double>& upper, Vec<2, double>& point) const {
    const Node& n = m_nodes[node];
    const double fx = (point.x() - lower.x()) / (upper.x() - lower.x());
    const double fy = (point.y() - lower.y()) / (upper.y() - lower.y());
    const Vec<2, double>& ll = m_samples[n.lowerLeft];
    const Vec<2, double>& ul = m_samples[n.upperLeft];
    const Vec<2, double>& lr = m_samples[n.lowerRight];
    const Vec<2, double>& ur = m_samples[n.upperRight];
    for (int i = 0; i < 2; ++i)
        point[i] =
            (1.0 - fy) * (ll[i] * (1.0 - fx) + lr[i] * fx) + fy * (ul[i] * (1.0 - fx) + ur[i] * fx);
}

int32_t TfCache::test(unsigned int node, Vec<2, double> lower, Vec<2, double> upper,
                      Vec<2, double> middle) {
    Vec<2, double> exact = middle;
    m_transform->Transform(exact);
    Vec<2, double> approximate = middle;
    interpolate(node, lower, upper, approximate);
    const double dx = exact.x() - approximate.x();
    const double dy = exact.y() - approximate.y();
    if (m_toleranceSquared >= dx * dx + dy * dy) {
        m_nodes[node].children = -1;
        return -1;
    }
    // No double lies between the cell's bounds in either direction (a rectangle of no width
    // gets there after some thousand halvings of its height): its quarters would be the cell
    // itself, and without a depth limit the descent would split them for ever.
    if ((middle.x() == lower.x() || middle.x() == upper.x()) &&
        (middle.y() == lower.y() || middle.y() == upper.y()))
        return Unsplittable;
    const auto c = static_cast<uint32_t>(m_samples.size());
    m_samples.push_back(exact);
    m_samples.emplace_back(middle.x(), lower.y());
    m_samples.emplace_back(lower.x(), middle.y());
    m_samples.emplace_back(upper.x(), middle.y());
    m_samples.emplace_back(middle.x(), upper.y());
    for (uint32_t i = c + 1; i <= c + 4; ++i)
        m_transform->Transform(m_samples[i]);
    const Node parent = m_nodes[node];
    const auto n = static_cast<int32_t>(m_nodes.size());
    m_nodes.push_back(Node{parent.lowerLeft, c + 2, c + 1, c, 0});
    m_nodes.push_back(Node{c + 1, c, parent.lowerRight, c + 3, 0});
    m_nodes.push_back(Node{c + 2, parent.upperLeft, c, c + 4, 0});
    m_nodes.push_back(Node{c, c + 4, c + 3, parent.upperRight, 0});
    m_nodes[node].children = n;
    return n;
}

void TfCache::transform(Vec<2, double>& point) {
    if (!m_transform)
        return;
    const double px = point.x();
    const double py = point.y();
    // Every step of a descent compares the point with the cell's middle, and a deeper cell's
    // bounds are those middles: a point inside the last leaf's region takes the same steps
    // to the same leaf. NaN is inside no region.
    if (m_lastLeaf != NoLeaf && m_regionFrom.x() <= px && px < m_regionTo.x() &&
        m_regionFrom.y() <= py && py < m_regionTo.y()) {
        interpolate(m_lastLeaf, m_lastLower, m_lastUpper, point);
        return;
    }
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double fromX = -infinity, fromY = -infinity, toX = infinity, toY = infinity;
    double lowX = m_box.minimum().x(), lowY = m_box.minimum().y();
    double upX = m_box.maximum().x(), upY = m_box.maximum().y();
    unsigned int node = 0;
    unsigned int visits = 0;
    unsigned int depth = 0;
    if (!m_gridTried)
        makeGrid();
    uint32_t* entry = nullptr;
    if (!m_grid.empty()) {
        // The descent so far, from the grid: the node's cell and whether any step went to an
        // upper (or lower) half, which makes the cell's bound that step's middle.
        const unsigned int cx = gridCell(px, m_linesX, m_linesX.front(), m_gridScaleX);
        const unsigned int cy = gridCell(py, m_linesY, m_linesY.front(), m_gridScaleY);
        entry = &m_grid[size_t(cy) * kGridSide + cx];
        node = *entry >> kDepthBits;
        depth = *entry & ((1u << kDepthBits) - 1);
        visits = depth;
        const unsigned int shift = kGridLevel - depth;
        const unsigned int x0 = (cx >> shift) << shift, x1 = x0 + (1u << shift);
        const unsigned int y0 = (cy >> shift) << shift, y1 = y0 + (1u << shift);
        lowX = m_linesX[x0];
        upX = m_linesX[x1];
        lowY = m_linesY[y0];
        upY = m_linesY[y1];
        if (x0 > 0)
            fromX = lowX;
        if (x1 < kGridSide)
            toX = upX;
        if (y0 > 0)
            fromY = lowY;
        if (y1 < kGridSide)
            toY = upY;
    }
    unsigned int gridNode = node, gridDepth = depth;
    for (;;) {
        if (m_maxDepth != 0 && ++visits > m_maxDepth) {
            ORV_LOG_WARN("Search tree depth exceeded. Performing slow transform.");
            m_transform->Transform(point);
            return;
        }
        int32_t children = m_nodes[node].children;
        if (children == -1)
            break;
        const double midX = (lowX + upX) * 0.5;
        const double midY = (lowY + upY) * 0.5;
        if (children == 0) {
            children = test(node, Vec<2, double>(lowX, lowY), Vec<2, double>(upX, upY),
                            Vec<2, double>(midX, midY));
            if (children == -1)
                break;
            if (children == Unsplittable) {
                ORV_LOG_WARN("Search tree depth exceeded. Performing slow transform.");
                m_transform->Transform(point);
                return;
            }
        }
        const bool right = !(px < midX);
        const bool up = !(py < midY);
        node = static_cast<unsigned int>(children + (right ? 1 : 0) + (up ? 2 : 0));
        if (++depth <= kGridLevel) {
            gridNode = node;
            gridDepth = depth;
        }
        if (right) {
            lowX = midX;
            fromX = std::max(fromX, midX);
        } else {
            upX = midX;
            toX = std::min(toX, midX);
        }
        if (up) {
            lowY = midY;
            fromY = std::max(fromY, midY);
        } else {
            upY = midY;
            toY = std::min(toY, midY);
        }
    }
    if (entry && gridNode < (1u << (32 - kDepthBits)))
        *entry = gridNode << kDepthBits | gridDepth;
    m_lastLeaf = node;
    m_lastLower = Vec<2, double>(lowX, lowY);
    m_lastUpper = Vec<2, double>(upX, upY);
    m_regionFrom = Vec<2, double>(fromX, fromY);
    m_regionTo = Vec<2, double>(toX, toY);
    interpolate(node, m_lastLower, m_lastUpper, point);
}

} // namespace orv
