// What the stock effects draw on llvmpipe: lighting against a CPU reference,
// textures in decal and modulate mode, alpha test from the draw context,
// vertex colours through the byte orders, passes, layers, full-screen quads
// and text.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "GLFixture.h"
#include "Vesk/Camera.h"
#include "Vesk/GraphicScheme.h"
#include "Vesk/StockEffects.h"
#include "Vesk/Text.h"

namespace shading_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::ADevMatrix;
using Vesk::Objects::AutoPtr;
using Vesk::Objects::SharedMatrix;

namespace {

// A 64 x 64 target over the two-unit view of FrontCamera makes a pixel 1/32 of a world unit wide.
// The side is even, so no pixel centre falls on x = 0 or y = 0.
const unsigned kSide = 64;

// Looks along +z from z = -10 at the square [-1, 1]^2 of the plane z = 0,
// which fills the target.
AutoPtr<ARenderCamera> FrontCamera() {
    // The projection is orthographic, so world x and y are linear in the pixel position; the light
    // test relies on that to turn a pixel back into a point. The square lies 10 units from the
    // eye, between the near distance 1 and the far distance 20.
    return AutoPtr<ARenderCamera>(new ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, -10}, {0, 0, 0}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(2, 2, 1, 20))));
}

// The square as two clockwise triangles facing the camera (normal -z), with
// texture coordinates (0, 0) at the top left.
AutoPtr<SimpleMesh> FrontSquare() {
    // The six vertices are written out in full, so corners 1 and 2 occur twice. The builder flags
    // must name just the attributes that the loop supplies for each vertex.
    VertexBufferBuilder b(eBitPosition | eBitNormal | eBitTexCoord0);
    // Each row is x, y, u, v, with u growing along +x and v growing as y falls. FrontCamera shows
    // +x on the left of the target, so the u = 0 edge comes out on the right there.
    const float c[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    for (int i : {0, 1, 2, 2, 1, 3}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        b.Normal({0, 0, -1});
        b.TexCoord({c[i][2], c[i][3]});
    }
    return AutoPtr<SimpleMesh>(new SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
}

// Channels are kept unclamped, since a sum of light terms may pass 1; ToByte does the clamping at
// the end.
struct Rgb {
    double r, g, b;
};

// Clamps first, so the cast can't wrap, then rounds to the nearest step: 0.6 gives 153, 0.1 gives
// 26 (from 25.5) and 1.3 gives 255.
uint8_t ToByte(double v) {
    return uint8_t(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0));
}

// Blinn-Phong as the lighting header documents it, in doubles.
struct Reference {
    // The test fills this struct with a brace list, so the order of the fields is part of its use:
    // four material colours, the power, the light, the eye.
    Rgb emissive, ambient, diffuse, specular;
    double power;
    BasicLightValues light;
    double eye[3];

    // Shades the point (x, y, 0), whose normal is fixed at (0, 0, -1) as in FrontSquare. All
    // vectors are in world space.
    Rgb At(double x, double y) const {
        const double p[3] = {x, y, 0}, n[3] = {0, 0, -1};
        // Normalises in place and divides by the length, so the vector must not be zero. Here the
        // eye and the positioned lights stay off the plane z = 0, which keeps the distances above
        // zero.
        auto norm = [](double* v) {
            double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int i = 0; i < 3; ++i)
                v[i] /= l;
        };
        // The view vector is taken afresh for each point, although the projection is orthographic:
        // the eye is a finite position, so the highlight depends on where on the square the point
        // lies.
        double v[3] = {eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
        norm(v);
        double l[3], att = 1;
        const double dir[3] = {light.Direction.x, light.Direction.y, light.Direction.z};
        // A directional light has no position. The vector to the light is its direction reversed,
        // and att stays 1 because distance plays no part.
        if (light.Type == eLightDirectional) {
            for (int i = 0; i < 3; ++i)
                l[i] = -dir[i];
            norm(l);
        } else {
            for (int i = 0; i < 3; ++i)
                l[i] = light.Position[i] - p[i];
            // The distance has to be read before norm(l) overwrites l with a unit vector, or the
            // attenuation would see d = 1 everywhere.
            double d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
            norm(l);
            // The three attenuation numbers are the constant, linear and quadratic terms. For the
            // point light of the test, right under it, d = 0.8 and 1 / (0.5 + 0.24 + 0.064) is
            // about 1.24, so the factor may exceed 1 and isn't clamped.
            att =
                1.0 / (light.Attenuation.x + light.Attenuation.y * d + light.Attenuation.z * d * d);
            if (light.Type == eLightSpot) {
                double s[3] = {dir[0], dir[1], dir[2]};
                norm(s);
                // The cosine of the angle between the spot's axis and the ray from the light to
                // the point. The sign is turned because l runs from the point to the light.
                double c = -(l[0] * s[0] + l[1] * s[1] + l[2] * s[2]);
                // Both cones are half angles in radians, measured from the axis. The wider outer
                // cone has the smaller cosine: 0.35 gives about 0.939 and 0.7 gives about 0.765.
                double ci = std::cos(light.InnerCone), co = std::cos(light.OuterCone);
                // Outside the outer cone nothing arrives, and inside the inner cone att is left
                // alone. Between them it fades: c = 0.85 gives (0.85 - 0.765) / (0.939 - 0.765),
                // about 0.49, and raised to 1.5 about 0.34. Testing c <= co first keeps the base
                // of pow positive, and equal cones never reach the division.
                if (c <= co)
                    att = 0;
                else if (c < ci)
                    att *= std::pow((c - co) / (ci - co), light.Falloff);
            }
        }
        double nl = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
        double h[3] = {l[0] + v[0], l[1] + v[1], l[2] + v[2]};
        norm(h);
        // The clamp comes before the power, because a negative cosine raised to an even exponent
        // such as 16 would turn positive and light the wrong side.
        double nh = std::max(0.0, n[0] * h[0] + n[1] * h[1] + n[2] * h[2]);
        // A light behind the surface gives neither diffuse nor specular. The test is on nl for
        // both, since nh alone can still be positive when the light is just below the horizon.
        double dif = nl > 0 ? att * nl : 0, spe = nl > 0 ? att * std::pow(nh, power) : 0;
        // Ambient is scaled by att as well, so it fades with distance and vanishes outside a
        // spot's outer cone, where just the emissive colour is left. Unlike diffuse, it doesn't
        // depend on the normal.
        auto ch = [&](double e, double a, double d, double s, float la, float ld, float ls) {
            return e + a * att * la + d * dif * ld + s * spe * ls;
        };
        return {ch(emissive.r, ambient.r, diffuse.r, specular.r, light.Ambient.x, light.Diffuse.x,
                   light.Specular.x),
                ch(emissive.g, ambient.g, diffuse.g, specular.g, light.Ambient.y, light.Diffuse.y,
                   light.Specular.y),
                ch(emissive.b, ambient.b, diffuse.b, specular.b, light.Ambient.z, light.Diffuse.z,
                   light.Specular.z)};
    }
};

// Gives each test a cleared 64 x 64 colour target with a depth buffer and null render states. A
// test that needs blending or another depth state binds it after SetUp, and one that needs another
// target size makes and binds its own.
class ShadingTest : public GLTest {
protected:
    void SetUp() override {
        // The base fixture is set up before dev is used for the targets.
        GLTest::SetUp();
        color = dev->CreateRenderTarget(kSide, kSide, 1, eFormatRGBA8);
        depth = dev->CreateDepthTarget(kSide, kSide);
        Bind();
        dev->BindBlendState(nullptr);
        dev->BindRasterizerState(nullptr);
        dev->BindDepthStencilState(nullptr);
    }
    // Called again between the cases of a test. Clearing the depth along with the colour matters
    // as much as the colour, since each case draws the same square at the same depth.
    void Bind() {
        ATarget* targets[] = {color.Get()};
        // A failed ASSERT returns from Bind alone, not from the test that called it; the clear is
        // then skipped and the test runs on.
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
        dev->Clear(eClearColor | eClearDepth, vec4<float>(0, 0, 0, 1));
    }
    // Byte 0 is the lowest of the word. On an RGBA8 target that makes 0 to 3 red, green, blue and
    // alpha, so 0xFF0000FF is opaque red; on BGRA8 byte 0 is blue.
    static uint8_t Byte(uint32_t pixel, int i) { return uint8_t(pixel >> (8 * i)); }
    AutoPtr<ATarget> color, depth;
};

} // namespace

