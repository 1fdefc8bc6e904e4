/*
 * Turns a pixel into a ray and returns the points where that ray meets the world's geometry.
 * intersect unprojects the pixel at the near and the far depth with the camera's matrices, and
 * Walk carries the ray down through nested worlds, collecting one Hit for each mesh it strikes.
 * The hits are sorted only after the walk, since the walk follows the order of the nodes and not
 * their depth.
 */
#include "RayIntersection.h"

#include <algorithm>
#include <utility>

#include "Vesk/Mesh.h"
#include "Vesk/SceneNodes.h"

namespace orv {

namespace {

using Vesk::Objects::ADevMatrix;
using V3 = Vesk::vec3<float>;

// The distance is squared, which sorts the same and spares a root: an offset of (3, 4, 0) is kept
// as 25.
struct Hit {
    float distance;
    V3 position;
};

// Nodes are walked with the matrix from their own space to the scene; the ray is taken into
// each geometry node's space, so its triangles are tested where they were made.
void Walk(Vesk::Objects::IWorld* world, const ADevMatrix& toScene, const V3& origin,
          const V3& direction, std::vector<Hit>& hits, int depth) {
    // A world that holds itself would never end.
    if (!world || depth > 64)
        return;
    for (unsigned i = 0; i < world->Count(); ++i) {
        Vesk::Graphics::ARenderNode* node = world->Node(i);
        if (!node)
            continue;
        ADevMatrix local = toScene;
        if (Vesk::Objects::SharedMatrix* m = node->WorldMatrix())
            local = ADevMatrix(m->Matrix() * toScene);
        if (auto* geometry = dynamic_cast<Vesk::Graphics::GeometryNode*>(node)) {
            Vesk::Devices::SimpleMesh* mesh = geometry->RenderGeometry();
            ADevMatrix inverse;
            if (!mesh || !local.Inverse(inverse))
                continue;
            const V3 o = inverse.TransformPoint(origin);
            const V3 farPoint = inverse.TransformPoint(origin + direction);
            // Left at its full length, so t is a fraction of the near-to-far span and o + d * t is
            // the struck point.
            const V3 d = farPoint - o;
            float t = 0.0f;
            if (!mesh->SelectTest(o, d, &t))
                continue;
            // Back to the scene before measuring, so that hits from nodes of different scale can
            // be compared.
            const V3 position = local.TransformPoint(o + d * t);
            const V3 offset = position - origin;
            hits.push_back(
                {offset.x * offset.x + offset.y * offset.y + offset.z * offset.z, position});
        }
        Walk(node->ChildWorld(), local, origin, direction, hits, depth + 1);
    }
}

} // namespace

void RayIntersection::intersect(const Parameters& parameters, const Vec<2, int>& pixel,
                                bool /*hint*/, std::vector<Vec<3, float>>& out) {
    ++m_picks;
    if (!parameters.world || !parameters.camera || parameters.width <= 0 || parameters.height <= 0)
        return;
    Vesk::Objects::AutoPtr<Vesk::Objects::SharedMatrix> view = parameters.camera->ViewMatrix();
    Vesk::Objects::AutoPtr<Vesk::Objects::SharedMatrix> projection =
        parameters.camera->ProjectionMatrix();
    const ADevMatrix v = view ? view->Matrix() : ADevMatrix::Identity();
    const ADevMatrix p = projection ? projection->Matrix() : ADevMatrix::Identity();
    ADevMatrix inverse;
    if (!ADevMatrix(v * p).Inverse(inverse))
        return;
    // Maps pixels to -1..1, with y turned over because rows count downwards: in an 800 x 600 view,
    // pixel (600, 150) gives (0.5, 0.5).
    const float nx = (float(pixel.x()) / float(parameters.width) - 0.5f) * 2.0f;
    const float ny = (float(pixel.y()) / float(parameters.height) - 0.5f) * -2.0f;
    const V3 nearPoint = inverse.TransformPoint(V3(nx, ny, 0.0f));
    const V3 farPoint = inverse.TransformPoint(V3(nx, ny, 1.0f));

    std::vector<Hit> hits;
    Walk(parameters.world, ADevMatrix::Identity(), nearPoint, farPoint - nearPoint, hits, 0);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
    for (const Hit& h : hits)
        out.emplace_back(h.position.x, h.position.y, h.position.z);
}

} // namespace orv
