// The sky pass and its two nodes: dome and box geometry, missing images, reloading, and on the
// GL device the background colour, the sky drawn without touching alpha or depth, and the
// cube-map faces of the box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "RenderPassGL.h"
#include "Vesk/DdsCodec.h"
#include "Vesk/ImgoImageHandler.h"
#include "svcore/text/Utf8.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/SkyRenderer.h"
#include "svvisual/VisualizationUtils/VeskDdsCodec.h"
#include <cstring>

namespace sky_renderer_test {

using orv::SkyBox;
using orv::SkyDome;
using orv::SkyRenderer;
using namespace passtest;

namespace {

// The render targets are 16 by 16, so the probes at 0, 8 and 15 reach the corners, the edges and
// the middle.
constexpr unsigned kSize = 16;

// The process id keeps test programs running at the same time from overwriting each other's files.
// It is also part of the node name expected in TheSameFileLoadedAgainIsReadFromDisk.
std::wstring TempPath(const std::wstring& name) {
    return L"/tmp/svsky_" + std::to_wstring(getpid()) + L"_" + name;
}

// A one-colour image file through the stock image handler.
void WriteImage(const std::wstring& path, uint32_t rgba) {
    // Red is the lowest byte of each value, so 0xFF0000FF is opaque red and 0xFF00FF00 opaque
    // green. The last argument of Save is the row length, 4 pixels of 4 bytes.
    std::vector<uint32_t> px(4 * 4, rgba);
    vd::ImgoImageHandler h;
    ASSERT_TRUE(h.Save(path, 4, 4, vd::eFormatRGBA8, px.data(), 16));
}

AutoPtr<vd::ARenderCamera> LookingAlong(const V3& dir, const V3& up) {
    Vesk::Objects::ADevMatrix view;
    // The eye stands away from the origin, so a sky that did not follow the camera would not
    // surround it in the drawing tests.
    Vesk::Objects::ADevMatrix::ComputeViewMatrix(V3(3, 4, 5), dir, up, view);
    return AutoPtr<vd::ARenderCamera>(new vd::ARenderCamera(
        new Vesk::Objects::SharedMatrix(view),
        new Vesk::Objects::SharedMatrix(
            Vesk::Objects::ADevMatrix::ComputeFOVProjection(1.0f, 1.0f, 0.5f, 50.0f))));
}

// Gives the level of the first entry that contains the text. Without such an entry the result is
// -1, which equals neither the debug nor the warning level, so a missing message fails the
// comparison.
int Level(svtest::LogCapture& log, const std::string& text) {
    for (const auto& e : log.entries())
        if (e.message.find(text) != std::string::npos)
            return e.level;
    return -1;
}

class SkyRendererGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so this body
        // goes on and must stop by itself when there is no device to create targets on.
        if (!dev)
            return;
        previousHandler = vd::Sys::ImageHandler();
        // The global handler now points into this fixture object, so TearDown has to put the
        // previous one back before the fixture is destroyed.
        vd::Sys::ImageHandler(&handler);
        color = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSize, kSize);
    }
    vd::IImageHandler* previousHandler = nullptr;
    void TearDown() override {
        // The handler an earlier test's graphics share installed serves the later tests.
        vd::Sys::ImageHandler(previousHandler);
        // The files are deleted only after the test body, so a test may load or rewrite them at
        // any point.
        for (const std::wstring& f : files)
            std::remove(orv::W2A_SLOW(f).c_str());
    }
    std::wstring Image(const std::wstring& name, uint32_t rgba) {
        // The path is noted before the file is written, so TearDown also removes what a failed
        // write left behind.
        files.push_back(TempPath(name));
        WriteImage(files.back(), rgba);
        return files.back();
    }
    vd::ImgoImageHandler handler;
    std::vector<std::wstring> files;
    AutoPtr<vd::ATarget> color, depth;
};

} // namespace