TEST_F(ShadingTest, LitSquareMatchesBlinnPhongForEachKindOfLight) {
    // The same BasicLightValues object goes to the shader and to Reference, so a number changed
    // here moves both sides together and needs no second edit.
    BasicLightValues point(eLightPoint, {1, 0.9f, 0.8f}, {1, 1, 1}, {0.1f, 0.1f, 0.1f});
    point.Position = {0.3f, 0.2f, -0.8f};
    point.Attenuation = {0.5f, 0.3f, 0.1f};
    BasicLightValues spot(eLightSpot, {0.9f, 1, 0.7f}, {0.6f, 0.6f, 0.6f}, {0.05f, 0, 0});
    spot.Position = {0.2f, -0.1f, -1.2f};
    // Not of unit length, like the sun's direction below: (0.3, -0.4, 1) is about 1.118 long.
    // Reference normalises both, so a shader that used them raw would drift from it.
    spot.Direction = {-0.1f, 0.05f, 1};
    spot.InnerCone = 0.35f;
    spot.OuterCone = 0.7f;
    spot.Falloff = 1.5f;
    BasicLightValues sun(eLightDirectional, {0.8f, 0.8f, 1}, {0.5f, 0.4f, 0.3f},
                         {0.1f, 0.2f, 0.1f});
    sun.Direction = {0.3f, -0.4f, 1};
    const struct {
        const char* name;
        BasicLightValues light;
    } cases[] = {{"point", point}, {"spot", spot}, {"directional", sun}};

    AutoPtr<BasicMaterialEffect> effect(new BasicMaterialEffect(dev));
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    auto* m = dynamic_cast<BasicMaterialEffectInstance*>(inst.Get());
    // These colours and the glossiness are repeated as doubles in the Reference further down;
    // change both places together.
    m->EmissiveColor({0.05f, 0, 0.02f});
    m->AmbientColor({0.2f, 0.3f, 0.2f});
    m->DiffuseColor({0.6f, 0.5f, 0.4f});
    m->SpecularColor({0.5f, 0.5f, 0.5f});
    m->Glossiness(16);
    AutoPtr<SimpleMesh> square = FrontSquare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bind();
        AutoPtr<GraphicScheme> scheme(new GraphicScheme);
        scheme->AddInstance(new LightInstance(c.light));
        ADrawContext ctx(dev);
        ctx.ApplyCamera(FrontCamera().Get());
        ctx.GlobalGraphicScheme(scheme.Get());
        ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
        std::vector<uint32_t> px = ReadPixels(color.Get());
        ASSERT_EQ(px.size(), size_t(kSide * kSide));
        // The eye is FrontCamera's position and 16 is the glossiness set on the instance. The rest
        // repeats the material colours.
        const Reference ref{{0.05, 0, 0.02}, {0.2, 0.3, 0.2}, {0.6, 0.5, 0.4}, {0.5, 0.5, 0.5}, 16,
                            c.light,         {0, 0, -10}};
        int worst = 0, lit = 0;
        for (unsigned y = 0; y < kSide; ++y)
            for (unsigned x = 0; x < kSide; ++x) {
                // Takes the centre of the pixel back to the plane z = 0. Both axes fall as the
                // index grows, because +x shows on the left and row 0 is the top: index 0 gives
                // 0.984375 and index 63 gives -0.984375.
                Rgb e = ref.At(1 - (x + 0.5) * 2.0 / kSide, 1 - (y + 0.5) * 2.0 / kSide);
                uint32_t p = px[y * kSide + x];
                const uint8_t want[4] = {ToByte(e.r), ToByte(e.g), ToByte(e.b), 255};
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::abs(int(Byte(p, k)) - int(want[k])));
                // Counts pixels whose expected green passes 40. The emissive green is 0, so such a
                // pixel owes its green to the light; without this count, a light that misses the
                // square would let two dark images agree.
                lit += want[1] > 40;
            }
        // Two steps of 255 on the worst channel of any pixel, alpha included, leave room for float
        // shading against doubles and for rounding.
        EXPECT_LE(worst, 2);
        EXPECT_GT(lit, 50) << "the light reaches the square";
    }
}

