// The blend and colour-filter pass and the blur pass on the GL device: the sixteen variants and
// their keys, the filters and the mask over the scene, the blur kernel and its intermediate
// target.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderPassGL.h"
#include "Vesk/ShaderEffect.h"
#include "svtest/LogCapture.h"
#include "svvisual/Renderer/BlendRenderer.h"
#include "svvisual/Renderer/BlurRenderer.h"

namespace post_process_test {

using orv::BlendRenderer;
using orv::BlurRenderer;
using namespace passtest;

namespace {

constexpr unsigned kSize = 16;

class PostProcessGL : public visualtest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A return inside the base SetUp only leaves the base function, so this check is still
        // needed: without a device the calls below would go through a null pointer.
        if (!dev)
            return;
        source = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        mask = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
        output = dev->CreateRenderTarget(kSize, kSize, 1, vd::eFormatRGBA8);
    }
    // Leaves t bound as the only render target after clearing it. The blur test depends on this
    // when it draws its white quad into source straight after the fill.
    void Fill(vd::ATarget* t, const Vesk::vec4<float>& c) {
        vd::ATarget* targets[] = {t};
        dev->SetRenderTargets(1, targets, nullptr);
        dev->Clear(vd::eClearColor, c);
    }
    AutoPtr<vd::ATarget> source, mask, output;
};

// log4cplus levels rise with severity, so the comparison counts errors and fatal entries as well
// as warnings.
int Warnings(svtest::LogCapture& log) {
    int n = 0;
    for (const auto& e : log.entries())
        n += e.level >= log4cplus::WARN_LOG_LEVEL;
    return n;
}

} // namespace

TEST_F(PostProcessGL, SixteenVariantsOneMacroPerKeyBit) {
    svtest::LogCapture log;
    BlendRenderer blend(AutoPtr<vd::AVirtualDevice>(dev), 0);
    EXPECT_EQ(Warnings(log), 0);
    const char* const names[] = {"ORV_NO_SECOND_TEXTURE", "ORV_APPLY_GRAYSCALE", "ORV_APPLY_SEPIA",
                                 "ORV_APPLY_BRIGHTNESSCONTRAST"};
    ASSERT_EQ(blend.variants().size(), 16u);
    // Bit i of the key stands for names[i]. Key 9, binary 1001, must therefore carry
    // ORV_NO_SECOND_TEXTURE and ORV_APPLY_BRIGHTNESSCONTRAST and nothing else, while key 0 has no
    // macros.
    for (int key = 0; key < 16; ++key) {
        auto it = blend.variants().find(key);
        ASSERT_TRUE(it != blend.variants().end() && it->second) << key;
        auto* effect = dynamic_cast<vd::ShaderEffect*>(it->second->Effect());
        ASSERT_NE(effect, nullptr);
        std::vector<std::string> macros;
        for (const auto& m : effect->Macros())
            macros.push_back(m.Name);
        std::vector<std::string> expected;
        // Walks from the low bit up because the vectors are compared in order: a variant with the
        // right macros in another sequence fails too.
        for (int bit = 0; bit < 4; ++bit)
            if (key & (1 << bit))
                expected.push_back(names[bit]);
        EXPECT_EQ(macros, expected) << key;
    }
}

