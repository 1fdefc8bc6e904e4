// The graphics-layer and Qt overlay renderers, drawing into an offscreen target on the GL device
// (llvmpipe through EGL, surfaceless). The host renderer is derived here as the application's
// view renderer derives it, over the navigation resources.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include "ManagerSupport.h"
#include "NavSupport.h"
#include "Vesk/Device.h"
#include "Vesk/Textures.h"
#include "svnavui/Core/facetron/Facetron.h"
#include "svnavui/Core/runtime/Icons.h"
#include "svnavui/Core/runtime/QtVeskRenderer.h"
#include "svnavui/Core/toolbar/NavigationBar.h"
#include "svnavui/Core/toolbar/Toolbar.h"
#include "svnavui/OrvOrbitraManager.h"
#include "svnavui/OrvResources.h"
#include "svtest/Process.h"
#include "svtest/TempDir.h"

using namespace Orbitra;
using Vesk::Devices::AVirtualDevice;
using Vesk::Objects::AutoPtr;

namespace {

constexpr unsigned kSide = 64;

AVirtualDevice* GLDevice() {
    static AutoPtr<AVirtualDevice> device = [] {
        Vesk::Devices::Sys::Initialize();
        return Vesk::Devices::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10",
                                                       Vesk::Devices::eFormatRGBA8);
    }();
    return device.Get();
}

// The application's view renderer as far as these tests need it.
class HostRenderer : public QtVeskRenderer {
public:
    explicit HostRenderer(AVirtualDevice* device) : QtVeskRenderer(device) {}
    using QtVeskRenderer::IsFrontFacingTriangle;

    std::map<TextureID, QList<QImage>> images; // replaces the resources' images of an id
    std::map<TextureID, int> imageRequests;
    QObject view;

    QList<QImage> AcquireImages(TextureID id) override {
        ++imageRequests[id];
        auto it = images.find(id);
        return it != images.end() ? it->second : resources.AcquireImages(id);
    }
    std::wstring LoadStringResource(int id) override { return resources.LoadStringResource(id); }
    DynamicIcon2D* CreateSceneScreenshot(int, int, const CameraParameters&) override {
        return nullptr;
    }
    bool QueryRaySceneIntersection(const Vector3&, const Vector3&, Vector3&) override {
        return false;
    }
    bool SetCursorPosition(int, int) override { return false; }
    bool OpenMenu(MenuID) override { return false; }
    bool OpenUCSMenu(int, int) override { return false; }
    using QtVeskRenderer::CalculateLineQuads;
    using QtVeskRenderer::GenerateTextureFromImages;

protected:
    bool SetCursorIcon(CursorID id) override { return resources.SetCursorIcon(&view, id); }

private:
    orv::OrvResources resources;
};

QImage Filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

class OverlayRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        navtest::App();
        dev = GLDevice();
        ASSERT_NE(dev, nullptr) << "no OpenGL 4.5 device through EGL: "
                                << Vesk::Objects::ToUtf8(Vesk::Devices::Sys::LastError());
        color = dev->CreateRenderTarget(kSide, kSide, 1, Vesk::Devices::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSide, kSide);
        Vesk::Devices::ATarget* targets[] = {color.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
        dev->Clear(Vesk::Devices::eClearColor | Vesk::Devices::eClearDepth,
                   Vesk::vec4<float>(0, 0, 1, 1), 1.0f);
        renderer.reset(new HostRenderer(dev));
        ASSERT_TRUE(renderer->Create());
        camera.eye = Vector3(0, 0, 10);
        camera.center = Vector3(0, 0, 0);
        camera.up = Vector3(0, 1, 0);
    }
    void TearDown() override {
        if (renderer)
            renderer->Destroy();
        renderer.reset();
    }

    // The pixel at (x, y) with y counted upwards, as (r, g, b, a) bytes.
    QColor At(int x, int y) {
        std::vector<uint8_t> pixels;
        unsigned pitch = 0;
        EXPECT_TRUE(dev->ReadTarget(color.Get(), &pixels, &pitch));
        const uint8_t* p = pixels.data() + size_t(kSide - 1 - y) * pitch + size_t(x) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    }
    bool Covered(int x, int y) { return At(x, y) != QColor(0, 0, 255, 255); }

    Box2 Whole() const { return Box2(Vector2(32, 32), Vector2(32, 32)); }

    AVirtualDevice* dev = nullptr;
    AutoPtr<Vesk::Devices::ATarget> color, depth;
    std::unique_ptr<HostRenderer> renderer;
    CameraParameters camera;
};

constexpr TextureID kWhite = 170;
constexpr TextureID kHalfRed = 171;
constexpr TextureID kMissing = 172;

} // namespace

TEST_F(OverlayRenderer, IconBoxIsSnappedToWholePixels) {
    renderer->images[kWhite] = {Filled(16, 16, Qt::white)};
    ASSERT_TRUE(renderer->LoadTexture(kWhite));
    ResourceIcon2D icon(kWhite);
    icon.SetBox(Box2(Vector2(10.7, 20.2), Vector2(8, 8)));
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->Render(&icon));
    ASSERT_TRUE(renderer->EndRender());
    // Left edge floor(2.7) = 2, bottom floor(12.2) = 12, 16 pixels each way.
    const struct {
        int x, y;
        bool covered;
    } cases[] = {{2, 12, true},   {17, 27, true},  {1, 20, false}, {18, 20, false},
                 {10, 11, false}, {10, 28, false}, {10, 20, true}};
    for (const auto& c : cases)
        EXPECT_EQ(Covered(c.x, c.y), c.covered) << c.x << "," << c.y;
    EXPECT_EQ(At(10, 20), QColor(255, 255, 255, 255));
}

