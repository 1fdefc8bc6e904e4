#pragma once
// Shared set-up of the tests that draw: one GL device per test program, the program's effect
// folder registered, and pixel helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/Pipeline.h"

namespace visualtest {

using Vesk::Objects::AutoPtr;

inline void RegisterShaders() {
    static const bool done = [] {
        Vesk::Devices::Sys::Initialize();
        Vesk::Graphics::GFXToolkit::Initialize();
        Vesk::Devices::Sys::FileHandler().AddShaderPath(SV_VISUAL_SHADER_DIR);
        return true;
    }();
    (void)done;
}

// The GL device of the test program. A machine where EGL cannot start fails here, loudly: the
// drawing tests must never be skipped.
inline Vesk::Devices::AVirtualDevice* GLDevice() {
    static AutoPtr<Vesk::Devices::AVirtualDevice> device = [] {
        RegisterShaders();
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
    Vesk::Devices::AVirtualDevice* dev = nullptr;
};

// Reads a target's level 0 into packed rows of 4-byte pixels (0xAABBGGRR for RGBA8).
inline std::vector<std::uint32_t> ReadPixels(Vesk::Devices::ATarget* t) {
    std::vector<std::uint32_t> out;
    AutoPtr<Vesk::Devices::IMappableRaster> r = t->MappableRaster();
    void* data = nullptr;
    unsigned pitch = 0;
    if (!r || !r->Map(Vesk::Devices::eMapRead, &data, &pitch))
        return out;
    out.resize(std::size_t(t->Width()) * t->Height());
    for (unsigned y = 0; y < t->Height(); ++y)
        std::memcpy(&out[std::size_t(y) * t->Width()],
                    static_cast<std::uint8_t*>(data) + std::size_t(y) * pitch, t->Width() * 4);
    r->Unmap();
    return out;
}

// Collects the graphics system's warnings for its lifetime.
class WarningLog : public Vesk::Objects::IErrorHandler {
public:
    WarningLog() { Vesk::Objects::ObjModel::ErrorHandler(this); }
    ~WarningLog() override { Vesk::Objects::ObjModel::ErrorHandler(nullptr); }
    void Report(const std::wstring&, const std::wstring& message, const std::wstring& d1,
                const std::wstring&) override {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(message + L" | " + d1);
    }
    int Count(const std::wstring& part) const {
        std::lock_guard<std::mutex> g(lock);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::wstring& l) { return l.find(part) != l.npos; }));
    }
    mutable std::mutex lock;
    std::vector<std::wstring> lines;
};

inline int Channel(std::uint32_t pixel, int c) {
    return int((pixel >> (8 * c)) & 0xFF);
}

} // namespace visualtest