TEST_F(SkyRendererGL, DomeGeometryCountsPolesAndHorizon) {
    AutoPtr<SkyDome> dome(new SkyDome(dev));
    dome->createGeometry();
    vd::SimpleMesh* mesh = dome->RenderGeometry();
    ASSERT_NE(mesh, nullptr);
    // There are 33 rows of 65 columns, one more each way than the 32 by 64 cells, because
    // neighbouring cells share their border vertices.
    EXPECT_EQ(mesh->VertexCount(), 33u * 65u);
    // Each cell has four triangles, twice what a single layer of quads needs.
    EXPECT_EQ(mesh->PrimitiveCount(), 32u * 64u * 4u);
    EXPECT_EQ(mesh->VertexFormat()->FormatBits(), 0x10001u);
    const std::vector<uint32_t> words = mesh->VertexBuffer()->CopyData();
    const unsigned stride = mesh->VertexBuffer()->Stride();
    // Reads one float of a vertex from the raw buffer words. The stride is counted in words here;
    // words 0 to 2 hold the position and words 3 and 4 hold u and v.
    auto at = [&](unsigned vertex, unsigned word) {
        float f;
        std::memcpy(&f, &words[std::size_t(vertex) * stride + word], 4);
        return f;
    };
    // Row 0 is the lower pole (n = 32), row 32 the upper pole; row 16 the horizon.
    for (unsigned i : {0u, 17u, 64u}) {
        EXPECT_NEAR(at(i, 2), -1.0f, 1e-5);
        EXPECT_NEAR(at(i, 4), 0.0f, 1e-6);
        EXPECT_NEAR(at(32 * 65 + i, 2), 1.0f, 1e-5);
        EXPECT_NEAR(at(32 * 65 + i, 4), 1.0f, 1e-6);
        EXPECT_NEAR(at(16 * 65 + i, 2), 0.0f, 1e-5);
        // The horizon lies at v = 0.4425 and not at 0.5, so the picture is not spread evenly
        // between the poles.
        EXPECT_NEAR(at(16 * 65 + i, 4), 0.4425f, 1e-5);
    }
    // Column 64 repeats column 0 with u = 1.
    EXPECT_NEAR(at(16 * 65 + 64, 0), at(16 * 65, 0), 1e-5);
    // If u fell back to 0 here, the last strip of cells would run backwards through the whole
    // picture.
    EXPECT_NEAR(at(16 * 65 + 64, 3), 1.0f, 1e-6);
    EXPECT_TRUE(dome->Flags() & vg::eNodeNoCulling);
}

TEST_F(SkyRendererGL, BoxGeometryAndWorldMatrix) {
    AutoPtr<SkyBox> box(new SkyBox(dev));
    EXPECT_TRUE(box->isDX10());
    EXPECT_FALSE(box->isDX9());
    {
        svtest::LogCapture log;
        box->createGeometry(); // no texture, no effect: nothing built
        EXPECT_EQ(Level(log, "There is no texture for SkyBox"), log4cplus::DEBUG_LOG_LEVEL);
    }
    EXPECT_EQ(box->RenderGeometry(), nullptr);

    // The scale 10 goes on the diagonal and the centre (1, 2, 3) into row 3. The y scale is
    // negative, which is the mirroring that the table of cube faces further down depends on.
    box->updateWorldMatrix(V3(1, 2, 3), 10.0f);
    const Vesk::Objects::ADevMatrix& m = box->WorldMatrix()->Matrix();
    EXPECT_FLOAT_EQ(m[0][0], 10.0f);
    EXPECT_FLOAT_EQ(m[1][1], -10.0f);
    EXPECT_FLOAT_EQ(m[2][2], 10.0f);
    EXPECT_FLOAT_EQ(m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(m[3][2], 3.0f);
    // The new matrix moves the node, so a bounding box worked out before may no longer count as
    // valid.
    EXPECT_FALSE(box->Flags() & vg::eNodeBoxValid);
}

TEST_F(SkyRendererGL, MissingImagesGiveNoSky) {
    // Only the path is made, no file is written, so there is nothing for TearDown to remove.
    const std::wstring missing = TempPath(L"missing.png");
    {
        svtest::LogCapture log;
        AutoPtr<SkyDome> dome(new SkyDome(dev, missing));
        // The dome builds its geometry even when the image fails to load; what is missing is the
        // effect, and both accessors have to say so.
        EXPECT_NE(dome->RenderGeometry(), nullptr);
        EXPECT_EQ(dome->effectInstance(), nullptr);
        EXPECT_EQ(dome->EffectInst(), nullptr);
        EXPECT_EQ(Level(log, "Can't load texture from file " + orv::W2A_SLOW(missing) +
                                 ", File doesn't exist."),
                  log4cplus::WARN_LOG_LEVEL);
    }
    SkyRenderer sky(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 0, 1, 1));
    EXPECT_FALSE(sky.initialize(1, missing));
    EXPECT_EQ(sky.skyType(), 0);
    EXPECT_FALSE(sky.getEnvironmentTexture());
    EXPECT_FALSE(sky.initialize(2, missing));
    // The image exists this time, so the refusal comes from the type 3 and not from the file.
    EXPECT_FALSE(sky.initialize(3, Image(L"red.png", 0xFF0000FFu)));
    // Type 0 means no sky, so it succeeds without an image.
    EXPECT_TRUE(sky.initialize(0, L""));
}

