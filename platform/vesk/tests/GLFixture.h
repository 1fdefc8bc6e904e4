#pragma once
// Shared set-up of the tests that draw: one GL device per test program.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Vesk/Device.h"

namespace vesktest {

using Vesk::vec2;
using Vesk::vec3;
using Vesk::vec4;
using Vesk::Devices::AVirtualDevice;
using Vesk::Objects::AutoPtr;

// The GL device of the test program. A machine where EGL cannot start fails
// here, loudly: the drawing tests must never be skipped.
inline AVirtualDevice* GLDevice() {
    static AutoPtr<AVirtualDevice> device = [] {
        Vesk::Devices::Sys::Initialize();
        return Vesk::Devices::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10",
                                                       Vesk::Devices::eFormatRGBA8);
    }();
    return device.Get();
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev = GLDevice();
        ASSERT_NE(dev, nullptr) << "no OpenGL 4.5 device through EGL: "
                                << Vesk::Objects::ToUtf8(Vesk::Devices::Sys::LastError());
    }
    AVirtualDevice* dev = nullptr;
};

// Vertices in clip space (identity matrices): position and packed colour.
inline AutoPtr<Vesk::Devices::SimpleMesh> ColoredTriangles(const std::vector<vec3<float>>& pts,
                                                           uint32_t argb, uint32_t extraBits = 0) {
    Vesk::Devices::VertexBufferBuilder b(Vesk::Devices::eBitPosition | Vesk::Devices::eBitColor |
                                         extraBits);
    for (const auto& p : pts) {
        b.AddPosition(p);
        b.Color(argb);
    }
    return AutoPtr<Vesk::Devices::SimpleMesh>(
        new Vesk::Devices::SimpleMesh(Vesk::Objects::eTriangleList, b.Build(), nullptr));
}

// The top-left half of the target: clockwise on screen, so front-facing.
inline std::vector<vec3<float>> TopLeftHalf(float z = 0.5f) {
    return {{-1, 1, z}, {1, 1, z}, {-1, -1, z}};
}

// Reads a target's level 0 into packed rows of 4-byte pixels.
inline std::vector<uint32_t> ReadPixels(Vesk::Devices::ATarget* t) {
    std::vector<uint32_t> out;
    AutoPtr<Vesk::Devices::IMappableRaster> r = t->MappableRaster();
    void* data = nullptr;
    unsigned pitch = 0;
    if (!r || !r->Map(Vesk::Devices::eMapRead, &data, &pitch))
        return out;
    out.resize(std::size_t(t->Width()) * t->Height());
    for (unsigned y = 0; y < t->Height(); ++y)
        std::memcpy(&out[std::size_t(y) * t->Width()],
                    static_cast<uint8_t*>(data) + std::size_t(y) * pitch, t->Width() * 4);
    r->Unmap();
    return out;
}

// 0xAABBGGRR as stored in an RGBA8 target read as one little-endian word.
constexpr uint32_t kRedRGBA = 0xFF0000FF;
constexpr uint32_t kGreenRGBA = 0xFF00FF00;
constexpr uint32_t kBlackRGBA = 0xFF000000;
// The same colours packed for vertices (A << 24 | R << 16 | G << 8 | B).
constexpr uint32_t kRedARGB = 0xFFFF0000;
constexpr uint32_t kGreenARGB = 0xFF00FF00;
constexpr uint32_t kBlackARGB = 0xFF000000;

} // namespace vesktest
