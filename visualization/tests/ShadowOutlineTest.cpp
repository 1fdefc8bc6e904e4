// Shadows that match their casters: the light camera fitted to what the view sees, and a box on
// a wide plane whose shadow on llvmpipe starts at its foot, has its outline cast along the light
// and lies nowhere else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "RenderPassGL.h"
#include "Vesk/Stages.h"
#include "svvisual/Renderer/ShadowCameraFit.h"
#include "svvisual/Renderer/ShadowRenderer.h"

namespace shadow_outline_test {

using orv::ShadowCameraFit;
using namespace passtest;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::SharedMatrix;

namespace {

// The sample city's sun: low in the south-west, its light travelling north-east and down.
const V3 kSun(2.0f / 3.0f, 2.0f / 3.0f, -1.0f / 3.0f);

AutoPtr<vd::ARenderCamera> Perspective(const V3& eye, const V3& target, float fovYDegrees,
                                       float zNear, float zFar) {
    return AutoPtr<vd::ARenderCamera>(
        new vd::ARenderCamera(new SharedMatrix(ADevMatrix::LookAtMatrix(eye, target, {0, 0, 1})),
                              new SharedMatrix(ADevMatrix::ComputeFOVProjection(
                                  fovYDegrees * 3.14159265f / 180.0f, 1.0f, zNear, zFar))));
}

// Where a world point lands in a camera's clip space (x, y from -1 to 1, z from 0 to 1 inside).
V3 Clip(const vd::IRenderCamera& camera, const V3& p) {
    return (camera.ViewMatrix()->Matrix() * camera.ProjectionMatrix()->Matrix()).TransformPoint(p);
}

bool InsideClip(const V3& c, float slack) {
    return c.x >= -1 - slack && c.x <= 1 + slack && c.y >= -1 - slack && c.y <= 1 + slack &&
           c.z >= -slack && c.z <= 1 + slack;
}

// The points where the four corner rays of a square perspective view meet the plane z = 0,
// worked out from the eye, the target and the field of view alone.
std::vector<V3> GroundCorners(const V3& eye, const V3& target, float fovYDegrees) {
    const V3 f = (target - eye).Normalized();
    const V3 r = f.Cross(V3(0, 0, 1)).Normalized();
    const V3 u = r.Cross(f).Normalized();
    const float t = std::tan(fovYDegrees * 3.14159265f / 360.0f);
    std::vector<V3> out;
    for (float a : {-1.0f, 1.0f})
        for (float b : {-1.0f, 1.0f}) {
            const V3 ray = f + r * (a * t) + u * (b * t);
            out.push_back(eye + ray * (-eye.z / ray.z));
        }
    return out;
}

// A closed axis-aligned box of solid colour.
AutoPtr<vg::GeometryNode> SolidBox(vd::AVirtualDevice* dev, const V3& lo, const V3& hi,
                                   const V3& colour) {
    vd::VertexBufferBuilder b(vd::eBitPosition);
    auto corner = [&](int i) {
        return V3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    };
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
        for (int k : {0, 1, 2, 0, 2, 3})
            b.AddPosition(corner(f[k]));
    AutoPtr<vd::SimpleMesh> mesh(
        new vd::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    mesh->ModelBox(mesh->ComputeBox());
    return Node(mesh, Solid(dev, colour));
}

// A convex polygon of the plane z = 0, counter-clockwise.
struct Outline {
    std::vector<std::pair<double, double>> corners;

    // Signed distance: positive inside, negative outside.
    double distance(double x, double y) const {
        double inside = 1e300, outside = 1e300;
        bool in = true;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const auto [ax, ay] = corners[i];
            const auto [bx, by] = corners[(i + 1) % corners.size()];
            const double ex = bx - ax, ey = by - ay, len = std::hypot(ex, ey);
            const double side = (ex * (y - ay) - ey * (x - ax)) / len;
            in = in && side >= 0;
            inside = std::min(inside, side);
            const double t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (len * len), 0.0, 1.0);
            outside = std::min(outside, std::hypot(x - ax - t * ex, y - ay - t * ey));
        }
        return in ? inside : -outside;
    }
};

class ShadowOutlineGL : public visualtest::GLTest {};

} // namespace

