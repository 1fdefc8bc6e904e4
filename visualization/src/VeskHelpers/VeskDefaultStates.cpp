/*
 * Binds predefined blend, rasterizer and depth states to a device, and saves and restores the
 * current ones. Each one-line setter names a state class and its Kind; SetState finds the shared
 * state by name, checks its type and binds it. The setters save nothing themselves, so code that
 * must leave the device as it was wraps them in a Scope or in a pushStates and popStates pair.
 */
#include "svvisual/VeskHelpers/VeskDefaultStates.h"

#include "Vesk/States.h"
#include "svcore/runtime/Log.h"

namespace orv {

namespace vd = Vesk::Devices;

namespace {

// Selects the cast and the bind call in SetState. It is not derived from the state class, so each
// setter has to pair the two correctly.
enum class Kind { Blend, Rasterizer, Depth };

template <class State> void SetState(const VeskDefaultStates::Device& device, Kind kind) {
    if (!device)
        return;
    // Made only to ask for its unique name; what gets bound is the object the lookup returns.
    Vesk::Objects::AutoPtr<State> probe(new State);
    Vesk::Objects::AutoPtr<Vesk::Objects::IBaseInterface> found =
        vd::AcquireRenderState(device.Get(), probe->UniqueName());
    switch (kind) {
    case Kind::Blend:
        // A dynamic_cast of null gives null, so a missing state and one of another kind both end
        // in the warning, and no bind call is made.
        if (auto* s = dynamic_cast<vd::ABlendState*>(found.Get()))
            device->BindBlendState(s);
        else
            ORV_LOG_WARN(L"BlendState was not found and could not be set");
        break;
    case Kind::Rasterizer:
        if (auto* s = dynamic_cast<vd::ARasterizerState*>(found.Get()))
            device->BindRasterizerState(s);
        else
            ORV_LOG_WARN(L"RasterizerState was not found and could not be set");
        break;
    case Kind::Depth:
        if (auto* s = dynamic_cast<vd::ADepthStencilState*>(found.Get()))
            device->BindDepthStencilState(s);
        else
            ORV_LOG_WARN(L"DepthStencilState was not found and could not be set");
        break;
    }
}

} // namespace

void VeskDefaultStates::BlendOff(const Device& d) {
    SetState<vd::BlendOff>(d, Kind::Blend);
}
void VeskDefaultStates::BlendMultOver(const Device& d) {
    SetState<vd::BlendMultOver>(d, Kind::Blend);
}
void VeskDefaultStates::FillNoCull(const Device& d) {
    SetState<vd::FillNoCull>(d, Kind::Rasterizer);
}
void VeskDefaultStates::FillCullBack(const Device& d) {
    SetState<vd::FillCullBack>(d, Kind::Rasterizer);
}
void VeskDefaultStates::FillCullFront(const Device& d) {
    SetState<vd::FillCullFront>(d, Kind::Rasterizer);
}
void VeskDefaultStates::WireNoCull(const Device& d) {
    SetState<vd::WireNoCull>(d, Kind::Rasterizer);
}
void VeskDefaultStates::WireCullBack(const Device& d) {
    SetState<vd::WireCullBack>(d, Kind::Rasterizer);
}
void VeskDefaultStates::MSAAFillNoCull(const Device& d) {
    SetState<vd::MSAAFillNoCull>(d, Kind::Rasterizer);
}
void VeskDefaultStates::MSAAFillCullBack(const Device& d) {
    SetState<vd::MSAAFillCullBack>(d, Kind::Rasterizer);
}
void VeskDefaultStates::MSAAWireNoCull(const Device& d) {
    SetState<vd::MSAAWireNoCull>(d, Kind::Rasterizer);
}
void VeskDefaultStates::MSAAWireCullBack(const Device& d) {
    SetState<vd::MSAAWireCullBack>(d, Kind::Rasterizer);
}
void VeskDefaultStates::ZOff(const Device& d) {
    SetState<vd::ZOff>(d, Kind::Depth);
}
void VeskDefaultStates::ZLess(const Device& d) {
    SetState<vd::ZLess>(d, Kind::Depth);
}
void VeskDefaultStates::ZLessEqual(const Device& d) {
    SetState<vd::ZLessEqual>(d, Kind::Depth);
}

void VeskDefaultStates::pushStates(const Device& device) {
    if (!device)
        return;
    device->PushRasterizerState();
    device->PushBlendState();
    device->PushDepthStencilState();
}

// Pops in the same order as pushStates, not in reverse, which relies on each kind having its own
// stack.
void VeskDefaultStates::popStates(const Device& device) {
    if (!device)
        return;
    device->PopRasterizerState();
    device->PopBlendState();
    device->PopDepthStencilState();
}

VeskDefaultStates::Scope::Scope(const Device& device) : m_device(device) {
    pushStates(m_device);
}

// Runs on early returns and exceptions too, and nested scopes unwind from the innermost outwards.
VeskDefaultStates::Scope::~Scope() {
    popStates(m_device);
}

} // namespace orv
