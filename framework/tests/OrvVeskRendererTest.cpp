// The navigation renderer bridge of a 3D view: its camera exchange with the view's graphics
// context, camera records loaded into graphics-system cameras (against glm's left-handed,
// zero-to-one projections), thumbnails, ray casts into the scene and the row flip between
// navigation pixels and widget pixels.

#include <cmath>
#include <memory>
#include <vector>

#include <QCursor>
#include <QtTest/QTest>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "FrameworkTestApp.h"
#include "Vesk/Camera.h"
#include "Vesk/Math.h"
#include "ViewScene.h"
#include "svframework/OrvVeskRenderer.h"
#include "svframework/VeskView.h"
#include "svnavui/Core/parameters/CameraParameters.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/OrvCameraOperations.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/GraphicsContext/Camera.h"
#include "svvisual/GraphicsContext/VeskGraphicsContext.h"

namespace orv_vesk_renderer_test {

using Orbitra::CameraParameters;
using Orbitra::Vector3;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using V3f = orv::Vec<3, float>;

// A view that leaves its navigation unstarted: the cases make their own bridges.
class PlainView : public orv::VeskView {
protected:
    Orbitra::Renderer* CreateNavigationRenderer() override { return nullptr; }
};

void LookAt(orv::VeskGraphicsContext& gc, const V3f& eye, const V3f& target, const V3f& up) {
    gc.Camera()->SetViewPoint(orv::ViewPoint<float>(eye, target, up));
}

// A 64 x 48 view with tile caches (the test's ground plane answers its tile rays when set).
// The application exists before the fixture's widgets.
class WithApp : public ::testing::Test {
protected:
    WithApp() { fwtest::App(); }
};

class Bridge : public WithApp {
protected:
    void SetUp() override {
        fwtest::App();
        view.resize(64, 48);
        ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, true));
        gc = view.GetGC();
        ASSERT_NE(gc, nullptr);
        ASSERT_NE(gc->Device(), nullptr);
        tiles = fwscene::LastTiles();
        ASSERT_TRUE(tiles);
        bridge = std::make_unique<orv::OrvVeskRenderer>(nullptr, &view, gc->Device());
    }
    void TearDown() override {
        bridge.reset();
        view.UnInitialize();
    }
    const orv::ViewPoint<float>& viewPoint() { return *gc->Camera()->GetViewPoint(); }

    fwscene::TilesScope scope;
    PlainView view;
    orv::VeskGraphicsContext* gc = nullptr;
    std::shared_ptr<fwscene::ViewTiles> tiles;
    std::unique_ptr<orv::OrvVeskRenderer> bridge;
};

void ExpectSameViewPoint(const orv::ViewPoint<float>& a, const orv::ViewPoint<float>& b) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.eye[i], b.eye[i]) << i;
        EXPECT_EQ(a.target[i], b.target[i]) << i;
        EXPECT_EQ(a.up[i], b.up[i]) << i;
    }
}

// Without a navigation manager nothing is made and every manager operation refuses; the
// operations that need neither answer as always.
TEST_F(Bridge, WithoutAManagerNothingIsCreated) {
    EXPECT_FALSE(bridge->Create());
    EXPECT_EQ(bridge->resources(), nullptr);
    EXPECT_TRUE(bridge->LoadStringResource(1).empty());
    bridge->Destroy();
    EXPECT_EQ(bridge->resources(), nullptr);
    EXPECT_FALSE(bridge->SetCursorPosition(1, 1));
    EXPECT_FALSE(bridge->OpenMenu(Orbitra::MenuID(0)));
    Vector3 point, towardEye;
    EXPECT_FALSE(bridge->GetMouseoverComponent(Orbitra::Vector2(5, 5), point, towardEye));
    EXPECT_FALSE(bridge->OpenUCSMenu(3, 4));
    EXPECT_TRUE(bridge->EndMouseoverComponent());
    EXPECT_TRUE(bridge->BeginMouseoverComponent(false));

    orv::OrvVeskRenderer viewless(nullptr, nullptr, nullptr);
    EXPECT_FALSE(viewless.BeginMouseoverComponent(true));
    EXPECT_TRUE(viewless.EndMouseoverComponent());
    CameraParameters record;
    record.eye = Vector3(1, 2, 3);
    viewless.QueryCamera(record);
    EXPECT_EQ(record.eye, Vector3(1, 2, 3));
    EXPECT_FALSE(viewless.createSceneThumbnail(&record, 1, 1));
}

