/*
 * Names the fixed-function states and hands out one shared object for each name. Every concrete
 * state reports its class name as its unique name; the first lookup creates them all and files
 * them under it. Later lookups, from whichever thread or device, return those same objects.
 */
#include "Vesk/States.h"

#include <map>
#include <mutex>

namespace Vesk {
namespace Devices {

using Objects::AutoPtr;
using Objects::IBaseInterface;
using Objects::Intern;

// The static is built once, on the first call, so the returned reference stays valid and later
// calls do not intern the string again.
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

// Default for states without a registered name; the named classes below override it.
const Intern& ARasterizerState::UniqueName() const {
    static const Intern n;
    return n;
}
const Intern& ABlendState::UniqueName() const {
    static const Intern n;
    return n;
}
const Intern& ADepthStencilState::UniqueName() const {
    static const Intern n;
    return n;
}

// Turns the class name itself into the lookup string, so renaming a class also changes the name
// that callers such as BaseStage::Run must ask for.
#define VESK_STATE_NAME(Name)                                                                      \
    const Intern& Name::UniqueName() const {                                                       \
        static const Intern n(L## #Name);                                                          \
        return n;                                                                                  \
    }
// A state needs both a line here and an add line in AcquireRenderState; without the latter,
// looking it up gives null.
VESK_STATE_NAME(FillCullBack)
VESK_STATE_NAME(FillNoCull)
VESK_STATE_NAME(FillCullFront)
VESK_STATE_NAME(WireCullBack)
VESK_STATE_NAME(WireNoCull)
VESK_STATE_NAME(MSAAFillCullBack)
VESK_STATE_NAME(MSAAFillNoCull)
VESK_STATE_NAME(MSAAWireCullBack)
VESK_STATE_NAME(MSAAWireNoCull)
VESK_STATE_NAME(FillCullCCW)
VESK_STATE_NAME(WireCullCCW)
VESK_STATE_NAME(BlendOff)
VESK_STATE_NAME(BlendOver)
VESK_STATE_NAME(BlendMultOver)
VESK_STATE_NAME(BlendAdd)
VESK_STATE_NAME(ZLess)
VESK_STATE_NAME(ZLessEqual)
VESK_STATE_NAME(ZLessNoW)
VESK_STATE_NAME(ZLessEqualNoW)
VESK_STATE_NAME(ZAlways)
VESK_STATE_NAME(ZOff)
#undef VESK_STATE_NAME

AutoPtr<IBaseInterface> AcquireRenderState(const Intern& name) {
    static std::mutex lock;
    // The map is allocated once and never deleted, so it is not torn down at exit while other
    // static objects may still look up or hold states.
    static std::map<Intern, AutoPtr<IBaseInterface>>* states = nullptr;
    std::lock_guard<std::mutex> g(lock);
    if (!states) {
        states = new std::map<Intern, AutoPtr<IBaseInterface>>;
        // Files the state under its own UniqueName; two states with the same name would leave only
        // the later one.
        auto add = [&](auto* state) { (*states)[state->UniqueName()] = state; };
        add(new FillCullBack);
        add(new FillNoCull);
        add(new FillCullFront);
        add(new WireCullBack);
        add(new WireNoCull);
        add(new MSAAFillCullBack);
        add(new MSAAFillNoCull);
        add(new MSAAWireCullBack);
        add(new MSAAWireNoCull);
        add(new FillCullCCW);
        add(new WireCullCCW);
        add(new BlendOff);
        add(new BlendOver);
        add(new BlendMultOver);
        add(new BlendAdd);
        add(new ZLess);
        add(new ZLessEqual);
        add(new ZLessNoW);
        add(new ZLessEqualNoW);
        add(new ZAlways);
        add(new ZOff);
    }
    // Every caller gets the same object, so changing a returned state would change it for all of
    // them. An unknown name gives null.
    auto it = states->find(name);
    return it == states->end() ? AutoPtr<IBaseInterface>() : it->second;
}

// The device plays no part: states are shared between devices.
AutoPtr<IBaseInterface> AcquireRenderState(AVirtualDevice*, const Intern& name) {
    return AcquireRenderState(name);
}

} // namespace Devices
} // namespace Vesk