TEST_F(ShadingTest, BaseTextureModulatesOrLiesOverAsDecal) {
    // Texels: opaque red, clear green, half-opaque blue, opaque yellow.
    const uint32_t texels[4] = {0xFF0000FF, 0x0000FF00, 0x80FF0000, 0xFF00FFFF};
    AutoPtr<ASimpleTexture> tex(new ASimpleTexture(2, 2, 1, eFormatRGBA8, 1, eTexture2D, texels));
    // Point filtering keeps the texels unmixed, so each quadrant of the square shows one flat
    // colour.
    AutoPtr<TextureInstance> ti(new TextureInstance(
        AutoPtr<IBaseRaster>(tex.Get()),
        new ASamplerState(eFilterPoint, eAddressClamp, eAddressClamp, eAddressClamp)));
    AutoPtr<GraphicScheme> scheme(new GraphicScheme);
    // Shines straight along +z on the normal (0, 0, -1), so N.L is 1 over the whole square. With
    // the emissive 0.1 and the diffuse 0.5 set below, the lit grey is 0.6, or 153.
    BasicLightValues head(eLightDirectional, {1, 1, 1}, {0, 0, 0}, {0, 0, 0});
    head.Direction = {0, 0, 1};
    scheme->AddInstance(new LightInstance(head));
    AutoPtr<IRenderEffect> effect = dev->Caches().Effects().AcquireStock(L"Stock_BasicMaterial");
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    auto* m = dynamic_cast<BasicMaterialEffectInstance*>(inst.Get());
    m->EmissiveColor({0.1f, 0.1f, 0.1f});
    m->AmbientColor({0, 0, 0});
    m->DiffuseColor({0.5f, 0.5f, 0.5f});
    m->SpecularColor({0, 0, 0});
    m->BaseTexture(ti.Get());
    // Modulate gives 0.1 + 0.5 = 0.6 (153) where a texel channel is full and 0.1 (26) where it is
    // zero; the texel's alpha plays no part, so the clear green still tints. Decal mixes by alpha:
    // for the blue texel 128 / 255 is about 0.502, so red and green are 0.6 * 0.498, or 76, and
    // blue is 0.502 + 0.299, or 204.
    const struct {
        int mode;
        uint8_t quadrant[4][3]; // top left, top right, bottom left, bottom right
    } cases[] = {
        // Modulate: 0.1 + 0.5 * texel.
        {BasicMaterialEffect::Modulate,
         {{153, 26, 26}, {26, 153, 26}, {26, 26, 153}, {153, 153, 26}}},
        // Decal: the lit 0.6 grey under the texel by its alpha.
        {BasicMaterialEffect::Decal, {{255, 0, 0}, {153, 153, 153}, {76, 76, 204}, {255, 255, 0}}},
    };
    AutoPtr<SimpleMesh> square = FrontSquare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Bind();
        // The mode is changed on an instance that has already drawn, so the second case also shows
        // that a new value takes effect between draws.
        m->BaseTextureBlendMode(c.mode);
        ADrawContext ctx(dev);
        ctx.ApplyCamera(FrontCamera().Get());
        ctx.GlobalGraphicScheme(scheme.Get());
        ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
        std::vector<uint32_t> px = ReadPixels(color.Get());
        // u runs with x, and a camera looking along +z with y up shows +x on its left.
        const unsigned at[4][2] = {{47, 16}, {15, 16}, {47, 48}, {15, 48}};
        // The points lie near the middle of the quadrants, clear of the texel borders. Pixel (47,
        // 16) is world x = -0.484 and y = 0.484, so u and v are both about 0.258 and the first
        // texel is hit.
        for (int q = 0; q < 4; ++q) {
            uint32_t p = px[at[q][1] * kSide + at[q][0]];
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(int(Byte(p, k)), int(c.quadrant[q][k]), 2) << "quadrant " << q;
            // The target's alpha stays opaque in both modes, even under the texels that are clear
            // or half clear.
            EXPECT_EQ(Byte(p, 3), 255);
        }
    }
}