TEST_F(PostProcessGL, KeysAndWhenPostProcessingIsActive) {
    BlendRenderer blend(AutoPtr<vd::AVirtualDevice>(dev), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Filter 1 gives key bit 2, filter 2 gives bit 4, and a non-zero contrast or brightness gives
    // bit 8. Filter 3 counts as active although it sets no bit. NaN is unequal to zero, so it sets
    // bit 8 as well: filter 2 with a NaN contrast yields 4 + 8 = 12.
    struct Case {
        int filter;
        float contrast, brightness;
        bool active;
        int keyWithMask;
    } cases[] = {{0, 0, 0, false, 0},   {1, 0, 0, true, 2},    {2, 0, 0, true, 4},
                 {3, 0, 0, true, 0},    {0, 0.5f, 0, true, 8}, {0, 0, -0.2f, true, 8},
                 {2, nan, 0, true, 12}, {1, 0, nan, true, 10}};
    for (const Case& c : cases) {
        blend.setColorFilter(c.filter);
        blend.setContrast(c.contrast);
        blend.setBrightness(c.brightness);
        EXPECT_EQ(blend.postProcessingActive(), c.active) << c.filter << " " << c.contrast;
        EXPECT_EQ(blend.variantKey(true), c.keyWithMask);
        // Rendering without a mask adds bit 1 whatever the filter settings are, so 12 becomes 13.
        EXPECT_EQ(blend.variantKey(false), c.keyWithMask | 1);
    }
}

TEST_F(PostProcessGL, FiltersAndTheMaskOverTheScene) {
    BlendRenderer blend(AutoPtr<vd::AVirtualDevice>(dev), 0);
    // The expected bytes can be worked out by hand. Gray of pure red is 0.299 * 255 = 76, and
    // sepia red is 0.393 * 255 = 100. Contrast 1 doubles the distance from 0.5, so 0.25 goes to 0
    // and 0.75 to 1. Brightness 0.1 is added: 0.35 * 255 = 89. Alpha passes through unchanged.
    struct Case {
        int filter;
        float contrast, brightness;
        Vesk::vec4<float> in;
        RGBA out;
    } cases[] = {
        {0, 0, 0, {1, 0, 0, 1}, {255, 0, 0, 255}},
        {1, 0, 0, {1, 0, 0, 1}, {76, 76, 76, 255}},
        {2, 0, 0, {1, 0, 0, 1}, {100, 89, 69, 255}},
        {0, 1.0f, 0, {0.25f, 0.5f, 0.75f, 0.5f}, {0, 128, 255, 128}},
        {0, 0, 0.1f, {0.25f, 0.5f, 0.75f, 1}, {89, 153, 217, 255}},
    };
    svtest::LogCapture log;
    for (const Case& c : cases) {
        blend.setColorFilter(c.filter);
        blend.setContrast(c.contrast);
        blend.setBrightness(c.brightness);
        Fill(source.Get(), c.in);
        // Clearing to transparent black keeps the previous case's pixels from passing for this
        // one's if the pass draws nothing.
        Fill(output.Get(), Vesk::vec4<float>(0, 0, 0, 0));
        blend.render(source, AutoPtr<vd::ATarget>(), output);
        const RGBA p = Pixel(output.Get(), 5, 9);
        EXPECT_NEAR(p.r, c.out.r, 1) << c.filter;
        EXPECT_NEAR(p.g, c.out.g, 1) << c.filter;
        EXPECT_NEAR(p.b, c.out.b, 1) << c.filter;
        EXPECT_NEAR(p.a, c.out.a, 1) << c.filter;
    }
    EXPECT_EQ(Warnings(log), 0);
    // Contrast and brightness reach the variant; the textures are let go after the frame.
    vd::EffectInstance* v = blend.variants().at(9).Get();
    // Variant 9 is the one without a mask and with brightness and contrast. The last case of the
    // loop used it, so it still holds brightness 0.1 and contrast 0.
    EXPECT_FLOAT_EQ(v->Values().GetFloat(v->ParameterIndex(L"gBrightness")), 0.1f);
    EXPECT_FLOAT_EQ(v->Values().GetFloat(v->ParameterIndex(L"gContrast")), 0.0f);
    EXPECT_EQ(v->Values().GetTexture(v->ParameterIndex(L"gTexture1")), nullptr);
    EXPECT_EQ(v->Values().GetTexture(v->ParameterIndex(L"gTexture2")), nullptr);

    // The mask's colour laid over the scene by the mask's alpha; no mask where it is clear.
    blend.setColorFilter(0);
    // The last case left brightness at 0.1. Unless it is reset, the mask checks below would run
    // through the brightness variant and their colours would shift.
    blend.setContrast(0);
    blend.setBrightness(0);
    Fill(source.Get(), Vesk::vec4<float>(0, 1, 0, 1));
    Fill(mask.Get(), Vesk::vec4<float>(1, 0, 0, 0.5f));
    blend.render(source, mask, output);
    // Half of the red mask over green gives 0.5 * 255, about 128, in both channels. The scene's
    // alpha stays at 255.
    EXPECT_RGBA(Pixel(output.Get(), 3, 3), 128, 128, 0, 255, 1);
    Fill(mask.Get(), Vesk::vec4<float>(0, 0, 0, 0));
    blend.render(source, mask, output);
    EXPECT_RGBA(Pixel(output.Get(), 3, 3), 0, 255, 0, 255, 0);
    // Mode 1: both textures half and half.
    blend.setMode(1);
    // The mask's alpha is zero here on purpose: mixing by alpha would leave pure green, so 128 in
    // red shows that this mode ignores it.
    Fill(mask.Get(), Vesk::vec4<float>(1, 0, 0, 0));
    blend.render(source, mask, output);
    EXPECT_RGBA(Pixel(output.Get(), 3, 3), 128, 128, 0, 255, 1);
}

TEST_F(PostProcessGL, BlurKernelAndItsIntermediateTarget) {
    BlurRenderer plain(AutoPtr<vd::AVirtualDevice>(dev), 0);
    BlurRenderer bright(AutoPtr<vd::AVirtualDevice>(dev), 1);
    auto macros = [](vd::EffectInstance* i) {
        return dynamic_cast<vd::ShaderEffect*>(i->Effect())->Macros();
    };
    ASSERT_TRUE(plain.horizontalPass() && plain.verticalPass());
    ASSERT_TRUE(bright.horizontalPass() && bright.verticalPass());
    EXPECT_TRUE(macros(plain.horizontalPass()).empty());
    ASSERT_EQ(macros(bright.verticalPass()).size(), 1u);
    EXPECT_EQ(macros(bright.verticalPass())[0].Name, "USE_BRIGHT_KERNEL");
    EXPECT_EQ(macros(bright.verticalPass())[0].Definition, "true");
    // Effects must differ both between the two kernels and between the two directions; a shared
    // one would run the wrong kernel or blur one direction twice.
    EXPECT_NE(plain.horizontalPass()->Effect(), bright.horizontalPass()->Effect());
    EXPECT_NE(plain.horizontalPass()->Effect(), plain.verticalPass()->Effect());

    // One white pixel at (8, 8) spreads by the binomial kernel along rows and columns.
    Fill(source.Get(), Vesk::vec4<float>(0, 0, 0, 1));
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    AutoPtr<vd::EffectInstance> white = Solid(dev, V3(1, 1, 1));
    // Clip space is 2 wide over 16 pixels, so a side of 0.125 covers exactly one pixel, the one
    // right of and below the centre.
    ctx->DrawGeometry(*Quad(0, -0.125f, 0.125f, 0, 0.5f), white.Get());
    ctx->FinishEffects();
    EXPECT_RGBA(Pixel(source.Get(), 8, 8), 255, 255, 255, 255, 0);
    plain.render(source, output);
    vd::ATarget* first = plain.intermediateTarget();
    ASSERT_NE(first, nullptr);
    // The figures fit the nine-tap binomial weights 70/256 at the centre and 56/256 beside it,
    // applied once per direction. Centre: 0.2734 * 0.2734 * 255 = 19; side: 0.2188 * 0.2734 * 255
    // = 15; diagonal: 0.2188 * 0.2188 * 255 = 12. Such a kernel reaches four pixels, so x = 14,
    // six away, stays black.
    EXPECT_EQ(Pixel(output.Get(), 8, 8).r, 19);
    for (auto xy :
         {std::make_pair(9, 8), std::make_pair(7, 8), std::make_pair(8, 9), std::make_pair(8, 7)})
        EXPECT_NEAR(Pixel(output.Get(), xy.first, xy.second).r, 15, 1);
    EXPECT_NEAR(Pixel(output.Get(), 9, 9).r, 12, 1);
    EXPECT_EQ(Pixel(output.Get(), 14, 8).r, 0);
    bright.render(source, output);
    // About four times the plain result of 19, as when each of the two passes doubles its weights.
    EXPECT_NEAR(Pixel(output.Get(), 8, 8).r, 76, 1);

    plain.render(source, output);
    // A second render at the same size must reuse the intermediate target rather than allocate one
    // per frame.
    EXPECT_EQ(plain.intermediateTarget(), first);
    // Going from 16 to 8 pixels makes the kept target unfit, so the next render has to replace it
    // with one of the new size.
    AutoPtr<vd::ATarget> small = dev->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> smallOut = dev->CreateRenderTarget(8, 8, 1, vd::eFormatRGBA8);
    plain.render(small, smallOut);
    EXPECT_NE(plain.intermediateTarget(), first);
    EXPECT_EQ(plain.intermediateTarget()->Width(), 8u);
}

} // namespace post_process_test