TEST_F(OverlayRenderer, OpacityAboveOneStacksLayers) {
    // Half-transparent red drawn over blue three times with alphas 1, 1 and 0.5:
    // red 0.5, then 0.5 + 0.5 * 0.5 = 0.75, then 0.25 + 0.75 * 0.75 = 0.8125 (207);
    // blue 0.5, 0.25, then 0.25 * 0.75 = 0.1875 (48).
    renderer->images[kHalfRed] = {Filled(4, 4, QColor(255, 0, 0, 128))};
    ASSERT_TRUE(renderer->LoadTexture(kHalfRed));
    ResourceIcon2D icon(kHalfRed);
    icon.SetBox(Box2(Vector2(32, 32), Vector2(8, 8)));
    icon.SetOpacity(2.5);
    ResourceIcon2D none(kHalfRed);
    none.SetBox(Box2(Vector2(8, 8), Vector2(4, 4)));
    none.SetOpacity(0.0);
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->Render(&icon));
    EXPECT_FALSE(renderer->Render(&none));
    ASSERT_TRUE(renderer->EndRender());
    const QColor c = At(32, 32);
    EXPECT_NEAR(c.red(), 207, 2);
    EXPECT_EQ(c.green(), 0);
    EXPECT_NEAR(c.blue(), 48, 2);
    EXPECT_FALSE(Covered(8, 8));

    // ImageMagick's composite of the same layers over the same background agrees to 1/255.
    const std::string layer = "xc:rgba(255,0,0," + std::to_string(128 / 255.0) + ")";
    const std::string half = "xc:rgba(255,0,0," + std::to_string(64 / 255.0) + ")";
    const svtest::ProcessResult peer = svtest::RunProcess(
        {"convert", "-size", "1x1",        "xc:blue",    "(",          "-size", "1x1",
         layer,     ")",     "-compose",   "over",       "-composite", "(",     "-size",
         "1x1",     layer,   ")",          "-composite", "(",          "-size", "1x1",
         half,      ")",     "-composite", "-depth",     "8",          "txt:-"});
    ASSERT_EQ(peer.exitCode, 0);
    int r = -1, g = -1, b = -1;
    const size_t open = peer.out.find("0,0: (");
    ASSERT_NE(open, std::string::npos) << peer.out;
    ASSERT_EQ(std::sscanf(peer.out.c_str() + open, "0,0: (%d,%d,%d", &r, &g, &b), 3);
    EXPECT_NEAR(c.red(), r, 1);
    EXPECT_NEAR(c.green(), g, 1);
    EXPECT_NEAR(c.blue(), b, 1);
}

TEST_F(OverlayRenderer, PassesDoNotNest) {
    EXPECT_FALSE(renderer->EndRender());
    EXPECT_FALSE(renderer->BeginRender(Box2(Vector2(32, 32), Vector2(0.5, 32)), camera,
                                       Renderer::RenderModeScreen));
    EXPECT_FALSE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScene));
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_FALSE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    // The open pass is intact: it still draws.
    const float line[] = {4, 40.5f, 0, 60, 40.5f, 0};
    Renderer::MaterialParams red;
    red.color[1] = red.color[2] = 0.0f;
    red.drawMode = Renderer::DrawFilledOnTop;
    EXPECT_TRUE(renderer->RenderGeometry(2, line, nullptr, &red));
    EXPECT_TRUE(renderer->EndRender());
    EXPECT_FALSE(renderer->EndRender());
    EXPECT_EQ(At(30, 40), QColor(255, 0, 0, 255));
}

TEST_F(OverlayRenderer, GeometryCounts) {
    Renderer::MaterialParams material;
    material.drawMode = Renderer::DrawFilledTwoSidedOnTop;
    const float six[18] = {};
    const float line[] = {0, 10.5f, 0, 63, 10.5f, 0};
    EXPECT_FALSE(renderer->RenderGeometry(2, line, nullptr, &material)); // outside a pass
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_FALSE(renderer->RenderGeometry(6, six, nullptr, &material));
    EXPECT_FALSE(renderer->RenderGeometry(2, nullptr, nullptr, &material));
    EXPECT_FALSE(renderer->RenderGeometry(2, line, nullptr, nullptr));
    EXPECT_TRUE(renderer->RenderGeometry(2, line, nullptr, &material));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_EQ(At(20, 10), QColor(255, 255, 255, 255));
    EXPECT_FALSE(Covered(20, 12));
}

