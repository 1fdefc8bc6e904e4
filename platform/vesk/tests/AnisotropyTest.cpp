// The anisotropy a sampler asks for against the one the device is worth: a software
// rasteriser samples every texel a 16x sampler covers, which made a frame of a textured town
// take seconds, so the device caps what its draws use.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "GLFixture.h"

namespace anisotropy_test {

using namespace vesktest;
using namespace Vesk::Devices;
using Vesk::Objects::AutoPtr;

TEST(AnisotropyCap, SoftwareRasterisersAreKnownByTheirRendererString) {
    struct Case {
        const wchar_t* renderer;
        bool software;
    };
    const Case cases[] = {
        {L"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {L"softpipe", true},
        {L"Software Rasterizer (swrast)", true},
        {L"LLVMPIPE", true},
        // Hardware drivers may name LLVM, their shader compiler, too.
        {L"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {L"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {L"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceCaps::IsSoftwareRenderer(c.renderer), c.software)
            << Vesk::Objects::ToUtf8(c.renderer);
}

TEST(AnisotropyCap, TheNullDeviceKeepsTheFullAnisotropyAndCanBeForced) {
    AutoPtr<AVirtualDevice> dev = Sys::CreateNullDevice();
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->DeviceCaps().MaxAnisotropy, 16);
    EXPECT_EQ(dev->MaxAnisotropy(), 16);
    dev->ForceMaxAnisotropy(1);
    EXPECT_EQ(dev->MaxAnisotropy(), 1);
    dev->ForceMaxAnisotropy(64);
    EXPECT_EQ(dev->MaxAnisotropy(), 16);
    dev->ForceMaxAnisotropy(0);
    EXPECT_EQ(dev->MaxAnisotropy(), 16);
}

namespace {

class AnisotropyGL : public GLTest {
protected:
    // Draws a textured quad with a sampler asking for 16x and returns the anisotropy the GL
    // sampler of texture unit 0 holds afterwards.
    float DrawAndReadUnit0Anisotropy() {
        const uint32_t texels[4] = {kRedRGBA, kGreenRGBA, kGreenRGBA, kRedRGBA};
        AutoPtr<ASimpleTexture> tex =
            dev->Caches().Textures().Acquire(2, 2, 1, eFormatRGBA8, 1, eTexture2D, texels);
        AutoPtr<ATarget> t = dev->CreateRenderTarget(8, 8, 1, eFormatRGBA8);
        ATarget* targets[] = {t.Get()};
        EXPECT_TRUE(dev->SetRenderTargets(1, targets, nullptr));
        VertexBufferBuilder b(eBitPosition | eBitTexCoord0);
        const vec3<float> corners[] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
        const vec2<float> uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i) {
            b.AddPosition(corners[i]);
            b.TexCoord(uvs[i]);
        }
        SimpleMesh quad(Vesk::Objects::eTriangleStrip, b.Build(), nullptr);
        AutoPtr<ASamplerState> s(
            new ASamplerState(eFilterAnisotropic, eAddressClamp, eAddressClamp, eAddressClamp));
        s->MaxAnisotropy(16);
        ADrawContext ctx(dev);
        ctx.Texture = new TextureInstance(AutoPtr<IBaseRaster>(tex.Get()), s);
        EXPECT_TRUE(quad.Draw(ctx, 0));
        ReadPixels(t.Get()); // issues the queued draw
        // The sampler keeps what it asked for.
        EXPECT_EQ(s->MaxAnisotropy(), 16);
        AVirtualDevice::ScopedLock lock(dev);
        GLint sampler = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        GLfloat anisotropy = 0;
        if (sampler)
            glGetSamplerParameterfv(GLuint(sampler), GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        return anisotropy;
    }
};

} // namespace

TEST_F(AnisotropyGL, ASoftwareRasteriserSamplesWithoutAnisotropyUnlessForced) {
    ASSERT_TRUE(DeviceCaps::IsSoftwareRenderer(dev->DeviceCaps().Renderer))
        << "the drawing tests run on llvmpipe, not on "
        << Vesk::Objects::ToUtf8(dev->DeviceCaps().Renderer);
    EXPECT_EQ(dev->DeviceCaps().MaxAnisotropy, 1);
    EXPECT_EQ(dev->MaxAnisotropy(), 1);
    EXPECT_EQ(DrawAndReadUnit0Anisotropy(), 1.0f);

    // Forced: the sampler's own 16x reaches GL.
    dev->ForceMaxAnisotropy(16);
    EXPECT_EQ(dev->MaxAnisotropy(), 16);
    EXPECT_EQ(DrawAndReadUnit0Anisotropy(), 16.0f);
    dev->ForceMaxAnisotropy(4);
    EXPECT_EQ(DrawAndReadUnit0Anisotropy(), 4.0f);

    // Back to the device's choice.
    dev->ForceMaxAnisotropy(0);
    EXPECT_EQ(dev->MaxAnisotropy(), 1);
    EXPECT_EQ(DrawAndReadUnit0Anisotropy(), 1.0f);
}

} // namespace anisotropy_test