// The record takes the view point and the view's half-angles; what the view has no notion of
// stays as the caller set it, and applying the record again moves nothing.
TEST_F(Bridge, QueryThenApplyLeavesTheViewPoint) {
    LookAt(*gc, V3f(10, 20, 300), V3f(15, 25, 0), V3f(0, 1, 0));
    gc->Render();
    const orv::ViewPoint<float> before = viewPoint();

    CameraParameters record;
    record.orthoWidth = 7;
    record.orthoHeight = 8;
    record.projection = 1;
    record.autoOrthographic = true;
    record.reserved1 = 5;
    bridge->QueryCamera(record);
    EXPECT_EQ(record.eye, Vector3(10, 20, 300));
    EXPECT_EQ(record.center, Vector3(15, 25, 0));
    EXPECT_EQ(record.up, Vector3(before.up[0], before.up[1], before.up[2]));
    EXPECT_EQ(record.pivot, record.center);
    EXPECT_EQ(record.orthoBlend, 0.0);
    EXPECT_EQ(record.orthoWidth, 7);
    EXPECT_EQ(record.orthoHeight, 8);
    EXPECT_EQ(record.projection, 1);
    EXPECT_TRUE(record.autoOrthographic);
    EXPECT_EQ(record.reserved1, 5);
    EXPECT_EQ(record.leftAngle, record.rightAngle);
    EXPECT_EQ(record.topAngle, record.bottomAngle);
    // Half of the view's vertical field of view on each side of the line of sight.
    EXPECT_NEAR(record.topAngle, gc->getVisOptions().fieldOfView / 2.0, 1e-4);
    const double aspect = 64.0 / 48.0;
    const double halfY = record.topAngle * M_PI / 180.0;
    EXPECT_NEAR(std::tan(record.leftAngle * M_PI / 180.0), std::tan(halfY) * aspect, 1e-5);

    bridge->ApplyCamera(record);
    ExpectSameViewPoint(viewPoint(), before);

    record.eye = Vector3(10, 20, 200);
    bridge->ApplyCamera(record);
    EXPECT_EQ(viewPoint().eye[2], 200.0f);
}

// Up along the line of sight, or the eye on the centre, has no orientation: the view keeps its
// camera.
TEST_F(Bridge, ADegenerateRecordChangesNothing) {
    LookAt(*gc, V3f(0, 0, 100), V3f(0, 0, 0), V3f(0, 1, 0));
    const orv::ViewPoint<float> before = viewPoint();
    CameraParameters record;
    bridge->QueryCamera(record);
    CameraParameters alongSight = record;
    alongSight.eye = Vector3(0, 0, 50);
    alongSight.up = Vector3(0, 0, 3);
    bridge->ApplyCamera(alongSight);
    ExpectSameViewPoint(viewPoint(), before);
    CameraParameters onCentre = record;
    onCentre.eye = onCentre.center;
    bridge->ApplyCamera(onCentre);
    ExpectSameViewPoint(viewPoint(), before);
}

void ExpectMatrix(const ADevMatrix& rowVector, const glm::mat4& columnVector) {
    // glm keeps column vectors: its matrix is the transpose of the row-vector one.
    const ADevMatrix t = rowVector.Transposed();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(t[r][c], columnVector[c][r], 1e-5f * std::max(1.0f, std::fabs(t[r][c])))
                << r << "," << c;
}