TEST_F(OverlayRenderer, WireModeOutlinesFrontFacingQuadsOnly) {
    // The eye looks down on the plane from +z. Corners running (0,0) (0,1) (1,1) (1,0) pass the
    // front-face test; the same square the other way round does not.
    // Edges on pixel centres, so that each lands on one column or row.
    const float front[] = {10.5f, 10.5f, 0, 10.5f, 30.5f, 0, 30.5f, 30.5f, 0, 30.5f, 10.5f, 0};
    const float back[] = {40.5f, 10.5f, 0, 59.5f, 10.5f, 0, 59.5f, 30.5f, 0, 40.5f, 30.5f, 0};
    Renderer::MaterialParams wire;
    wire.drawMode = Renderer::DrawWire;
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(4, front, nullptr, &wire));
    EXPECT_TRUE(renderer->RenderGeometry(4, back, nullptr, &wire));
    ASSERT_TRUE(renderer->EndRender());
    int frontEdge = 0, backEdge = 0;
    for (int y = 12; y < 28; ++y) {
        frontEdge += Covered(10, y);
        backEdge += Covered(40, y) + Covered(59, y);
    }
    EXPECT_GT(frontEdge, 10);
    EXPECT_EQ(backEdge, 0);
    EXPECT_FALSE(Covered(20, 20)); // outline only
}

// Draws of more than four corners share one pair of buffers that each draw fills anew: every
// draw shows its own corners and its own outline indices, and drawing the frame again makes
// and deletes no GL buffer.
TEST_F(OverlayRenderer, LargerDrawsStreamThroughReusedBuffers) {
    // Two quads per draw, each running (x0,y0) (x0,y1) (x1,y1) (x1,y0), which faces the eye;
    // a negative width runs the other way round.
    auto quads = [](std::initializer_list<std::array<float, 4>> boxes) {
        std::vector<float> corners;
        for (const auto& b : boxes) {
            const float x1 = b[0] + b[2], y1 = b[1] + b[3];
            for (float c : {b[0], b[1], 0.0f, b[0], y1, 0.0f, x1, y1, 0.0f, x1, b[1], 0.0f})
                corners.push_back(c);
        }
        return corners;
    };
    const std::vector<float> left = quads({{2, 2, 10, 10}, {2, 20, 10, 10}});
    const std::vector<float> right = quads({{40, 2, 10, 10}, {40, 20, 10, 10}});
    const std::vector<float> outlined = quads({{4.5f, 36.5f, 10, 10}, {18.5f, 36.5f, 10, 10}});
    const std::vector<float> mixed = quads({{36.5f, 36.5f, 10, 10}, {60.5f, 36.5f, -10, 10}});
    Renderer::MaterialParams red, green, wire;
    red.color[1] = red.color[2] = 0.0f;
    green.color[0] = green.color[2] = 0.0f;
    wire.drawMode = Renderer::DrawWire;
    auto frame = [&] {
        ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
        EXPECT_TRUE(renderer->RenderGeometry(8, left.data(), nullptr, &red));
        EXPECT_TRUE(renderer->RenderGeometry(8, right.data(), nullptr, &green));
        EXPECT_TRUE(renderer->RenderGeometry(8, outlined.data(), nullptr, &wire));
        EXPECT_TRUE(renderer->RenderGeometry(8, mixed.data(), nullptr, &wire));
        ASSERT_TRUE(renderer->EndRender());
    };
    frame();
    for (int y : {7, 25}) {
        EXPECT_EQ(At(7, y), QColor(255, 0, 0, 255)) << y;
        EXPECT_EQ(At(45, y), QColor(0, 255, 0, 255)) << y;
    }
    for (int x : {4, 18, 36})
        EXPECT_TRUE(Covered(x, 41)) << x;
    EXPECT_FALSE(Covered(9, 41));  // outlines only
    EXPECT_FALSE(Covered(50, 41)); // the quad facing away has no outline
    EXPECT_FALSE(Covered(60, 41));

    dev->SetTracing(true);
    dev->TakeTrace();
    frame();
    const std::vector<std::string> trace = dev->TakeTrace();
    dev->SetTracing(false);
    for (const std::string& call : trace) {
        EXPECT_NE(call.rfind("CreateBuffer", 0), 0u) << call;
        EXPECT_NE(call.rfind("Delete", 0), 0u) << call;
    }
    EXPECT_EQ(At(45, 25), QColor(0, 255, 0, 255));
}

// The three forms of the front-face test agree, on the corners the wire test draws: running
// (0,0) (0,1) (1,1) on the plane faces the eye above it, the other way round does not.
TEST_F(OverlayRenderer, FrontFaceTestTakesCornersInEveryForm) {
    struct Case {
        float a[3], b[3], c[3];
        bool front;
    };
    const Case cases[] = {
        {{10.5f, 10.5f, 0}, {10.5f, 30.5f, 0}, {30.5f, 30.5f, 0}, true},
        {{30.5f, 30.5f, 0}, {10.5f, 30.5f, 0}, {10.5f, 10.5f, 0}, false},
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, false}, // no area: faces nowhere
    };
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    for (const Case& c : cases) {
        const Vector3 a(c.a[0], c.a[1], c.a[2]), b(c.b[0], c.b[1], c.b[2]),
            v(c.c[0], c.c[1], c.c[2]);
        EXPECT_EQ(renderer->IsFrontFacingTriangle(a, b, v), c.front);
        EXPECT_EQ(renderer->IsFrontFacingTriangle(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2],
                                                  c.c[0], c.c[1], c.c[2]),
                  c.front);
        EXPECT_EQ(renderer->IsFrontFacingTriangle(c.a, c.b, c.c), c.front);
    }
    EXPECT_FALSE(renderer->IsFrontFacingTriangle(nullptr, cases[0].b, cases[0].c));
    ASSERT_TRUE(renderer->EndRender());
}

