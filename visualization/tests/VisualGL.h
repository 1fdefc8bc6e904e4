#pragma once
// The GL device of the svvisual test program, with our effect folder registered and the
// standard agents in the class factory. A machine where EGL cannot start fails here, loudly:
// the drawing tests are never skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/Pipeline.h"
#include "Vesk/RenderList.h"

namespace svvisualtest {

namespace vd = Vesk::Devices;
namespace vg = Vesk::Graphics;
using Vesk::Objects::AutoPtr;

inline vd::AVirtualDevice* GLDevice() {
    static AutoPtr<vd::AVirtualDevice> device = [] {
        vd::Sys::Initialize();
        vd::Sys::FileHandler().AddShaderPath(SV_BIN_DIR L"/shaders");
        vg::GFXToolkit::Initialize();
        return vd::Sys::CreateVirtualDevice(nullptr, L"VirtualDeviceDx10", vd::eFormatRGBA8);
    }();
    return device.Get();
}

class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev = GLDevice();
        ASSERT_NE(dev, nullptr) << "no OpenGL 4.5 device through EGL: "
                                << Vesk::Objects::ToUtf8(vd::Sys::LastError());
    }
    vd::AVirtualDevice* dev = nullptr;
};

// Level 0 of a target as packed rows of 32-bit little-endian words.
inline std::vector<uint32_t> ReadWords(vd::ATarget* t) {
    std::vector<uint32_t> out;
    AutoPtr<vd::IMappableRaster> r = t->MappableRaster();
    void* data = nullptr;
    unsigned pitch = 0;
    if (!r || !r->Map(vd::eMapRead, &data, &pitch))
        return out;
    out.resize(std::size_t(t->Width()) * t->Height());
    for (unsigned y = 0; y < t->Height(); ++y)
        std::memcpy(&out[std::size_t(y) * t->Width()],
                    static_cast<uint8_t*>(data) + std::size_t(y) * pitch, t->Width() * 4);
    r->Unmap();
    return out;
}

// Runs the world through realisation, the given agent, item gathering and drawing, with
// identity matrices (clip space) into the targets bound on the device.
inline bool RunAgent(vd::AVirtualDevice* dev, vg::AAgent* agent, Vesk::Objects::IWorld* world) {
    AutoPtr<vg::APipeline> pipeline(new vg::APipeline(dev));
    AutoPtr<vg::ListOfAgents> list(new vg::ListOfAgents);
    list->AddAgent(L"RealizeBoxAgent");
    list->AddAgent(L"TestSelectionAgent", agent);
    list->AddAgent(L"SwapAgent");
    list->AddAgent(L"DrawAgent");
    pipeline->Agents(list.Get());
    AutoPtr<vd::ADrawContext> ctx(new vd::ADrawContext(dev));
    AutoPtr<vg::TraversalState> root(vg::TraversalState::NewTraversalState(nullptr, 0));
    return pipeline->Run(*ctx, root.Get(), world);
}

} // namespace svvisualtest

// Helpers of the effect and geometry tests.
namespace visualtest {

using Vesk::Objects::AutoPtr;

// The shader folders of the test program: the copy beside the binaries and the sources.
inline void RestoreShaderPaths() {
    Vesk::Devices::Sys::FileHandler().AddShaderPath(SV_BIN_DIR L"/shaders");
    Vesk::Devices::Sys::FileHandler().AddShaderPath(SV_VISUAL_SHADER_DIR);
}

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
    RegisterShaders();
    return svvisualtest::GLDevice();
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
    // The program's handler (the graphics share's, once a context has made it) comes back
    // afterwards: later tests read the log through it.
    WarningLog() : previous(Vesk::Objects::ObjModel::ErrorHandler(this)) {}
    ~WarningLog() override { Vesk::Objects::ObjModel::ErrorHandler(previous); }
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
    Vesk::Objects::IErrorHandler* previous;
};

inline int Channel(std::uint32_t pixel, int c) {
    return int((pixel >> (8 * c)) & 0xFF);
}

} // namespace visualtest