TEST_F(SkyRendererGL, BackgroundAlwaysAndTheSkyKeepsAlphaAndDepth) {
    // The background alpha 0.5 gives 127.5 in a byte, hence 128 with a tolerance of 1. It differs
    // from the image's alpha of 255, so a sky that wrote alpha would be noticed.
    SkyRenderer sky(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 0, 1, 0.5f));
    AutoPtr<vd::ARenderCamera> camera = LookingAlong(V3(0, 1, 0), V3(0, 0, 1));
    vd::ATarget* targets[] = {color.Get()};
    dev->SetRenderTargets(1, targets, depth.Get());
    // White and depth 0.25 are starting values that the renderer itself would not produce, so what
    // it writes and what it leaves can be told apart.
    dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(1, 1, 1, 1), 0.25f);
    sky.render(color, AutoPtr<vd::IRenderCamera>(camera.Get()));
    EXPECT_RGBA(Pixel(color.Get(), 3, 3), 0, 0, 255, 128, 1);

    ASSERT_TRUE(sky.initialize(1, Image(L"red.png", 0xFF0000FFu)));
    EXPECT_EQ(sky.skyType(), 1);
    EXPECT_TRUE(sky.getEnvironmentTexture());
    sky.render(color, AutoPtr<vd::IRenderCamera>(camera.Get()));
    for (unsigned y : {0u, 8u, 15u})
        for (unsigned x : {0u, 8u, 15u})
            EXPECT_RGBA(Pixel(color.Get(), x, y), 255, 0, 0, 128, 1);
    // No depth target was handed to render, so the 0.25 must have been neither cleared nor
    // overwritten by the sky.
    EXPECT_FLOAT_EQ(DepthAt(depth.Get(), 8, 8), 0.25f);

    svtest::LogCapture log;
    // Without a camera the sky cannot be drawn, but the background is still cleared: the red of
    // the previous call has to give way to blue.
    sky.render(color, AutoPtr<vd::IRenderCamera>());
    EXPECT_EQ(Level(log, "SkyRenderer::render failed: colorBuffer and camera must be nonzero"),
              log4cplus::WARN_LOG_LEVEL);
    EXPECT_RGBA(Pixel(color.Get(), 8, 8), 0, 0, 255, 128, 1);
}

// Given the frame's depth target, the background and the depth are cleared together: depth 1
// everywhere, then the sky drawn over the background without writing depth. Without a sky the
// background and the cleared depth are the frame's start.
TEST_F(SkyRendererGL, WithTheDepthTargetBothAreClearedAndTheSkyLeavesDepth) {
    SkyRenderer sky(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 1, 0, 1));
    AutoPtr<vd::ARenderCamera> camera = LookingAlong(V3(0, 1, 0), V3(0, 0, 1));
    // The same renderer serves both rounds, and initialize is not undone, so the round without a
    // sky has to come first.
    for (bool withSky : {false, true}) {
        SCOPED_TRACE(withSky ? "sky" : "no sky");
        if (withSky)
            ASSERT_TRUE(sky.initialize(1, Image(L"red.png", 0xFF0000FFu)));
        vd::ATarget* targets[] = {color.Get()};
        dev->SetRenderTargets(1, targets, depth.Get());
        // Depth starts at 0.25, so the 1.0 expected below can only come from the clear inside
        // render.
        dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(1, 1, 1, 1), 0.25f);
        sky.render(color, AutoPtr<vd::IRenderCamera>(camera.Get()), depth);
        for (unsigned y : {0u, 8u, 15u})
            for (unsigned x : {0u, 8u, 15u}) {
                if (withSky)
                    EXPECT_RGBA(Pixel(color.Get(), x, y), 255, 0, 0, 255, 1);
                else
                    EXPECT_RGBA(Pixel(color.Get(), x, y), 0, 255, 0, 255, 1);
                EXPECT_FLOAT_EQ(DepthAt(depth.Get(), x, y), 1.0f);
            }
    }
}