TEST_F(OverlayRenderer, DepthTestedFillsHideBehindNearerOnes) {
    // In a screen pass a larger z lies nearer. The far quad is hidden where the near one was
    // drawn with depth, and shows through in the mode without depth.
    const float nearQuad[] = {0, 0, 0.5f, 0, 64, 0.5f, 32, 64, 0.5f, 32, 0, 0.5f};
    const float farLeft[] = {8, 8, 0, 8, 24, 0, 24, 24, 0, 24, 8, 0};
    Renderer::MaterialParams red, green, greenNoDepth;
    red.color[1] = red.color[2] = 0.0f;
    green.color[0] = green.color[2] = 0.0f;
    greenNoDepth = green;
    greenNoDepth.drawMode = Renderer::DrawFilledNoDepth;
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(4, nearQuad, nullptr, &red));
    EXPECT_TRUE(renderer->RenderGeometry(4, farLeft, nullptr, &green));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_EQ(At(16, 16), QColor(255, 0, 0, 255));
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(4, farLeft, nullptr, &greenNoDepth));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_EQ(At(16, 16), QColor(0, 255, 0, 255));
}

TEST_F(OverlayRenderer, BoxesPastTheTargetKeepTheirPixels) {
    renderer->images[kWhite] = {Filled(4, 4, Qt::white)};
    ASSERT_TRUE(renderer->LoadTexture(kWhite));
    ResourceIcon2D icon(kWhite);
    // A box sticking 10 pixels out past the left edge: box x 15 is target pixel 5.
    icon.SetBox(Box2(Vector2(15.5, 20.5), Vector2(0.5, 0.5)));
    ASSERT_TRUE(renderer->BeginRender(Box2(Vector2(22, 32), Vector2(32, 32)), camera,
                                      Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->Render(&icon));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_TRUE(Covered(5, 20));
    EXPECT_FALSE(Covered(4, 20));
    EXPECT_FALSE(Covered(6, 20));
    EXPECT_FALSE(Covered(15, 20));

    // A box twice as wide as the target, 32 pixels past each side: box x 40 is pixel 8.
    icon.SetBox(Box2(Vector2(40.5, 40.5), Vector2(0.5, 0.5)));
    ASSERT_TRUE(renderer->BeginRender(Box2(Vector2(32, 32), Vector2(64, 32)), camera,
                                      Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->Render(&icon));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_TRUE(Covered(8, 40));
    EXPECT_FALSE(Covered(7, 40));
    EXPECT_FALSE(Covered(9, 40));

    // A box wider than the target and wholly beside it is refused.
    EXPECT_FALSE(renderer->BeginRender(Box2(Vector2(-200, 32), Vector2(64, 32)), camera,
                                       Renderer::RenderModeScreen));
}

TEST_F(OverlayRenderer, AMissingImageIsAskedForOnceUntilReleased) {
    renderer->images[kMissing] = {};
    EXPECT_FALSE(renderer->LoadTexture(kMissing));
    EXPECT_FALSE(renderer->LoadTexture(kMissing));
    EXPECT_EQ(renderer->imageRequests[kMissing], 1);
    renderer->ReleaseTexture(kMissing);
    EXPECT_FALSE(renderer->LoadTexture(kMissing));
    EXPECT_EQ(renderer->imageRequests[kMissing], 2);
    EXPECT_FALSE(renderer->LoadTexture(kNoTexture));
    ResourceIcon2D icon(kMissing);
    icon.SetBox(Box2(Vector2(10, 10), Vector2(4, 4)));
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_FALSE(renderer->Render(&icon));
    ASSERT_TRUE(renderer->EndRender());
}

TEST_F(OverlayRenderer, MarkerMeshes) {
    const Vesk::Devices::SimpleMesh* sphere = renderer->SphereMesh();
    const Vesk::Devices::SimpleMesh* rings = renderer->RingMesh();
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(sphere->VertexCount(), 182u);
    EXPECT_EQ(sphere->PrimitiveCount(), 360u);
    EXPECT_EQ(rings->VertexCount(), 3u * 448u);
    EXPECT_EQ(rings->PrimitiveCount(), 3u * 896u);
    // Every sphere position lies on the radius 0.4.
    for (uint32_t v = 0; v < sphere->VertexCount(); ++v) {
        const Vesk::vec3<float> p = sphere->Position(v);
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 0.4, 1e-5) << v;
    }
    ResourceIcon3D marker(0), unknown(2);
    EXPECT_FALSE(renderer->Render(&marker)); // outside a pass
    // A sphere of radius 0.4 * 5 = 2 at the origin, 10 away, seen through 45 degrees up and down
    // (half the view, 10 * tan 45 = 10, over 32 pixels): about 6 pixels about the centre.
    camera.leftAngle = camera.rightAngle = camera.topAngle = camera.bottomAngle = 45.0;
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModePerspective));
    EXPECT_FALSE(renderer->Render(&unknown));
    marker.SetSize(5);
    EXPECT_TRUE(renderer->Render(&marker));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_EQ(At(32, 32), QColor(255, 255, 255, 255));
    EXPECT_TRUE(Covered(36, 32));
    EXPECT_FALSE(Covered(40, 32));
    EXPECT_FALSE(Covered(32, 24));
}

// Tells of every pass and draw it is set on, with what each draw hands the layer.
class DrawLog : public OverlayDrawRecorder {
public:
    struct Draw {
        std::vector<float> positions, texcoords;
        std::vector<uint32_t> indices;
        bool lines = false;
        const Vesk::Devices::SimpleMesh* mesh = nullptr;
        float color[3], opacity;
        bool textured = false;
        float worldScale = 0;
        Renderer::DrawMode mode;
        std::wstring blend;
    };
    std::vector<std::pair<Vesk::vec4<int>, bool>> passes;
    std::vector<Draw> draws;