TEST_F(Bridge, RecordsBecomeProjectionsAndViewMatrices) {
    CameraParameters record;
    record.eye = Vector3(10, -40, 25);
    record.center = Vector3(12, 3, 1);
    record.up = Vector3(0, 0, 1);
    record.projection = 1;
    record.orthoWidth = 200;
    record.orthoHeight = 100;
    AutoPtr<Vesk::Devices::ARenderCamera> camera(new Vesk::Devices::ARenderCamera);
    bridge->setCameraParameters(camera.Get(), &record);
    ASSERT_TRUE(camera->ProjectionMatrix());
    ExpectMatrix(camera->ProjectionMatrix()->Matrix(),
                 glm::orthoLH_ZO(-100.0f, 100.0f, -50.0f, 50.0f, 1.0f, 10000.0f));
    ASSERT_TRUE(camera->ViewMatrix());
    ExpectMatrix(camera->ViewMatrix()->Matrix(),
                 glm::lookAtLH(glm::vec3(10, -40, 25), glm::vec3(12, 3, 1), glm::vec3(0, 0, 1)));

    // The larger vertical half-angle, twice: 50 degrees, at the device's aspect ratio.
    record.projection = 0;
    record.topAngle = 20;
    record.bottomAngle = 25;
    bridge->setCameraParameters(camera.Get(), &record);
    ExpectMatrix(camera->ProjectionMatrix()->Matrix(),
                 glm::perspectiveLH_ZO(glm::radians(50.0f), 64.0f / 48.0f, 1.0f, 10000.0f));

    // Missing pointers leave the camera alone.
    const ADevMatrix kept = camera->ProjectionMatrix()->Matrix();
    record.topAngle = 40;
    bridge->setCameraParameters(camera.Get(), nullptr);
    bridge->setCameraParameters(nullptr, &record);
    EXPECT_TRUE(camera->ProjectionMatrix()->Matrix() == kept);
}

TEST_F(Bridge, AThumbnailIsNeverLargerThanTheView) {
    LookAt(*gc, V3f(0, 0, 50), V3f(0, 0, 0), V3f(0, 1, 0));
    CameraParameters record;
    bridge->QueryCamera(record);
    EXPECT_FALSE(bridge->createSceneThumbnail(&record, 65, 48));
    EXPECT_FALSE(bridge->createSceneThumbnail(&record, 64, 49));
    EXPECT_FALSE(bridge->createSceneThumbnail(nullptr, 8, 8));
    EXPECT_EQ(bridge->CreateSceneScreenshot(65, 48, record), nullptr);

    const auto full = bridge->createSceneThumbnail(&record, 64, 48);
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->Raster());
    EXPECT_EQ(full->Raster()->Width(), 64u);
    EXPECT_EQ(full->Raster()->Height(), 48u);
    Orbitra::DynamicIcon2D* icon = bridge->CreateSceneScreenshot(16, 12, record);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(bridge->DestroyIcon(icon));
}

// The CPU cast over the world's meshes: the nearest mesh along the ray, in the scene's
// coordinates (node matrices applied), the point on its triangle's plane.
TEST_F(Bridge, RaysHitTheNearestMeshOfTheScene) {
    const auto ground =
        fwscene::AddSolids(*gc, {{orv::ObjectInfo(101, 1), -50, -50, 0, 50, 50, 0}}, 1);
    Vector3 hit;
    ASSERT_TRUE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, -1), hit));
    EXPECT_NEAR(hit.x, 3, 1e-9);
    EXPECT_NEAR(hit.y, 4, 1e-9);
    EXPECT_NEAR(hit.z, 0, 1e-9);
    // The direction's length does not matter: still 100 units along it.
    ASSERT_TRUE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, -7), hit));
    EXPECT_NEAR((hit - Vector3(3, 4, 100)).Length(), 100.0, 1e-6);
    // Oblique: 100 units along (0.6, 0, -0.8) from height 80.
    ASSERT_TRUE(bridge->QueryRaySceneIntersection(Vector3(-30, 0, 80), Vector3(3, 0, -4), hit));
    EXPECT_NEAR(hit.x, 30, 1e-4);
    EXPECT_NEAR(hit.z, 0, 1e-4);

    Vector3 untouched(9, 9, 9);
    hit = untouched;
    EXPECT_FALSE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, 1), hit));
    EXPECT_FALSE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 0), Vector3(1, 0, 0), hit))
        << "a ray in the triangle's plane";
    EXPECT_FALSE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, 0), hit));
    EXPECT_EQ(hit, untouched);

    // A box added later but nearer wins; a node moved up 10 is hit where it is drawn.
    const auto box = fwscene::AddSolids(*gc, {{orv::ObjectInfo(208, 1), 0, 0, 0, 10, 10, 30}}, 2);
    ASSERT_TRUE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, -1), hit));
    EXPECT_NEAR(hit.z, 30, 1e-5);
    box->WorldMatrix(new Vesk::Objects::SharedMatrix(ADevMatrix::Translation(0, 0, 10)));
    ASSERT_TRUE(bridge->QueryRaySceneIntersection(Vector3(3, 4, 100), Vector3(0, 0, -1), hit));
    EXPECT_NEAR(hit.z, 40, 1e-5);
}