TEST(ShadowCameraFit, MapSizeFollowsTheViewsLongerSide) {
    struct Case {
        unsigned width, height, size;
    } cases[] = {{1, 1, 1024},       {256, 256, 1024},  {1024, 768, 1024},  {1025, 10, 2048},
                 {1280, 720, 2048},  {720, 1280, 2048}, {1920, 1080, 2048}, {2560, 1440, 4096},
                 {7680, 4320, 4096}, {0, 0, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(ShadowCameraFit::MapSize(c.width, c.height), c.size)
            << c.width << " x " << c.height;
}

// A view of a small part of a wide world: the light camera sees every visible point and every
// caster between such a point and the light, over a window far smaller than the world.
TEST(ShadowCameraFit, CoversWhatTheViewSeesAndLittleMore) {
    const Vesk::Objects::SBox3 world({-500, -500, 0}, {500, 500, 30});
    const V3 eye(28, -22, 30), target(5, 4, 0);
    AutoPtr<vd::ARenderCamera> view = Perspective(eye, target, 50, 1, 2000);
    AutoPtr<vd::ARenderCamera> light = ShadowCameraFit::Fit(kSun, world, *view, 1024);
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->Direction().x, kSun.x, 1e-4);
    EXPECT_NEAR(light->Direction().z, kSun.z, 1e-4);

    std::vector<V3> seen = GroundCorners(eye, target, 50);
    seen.push_back(target);
    for (const V3& p : seen) {
        const V3 c = Clip(*light, p);
        EXPECT_TRUE(InsideClip(c, 1e-4f))
            << p.x << "," << p.y << "," << p.z << " -> " << c.x << "," << c.y << "," << c.z;
    }
    // Casters up the light from the visible ground, as far as the world reaches: the top of a
    // 30 m tower whose shadow falls on the target lies 90 m along the light from it.
    for (float height : {10.0f, 30.0f}) {
        const V3 caster = target - kSun * (height * 3.0f);
        EXPECT_NEAR(caster.z, height, 1e-3);
        EXPECT_TRUE(InsideClip(Clip(*light, caster), 1e-4f)) << height;
    }
    // The window: about as wide as the visible ground, not the world's 1.4 km.
    const ADevMatrix& p = light->ProjectionMatrix()->Matrix();
    const float width = 2.0f / std::fabs(p.m[0][0]), height = 2.0f / std::fabs(p.m[1][1]);
    EXPECT_LT(width, 300.0f);
    EXPECT_LT(height, 300.0f);
    // A view of the whole world from high above: the light camera sees all of it.
    AutoPtr<vd::ARenderCamera> whole =
        ShadowCameraFit::Fit(kSun, world, *Perspective({0, 0, 3000}, {0, 1, 0}, 50, 1, 5000), 1024);
    ASSERT_TRUE(whole);
    for (int i = 0; i < 8; ++i) {
        const V3 corner(i & 1 ? 500 : -500, i & 2 ? 500 : -500, i & 4 ? 30 : 0);
        EXPECT_TRUE(InsideClip(Clip(*whole, corner), 1e-4f)) << i;
    }
}

TEST(ShadowCameraFit, NoCameraForAViewOfNothingOrAnEmptyWorld) {
    const Vesk::Objects::SBox3 world({-500, -500, 0}, {500, 500, 30});
    AutoPtr<vd::ARenderCamera> sky = Perspective({0, 0, 100}, {0, 100, 200}, 50, 1, 2000);
    EXPECT_FALSE(ShadowCameraFit::Fit(kSun, world, *sky, 1024)) << "looking up into the sky";
    AutoPtr<vd::ARenderCamera> away = Perspective({0, 0, 10}, {0, 5, 10}, 50, 1, 2000);
    EXPECT_TRUE(ShadowCameraFit::Fit(kSun, world, *away, 1024));
    EXPECT_FALSE(ShadowCameraFit::Fit(kSun, Vesk::Objects::SBox3(), *away, 1024));
    EXPECT_FALSE(ShadowCameraFit::Fit(V3(0, 0, 0), world, *away, 1024));
}

// A view that pans by a hair keeps its light camera, so that a still or slowly moving view keeps
// its shadow edges in place; a real move gives a new one.
TEST(ShadowCameraFit, SmallPansKeepTheLightCamera) {
    const Vesk::Objects::SBox3 world({-500, -500, 0}, {500, 500, 30});
    auto fitted = [&](float dx) {
        AutoPtr<vd::ARenderCamera> view =
            Perspective(V3(28 + dx, -22, 30), V3(5 + dx, 4, 0), 50, 1, 2000);
        AutoPtr<vd::ARenderCamera> light = ShadowCameraFit::Fit(kSun, world, *view, 1024);
        return light->ViewMatrix()->Matrix() * light->ProjectionMatrix()->Matrix();
    };
    EXPECT_TRUE(fitted(0.0f) == fitted(0.001f));
    EXPECT_FALSE(fitted(0.0f) == fitted(20.0f));
}

// A 4 x 4 x 6 box on a plane a kilometre wide, seen obliquely at 256 x 256 under the low sun:
// the ground darkens exactly inside the box's outline cast along the light (its foot and its top
// shifted by 2 units a unit of height towards north-east), from the foot on, and nowhere else.
TEST_F(ShadowOutlineGL, BoxOnAWidePlaneCastsItsOutlineAlongTheLight) {
    orv::ShadowRenderer shadow{AutoPtr<vd::AVirtualDevice>(dev)};
    ASSERT_TRUE(shadow.hasGraph());
    shadow.setLightDirection(kSun);
    AutoPtr<vg::ARenderList> world(new vg::ARenderList);
    AutoPtr<vg::GeometryNode> ground =
        Node(Quad(-500, -500, 500, 500, 0.0f), Solid(dev, V3(0, 1, 0)));
    AutoPtr<vg::GeometryNode> box = SolidBox(dev, V3(-2, -2, 0), V3(2, 2, 6), V3(1, 0, 0));
    world->Insert(ground.Get());
    world->Insert(box.Get());
    const unsigned size = 256;
    AutoPtr<vd::ARenderCamera> camera = Perspective({28, -22, 30}, {5, 4, 0}, 50, 1, 2000);
    AutoPtr<vd::ATarget> target = dev->CreateRenderTarget(size, size, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(size, size);
    vd::ATarget* targets[] = {target.Get()};
    dev->SetRenderTargets(1, targets, depth.Get());
    dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 1, 1));
    AutoPtr<vg::Draw3dStage> stage(new vg::Draw3dStage(dev));
    ASSERT_TRUE(stage->Initialize(true));
    vd::ParameterValues& a = stage->Arguments();
    a.AsObject(a.IndexOf(L"World"), world.Get());
    a.AsObject(a.IndexOf(L"Camera"), camera.Get());
    a.AsObject(a.IndexOf(L"Target"), target.Get());
    a.AsObject(a.IndexOf(L"DepthStencil"), depth.Get());
    dev->PushRasterizerState();
    dev->BindRasterizerState(new vd::FillNoCull);
    ASSERT_TRUE(stage->Run(0.0));
    dev->PopRasterizerState();
    const std::vector<uint32_t> plain = svvisualtest::ReadWords(target.Get());
    shadow.render(target, depth, AutoPtr<vd::IRenderCamera>(camera.Get()), world.Get());
    const std::vector<uint32_t> shaded = svvisualtest::ReadWords(target.Get());
    ASSERT_EQ(plain.size(), std::size_t(size) * size);
    ASSERT_EQ(shaded.size(), plain.size());

    // The outline: the box's foot [-2, 2] x [-2, 2] and its top shifted by 6 x (2, 2).
    const Outline outline{{{-2, -2}, {2, -2}, {14, 10}, {14, 14}, {10, 14}, {-2, 2}}};
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    camera->Apply(*ctx);
    const uint32_t green = 0xFF00FF00u;
    auto word = [&](const std::vector<uint32_t>& px, int x, int y) {
        return px[std::size_t(y) * size + std::size_t(x)];
    };
    // Half a metre of slack at the outline: four texels of the fitted map and three pixels.
    const double margin = 0.5;
    int shadowed = 0, lit = 0, wrong = 0;
    std::ostringstream report;
    for (double y = -12; y <= 30; y += 0.25)
        for (double x = -12; x <= 30; x += 0.25) {
            Vesk::vec3<float> s;
            if (!ctx->Project(V3(float(x), float(y), 0), size, size, &s))
                continue;
            const int px = int(s.x), py = int(s.y);
            if (px < 1 || py < 1 || px + 1 >= int(size) || py + 1 >= int(size))
                continue;
            // Ground in view: the frame without shadows is the ground's green all around.
            bool open = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    open = open && word(plain, px + dx, py + dy) == green;
            if (!open)
                continue;
            const double d = outline.distance(x, y);
            if (std::fabs(d) < margin)
                continue;
            const int g = int((word(shaded, px, py) >> 8) & 0xFF);
            const int r = int(word(shaded, px, py) & 0xFF),
                      b = int((word(shaded, px, py) >> 16) & 0xFF);
            // In shadow the ground is darkened towards black by 0.6: 255 x 0.4.
            const bool ok = r == 0 && b == 0 && (d > 0 ? std::abs(g - 102) <= 4 : g == 255);
            (d > 0 ? shadowed : lit)++;
            if (!ok && ++wrong <= 10)
                report << "\n  (" << x << ", " << y << ") " << (d > 0 ? "in" : "out of")
                       << " the shadow by " << std::fabs(d) << " m: green " << g;
        }
    EXPECT_GT(shadowed, 500);
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(wrong, 0) << wrong << " ground points wrong of " << shadowed + lit << report.str();

    // At the foot: the ground a few decimetres from the walls away from the sun is dark, the
    // ground as close to the walls towards the sun is not.
    struct Foot {
        float x, y;
        bool dark;
    } feet[] = {{2.6f, 0.0f, true}, {2.6f, 1.5f, true},   {0.0f, 2.6f, true},
                {1.5f, 2.6f, true}, {0.0f, -2.6f, false}, {-1.0f, -2.6f, false}};
    int darkFeet = 0, litFeet = 0;
    for (const Foot& f : feet) {
        Vesk::vec3<float> s;
        if (!ctx->Project(V3(f.x, f.y, 0), size, size, &s) ||
            word(plain, int(s.x), int(s.y)) != green)
            continue; // hidden behind the box from this eye
        const int g = int((word(shaded, int(s.x), int(s.y)) >> 8) & 0xFF);
        if (f.dark)
            EXPECT_NEAR(g, 102, 4) << "foot at " << f.x << "," << f.y;
        else
            EXPECT_EQ(g, 255) << "foot at " << f.x << "," << f.y;
        (f.dark ? darkFeet : litFeet)++;
    }
    EXPECT_GE(darkFeet, 2);
    EXPECT_GE(litFeet, 2);
}

} // namespace shadow_outline_test
