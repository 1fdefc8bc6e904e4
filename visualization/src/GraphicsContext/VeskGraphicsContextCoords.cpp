// Conversions between world, scene and screen coordinates, and the ray queries of a view.

#include <cmath>
#include <limits>

#include "VeskGraphicsContextPrivate.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/ORV2Vesk.h"

namespace vd = Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SBox3;

namespace orv {

namespace {

// Row vector (x, y, z, 1) times m, divided by w unless w is 0.
Vec<3, float> Homogeneous(const ADevMatrix& m, float x, float y, float z) {
    // The first three entries of row 3 hold the translation; they are added unscaled because the
    // input's fourth component is 1.
    float v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    if (v[3] != 0.0f)
        return Vec<3, float>(v[0] / v[3], v[1] / v[3], v[2] / v[3]);
    return Vec<3, float>(v[0], v[1], v[2]);
}

// A zero vector comes back unchanged instead of being divided by zero, so a caller can receive a
// direction of length 0 but no NaN from this step.
Vec<3, float> Normalise(const Vec<3, float>& v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len == 0.0f)
        return v;
    return Vec<3, float>(v[0] / len, v[1] / len, v[2] / len);
}

} // namespace

// Projects with the stored viewProjection, while ScreenToScenePoint builds its matrix from the
// camera on each call, so the two undo each other only while the stored matrix matches the camera.
// In an 800 x 600 view, n = (0, 1) lands on pixel (400, 0): y is flipped because screen rows count
// downwards. The third component keeps the depth after the divide.
void VeskGraphicsContext::SceneToScreen(const Vec<3, float>& scene, Vec<3, float>& screen) {
    const Vec<3, float> n = Homogeneous(d->viewProjection, scene[0], scene[1], scene[2]);
    screen[0] = float(d->width) * (n[0] + 1.0f) * 0.5f;
    screen[1] = (1.0f - (n[1] + 1.0f) * 0.5f) * float(d->height);
    screen[2] = n[2];
}

// Writes scene only on success. Without a camera, with an empty view or with a singular matrix it
// returns silently, so callers fill scene beforehand with a value that they can recognise or live
// with.
void VeskGraphicsContext::ScreenToScenePoint(float x, float y, float depth,
                                             Vec<3, float>& scene) const {
    const Private& p = *d;
    if (!p.camera || p.width <= 0 || p.height <= 0)
        return;
    vd::IRenderCamera* camera = p.camera->InternalCamera();
    AutoPtr<Vesk::Objects::SharedMatrix> view = camera->ViewMatrix();
    AutoPtr<Vesk::Objects::SharedMatrix> projection = camera->ProjectionMatrix();
    // A matrix that the camera does not supply counts as identity, so the other one still takes
    // effect.
    const ADevMatrix v = view ? view->Matrix() : ADevMatrix::Identity();
    const ADevMatrix pr = projection ? projection->Matrix() : ADevMatrix::Identity();
    ADevMatrix inverse;
    // A singular matrix (no projection yet) leaves the point as it was.
    if (!ADevMatrix(v * pr).Inverse(inverse))
        return;
    // Inverse of the mapping in SceneToScreen. In an 800 x 600 view, pixel (200, 150) gives nx =
    // (0.25 - 0.5) * 2 = -0.5 and ny = (0.25 - 0.5) * 2 * -1 = 0.5.
    const float nx = (x / float(p.width) - 0.5f) * 2.0f;
    const float ny = (y / float(p.height) - 0.5f) * 2.0f * -1.0f;
    scene = Homogeneous(inverse, nx, ny, depth);
}

// Unprojects the same pixel at depths 0 and 1 and takes the unit vector from the first point to
// the second.
void VeskGraphicsContext::ScreenToSceneRay(float x, float y, Vec<3, float>& direction) const {
    Vec<3, float> a(0.0f, 0.0f, 0.0f), b(0.0f, 0.0f, 0.0f);
    ScreenToScenePoint(x, y, 0.0f, a);
    ScreenToScenePoint(x, y, 1.0f, b);
    // Both points start at zero, so a failed unprojection leaves them equal and direction keeps
    // the caller's value.
    if (a == b)
        return;
    direction = Normalise(Vec<3, float>(b[0] - a[0], b[1] - a[1], b[2] - a[2]));
}

// The subtraction runs in double and only the small difference is narrowed. With an origin of
// 5000000, a world value of 5000000.25 becomes exactly 0.25; narrowed first, it would lose the
// fraction, as floats of that size are 0.5 apart.
void VeskGraphicsContext::TileToScene(Vec<3, float>& scene, const Vec<3, double>& world) const {
    for (int i = 0; i < 3; ++i)
        scene[i] = float(world[i] - d->sceneOrigin[i]);
}

void VeskGraphicsContext::SceneToTile(Vec<3, double>& world, const Vec<3, float>& scene) const {
    // The scene value is widened before the sum, so adding a large origin costs no further
    // precision.
    for (int i = 0; i < 3; ++i)
        world[i] = d->sceneOrigin[i] + double(scene[i]);
}

Vec<3, double> VeskGraphicsContext::SceneOrigin() const {
    return Vec<3, double>(d->sceneOrigin[0], d->sceneOrigin[1], d->sceneOrigin[2]);
}

