#include "Vesk/States.h"

#include <map>
#include <mutex>

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::IBaseInterface;
using Objects::Intern;

const Intern& ARasterizerState::ClassName() const {
    static const Intern n(L"RasterizerState");
    return n;
}
const Intern& ABlendState::ClassName() const {
    static const Intern n(L"BlendState");
    return n;
}
const Intern& ADepthStencilState::ClassName() const {
    static const Intern n(L"DepthStencilState");
    return n;
}

AutoPtr<IBaseInterface> AcquireRenderState(const Intern& name) {
    static std::mutex lock;
    static std::map<Intern, AutoPtr<IBaseInterface>>* states = nullptr;
    std::lock_guard<std::mutex> g(lock);
    if (!states) {
        states = new std::map<Intern, AutoPtr<IBaseInterface>>;
        auto& s = *states;
        s[L"FillCullBack"] = new ARasterizerState(eFillSolid, eCullBack, false);
        s[L"FillNoCull"] = new ARasterizerState(eFillSolid, eCullNone, false);
        s[L"FillCullFront"] = new ARasterizerState(eFillSolid, eCullFront, false);
        s[L"WireCullBack"] = new ARasterizerState(eFillWire, eCullBack, false);
        s[L"WireNoCull"] = new ARasterizerState(eFillWire, eCullNone, false);
        s[L"MSAAFillCullBack"] = new ARasterizerState(eFillSolid, eCullBack, true);
        s[L"MSAAFillNoCull"] = new ARasterizerState(eFillSolid, eCullNone, true);
        s[L"MSAAWireCullBack"] = new ARasterizerState(eFillWire, eCullBack, true);
        s[L"MSAAWireNoCull"] = new ARasterizerState(eFillWire, eCullNone, true);
        s[L"BlendOff"] = new ABlendState(eBlendOff);
        s[L"BlendOver"] = new ABlendState(eBlendOver);
        s[L"BlendMultOver"] = new ABlendState(eBlendMultiply);
        s[L"BlendAdd"] = new ABlendState(eBlendAdd);
        s[L"ZLess"] = new ADepthStencilState(true, true, eCmpLess);
        s[L"ZLessEqual"] = new ADepthStencilState(true, true, eCmpLessEqual);
        s[L"ZLessNoW"] = new ADepthStencilState(true, false, eCmpLess);
        s[L"ZOff"] = new ADepthStencilState(false, false, eCmpAlways);
    }
    auto it = states->find(name);
    return it == states->end() ? AutoPtr<IBaseInterface>() : it->second;
}

} // namespace Devices
} // namespace Vesk
