/*
 * Connects the Orbitra navigation to the view that hosts it. Camera records are translated in both
 * directions, scene queries are answered, thumbnails are rendered, and cursor, menu and tooltip
 * requests are passed on to the manager or the view. Free rays are tested against the CPU copies
 * of the meshes, while mouse positions go to the graphics context's own intersection test.
 * Strings, images and cursors come from a resource object that exists between Create and Destroy.
 * Where the view, its context or the manager is missing, calls do nothing or report failure.
 */
#include "svframework/OrvVeskRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QPoint>

#include "Vesk/Math.h"
#include "Vesk/Mesh.h"
#include "Vesk/RenderList.h"
#include "Vesk/SceneNodes.h"
#include "Vesk/World.h"
#include "svcore/Vec.h"
#include "svcore/images/IImage.h"
#include "svcore/images/ImageUtil.h"
#include "svframework/VeskView.h"
#include "svnavui/Core/parameters/ApplicationParameters.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvResources.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"
#include "svvisual/VisualizationUtils/VeskImageUtil.h"

namespace orv {

namespace {

using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;
using V3 = Vesk::vec3<float>;

// Camera records hold angles in degrees while the graphics side works in radians; these two
// factors are 180 / pi and its inverse.
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Depth range of every camera record loaded into a graphics-system camera.
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 10000.0f;

// One mesh of the scene met by a ray: the node's matrix into the scene, the primitive hit and
// the distance along the ray in scene units.
struct MeshHit {
    double distance;
    ADevMatrix toScene;
    AutoPtr<Vesk::Devices::SimpleMesh> mesh;
    unsigned primitive;
};

// The scene's selection pass on the CPU: every geometry node of the world (children in their
// parents' space) is tested in its own space against the meshes' CPU copies, so nothing waits
// for the GPU.
void CollectMeshHits(Vesk::Objects::IWorld* world, const ADevMatrix& toScene, const V3& origin,
                     const V3& direction, std::vector<MeshHit>& hits, int depth) {
    // A world that holds itself would never end.
    if (!world || depth > 64)
        return;
    // Goes through the nodes depth first, adding a node's own hit before those of its children.
    for (unsigned i = 0; i < world->Count(); ++i) {
        Vesk::Graphics::ARenderNode* node = world->Node(i);
        if (!node)
            continue;
        ADevMatrix local = toScene;
        // The node's matrix is applied first and the parent's second, so the order of the product
        // matters. A child moved by 1 along x inside a parent moved by 10 ends up at 11 in the
        // scene. A node without a matrix shares its parent's space.
        if (SharedMatrix* m = node->WorldMatrix())
            local = ADevMatrix(m->Matrix() * toScene);
        if (auto* geometry = dynamic_cast<Vesk::Graphics::GeometryNode*>(node)) {
            Vesk::Devices::SimpleMesh* mesh = geometry->RenderGeometry();
            ADevMatrix inverse;
            // A matrix that cannot be inverted, such as one scaling an axis to zero, rules out
            // only this node's mesh; its children are still visited below.
            if (mesh && local.Inverse(inverse)) {
                const V3 o = inverse.TransformPoint(origin);
                // The direction is the difference of two transformed points, which cancels the
                // node's translation. It is not normalized, so it carries the node's scale.
                const V3 d = inverse.TransformPoint(origin + direction) - o;
                float t = 0.0f;
                unsigned primitive = 0;
                if (mesh->SelectTest(o, d, &t, &primitive)) {
                    // The hit goes back to the scene before it is measured, which makes distances
                    // from differently scaled nodes comparable. For a node scaled by 2 and a unit
                    // ray along x from 0, d is 0.5 long; t = 10 gives 5 in node space, 10 in the
                    // scene and a distance of 10.
                    const V3 offset = local.TransformPoint(o + d * t) - origin;
                    hits.push_back({std::sqrt(double(offset.Dot(offset))), local, mesh, primitive});
                }
            }
        }
        // Called for childless nodes as well, since a null world returns at once. The depth grows
        // by one per level and stops the descent after 64.
        CollectMeshHits(node->ChildWorld(), local, origin, direction, hits, depth + 1);
    }
}

Orbitra::Vector3 ToVector3(const V3& v) {
    return Orbitra::Vector3(double(v.x), double(v.y), double(v.z));
}

// Narrows to float, which keeps about seven significant digits: 16777217 becomes 16777216. Results
// that need more precision are computed on the double side.
V3 ToV3(const Orbitra::Vector3& v) {
    return V3(float(v.x), float(v.y), float(v.z));
}

} // namespace

OrvVeskRenderer::OrvVeskRenderer(OrvOrbitraManager* manager, VeskView* view,
                                 Vesk::Devices::AVirtualDevice* device)
    : Orbitra::QtVeskRenderer(device), m_manager(manager), m_view(view) {}

OrvVeskRenderer::~OrvVeskRenderer() {
    // Only the resources belong to this object; the manager and the view are not deleted here.
    delete m_resources;
}

// Used to turn y coordinates upside down; it is 0 when there is no view.
int OrvVeskRenderer::viewHeight() const {
    return m_view ? m_view->height() : 0;
}

// Fails without a manager. The resources are made before the base class is created, so the loading
// methods below can answer from then on; a repeated call keeps the existing object.
bool OrvVeskRenderer::Create() {
    if (!m_manager)
        return false;
    if (!m_resources)
        m_resources = new OrvResources;
    return Orbitra::QtVeskRenderer::Create();
}

bool OrvVeskRenderer::Destroy() {
    delete m_resources;
    // Clearing the pointer keeps the destructor from deleting twice, makes the loading methods
    // return empty results, and lets a later Create build new resources.
    m_resources = nullptr;
    return Orbitra::QtVeskRenderer::Destroy();
}

std::wstring OrvVeskRenderer::LoadStringResource(int id) {
    return m_resources ? m_resources->LoadStringResource(id) : std::wstring();
}

QList<QImage> OrvVeskRenderer::AcquireImages(Orbitra::TextureID id) {
    return m_resources ? m_resources->AcquireImages(id) : QList<QImage>();
}

bool OrvVeskRenderer::SetCursorIcon(Orbitra::CursorID id) {
    return m_resources && m_resources->SetCursorIcon(m_view, id);
}

// ---- camera ----

void OrvVeskRenderer::QueryCamera(Orbitra::CameraParameters& camera) {
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    ICamera* source = gc ? gc->Camera() : nullptr;
    // Without a camera the record keeps whatever the caller put in it, and nothing signals that.
    if (!source)
        return;
    const ViewPoint<float>& vp = *source->GetViewPoint();
    camera.eye = Orbitra::Vector3(vp.eye[0], vp.eye[1], vp.eye[2]);
    camera.center = Orbitra::Vector3(vp.target[0], vp.target[1], vp.target[2]);
    camera.up = Orbitra::Vector3(vp.up[0], vp.up[1], vp.up[2]);
    // The graphics camera reports its whole field of view; the record holds half of it on
    // each side of the line of sight, as the navigation's screen rays read it.
    const double horizontal = 0.5 * double(source->FieldOfViewX()) * kRadiansToDegrees;
    const double vertical = 0.5 * double(source->FieldOfViewY()) * kRadiansToDegrees;
    // Both sides get the same half angle because the graphics camera is symmetric. A horizontal
    // field of 1.5708 radians, 90 degrees, becomes 45 to the left and 45 to the right.
    camera.leftAngle = camera.rightAngle = horizontal;
    camera.topAngle = camera.bottomAngle = vertical;
    // The view point has no pivot of its own, so the target takes that role.
    camera.pivot = camera.center;
    camera.orthoBlend = 0.0;
}

// Carries only eye, centre and up over to the view's camera. Field angles, projection and pivot in
// the record have no effect here.
void OrvVeskRenderer::ApplyCamera(const Orbitra::CameraParameters& camera) {
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    ICamera* target = gc ? gc->Camera() : nullptr;
    if (!target)
        return;
    ViewPoint<float> vp;
    vp.eye = Vec<3, float>(float(camera.eye.x), float(camera.eye.y), float(camera.eye.z));
    vp.target =
        Vec<3, float>(float(camera.center.x), float(camera.center.y), float(camera.center.z));
    vp.up = Vec<3, float>(float(camera.up.x), float(camera.up.y), float(camera.up.z));
    // Eye on the centre or up along the line of sight has no orientation: the view keeps its
    // camera rather than taking a view point it cannot draw.
    const V3 sight(vp.target[0] - vp.eye[0], vp.target[1] - vp.eye[1], vp.target[2] - vp.eye[2]);
    // The cross product is zero if either vector is zero or both are parallel. With eye (0, 0,
    // 10), centre (0, 0, 0) and up (0, 0, 1), sight is (0, 0, -10) and the record is dropped. The
    // test uses the narrowed floats, so points that differ only in double precision count as
    // equal.
    const V3 side = sight.Cross(V3(vp.up[0], vp.up[1], vp.up[2]));
    if (side.Dot(side) == 0.0f)
        return;
    target->SetViewPoint(vp);
}

void OrvVeskRenderer::setCameraParameters(Vesk::Devices::IRenderCamera* camera,
                                          const Orbitra::CameraParameters* parameters) {
    // With an argument or the context missing, the render camera keeps its previous matrices.
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    if (!gc || !camera || !parameters)
        return;
    ADevMatrix projection;
    // The value 1 selects the orthographic projection with its own width and height; any other
    // value gives the perspective one.
    if (parameters->projection == 1) {
        projection = ADevMatrix::ComputeOrthoProjection(float(parameters->orthoWidth),
                                                        float(parameters->orthoHeight), kNearPlane,
                                                        kFarPlane, true);
    } else {
        // The projection is symmetric, so the larger half angle is used for both sides and neither
        // is cut off. Angles of 20 above and 30 below give a field of 60 degrees, about 1.047
        // radians.
        const double halfAngle = std::max(parameters->topAngle, parameters->bottomAngle);
        const int height = gc->DeviceHeight();
        // The aspect ratio is that of the device, 800 by 600 giving about 1.33. A height of 0
        // falls back to 1 to avoid dividing by zero.
        const float aspect = height == 0 ? 1.0f : float(gc->DeviceWidth()) / float(height);
        projection = ADevMatrix::ComputeFOVProjection(float(2.0 * halfAngle * kDegreesToRadians),
                                                      aspect, kNearPlane, kFarPlane, true);
    }
    const ADevMatrix view = ADevMatrix::LookAtMatrix(
        ToV3(parameters->eye), ToV3(parameters->center), ToV3(parameters->up));
    // The graphics-system camera derives its position and axes from the view matrix, so the
    // inverse (its world matrix) and the target distance need no field of their own here.
    camera->ViewMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(view)));
    camera->ProjectionMatrix(AutoPtr<SharedMatrix>(new SharedMatrix(projection)));
}