// The other two overloads end here. The ray and the hit are in scene coordinates, and hit and
// normal change only when the result is true.
bool VeskGraphicsContext::RayIntersectBVH(Vec<3, float>& hit, const Ray<3, float>& ray,
                                          Vec<3, float>* normal) {
    if (!d->tileCacheRenderer)
        return false;
    // The caller's hit goes in as the starting value of h, so hit is an input as well as an
    // output.
    Vesk::vec3<float> h(hit[0], hit[1], hit[2]), n;
    if (!d->tileCacheRenderer->RayIntersect(h, ray, normal ? &n : nullptr))
        return false;
    hit = Vec<3, float>(h.x, h.y, h.z);
    if (normal)
        *normal = Vec<3, float>(n.x, n.y, n.z);
    return true;
}

bool VeskGraphicsContext::RayIntersectBVH(Vec<3, float>& hit, const Vec<2, int>& pixel,
                                          Vec<3, float>* normal) {
    if (!d->tileCacheRenderer || !d->camera)
        return false;
    const orv::ViewPoint<float>* vp = d->camera->GetViewPoint();
    Ray<3, float> ray;
    ray.origin = vp->eye;
    // Starting at the eye means that a failed unprojection gives a zero direction rather than one
    // built from unset values.
    Vec<3, float> farPoint = ray.origin;
    ScreenToScenePoint(float(pixel[0]), float(pixel[1]), 1.0f, farPoint);
    ray.direction = Normalise(Vec<3, float>(
        farPoint[0] - ray.origin[0], farPoint[1] - ray.origin[1], farPoint[2] - ray.origin[2]));
    return RayIntersectBVH(hit, ray, normal);
}

// Takes the ray in world coordinates but returns the hit in scene coordinates; a caller that needs
// world values adds sceneOrigin back, as FindElevation does.
bool VeskGraphicsContext::RayIntersectBVH(Vec<3, float>& hit, const Vec<3, double>& worldOrigin,
                                          const Vec<3, double>& worldDirection) {
    Ray<3, float> ray;
    for (int i = 0; i < 3; ++i) {
        ray.origin[i] = float(worldOrigin[i] - d->sceneOrigin[i]);
        // A direction is a difference of points, so the origin is not subtracted from it. It is
        // passed on at the length given.
        ray.direction[i] = float(worldDirection[i]);
    }
    // Without a normal only the ground tile sets count: buildings do not carry the terrain.
    return RayIntersectBVH(hit, ray, nullptr);
}

// Casts a ray straight down from 10000 above the point, so ground above the point is found too.
// With point z = 50 the ray starts at 10050; a hit at scene z = 12.5 under an origin z of 100 sets
// z to 112.5. Without a hit the point stays as it was.
void VeskGraphicsContext::FindElevation(Vec<3, double>& point) {
    Vec<3, float> hit;
    const Vec<3, double> origin(point[0], point[1], point[2] + 10000.0);
    if (RayIntersectBVH(hit, origin, Vec<3, double>(0.0, 0.0, -1.0)))
        point[2] = double(hit[2]) + d->sceneOrigin[2];
}

// Appends to hits without clearing it. With tile caches there is at most one entry, with its
// normal, and selectionHint plays no part; otherwise each point from the intersector becomes an
// entry whose normal is not filled in here. The object is undefined on both paths.
void VeskGraphicsContext::RayIntersection(const Vec<2, int>& pixel, bool selectionHint,
                                          std::vector<IntersectionInfo>& hits) {
    Private& p = *d;
    if (p.tileCacheRenderer) {
        IntersectionInfo info;
        info.object = ObjectInfo::Undef();
        if (RayIntersectBVH(info.position, pixel, &info.normal))
            hits.push_back(info);
        return;
    }
    if (!p.camera || !p.objectManager)
        return;
    // Created on the first pick that needs it and kept for later ones.
    if (!p.rayIntersector)
        p.rayIntersector = std::make_shared<orv::RayIntersection>();
    orv::RayIntersection::Parameters parameters;
    parameters.width = DeviceWidth();
    parameters.height = DeviceHeight();
    parameters.world = p.objectManager->World();
    parameters.camera = p.camera->InternalCamera();
    std::vector<Vec<3, float>> points;
    p.rayIntersector->intersect(parameters, pixel, selectionHint, points);
    for (const Vec<3, float>& point : points) {
        IntersectionInfo info;
        info.position = point;
        info.object = ObjectInfo::Undef();
        hits.push_back(info);
    }
}

BBox<3, float> VeskGraphicsContext::worldExtent() const {
    return ORV2Vesk::ToBBox3f(d->worldBox);
}

BBox<3, float> VeskGraphicsContext::getTileCacheExtent() const {
    const Private& p = *d;
    if (!p.useTileCacheRenderer || !p.tileCacheRenderer)
        return BBox<3, float>();
    // A node that is null, of another type or without a world leaves its box as constructed.
    SBox3 instanced, other;
    if (auto* node =
            dynamic_cast<Vesk::Graphics::GroupNode*>(p.tileCacheRenderer->getRenderNode(1)))
        if (node->World())
            instanced = node->World()->WorldBounds(0.0);
    if (auto* node =
            dynamic_cast<Vesk::Graphics::GroupNode*>(p.tileCacheRenderer->getRenderNode(2)))
        if (node->World())
            other = node->World()->WorldBounds(0.0);
    // Only a filled box is merged, so a node without content does not alter the result.
    if (!instanced.IsEmpty())
        other.Add(instanced);
    return ORV2Vesk::ToBBox3f(other);
}

} // namespace orv
