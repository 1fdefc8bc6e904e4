#pragma once

#include "Vesk/Device.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Setters of the graphics system's predefined blend, rasterizer and depth-stencil states by
// name; a state the device does not know leaves the device's state as it was, with a warning.
class SVVISUAL_EXPORT VeskDefaultStates {
public:
    using Device = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;

    static void BlendOff(const Device& device);
    static void BlendMultOver(const Device& device);
    static void FillNoCull(const Device& device);
    static void FillCullBack(const Device& device);
    static void FillCullFront(const Device& device);
    static void WireNoCull(const Device& device);
    static void WireCullBack(const Device& device);
    static void MSAAFillNoCull(const Device& device);
    static void MSAAFillCullBack(const Device& device);
    static void MSAAWireNoCull(const Device& device);
    static void MSAAWireCullBack(const Device& device);
    static void ZOff(const Device& device);
    static void ZLess(const Device& device);
    static void ZLessEqual(const Device& device);

    // Pushes the rasterizer, blend and depth-stencil stacks, in that order.
    static void pushStates(const Device& device);
    // Pops them in the same order.
    static void popStates(const Device& device);

    // Saves the three states for its lifetime.
    class SVVISUAL_EXPORT Scope {
    public:
        explicit Scope(const Device& device);
        virtual ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Device m_device;
    };
};

} // namespace orv