// ---- thumbnails ----

Orbitra::VeskRenderer::TexturePtr
OrvVeskRenderer::createSceneThumbnail(const Orbitra::CameraParameters* camera, int width,
                                      int height) {
    // Renders the scene through a temporary camera, scales the frame down and turns it into a
    // texture. Each step can fail, and the result is then null; the view's own camera is not
    // changed by this method.
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    if (!gc || !gc->Device() || !camera)
        return nullptr;
    // A thumbnail is never larger than the view it is rendered in.
    if (width <= 0 || height <= 0 || gc->DeviceWidth() < width || gc->DeviceHeight() < height)
        return nullptr;
    AutoPtr<Vesk::Devices::ARenderCamera> renderCamera(new Vesk::Devices::ARenderCamera);
    setCameraParameters(renderCamera.Get(), camera);
    const std::shared_ptr<IImage> frame = gc->screenShot(renderCamera.Get());
    if (!frame)
        return nullptr;
    // Alpha is set to 255 before scaling, so the thumbnail is opaque whatever the frame held
    // there.
    ImageUtil::ClearAlpha(frame, 255);
    const std::shared_ptr<IImage> image =
        ImageUtil::Resize(frame, ImageUtil::Size(width, height), false);
    if (!image)
        return nullptr;
    AutoPtr<Vesk::Devices::ASimpleTexture> texture =
        VeskImageUtil::GetVeskTexture(image, *gc->Device());
    if (!texture)
        return nullptr;
    return TexturePtr(
        new Vesk::Devices::TextureInstance(AutoPtr<Vesk::Devices::IBaseRaster>(texture.Get())));
}

