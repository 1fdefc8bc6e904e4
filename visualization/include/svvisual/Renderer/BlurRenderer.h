#pragma once

#include "Vesk/Device.h"
#include "Vesk/DrawContext.h"
#include "Vesk/EffectInstance.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Blurs a colour target into another in two full-screen passes, horizontal into an
// intermediate target and vertical into the destination.
class SVVISUAL_EXPORT BlurRenderer {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    using TargetPtr = Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>;
    // 1: the bright kernel; any other value: the plain one.
    using BlurMode = int;

    BlurRenderer(const DevicePtr& device, BlurMode mode);
    BlurRenderer(const BlurRenderer& other);
    BlurRenderer& operator=(const BlurRenderer& other);
    virtual ~BlurRenderer();

    void render(const TargetPtr& source, const TargetPtr& destination);

    Vesk::Devices::EffectInstance* horizontalPass() const { return m_horizontal.Get(); }
    Vesk::Devices::EffectInstance* verticalPass() const { return m_vertical.Get(); }
    Vesk::Devices::ATarget* intermediateTarget() const { return m_intermediate.Get(); }

private:
    void drawPass(Vesk::Devices::EffectInstance* pass, Vesk::Devices::ATarget* source,
                  Vesk::Devices::ATarget* destination);

    DevicePtr m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_horizontal;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_vertical;
    Vesk::Objects::AutoPtr<Vesk::Devices::ADrawContext> m_drawContext;
    TargetPtr m_intermediate;
};

} // namespace orv