    void OnBeginPass(const Vesk::vec4<int>& viewport, bool clearsDepth) override {
        passes.emplace_back(viewport, clearsDepth);
    }
    void OnDraw(const OverlayDraw& d) override {
        Draw r;
        if (d.positions)
            r.positions.assign(d.positions, d.positions + 3 * d.count);
        if (d.texcoords)
            r.texcoords.assign(d.texcoords, d.texcoords + 2 * d.count);
        if (d.indices)
            r.indices.assign(d.indices, d.indices + d.indexCount);
        r.lines = d.lines;
        r.mesh = d.mesh;
        std::copy(d.color, d.color + 3, r.color);
        r.opacity = d.opacity;
        r.textured = d.texture != nullptr;
        r.worldScale = d.world->m[0][0];
        r.mode = d.mode;
        r.blend = d.blend;
        draws.push_back(r);
    }
};

TEST_F(OverlayRenderer, ADrawRecorderIsToldOfEveryPassAndDrawUntilItIsRemoved) {
    DrawLog log;
    renderer->SetDrawRecorder(&log);
    renderer->images[kWhite] = {Filled(16, 16, Qt::white)};
    ASSERT_TRUE(renderer->LoadTexture(kWhite));
    ResourceIcon2D icon(kWhite);
    icon.SetBox(Box2(Vector2(20, 20), Vector2(8, 8)));
    icon.SetOpacity(0.5);
    const float line[6] = {1, 2, 0, 30, 40, 0};
    Renderer::MaterialParams red;
    red.color[1] = red.color[2] = 0.0f;
    // A box of 32 x 16 pixels at the bottom right: rows from the top 48 to 64.
    const Box2 corner(Vector2(48, 8), Vector2(16, 8));
    ASSERT_TRUE(renderer->BeginRender(corner, camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(2, line, nullptr, &red));
    EXPECT_TRUE(renderer->Render(&icon));
    ASSERT_TRUE(renderer->EndRender());
    ResourceIcon3D marker(0);
    marker.SetSize(5);
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModePerspective));
    EXPECT_TRUE(renderer->Render(&marker));
    ASSERT_TRUE(renderer->EndRender());

    ASSERT_EQ(log.passes.size(), 2u);
    EXPECT_EQ(log.passes[0].first, Vesk::vec4<int>(32, 48, 64, 64));
    EXPECT_FALSE(log.passes[0].second);
    EXPECT_EQ(log.passes[1].first, Vesk::vec4<int>(0, 0, 64, 64));
    EXPECT_TRUE(log.passes[1].second); // the perspective pass clears depth first
    ASSERT_EQ(log.draws.size(), 3u);
    const DrawLog::Draw& l = log.draws[0];
    EXPECT_EQ(l.positions, std::vector<float>(line, line + 6));
    EXPECT_TRUE(l.texcoords.empty());
    EXPECT_EQ(l.indices, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(l.lines);
    EXPECT_EQ(l.mesh, nullptr);
    EXPECT_EQ(l.color[0], 1.0f);
    EXPECT_EQ(l.color[1], 0.0f);
    EXPECT_EQ(l.opacity, 1.0f);
    EXPECT_FALSE(l.textured);
    EXPECT_EQ(l.blend, L"BlendOff");
    EXPECT_EQ(l.mode, Renderer::DrawFilled);
    // The icon: a quad of its snapped box as two triangles, its colour premultiplied by its
    // opacity, blended as premultiplied colour over what is there.
    const DrawLog::Draw& i = log.draws[1];
    EXPECT_EQ(i.positions, (std::vector<float>{12, 12, 0, 12, 28, 0, 28, 28, 0, 28, 12, 0}));
    EXPECT_EQ(i.texcoords, (std::vector<float>{0, 1, 0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(i.indices, (std::vector<uint32_t>{0, 1, 3, 3, 1, 2}));
    EXPECT_FALSE(i.lines);
    EXPECT_TRUE(i.textured);
    EXPECT_EQ(i.color[0], 0.5f);
    EXPECT_EQ(i.opacity, 0.5f);
    EXPECT_EQ(i.blend, L"BlendOver");
    EXPECT_EQ(i.mode, Renderer::DrawFilledTwoSidedOnTop);
    const DrawLog::Draw& m = log.draws[2];
    EXPECT_EQ(m.mesh, renderer->SphereMesh());
    EXPECT_TRUE(m.positions.empty());
    EXPECT_EQ(m.worldScale, 5.0f);

    renderer->SetDrawRecorder(nullptr);
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(2, line, nullptr, &red));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_EQ(log.passes.size(), 2u);
    EXPECT_EQ(log.draws.size(), 3u);
}

TEST_F(OverlayRenderer, SizeChainsMakeLevelledTextures) {
    const QList<QImage> chain = {Filled(32, 32, Qt::red), Filled(16, 16, Qt::green),
                                 Filled(8, 8, Qt::blue), Filled(4, 4, Qt::white)};
    VeskRenderer::TexturePtr texture = renderer->GenerateTextureFromImages(chain);
    ASSERT_TRUE(texture);
    auto* simple = dynamic_cast<Vesk::Devices::ASimpleTexture*>(texture->Raster().Get());
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(simple->Levels(), 4u);
    EXPECT_EQ(simple->LevelWidth(3), 4u);
    // FCarrows@ of the resources is such a chain.
    EXPECT_TRUE(renderer->LoadTexture(13));
    EXPECT_EQ(renderer->CreateImageData(192), nullptr);
    std::unique_ptr<PixelIcon2D> data(renderer->CreateImageData(7));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->PixelWidth(), 32);
    EXPECT_EQ(data->channelOrder, 1);
}

TEST_F(OverlayRenderer, IconsShowTheLevelMadeForTheirSize) {
    // Levels red 32, green 16, blue 8, white 4. An icon takes the level of the smallest power of
    // two holding its size: 20 -> 32, 16 -> 16, 10 -> 16, 6 -> 8, 3 -> 4, 64 -> 32. Left to the
    // sampler, 20 and 10 pixels would take (or blend in) the next smaller level.
    renderer->images[kWhite] = {Filled(32, 32, Qt::red), Filled(16, 16, Qt::green),
                                Filled(8, 8, Qt::blue), Filled(4, 4, Qt::white)};
    ASSERT_TRUE(renderer->LoadTexture(kWhite));
    const struct {
        double half;
        QColor colour;
    } cases[] = {{10, Qt::red}, {8, Qt::green},   {5, Qt::green},
                 {3, Qt::blue}, {1.5, Qt::white}, {32, Qt::red}};
    for (const auto& c : cases) {
        dev->Clear(Vesk::Devices::eClearColor, Vesk::vec4<float>(0, 0, 0, 1));
        ResourceIcon2D icon(kWhite);
        icon.SetBox(Box2(Vector2(32, 32), Vector2(c.half, c.half)));
        ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
        EXPECT_TRUE(renderer->Render(&icon));
        ASSERT_TRUE(renderer->EndRender());
        EXPECT_EQ(At(32, 32), c.colour) << "half size " << c.half;
        EXPECT_EQ(At(31, 31), c.colour) << "half size " << c.half;
    }
    // A textured quad in another draw mode keeps the sampler's own choice: 20 pixels of 32
    // texels never show level 0 alone.
    dev->Clear(Vesk::Devices::eClearColor, Vesk::vec4<float>(0, 0, 0, 1));
    Renderer::MaterialParams material;
    material.texture = kWhite;
    material.drawMode = Renderer::DrawFilledNoDepth;
    const float positions[] = {22, 22, 0, 22, 42, 0, 42, 42, 0, 42, 22, 0};
    const float texcoords[] = {0, 1, 0, 0, 1, 0, 1, 1};
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    EXPECT_TRUE(renderer->RenderGeometry(4, positions, texcoords, &material));
    ASSERT_TRUE(renderer->EndRender());
    EXPECT_NE(At(32, 32), QColor(Qt::red));
}

TEST_F(OverlayRenderer, LabelsAreDynamicIconsOfTheRenderer) {
    DynamicIcon2D* label = renderer->CreateTextLabel(L"Pan", 12.0f, 100, 20);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Width(), 128.0);
    EXPECT_EQ(label->Height(), 32.0);
    const QPixmap back = renderer->GeneratePixmapFromDynamicIcon(label);
    EXPECT_EQ(back.size(), QSize(128, 32));
    EXPECT_EQ(renderer->GeneratePixmapFromDynamicIcon(nullptr).size(), QSize(0, 0));
    EXPECT_EQ(renderer->CreateTooltip(L""), nullptr);
    // The string cache makes its icons through the label operations.
    DynamicIcon2D* pivot = renderer->AcquireStringIcon(42);
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->Height(), 32.0);
    renderer->ReleaseStringIcon(42);
    renderer->UpdateResources();

    DynamicIcon2D foreign(999);
    DynamicIcon2D* foreignPointer = &foreign;
    EXPECT_FALSE(renderer->DestroyIcon(foreignPointer));
    EXPECT_EQ(foreignPointer, &foreign);
    EXPECT_TRUE(renderer->DestroyIcon(label));
    EXPECT_EQ(label, nullptr);
}