TEST_F(ShadingTest, AlphaTestComesFromTheDrawContext) {
    AutoPtr<IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<EffectInstance> inst(solid->NewInstance());
    auto* s = dynamic_cast<SolidEffectInstance*>(inst.Get());
    ASSERT_NE(s, nullptr);
    s->Color({1, 0, 0});
    // With no blend state bound, the opacity reaches the target's alpha but doesn't dim the red.
    // It serves here as the value that the alpha test compares.
    s->Opacity(0.4f);
    // A fragment is kept when its alpha, put on the left of the comparison, passes against the
    // reference: 0.4 > 0.5 fails and 0.4 < 0.5 passes. In the first row the test is off, so the
    // function is ignored. The GreaterEqual row compares 0.4 with itself, so alpha and reference
    // must arrive without differing in a bit.
    const struct {
        bool test;
        uint32_t func;
        float ref;
        bool drawn;
    } cases[] = {{false, eCmpGreater, 0.5f, true},    {true, eCmpGreater, 0.5f, false},
                 {true, eCmpLess, 0.5f, true},        {true, eCmpGreaterEqual, 0.4f, true},
                 {true, eCmpLessEqual, 0.39f, false}, {true, eCmpNever, 0.0f, false},
                 {true, eCmpAlways, 1.0f, true}};
    AutoPtr<SimpleMesh> square = FrontSquare();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.func << " " << c.ref);
        Bind();
        ADrawContext ctx(dev);
        ctx.ApplyCamera(FrontCamera().Get());
        ctx.AlphaTestEnable(c.test);
        ctx.AlphaTestFunction(c.func);
        ctx.AlphaTestReference(c.ref);
        ctx.DrawGeometry(*square, inst.Get());
        uint32_t p = ReadPixels(color.Get())[kSide * kSide / 2 + kSide / 2];
        // Where the fragment is discarded the clear colour remains, with red 0; a drawn one has
        // full red.
        EXPECT_EQ(Byte(p, 0) == 255, c.drawn);
        if (c.drawn) {
            EXPECT_EQ(Byte(p, 3), 102); // the opacity, written as it is
        }
    }
    // The default effect tests the context colour's alpha the same way.
    Bind();
    ADrawContext ctx(dev);
    // No effect instance is given here: the mesh is drawn with the context alone, and the alpha
    // under test is the 0.3 of this colour. It fails against 0.5 and passes against 0.2.
    ctx.Color = {0, 1, 0, 0.3f};
    ctx.AlphaTestEnable(true);
    ctx.AlphaTestFunction(eCmpGreater);
    ctx.AlphaTestReference(0.5f);
    AutoPtr<SimpleMesh> tri = ColoredTriangles(TopLeftHalf(), 0xFFFFFFFF);
    tri->Draw(ctx, 0);
    EXPECT_EQ(ReadPixels(color.Get())[2 * kSide + 2], kBlackRGBA);
    // The context is used again with just the reference changed, so the value has to be read at
    // each draw and not kept from the first.
    ctx.AlphaTestReference(0.2f);
    tri->Draw(ctx, 0);
    EXPECT_EQ(Byte(ReadPixels(color.Get())[2 * kSide + 2], 1), 255);
}