Orbitra::DynamicIcon2D*
OrvVeskRenderer::CreateSceneScreenshot(int width, int height,
                                       const Orbitra::CameraParameters& camera) {
    // The size limits of createSceneThumbnail apply here too: a request larger than the view
    // yields no icon.
    const TexturePtr texture = createSceneThumbnail(&camera, width, height);
    if (!texture)
        return nullptr;
    // Read-back frames keep row 0 at the top, as the icon draws them unflipped.
    return CreateDynamicIcon(texture, false);
}

// ---- scene queries ----

bool OrvVeskRenderer::QueryIntersection(const Orbitra::Vector3& origin,
                                        const Orbitra::Vector3& direction, Orbitra::Vector3& hit,
                                        Orbitra::Vector3& normal) {
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    if (!gc || !gc->WorldRenderList())
        return false;
    // The unit direction serves the plane calculation below, where t is then a length in scene
    // units. A zero direction has no unit vector and is turned away here.
    const Orbitra::Vector3 d = direction.Normalized();
    if (d.LengthSquared() == 0.0)
        return false;
    std::vector<MeshHit> hits;
    CollectMeshHits(gc->WorldRenderList(), ADevMatrix::Identity(), ToV3(origin), ToV3(direction),
                    hits, 0);
    // Nearest hits come first. The stable sort keeps equal distances in the order of traversal, so
    // a node goes before its children and the answer does not vary between calls.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const MeshHit& a, const MeshHit& b) { return a.distance < b.distance; });
    for (const MeshHit& h : hits) {
        uint32_t index[3];
        // A primitive that yields no triangle is passed over and the next nearest hit is tried.
        if (!h.mesh->Triangle(h.primitive, index))
            continue;
        // The corners are moved into the scene and widened to double, so the final point is
        // computed there instead of being taken from the float distance of the mesh test.
        const Orbitra::Vector3 a = ToVector3(h.toScene.TransformPoint(h.mesh->Position(index[0])));
        const Orbitra::Vector3 b = ToVector3(h.toScene.TransformPoint(h.mesh->Position(index[1])));
        const Orbitra::Vector3 c = ToVector3(h.toScene.TransformPoint(h.mesh->Position(index[2])));
        // The normal follows the order of the corners and is not turned toward the ray, so it may
        // point either way.
        const Orbitra::Vector3 n = (b - a).Cross(c - a).Normalized();
        const double facing = n.Dot(d);
        // A ray along the triangle's plane meets it nowhere in particular: no hit there.
        if (facing == 0.0)
            continue;
        // Solves the plane equation for the ray. From origin (0, 0, 10) along (0, 0, -1) onto a
        // triangle at z = 2 with normal (0, 0, 1), facing is -1, the numerator is -8 and t is 8,
        // which puts the hit at (0, 0, 2).
        const double t = n.Dot(a - origin) / facing;
        // The output parameters are written only here, so they stay as they were when the query
        // fails.
        hit = origin + d * t;
        normal = n;
        return true;
    }
    return false;
}