TEST_F(OverlayRenderer, DeviceNotificationsReachOnlyTheirRenderer) {
    struct Counting : HostRenderer {
        using HostRenderer::HostRenderer;
        int lost = 0, restored = 0;
        void OnDeviceLost() override { ++lost; }
        void OnDeviceRestored() override { ++restored; }
    } counting(dev);
    VeskRenderer::DeviceLostCallback(&counting, dev);
    VeskRenderer::DeviceRestoredCallback(&counting, dev);
    AutoPtr<AVirtualDevice> other = Vesk::Devices::Sys::CreateNullDevice();
    VeskRenderer::DeviceLostCallback(&counting, other.Get());
    VeskRenderer::DeviceLostCallback(nullptr, dev);
    EXPECT_EQ(counting.lost, 1);
    EXPECT_EQ(counting.restored, 1);
}

TEST_F(OverlayRenderer, LineQuadsFaceTheViewer) {
    // The eye of the last pass decides which quads face it.
    ASSERT_TRUE(renderer->BeginRender(Whole(), camera, Renderer::RenderModeScreen));
    ASSERT_TRUE(renderer->EndRender());
    Vesk::Devices::ADrawContext context(dev); // identity view: x and y are the view's axes
    const float front[] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0};
    const float back[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float uv[] = {0, 0, 0, 1, 1, 1, 1, 0};
    float out[16 * 3] = {}, outUV[16 * 2] = {};
    EXPECT_EQ(renderer->CalculateLineQuads(&context, 4, back, nullptr, 1000, out, nullptr), 0u);
    ASSERT_EQ(renderer->CalculateLineQuads(&context, 4, front, uv, 1000, out, outUV), 16u);
    // Half width: 64 pixels of viewport x 9e-6 x 1000 = 0.576, across the first edge (0,0)-(0,1).
    const float expected[4][3] = {{0.576f, 1, 0}, {-0.576f, 1, 0}, {-0.576f, 0, 0}, {0.576f, 0, 0}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[3 * k + c], expected[k][c], 1e-5) << k << "," << c;
    // The first corner's texcoords twice, then the next corner's twice.
    const float expectedUV[8] = {0, 0, 0, 0, 0, 1, 0, 1};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(outUV[k], expectedUV[k]) << k;
}