TEST_F(ShadingTest, VertexColoursSurviveBothTargetByteOrders) {
    // Four quadrants, each a colour (R, G, B, A) packed as A << 24 | R << 16 | G << 8 | B.
    const uint8_t rgba[4][4] = {
        {10, 200, 30, 255}, {250, 5, 128, 255}, {1, 2, 3, 255}, {77, 88, 99, 200}};
    VertexBufferBuilder b(eBitPosition | eBitColor);
    for (int q = 0; q < 4; ++q) {
        // The top left corner of quadrant q: odd ones are on the right, 2 and 3 at the bottom. For
        // q = 3 that is (0, 0), and the quad runs to (1, -1).
        const float x0 = q % 2 ? 0 : -1, y0 = q / 2 ? 0 : 1;
        // For the first colour this is 0xFF0AC81E. Blue sits in the low byte, the reverse of red
        // and blue in an RGBA8 pixel word, so an unswizzled attribute would show the two
        // exchanged.
        const uint32_t packed = uint32_t(rgba[q][3]) << 24 | uint32_t(rgba[q][0]) << 16 |
                                uint32_t(rgba[q][1]) << 8 | rgba[q][2];
        const vec3<float> c[4] = {
            {x0, y0, 0.5f}, {x0 + 1, y0, 0.5f}, {x0, y0 - 1, 0.5f}, {x0 + 1, y0 - 1, 0.5f}};
        // The vertices of a quadrant share one colour, so interpolation can't change it and the
        // bytes can be compared exactly.
        for (int i : {0, 1, 2, 2, 1, 3}) {
            b.AddPosition(c[i]);
            b.Color(packed);
        }
    }
    AutoPtr<SimpleMesh> mesh(new SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
    AutoPtr<IRenderEffect> effect = dev->Caches().Effects().AcquireStock(L"Stock_VertexColor");
    AutoPtr<EffectInstance> inst(effect->NewInstance());
    for (uint32_t format : {uint32_t(eFormatRGBA8), uint32_t(eFormatBGRA8)}) {
        SCOPED_TRACE(format);
        AutoPtr<ATarget> t = dev->CreateRenderTarget(32, 32, 1, format);
        ATarget* targets[] = {t.Get()};
        ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        // Cleared to alpha 0, a value that none of the four colours has, so a quadrant that wasn't
        // drawn can't pass.
        dev->Clear(eClearColor, vec4<float>(0, 0, 0, 0));
        ADrawContext ctx(dev);
        ASSERT_TRUE(ctx.DrawGeometry(*mesh, inst.Get()));
        std::vector<uint32_t> px = ReadPixels(t.Get());
        for (int q = 0; q < 4; ++q) {
            // The centre of a 16 x 16 quadrant; for q = 3 it is row 24, column 24.
            uint32_t p = px[(q / 2 * 16 + 8) * 32 + q % 2 * 16 + 8];
            uint8_t got[4];
            for (int k = 0; k < 4; ++k)
                got[k] = Byte(p, k);
            // The pixels come back in the target's own byte order, so blue and red are exchanged
            // before the comparison with R, G, B, A.
            if (format == eFormatBGRA8)
                std::swap(got[0], got[2]);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(int(got[k]), int(rgba[q][k])) << "quadrant " << q << " byte " << k;
        }
    }
}

TEST_F(ShadingTest, PassesOfATechniqueAndLayersEachDraw) {
    // Both passes share the vertex function and differ in the fragment function, so the colour
    // left on the target tells which pass drew last.
    const char* twoPasses = "technique Main\npass A vertex=VS fragment=Red\npass B vertex=VS "
                            "fragment=Green\nglsl\n#ifdef SV_VERTEX_SHADER\nvoid VS() { "
                            "gl_Position = sv_ClipPosition(sv_WorldPosition()); }\n#endif\n#ifdef "
                            "SV_FRAGMENT_SHADER\nvoid Red() { sv_Target0 = vec4(1, 0, 0, 1); }\n"
                            "void Green() { sv_Target0 = vec4(0, 1, 0, 1); }\n#endif\n";
    // The process id keeps test runs going on at the same time from writing over each other's
    // file.
    std::string path = ::testing::TempDir() + "vesk-two-passes-" + std::to_string(getpid()) + ".fx";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(twoPasses, f);
    std::fclose(f);
    AutoPtr<IRenderEffect> e =
        AcquireEffect(dev, std::wstring(path.begin(), path.end()), nullptr, nullptr, 0);
    // Removed before the assertion, so that a failed load leaves no file behind. The draws below
    // have to work without it.
    std::remove(path.c_str());
    ASSERT_TRUE(e);
    AutoPtr<EffectInstance> inst(e->NewInstance());
    AutoPtr<SimpleMesh> square = FrontSquare();
    ADrawContext ctx(dev);
    // Each pass and layer covers the last one at the same depth.
    dev->BindDepthStencilState(
        dynamic_cast<ADepthStencilState*>(AcquireRenderState(L"ZOff").Get()));
    dev->SetTracing(true);
    // Empties the trace first, so that the list taken after the draw holds nothing from before it.
    // One DrawGeometry call must then give two Draw lines, one for each pass.
    dev->TakeTrace();
    ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
    std::vector<std::string> trace = dev->TakeTrace();
    dev->SetTracing(false);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.compare(0, 5, "Draw ") == 0; }),
              2);
    EXPECT_EQ(ReadPixels(color.Get())[kSide * 10 + 10], kGreenRGBA) << "the second pass is last";

    // Layers: a red and a green solid layer, drawn in order.
    AutoPtr<IRenderEffect> layered = dev->Caches().Effects().AcquireStock(L"Stock_Layered");
    AutoPtr<IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<EffectInstanceArray> layers(new EffectInstanceArray);
    // The first layer is blue and the second yellow. They share no channel, so the pure yellow
    // expected at the end shows that the second layer came last and fully covered the first.
    for (vec3<float> c : {vec3<float>(0, 0, 1), vec3<float>(1, 1, 0)}) {
        AutoPtr<EffectInstance> l(solid->NewInstance());
        dynamic_cast<SolidEffectInstance*>(l.Get())->Color(c);
        layers->Items.push_back(l);
    }
    AutoPtr<EffectInstance> li(layered->NewInstance());
    ASSERT_TRUE(li->SetObject(L"Layers", layers.Get()));
    // Clears away the green of the passes. The depth state bound above stays in force, which lets
    // the second layer cover the first.
    Bind();
    ASSERT_TRUE(ctx.DrawGeometry(*square, li.Get()));
    EXPECT_EQ(ReadPixels(color.Get())[kSide * 10 + 10], 0xFF00FFFFu);
}

