#pragma once
// Fixed-function states and the predefined ones known by unique name.

#include <cstdint>

#include "Vesk/Objects.h"
#include "Vesk/VeskExport.h"

namespace Vesk {
namespace Devices {

enum ECullMode : uint32_t { eCullNone = 1, eCullFront = 2, eCullBack = 3 };
enum EFillMode : uint32_t { eFillWire = 2, eFillSolid = 3 };
enum ECompare : uint32_t {
    eCmpNever = 1,
    eCmpLess = 2,
    eCmpEqual = 3,
    eCmpLessEqual = 4,
    eCmpGreater = 5,
    eCmpNotEqual = 6,
    eCmpGreaterEqual = 7,
    eCmpAlways = 8
};
// Blend modes: eBlendOver composes colour times alpha over the target,
// eBlendPremultipliedOver colour that already carries its alpha.
enum EBlendMode : uint32_t {
    eBlendOff = 0,
    eBlendOver = 1,
    eBlendAdd = 2,
    eBlendMultiply = 3,
    eBlendPremultipliedOver = 4
};

// Front faces are the clockwise ones on screen, as in Direct3D.
class VESK_EXPORT ARasterizerState : public Objects::IBaseInterface {
public:
    ARasterizerState(uint32_t fill = eFillSolid, uint32_t cull = eCullBack, bool msaa = false)
        : m_fill(fill), m_cull(cull), m_msaa(msaa) {}
    uint32_t FillMode() const { return m_fill; }
    uint32_t CullMode() const { return m_cull; }
    bool Multisample() const { return m_msaa; }
    bool ColorInterpolation() const { return m_interp; }
    void ColorInterpolation(bool on) { m_interp = on; }
    int DepthBias() const { return m_depthBias; }
    void DepthBias(int b) { m_depthBias = b; }
    const Objects::Intern& ClassName() const override;
    // The name of the predefined state this is (empty for others).
    virtual const Objects::Intern& UniqueName() const;

private:
    uint32_t m_fill, m_cull;
    bool m_msaa, m_interp = true;
    int m_depthBias = 0;
};

class VESK_EXPORT ABlendState : public Objects::IBaseInterface {
public:
    explicit ABlendState(uint32_t mode = eBlendOff) : m_mode(mode) {}
    uint32_t Mode() const { return m_mode; }
    // Channels of render target 0 that draws write: bit 0 red, 1 green, 2 blue, 3 alpha.
    uint32_t WriteMask() const { return m_writeMask; }
    void WriteMask(uint32_t mask) { m_writeMask = mask & 0xF; }
    const Objects::Intern& ClassName() const override;
    virtual const Objects::Intern& UniqueName() const;

private:
    uint32_t m_mode;
    uint32_t m_writeMask = 0xF;
};

class VESK_EXPORT ADepthStencilState : public Objects::IBaseInterface {
public:
    ADepthStencilState(bool test = true, bool write = true, uint32_t func = eCmpLess)
        : m_test(test), m_write(write), m_func(func) {}
    bool DepthTest() const { return m_test; }
    bool DepthWrite() const { return m_write; }
    uint32_t DepthFunc() const { return m_func; }
    const Objects::Intern& ClassName() const override;
    virtual const Objects::Intern& UniqueName() const;

private:
    bool m_test, m_write;
    uint32_t m_func;
};

// Predefined states, one class each, named after the state:
// rasterizer "FillCullBack", "FillNoCull", "FillCullFront", "WireCullBack",
// "WireNoCull", "MSAAFillCullBack", "MSAAFillNoCull", "MSAAWireCullBack",
// "MSAAWireNoCull", "FillCullCCW" and "WireCullCCW" (counter-clockwise faces
// are the back faces); blend "BlendOff", "BlendOver" (premultiplied colour),
// "BlendMultOver" (colour times alpha, over), "BlendAdd"; depth-stencil
// "ZLess", "ZLessEqual", "ZLessNoW", "ZLessEqualNoW", "ZAlways", "ZOff".
#define VESK_STATE_CLASS(Name, Base, ...)                                                          \
    class VESK_EXPORT Name : public Base {                                                         \
    public:                                                                                        \
        Name() : Base(__VA_ARGS__) {}                                                              \
        const Objects::Intern& UniqueName() const override;                                        \
    };
VESK_STATE_CLASS(FillCullBack, ARasterizerState, eFillSolid, eCullBack, false)
VESK_STATE_CLASS(FillNoCull, ARasterizerState, eFillSolid, eCullNone, false)
VESK_STATE_CLASS(FillCullFront, ARasterizerState, eFillSolid, eCullFront, false)
VESK_STATE_CLASS(WireCullBack, ARasterizerState, eFillWire, eCullBack, false)
VESK_STATE_CLASS(WireNoCull, ARasterizerState, eFillWire, eCullNone, false)
VESK_STATE_CLASS(MSAAFillCullBack, ARasterizerState, eFillSolid, eCullBack, true)
VESK_STATE_CLASS(MSAAFillNoCull, ARasterizerState, eFillSolid, eCullNone, true)
VESK_STATE_CLASS(MSAAWireCullBack, ARasterizerState, eFillWire, eCullBack, true)
VESK_STATE_CLASS(MSAAWireNoCull, ARasterizerState, eFillWire, eCullNone, true)
VESK_STATE_CLASS(FillCullCCW, ARasterizerState, eFillSolid, eCullBack, false)
VESK_STATE_CLASS(WireCullCCW, ARasterizerState, eFillWire, eCullBack, false)
VESK_STATE_CLASS(BlendOff, ABlendState, eBlendOff)
VESK_STATE_CLASS(BlendOver, ABlendState, eBlendPremultipliedOver)
VESK_STATE_CLASS(BlendMultOver, ABlendState, eBlendOver)
VESK_STATE_CLASS(BlendAdd, ABlendState, eBlendAdd)
VESK_STATE_CLASS(ZLess, ADepthStencilState, true, true, eCmpLess)
VESK_STATE_CLASS(ZLessEqual, ADepthStencilState, true, true, eCmpLessEqual)
VESK_STATE_CLASS(ZLessNoW, ADepthStencilState, true, false, eCmpLess)
VESK_STATE_CLASS(ZLessEqualNoW, ADepthStencilState, true, false, eCmpLessEqual)
VESK_STATE_CLASS(ZAlways, ADepthStencilState, true, true, eCmpAlways)
VESK_STATE_CLASS(ZOff, ADepthStencilState, false, false, eCmpAlways)
#undef VESK_STATE_CLASS

class AVirtualDevice;
// The shared object of a predefined state, null for an unknown name. The
// states are the same for every device.
VESK_EXPORT Objects::AutoPtr<Objects::IBaseInterface>
AcquireRenderState(const Objects::Intern& name);
VESK_EXPORT Objects::AutoPtr<Objects::IBaseInterface>
AcquireRenderState(AVirtualDevice* device, const Objects::Intern& name);

} // namespace Devices
} // namespace Vesk
