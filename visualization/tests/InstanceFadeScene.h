#pragma once
// The scene the instance-fade tests of the effects share: three instances of one 8 × 8 square
// straight ahead of the eye at depths 10, 85 and 150 (x 0, −10 and 10), seen by an orthographic
// camera on a 60 × 20 target. With the fade ending at 100 (so starting at 70) the middle third
// of the target is whole, the right third partly there and the left third empty.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/Mesh.h"
#include "Vesk/VertexFormat.h"
#include "VisualGL.h"

namespace visualtest {

// Draws the three squares with the effect instance (already set up for instancing) once per
// fade end, calling setFadeEnd before each draw, and answers the lit pixels per third of the
// target, left to right, for each fade end in turn. Normals face the eye when asked for.
inline std::vector<std::vector<int>>
InstanceFadeThirds(Vesk::Devices::AVirtualDevice* dev, Vesk::Devices::EffectInstance* instance,
                   bool normals, const std::vector<float>& fadeEnds,
                   const std::function<void(float)>& setFadeEnd) {
    namespace vd = Vesk::Devices;
    using Vesk::Objects::ADevMatrix;
    using Vesk::Objects::SharedMatrix;
    const unsigned width = 60, height = 20;
    std::vector<std::vector<int>> out;
    AutoPtr<vd::ATarget> color = dev->CreateRenderTarget(width, height, 1, vd::eFormatRGBA8);
    AutoPtr<vd::ATarget> depth = dev->CreateDepthTarget(width, height);
    vd::ATarget* targets[] = {color.Get()};
    EXPECT_TRUE(dev->SetRenderTargets(1, targets, depth.Get()));
    dev->BindBlendState(nullptr);
    dev->BindRasterizerState(nullptr);
    dev->BindDepthStencilState(nullptr);

    vd::VertexBufferBuilder b(normals ? vd::eBitPosition | vd::eBitNormal : vd::eBitPosition);
    const float c[4][2] = {{-4, 4}, {4, 4}, {-4, -4}, {4, -4}};
    for (int i : {0, 1, 2, 2, 1, 3, 2, 1, 0, 3, 1, 2}) {
        b.AddPosition({c[i][0], c[i][1], 0});
        if (normals)
            b.Normal({0, 0, -1});
    }
    AutoPtr<vd::VertexFormat> format(new vd::VertexFormat());
    for (std::uint32_t i = 0; i < 4; ++i)
        format->AddField(3, 0x205 + 0x100 * i, i + 2, 0, 0, 4 * i);
    const float at[3][2] = {{0, 10}, {-10, 85}, {10, 150}}; // x, z
    std::vector<float> rows(3 * format->Stride(), 0.0f);
    for (int i = 0; i < 3; ++i) {
        float* m = &rows[std::size_t(i) * format->Stride()];
        m[0] = m[5] = m[10] = m[15] = 1;
        m[3] = at[i][0];
        m[11] = at[i][1];
    }
    AutoPtr<vd::AVertexBuffer> instances = dev->Caches().Buffers().Acquire(
        AutoPtr<vd::AVertexFormat>(format.Get()), 3, unsigned(rows.size()), rows.data());
    AutoPtr<vd::InstancedMesh> squares(
        new vd::InstancedMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr, instances));
    vd::ADrawContext ctx(dev);
    AutoPtr<vd::ARenderCamera> cam(new vd::ARenderCamera(
        new SharedMatrix(ADevMatrix::LookAtMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0})),
        new SharedMatrix(ADevMatrix::ComputeOrthoProjection(30, 10, 1, 200))));
    ctx.ApplyCamera(cam.Get());

    for (float fadeEnd : fadeEnds) {
        setFadeEnd(fadeEnd);
        dev->Clear(vd::eClearColor | vd::eClearDepth, Vesk::vec4<float>(0, 0, 0, 1));
        EXPECT_TRUE(ctx.DrawGeometry(*squares, instance));
        const std::vector<std::uint32_t> px = ReadPixels(color.Get());
        std::vector<int> lit(3, 0);
        for (unsigned y = 0; y < height && px.size() == std::size_t(width) * height; ++y)
            for (unsigned x = 0; x < width; ++x)
                if (Channel(px[y * width + x], 1) > 128)
                    ++lit[x * 3 / width];
        out.push_back(lit);
    }
    return out;
}

// What the scene must show: whole without a fade (end 0); with the fade ending at 100 the near
// square whole, the far one gone and the one between partly there.
inline void ExpectInstancesThinOut(const std::vector<int>& whole, const std::vector<int>& faded) {
    // The eye looks along +z with +y up, so +x is on the left.
    const int left = 0, middle = 1, right = 2;
    for (int third : {left, middle, right})
        ASSERT_GT(whole[std::size_t(third)], 200) << "third " << third << " without a fade";
    EXPECT_EQ(faded[middle], whole[middle]) << "near: whole";
    EXPECT_EQ(faded[left], 0) << "beyond the end: gone";
    EXPECT_GT(faded[right], whole[right] * 3 / 10) << "between: partly there";
    EXPECT_LT(faded[right], whole[right] * 7 / 10) << "between: partly gone";
}

} // namespace visualtest