bool OrvVeskRenderer::QueryRaySceneIntersection(const Orbitra::Vector3& origin,
                                                const Orbitra::Vector3& direction,
                                                Orbitra::Vector3& hit) {
    Orbitra::Vector3 normal;
    return QueryIntersection(origin, direction, hit, normal);
}

bool OrvVeskRenderer::QueryMouseRaySceneIntersection(int x, int y, const Orbitra::Vector3&,
                                                     const Orbitra::Vector3&,
                                                     Orbitra::Vector3& hit) {
    VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr;
    if (!gc)
        return false;
    Vec<3, float> point(0.0f, 0.0f, 0.0f);
    // The supplied ray is ignored; the pixel alone decides. The y coordinate is mirrored because
    // the two sides count rows from opposite edges: in a view 600 high, row 0 becomes 599 and row
    // 599 becomes 0.
    if (!gc->RayIntersectBVH(point, Vec<2, int>(x, viewHeight() - 1 - y), nullptr))
        return false;
    hit = Orbitra::Vector3(point[0], point[1], point[2]);
    return true;
}

// Prepares nothing; it only tells whether there is a context that GetMouseoverComponent could
// query.
bool OrvVeskRenderer::BeginMouseoverComponent(bool) {
    return m_view && m_view->GetGC();
}