TEST_F(ShadingTest, FullScreenQuadShowsTheTextureTopLeftFirst) {
    const uint32_t texels[4] = {kRedRGBA, kGreenRGBA, 0xFFFF0000u, 0xFFFFFFFFu};
    AutoPtr<ASimpleTexture> tex(new ASimpleTexture(2, 2, 1, eFormatRGBA8, 1, eTexture2D, texels));
    ADrawContext ctx(dev);
    ctx.ApplyCamera(FrontCamera().Get()); // the quad ignores the camera
    // The quad is drawn without an effect instance, so the texture comes from the context.
    ctx.Texture = new TextureInstance(
        AutoPtr<IBaseRaster>(tex.Get()),
        new ASamplerState(eFilterPoint, eAddressClamp, eAddressClamp, eAddressClamp));
    ASSERT_TRUE(Sys::Drawing().DrawFullScreenQuad(ctx, 1, nullptr, 0.0f, 1));
    std::vector<uint32_t> px = ReadPixels(color.Get());
    // Sampled a few pixels in from each corner. The quad isn't mirrored as the square under
    // FrontCamera is: the first texel is at the top left of the target.
    EXPECT_EQ(px[5 * kSide + 5], kRedRGBA);
    EXPECT_EQ(px[5 * kSide + 60], kGreenRGBA);
    EXPECT_EQ(px[60 * kSide + 5], 0xFFFF0000u);
    EXPECT_EQ(px[60 * kSide + 60], 0xFFFFFFFFu);
    // FrontCamera's view moves the eye to z = -10 and so can't equal the identity. Finding the
    // identity here would mean that the quad had left its own matrix in the context.
    EXPECT_FALSE(ctx.View == ADevMatrix()) << "the camera's matrices are put back";
}

