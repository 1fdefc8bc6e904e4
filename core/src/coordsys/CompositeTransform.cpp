/*
 * Runs coordinates through a list of transforms in the order they were added. Adding a matrix
 * directly after another folds both into one step, so the chain can be shorter than the number of
 * add calls. An empty chain succeeds and changes nothing.
 */
#include "svcore/coordsys/CompositeTransform.h"

#include "svcore/coordsys/MatrixTransform.h"

namespace orv {

void CompositeTransform::add(const std::shared_ptr<const ITransform>& t) {
    if (!m_chain.empty()) {
        auto* next = dynamic_cast<const MatrixTransform*>(t.get());
        auto* last = dynamic_cast<const MatrixTransform*>(m_chain.back().get());
        // Only direct neighbours merge: matrix, other transform, matrix stays three steps, because
        // moving a matrix past the middle step could change the result.
        if (next && last) {
            Mat<4, double> a, b;
            last->getMatrix(a);
            next->getMatrix(b);
            // Applying a then b is applying a * b to row vectors.
            m_chain.back() = std::make_shared<const MatrixTransform>(a * b);
            return;
        }
    }
    m_chain.push_back(t);
}

bool CompositeTransform::Transform(double& x, double& y) const {
    for (const auto& t : m_chain)
        if (!t->Transform(x, y))
            return false;
    return true;
}

bool CompositeTransform::Transform(double& x, double& y, double& z) const {
    for (const auto& t : m_chain)
        if (!t->Transform(x, y, z))
            return false;
    return true;
}

bool CompositeTransform::Transform(Vec<3, double>& point) const {
    for (const auto& t : m_chain)
        if (!t->Transform(point))
            return false;
    return true;
}

bool CompositeTransform::Transform(const IDataArray<Vec<3, double>>& points) const {
    // All points pass one step before the next begins, so after a failure the points before the
    // failing one are a step ahead of those behind it.
    for (const auto& t : m_chain)
        for (uint32_t i = 0; i < points.size(); ++i)
            if (!t->Transform(points[i]))
                return false;
    return true;
}

bool CompositeTransform::Transform(const IDataArray<Vec<2, double>>& points) const {
    for (const auto& t : m_chain)
        for (uint32_t i = 0; i < points.size(); ++i)
            if (!t->Transform(points[i]))
                return false;
    return true;
}

} // namespace orv