bool OrvVeskRenderer::GetMouseoverComponent(Orbitra::Vector2 position, Orbitra::Vector3& point,
                                            Orbitra::Vector3& towardEye) {
    OrvCameraOperations* operations = m_manager ? m_manager->cameraOperations() : nullptr;
    if (!operations)
        return false;
    // The viewport size and the camera both come from the camera operations, so the ray is built
    // from the navigation's own state rather than from the view's camera.
    const Orbitra::ApplicationParameters& parameters = operations->GetApplicationParameters();
    Orbitra::CameraParameters camera;
    operations->QueryCameraParameters(camera);
    // The conversion cuts off the fraction, so 10.9 becomes pixel 10.
    const int x = int(position.x), y = int(position.y);
    Orbitra::Vector3 origin, direction;
    Orbitra::ComputeScreenRay(x, y, parameters.viewportWidth, parameters.viewportHeight, camera,
                              origin, direction);
    Orbitra::Vector3 hit;
    if (!QueryMouseRaySceneIntersection(x, y, origin, direction, hit))
        return false;
    point = hit;
    // A unit vector from the hit toward the eye, not along the viewing direction.
    towardEye = (operations->GetCurrentCamera().eye - hit).Normalized();
    return true;
}

bool OrvVeskRenderer::EndMouseoverComponent() {
    return true;
}

// ---- the host widget ----

bool OrvVeskRenderer::SetCursorPosition(int x, int y) {
    if (!m_manager)
        return false;
    // Mirrors y the same way as the mouse query, so a position from the navigation lands on the
    // row it was meant for.
    m_manager->setCursorPosition(QPoint(x, viewHeight() - 1 - y));
    return true;
}

bool OrvVeskRenderer::OpenMenu(Orbitra::MenuID id) {
    return m_manager && m_manager->showContextMenu(id);
}

bool OrvVeskRenderer::OpenUCSMenu(int, int) {
    return false;
}

void OrvVeskRenderer::ShowTooltip(int x, int y, const wchar_t* text) {
    if (m_view)
        m_view->ShowTooltip(x, y, text);
}

void OrvVeskRenderer::HideTooltip() {
    if (m_view)
        m_view->HideTooltip();
}

void OrvVeskRenderer::postUpdate() {
    if (m_view)
        m_view->postUpdate();
}

void OrvVeskRenderer::suspendAnimation(bool suspend) {
    if (m_view)
        m_view->SuspendORVCameraUpdate(suspend);
}

void OrvVeskRenderer::worldExtent(BBox<3, float>& extent) {
    // Without a context the extent is left unchanged, so the caller has to give it a meaningful
    // value beforehand.
    if (VeskGraphicsContext* gc = m_view ? m_view->GetGC() : nullptr)
        extent = gc->worldExtent();
}

} // namespace orv