namespace {
// The program's one Qt application, made when text is first drawn. It stays
// to the end: Qt's offscreen platform leaves its screen behind when the
// application object is deleted.
void MakeQtApplication() {
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the object itself. The static pointer also makes repeated calls create just
    // one application.
    static int argc = 1;
    static char name[] = "vesk_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}
} // namespace

TEST_F(ShadingTest, TextDrawnIntoATextureShowsWhereTheStringIs) {
    // Must come before any text is drawn, since Qt needs its application object for fonts.
    MakeQtApplication();
    // A null device is refused, and the refusal must not stop the proper call that follows.
    EXPECT_FALSE(Vesk::Text::TextSystem::Initialize(nullptr));
    ASSERT_TRUE(Vesk::Text::TextSystem::Initialize(dev));
    AutoPtr<ASimpleTexture> text =
        Vesk::Text::TextSystem::CreateTextTexture(L"Stratavo 3D", 24, {1, 1, 1, 1});
    ASSERT_TRUE(text);
    EXPECT_FALSE(Vesk::Text::TextSystem::CreateTextTexture(L"", 24, {1, 1, 1, 1}));
    const unsigned w = text->Width(), h = text->Height();
    ASSERT_LE(w, 256u);
    EXPECT_GE(h, 24u);
    std::vector<uint8_t> px = text->LevelData(0, 0);
    // left starts at the width and right at 0, so a texture without ink fails the position checks
    // below as well as the count.
    unsigned inked = 0, left = w, right = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            if (px[(y * w + x) * 4 + 3] > 128) {
                ++inked;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(inked, 100u);
    EXPECT_LT(left, w / 10) << "ink from the first letter";
    EXPECT_GT(right, w * 8 / 10) << "to the last";

    // Drawn over black on a target of the text's size: bright where the
    // glyphs are opaque, black where they are clear.
    AutoPtr<ATarget> t = dev->CreateRenderTarget(w, h, 1, eFormatRGBA8);
    // With a target of the same size and point filtering, texel i lands on pixel i, so the two
    // arrays can be compared index by index.
    ATarget* targets[] = {t.Get()};
    ASSERT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
    dev->Clear(eClearColor, vec4<float>(0, 0, 0, 1));
    AutoPtr<IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_SolidT");
    AutoPtr<EffectInstance> inst(solid->NewInstance());
    auto* s = dynamic_cast<SolidEffectInstance*>(inst.Get());
    s->Texture(new TextureInstance(
        AutoPtr<IBaseRaster>(text.Get()),
        new ASamplerState(eFilterPoint, eAddressClamp, eAddressClamp, eAddressClamp)));
    s->TextureAlphaFlag(true);
    // The push keeps the blend state that was bound, and the pop after the draw brings it back.
    dev->PushBlendState();
    dev->BindBlendState(dynamic_cast<ABlendState*>(AcquireRenderState(L"BlendMultOver").Get()));
    ADrawContext ctx(dev);
    ASSERT_TRUE(Sys::Drawing().DrawFullScreenQuad(ctx, 1, inst.Get()));
    dev->PopBlendState();
    std::vector<uint32_t> shown = ReadPixels(t.Get());
    unsigned checked = 0;
    for (unsigned i = 0; i < w * h; ++i) {
        const uint8_t a = px[i * 4 + 3];
        // Texels with alpha 1 to 219, mostly the soft edges of glyphs, are skipped. White with
        // alpha 220 over black comes out near 220, so the bound of 200 leaves slack.
        if (a >= 220) {
            EXPECT_GE(Byte(shown[i], 0), 200) << i;
            ++checked;
        } else if (a == 0) {
            EXPECT_EQ(Byte(shown[i], 0), 0) << i;
        }
    }
    // Guards the loop above, which would pass without comparing a single glyph pixel if no texel
    // were opaque enough.
    EXPECT_GT(checked, 50u);
    Vesk::Text::TextSystem::ShutDown();
}

TEST_F(ShadingTest, ClippingPlanesOfTheContextCutTheStockEffects) {
    AutoPtr<IRenderEffect> solid = dev->Caches().Effects().AcquireStock(L"Stock_Solid");
    AutoPtr<EffectInstance> inst(solid->NewInstance());
    AutoPtr<SimpleMesh> square = FrontSquare();
    ADrawContext ctx(dev);
    ctx.ApplyCamera(FrontCamera().Get());
    AutoPtr<Vesk::Objects::XPlaneSet<float>> planes(new Vesk::Objects::XPlaneSet<float>(2));
    // A plane (a, b, c, d) keeps the points where ax + by + cz + d >= 0, in world space.
    planes->Plane(0) = {1, 0, 0, 0};     // keeps x >= 0
    planes->Plane(1) = {0, -1, 0, 0.5f}; // keeps y <= 0.5, until disabled
    planes->Enable(1, false);
    ctx.ClippingPlanes(planes.Get());
    ASSERT_TRUE(ctx.DrawGeometry(*square, inst.Get()));
    std::vector<uint32_t> px = ReadPixels(color.Get());
    // Column 53 is world x = -0.67, on the side that is cut; column 13 is x = 0.58 and stays. Row
    // 2 is y = 0.92, which the second plane would cut if it were enabled. The kept pixels are
    // white because no colour was set on the instance.
    EXPECT_EQ(px[32 * kSide + 53], kBlackRGBA);
    EXPECT_EQ(px[32 * kSide + 13], 0xFFFFFFFFu);
    EXPECT_EQ(px[2 * kSide + 13], 0xFFFFFFFFu) << "the disabled plane cuts nothing";
}

} // namespace shading_test