TEST_F(SkyRendererGL, TheSameFileLoadedAgainIsReadFromDisk) {
    const std::wstring path = Image(L"again.png", 0xFF0000FFu);
    // The first dome stays alive and keeps its texture, so a cache by path would hand the same
    // texture to the second and the pointers would be equal.
    AutoPtr<SkyDome> first(new SkyDome(dev, path));
    WriteImage(path, 0xFF00FF00u);
    AutoPtr<SkyDome> second(new SkyDome(dev, path));
    ASSERT_TRUE(first->getEnvMapTexture() && second->getEnvMapTexture());
    EXPECT_NE(first->getEnvMapTexture().Get(), second->getEnvMapTexture().Get());
    // Byte 1 is the green of the first texel: 0xFF in the rewritten image, 0 in the red one that
    // was there before.
    EXPECT_EQ(second->getEnvMapTexture()->LevelData(0, 0).at(1), 0xFF);
    // The node is named after the file, without its folder and extension.
    EXPECT_EQ(second->getName(), L"svsky_" + std::to_wstring(getpid()) + L"_again");
}

TEST_F(SkyRendererGL, BoxShowsTheCubeFaceSeenAlongTheCameraDirection) {
    // The codec is installed globally, both for writing the file here and for the box reading it,
    // and is taken out again at the end of the test.
    orv::VeskDdsCodec::Install();
    // Face i has red = 40 i + 20.
    vd::DdsImage cube;
    cube.width = cube.height = 4;
    cube.faces = 6;
    cube.format = vd::eFormatRGBA8;
    // Texels are stored face after face, 16 of 4 bytes each. The reds run from 20 to 220 in steps
    // of 40, so they fit a byte and cannot be confused within the tolerance of 1.
    for (unsigned f = 0; f < 6; ++f)
        for (unsigned i = 0; i < 16; ++i)
            for (uint8_t b : {uint8_t(40 * f + 20), uint8_t(0), uint8_t(0), uint8_t(255)})
                cube.data.push_back(b);
    files.push_back(TempPath(L"cube.dds"));
    std::wstring error;
    ASSERT_TRUE(vd::Sys::DdsCodec()->Write(files.back(), cube, &error));

    SkyRenderer sky(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 0, 1, 1));
    ASSERT_TRUE(sky.initialize(2, files.back()));
    EXPECT_EQ(sky.skyType(), 2);
    auto* box = dynamic_cast<SkyBox*>(sky.getSkyNode().Get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getUsedDDSFile(), files.back());
    // Every face has four vertices of its own, 6 * 4 = 24, and two triangles, 6 * 2 = 12.
    EXPECT_EQ(box->RenderGeometry()->VertexCount(), 24u);
    EXPECT_EQ(box->RenderGeometry()->PrimitiveCount(), 12u);
    // The scene's z axis is the cube's y axis, and the node mirrors y.
    struct Case {
        // The up vector must not be parallel to the direction, so the two looks along z use y as
        // up.
        V3 dir, up;
        int face;
    } cases[] = {{V3(1, 0, 0), V3(0, 0, 1), 0},  {V3(-1, 0, 0), V3(0, 0, 1), 1},
                 {V3(0, 0, 1), V3(0, 1, 0), 2},  {V3(0, 0, -1), V3(0, 1, 0), 3},
                 {V3(0, -1, 0), V3(0, 0, 1), 5}, {V3(0, 1, 0), V3(0, 0, 1), 4}};
    for (const Case& c : cases) {
        AutoPtr<vd::ARenderCamera> camera = LookingAlong(c.dir, c.up);
        sky.render(color, AutoPtr<vd::IRenderCamera>(camera.Get()));
        SCOPED_TRACE(c.face);
        // Pixel (8, 8) touches the centre of the 16 by 16 target and so looks almost exactly along
        // dir. The faces hold no blue, so the blue background showing through would fail too.
        EXPECT_RGBA(Pixel(color.Get(), 8, 8), 40 * c.face + 20, 0, 0, 255, 1);
    }
    vd::Sys::DdsCodec(nullptr);
}