// A 256 x 256 view cleared to blue, for the overlays drawn through the host renderer, with its
// pixels read back and compared with a tolerance.
class OverlayOnView : public OverlayRenderer {
protected:
    static constexpr int kView = 256;

    void SetUp() override {
        OverlayRenderer::SetUp();
        if (HasFatalFailure())
            return;
        target = dev->CreateRenderTarget(kView, kView, 1, Vesk::Devices::eFormatRGBA8);
        targetDepth = dev->CreateDepthTarget(kView, kView);
        Vesk::Devices::ATarget* targets[] = {target.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, targetDepth.Get()));
        dev->Clear(Vesk::Devices::eClearColor | Vesk::Devices::eClearDepth,
                   Vesk::vec4<float>(0, 0, 1, 1), 1.0f);
        // The scene is looked at from the front and a little above.
        ops.appCamera = navtest::MakeCamera(Vector3(10, 4, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
        ops.GetCurrentCamera() = ops.appCamera;
    }
    void TearDown() override {
        target.Reset();
        targetDepth.Reset();
        OverlayRenderer::TearDown();
    }

    // The view's pixel at (x, y) with y counted upwards.
    QColor pixel(int x, int y) {
        std::vector<uint8_t> pixels;
        unsigned pitch = 0;
        EXPECT_TRUE(dev->ReadTarget(target.Get(), &pixels, &pitch));
        const uint8_t* p = pixels.data() + size_t(kView - 1 - y) * pitch + size_t(x) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    }
    static bool close(QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    AutoPtr<Vesk::Devices::ATarget> target, targetDepth;
    navtest::FakeCameraOperations ops;
};

// The orientation cube drawn through the host renderer: seen from the front and a little above,
// its front and top faces show where they should.
TEST_F(OverlayOnView, TheCubeShowsItsFrontAndTopFaces) {
    Facetron cube;
    cube.Parameters().screenLocation = 3; // bottom left
    cube.Parameters().size = 3;           // 120 pixels
    cube.Parameters().minOpacity = 1.0f;
    cube.SetCameraOperations(&ops);
    cube.SetRenderer(renderer.get());
    ASSERT_TRUE(cube.Initialize());
    cube.Resize(kView, kView);
    cube.SetCursorPosition(kView - 1, 0); // away in the top-right corner
    cube.Render();

    // Where a cube point shows: the cube's 120-pixel square at the corner, centre (54, 54),
    // seen by a 15-degree perspective from 0.9 units back along the view.
    auto toPixel = [&](const Vector3& point) {
        const Vector3 d = (ops.appCamera.center - ops.appCamera.eye).Normalized();
        const Vector3 eye = d * -0.9;
        const Vector3 right = d.Cross(ops.appCamera.up).Normalized();
        const Vector3 up = right.Cross(d).Normalized();
        const Vector3 q = point - eye;
        const double depth = q.Dot(d);
        const double t = 0.26794919243112270;
        return std::make_pair(int(54 + q.Dot(right) / depth / t * 60),
                              int(54 + q.Dot(up) / depth / t * 60));
    };
    const QColor tile = QImage(":/Orbitra/Textures/FCfacemap.png").pixelColor(64, 40);
    ASSERT_TRUE(tile.isValid());
    auto shade = [&](const float colour[3]) {
        return QColor(int(tile.red() * colour[0] + 0.5), int(tile.green() * colour[1] + 0.5),
                      int(tile.blue() * colour[2] + 0.5));
    };
    const FacetronParameters& p = cube.Parameters();
    ASSERT_EQ(cube.CurrentRegion(), 1);
    // The front is tinted half way to the current colour; the top is a plain face.
    float tint[3];
    for (int i = 0; i < 3; ++i)
        tint[i] = (p.faceColour[i] + p.currentColour[i]) / 2.0f;
    const auto front = toPixel(Vector3(0.095, 0.035, 0.0));
    const auto top = toPixel(Vector3(0.02, 0.095, 0.0));
    EXPECT_TRUE(close(pixel(front.first, front.second), shade(tint), 4))
        << pixel(front.first, front.second).name().toStdString() << " "
        << shade(tint).name().toStdString();
    EXPECT_TRUE(close(pixel(top.first, top.second), shade(p.faceColour), 4))
        << pixel(top.first, top.second).name().toStdString() << " "
        << shade(p.faceColour).name().toStdString();
    EXPECT_EQ(pixel(200, 30), QColor(0, 0, 255, 255)); // beside the cube: untouched
    cube.Shutdown();
    renderer->UpdateResources();
}

// The navigation bar drawn through the host renderer: its cube item and its frame show.
TEST_F(OverlayOnView, TheBarShowsItsItemsAndFrame) {
    // The bar along the top edge, the cursor on its cube item so that it shows at full opacity.
    NavigationBar bar;
    bar.SetCameraOperations(&ops);
    bar.SetRenderer(renderer.get());
    bar.SetLocation(2, Vector2());
    ASSERT_TRUE(bar.Initialize());
    bar.Resize(kView, kView);
    Toolbar& toolbar = *bar.GetToolbar();
    const ToolbarItem* cubeItem = nullptr;
    for (const ToolbarItem& item : toolbar.Items())
        if (item.id == 5)
            cubeItem = &item;
    ASSERT_NE(cubeItem, nullptr);
    const Vector2 at = cubeItem->itemBox.center;
    bar.MouseMove(int(at.x), int(at.y));
    bar.Render();
    const QColor icon = QImage(":/Orbitra/Textures/NavBarFacetron.png").pixelColor(16, 16);
    ASSERT_TRUE(icon.isValid());
    EXPECT_TRUE(close(pixel(int(at.x), int(at.y)), icon, 4))
        << pixel(int(at.x), int(at.y)).name().toStdString() << " " << icon.name().toStdString();
    // The frame's dark band along the top edge of the bar, over the blue clear colour.
    const Box2 box = toolbar.BarBox();
    const QColor frame =
        pixel(int(box.center.x), int(std::floor(box.center.y) + box.halfSize.y) - 1);
    EXPECT_LT(frame.blue(), 200);
    bar.Shutdown();
    renderer->UpdateResources();
}

// The application's cube (the navigation manager's colours and settings) over the 3D view's navy
// clear colour: the face names, the outline and the compass letters stand out in light grey from
// the dark faces and the background. The names must not be the face map's own dark words under
// the dark face colour, nor the outline a dim line in the colour of the edge picture.
TEST_F(OverlayRenderer, TheApplicationsCubeReadsOnTheNavyBackground) {
    FacetronParameters host;
    {
        svtest::TempDir dir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.path()));
        QSettings store(QString::fromStdString(dir.path() + "/nav.ini"), QSettings::IniFormat);
        QWidget view;
        navtest::ViewRenderer viewRenderer;
        orv::OrvOrbitraManager manager(&view, nullptr);
        ASSERT_TRUE(manager.startUp(&viewRenderer, false, &store));
        host = manager.facetron()->Parameters();
        manager.shutDown();
    }
    constexpr int kView = 256;
    AutoPtr<Vesk::Devices::ATarget> target =
        dev->CreateRenderTarget(kView, kView, 1, Vesk::Devices::eFormatRGBA8);
    AutoPtr<Vesk::Devices::ATarget> targetDepth = dev->CreateDepthTarget(kView, kView);
    Vesk::Devices::ATarget* targets[] = {target.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, targetDepth.Get()));
    dev->Clear(Vesk::Devices::eClearColor | Vesk::Devices::eClearDepth,
               Vesk::vec4<float>(0.04f, 0.04f, 0.2f, 1), 1.0f);
    std::vector<uint8_t> pixels;
    unsigned pitch = 0;
    auto brightness = [&](int x, int y) {
        const uint8_t* p = pixels.data() + size_t(kView - 1 - y) * pitch + size_t(x) * 4;
        return (p[0] + p[1] + p[2]) / 3;
    };

    // Looking north-east and a little down, the cube fully faded in, the cursor away from it
    // (no part highlighted, no buttons).
    navtest::FakeCameraOperations ops;
    ops.appCamera = navtest::MakeCamera(Vector3(-10, -10, 4), Vector3(0, 0, 0), Vector3(0, 0, 1));
    ops.GetCurrentCamera() = ops.appCamera;
    ops.GetApplicationParameters().worldUp = Vector3(0, 0, 1);
    ops.GetApplicationParameters().worldFront = Vector3(0, 1, 0);
    ops.GetApplicationParameters().localUp = Vector3(0, 0, 1);
    ops.GetApplicationParameters().localFront = Vector3(0, 1, 0);
    Facetron cube;
    cube.Parameters() = host;
    cube.Parameters().screenLocation = 3; // bottom left
    cube.Parameters().size = 3;           // 120 pixels, 180 with the compass
    cube.Parameters().minOpacity = 1.0f;
    cube.SetCameraOperations(&ops);
    cube.SetRenderer(renderer.get());
    ASSERT_TRUE(cube.Initialize());
    cube.Resize(kView, kView);
    cube.SetCursorPosition(kView - 1, 0);
    cube.Render();
    ASSERT_TRUE(dev->ReadTarget(target.Get(), &pixels, &pitch));
    cube.Shutdown();

    // The background's brightness is 24. Over the cube's square: how many pixels are lit well
    // above the faces and the background (names, outline and letters), and how bright the
    // faces' own pixels are.
    int light = 0, dark = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 180; ++x) {
            const int b = brightness(x, y);
            light += b >= 110;
            dark += b < 60;
        }
    EXPECT_GT(light, 400) << "names, outline and letters in light grey";
    EXPECT_GT(dark, 10000) << "faces and background stay dark";
}
