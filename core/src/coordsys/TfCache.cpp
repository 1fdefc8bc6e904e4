#include "svcore/TfCache.h"

#include "svcore/ITransform.h"
#include "svcore/Log.h"

namespace orv {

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

void TfCache::transform(Vec<2, double>& point) {
    if (!m_transform)
        return;
    unsigned int node = 0;
    Vec<2, double> lower = m_box.minimum();
    Vec<2, double> upper = m_box.maximum();
    unsigned int visits = 0;
    for (;;) {
        if (m_maxDepth != 0 && ++visits > m_maxDepth) {
            ORV_LOG_WARN("Search tree depth exceeded. Performing slow transform.");
            m_transform->Transform(point);
            return;
        }
        if (m_nodes[node].children == -1)
            break;
        const Vec<2, double> middle((lower.x() + upper.x()) * 0.5, (lower.y() + upper.y()) * 0.5);
        if (m_nodes[node].children == 0) {
            Vec<2, double> exact = middle;
            m_transform->Transform(exact);
            Vec<2, double> approximate = middle;
            interpolate(node, lower, upper, approximate);
            const double dx = exact.x() - approximate.x();
            const double dy = exact.y() - approximate.y();
            if (m_toleranceSquared >= dx * dx + dy * dy) {
                m_nodes[node].children = -1;
                break;
            }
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
        }
        const int32_t first = m_nodes[node].children;
        const bool right = !(point.x() < middle.x());
        const bool up = !(point.y() < middle.y());
        node = static_cast<unsigned int>(first + (right ? 1 : 0) + (up ? 2 : 0));
        if (right)
            lower.x() = middle.x();
        else
            upper.x() = middle.x();
        if (up)
            lower.y() = middle.y();
        else
            upper.y() = middle.y();
    }
    interpolate(node, lower, upper, point);
}

} // namespace orv