// The water reflects the box's sky: it looks a direction up in a flat picture by heading and
// elevation (SV_WaterEffect10.fx), so the environment the box hands out is such a picture, in
// which each direction of the scene shows the cube face the box shows along it. The cube map
// itself in a 2D sampler came out in the missing-picture colour.
TEST_F(SkyRendererGL, TheBoxReflectsItsCubeFacesByHeadingAndElevation) {
    orv::VeskDdsCodec::Install();
    // Face i has red = 40 i + 20, in both byte orders a DDS file may hold.
    for (uint32_t format : {uint32_t(vd::eFormatRGBA8), uint32_t(vd::eFormatBGRA8)}) {
        SCOPED_TRACE(format);
        vd::DdsImage cube;
        cube.width = cube.height = 4;
        cube.faces = 6;
        cube.format = format;
        for (unsigned f = 0; f < 6; ++f)
            for (unsigned i = 0; i < 16; ++i) {
                // The blue of 7 tells the byte orders apart: if the BGRA file were passed on
                // unconverted, its 7 would turn up in the red place.
                const uint8_t red = uint8_t(40 * f + 20), blue = 7;
                for (uint8_t b : format == vd::eFormatRGBA8
                                     ? std::vector<uint8_t>{red, 0, blue, 255}
                                     : std::vector<uint8_t>{blue, 0, red, 255})
                    cube.data.push_back(b);
            }
        // The format number in the name gives each round its own file.
        files.push_back(TempPath(L"reflected" + std::to_wstring(format) + L".dds"));
        std::wstring error;
        ASSERT_TRUE(vd::Sys::DdsCodec()->Write(files.back(), cube, &error)) << orv::W2A_SLOW(error);
        SkyRenderer sky(AutoPtr<vd::AVirtualDevice>(dev), Vesk::vec4<float>(0, 0, 1, 1));
        ASSERT_TRUE(sky.initialize(2, files.back()));
        AutoPtr<vd::ASimpleTexture> env = sky.getEnvironmentTexture();
        ASSERT_TRUE(env);
        ASSERT_EQ(env->Type(), uint32_t(vd::eTexture2D));
        // The picture is RGBA whichever order the file had, so the lookup below can read red at
        // byte 0 and blue at byte 2.
        ASSERT_EQ(env->Format(), uint32_t(vd::eFormatRGBA8));
        const std::vector<uint8_t> texels = env->LevelData(0, 0);
        ASSERT_EQ(texels.size(), std::size_t(env->Width()) * env->Height() * 4);
        // The faces the box shows along the scene's axes (see the case above), looked up as the
        // water's shader does.
        struct Case {
            // Directions off the axes belong to the face of their largest component. (1, 1, 0.2)
            // lies on the border of faces 0 and 4, and the table settles it as face 0.
            V3 dir;
            int face;
        } cases[] = {{V3(1, 0, 0), 0},    {V3(-1, 0, 0), 1},      {V3(0, 0, 1), 2},
                     {V3(0, 0, -1), 3},   {V3(0, 1, 0), 4},       {V3(0, -1, 0), 5},
                     {V3(1, 1, 0.2f), 0}, {V3(0.3f, 1, 0.2f), 4}, {V3(0.2f, 0.1f, 1), 2}};
        for (const Case& c : cases) {
            // Unit length is needed because asin takes z as the sine of the elevation; the clamp
            // below keeps a rounding excess over 1 from giving NaN.
            const V3 r = c.dir.Normalized();
            // Heading is measured from +y towards +x: (0, 1, 0) gives u = 0.5, (1, 0, 0) gives
            // 0.75 and (-1, 0, 0) gives 0.25. For (0, -1, 0) u comes to about 1, which would be
            // one column too far without the min.
            const double u = 0.5 + std::atan2(r.x, r.y) / 6.2831853;
            // Straight up gives v of about 0, the top row, the horizon 0.5, and straight down
            // about 1, the bottom row.
            const double v = 0.5 - std::asin(std::clamp(double(r.z), -1.0, 1.0)) / 3.1415927;
            const unsigned x = std::min(env->Width() - 1, unsigned(u * env->Width()));
            const unsigned y = std::min(env->Height() - 1, unsigned(v * env->Height()));
            const uint8_t* t = &texels[(std::size_t(y) * env->Width() + x) * 4];
            EXPECT_EQ(int(t[0]), 40 * c.face + 20) << c.dir.x << "," << c.dir.y << "," << c.dir.z;
            EXPECT_EQ(int(t[2]), 7);
        }
    }
    vd::Sys::DdsCodec(nullptr);
}

} // namespace sky_renderer_test