// Navigation row 0 is the bottom row of the widget: the tile ray of the mouse query goes through
// widget row 47 of 48, and the top row through widget row 0.
TEST_F(Bridge, NavigationRowsCountFromTheBottom) {
    LookAt(*gc, V3f(0, 0, 50), V3f(0, 0, 0), V3f(0, 1, 0));
    gc->Render();
    tiles->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& ray) {
        if (ray.direction[2] >= 0)
            return false;
        const float t = -ray.origin[2] / ray.direction[2];
        hit = Vesk::vec3<float>(ray.origin[0] + t * ray.direction[0],
                                ray.origin[1] + t * ray.direction[1], 0.0f);
        return true;
    };
    // The ground under widget row r lies at y = 50 tan(fov / 2) (1 - 2 r / 48); +y is up on the
    // screen for this camera.
    const double reach = 50.0 * std::tan(gc->getVisOptions().fieldOfView * M_PI / 360.0);
    Vector3 hit;
    ASSERT_TRUE(bridge->QueryMouseRaySceneIntersection(32, 0, Vector3(), Vector3(), hit));
    EXPECT_NEAR(hit.y, reach * (1.0 - 2.0 * 47.0 / 48.0), 1e-3);
    ASSERT_TRUE(bridge->QueryMouseRaySceneIntersection(32, 47, Vector3(), Vector3(), hit));
    EXPECT_NEAR(hit.y, reach, 1e-3);
    tiles->ray = nullptr;
    EXPECT_FALSE(bridge->QueryMouseRaySceneIntersection(32, 47, Vector3(), Vector3(), hit));

    // The cursor is placed the same way.
    orv::OrvOrbitraManager manager(&view, nullptr);
    orv::OrvVeskRenderer managed(&manager, &view, gc->Device());
    ASSERT_TRUE(managed.SetCursorPosition(10, 0));
    EXPECT_EQ(QCursor::pos(), view.mapToGlobal(QPoint(10, 47)));
    ASSERT_TRUE(managed.SetCursorPosition(20, 47));
    EXPECT_EQ(QCursor::pos(), view.mapToGlobal(QPoint(20, 0)));
}

// A view starts its navigation on its own bridge, which reads its camera and answers the
// mouse-over query through the camera operations; the view's end destroys the bridge's
// resources.
TEST(BridgeInAView, TheViewStartsItsNavigationOnTheBridge) {
    fwtest::App();
    fwscene::TilesScope scope;
    orv::VeskView view;
    view.resize(64, 48);
    ASSERT_TRUE(view.Initialize(SV_BIN_DIR L"", 1.0, true));
    orv::OrvOrbitraManager* manager = view.orbitraManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->isStarted());
    auto* bridge = dynamic_cast<orv::OrvVeskRenderer*>(manager->renderer());
    ASSERT_NE(bridge, nullptr);
    EXPECT_NE(bridge->resources(), nullptr);
    EXPECT_FALSE(bridge->LoadStringResource(95).empty());

    LookAt(*view.GetGC(), V3f(0, 0, 50), V3f(0, 0, 0), V3f(0, 1, 0));
    view.GetGC()->Render();
    fwscene::LastTiles()->ray = [](Vesk::vec3<float>& hit, const orv::Ray<3, float>& ray) {
        const float t = -ray.origin[2] / ray.direction[2];
        hit = Vesk::vec3<float>(ray.origin[0] + t * ray.direction[0],
                                ray.origin[1] + t * ray.direction[1], 0.0f);
        return ray.direction[2] < 0;
    };
    manager->cameraOperations()->GetCurrentCamera().eye = Vector3(0, 0, 50);
    Vector3 point, towardEye;
    ASSERT_TRUE(bridge->GetMouseoverComponent(Orbitra::Vector2(32.7, 23.2), point, towardEye));
    EXPECT_NEAR(point.z, 0.0, 1e-6);
    EXPECT_NEAR(towardEye.Length(), 1.0, 1e-9);
    const Vector3 back = (Vector3(0, 0, 50) - point).Normalized();
    EXPECT_NEAR(towardEye.Dot(back), 1.0, 1e-9);
    view.UnInitialize();
}

} // namespace orv_vesk_renderer_test
