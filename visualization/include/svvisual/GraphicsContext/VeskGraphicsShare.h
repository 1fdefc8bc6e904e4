#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/StockEffects.h"
#include "svvisual/Base/VisOptions.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

class EffectManager;

// The one graphics device and effect manager that every 3D view of the process draws with.
// The first context to initialise starts the graphics system; later ones share what it made.
class SVVISUAL_EXPORT VeskGraphicsShare {
public:
    using DevicePtr = Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice>;
    // Makes the device for a window; the graphics system's own when none is set.
    using DeviceCreator = DevicePtr (*)(void* window);

    // Throws orv::wexception "Failed to initialize the OpenGL 4.5 device (EGL)", followed by the
    // EGL error and what failed, when no device can be made; the share is then not published,
    // so the next context tries again.
    static void Initialize(void* window, const std::wstring& resourceFolder);
    static VeskGraphicsShare* Instance();
    static bool Initialized();
    // Shuts the graphics system down and forgets the instance (nothing in the program calls it).
    static void DeleteInstance();
    // For tests and tools: null restores the graphics system's device creation.
    static void SetDeviceCreator(DeviceCreator creator);

    DevicePtr& device() { return m_device; }
    std::shared_ptr<EffectManager>& effectManager() { return m_effectManager; }
    bool IsUsingDx9() const { return m_usingDx9; }

    // The device's multisample modes, in its order.
    void GetAvailableAAModes(std::vector<VisOptions::AntiAliasingMode>& modes) const;
    // False, with antiAliasing set to 1 (off), when the device offers no mode of that sample
    // count; nothing else is checked.
    bool ValidateVisOptions(VisOptions& options) const;
    // Caps the anisotropy of every sampler of the device at the options' maxAnisotropy, or at
    // what the device is worth when that is 0; a change is logged.
    void ApplyAnisotropy(const VisOptions& options);

private:
    VeskGraphicsShare() = default;
    void Destroy();

    DevicePtr m_device;
    std::shared_ptr<EffectManager> m_effectManager;
    // Imported models without a material of their own are drawn with this one.
    Vesk::Objects::AutoPtr<Vesk::Devices::AFrontEffect> m_modelEffect;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_modelMaterial;
    bool m_usingDx9 = false;

    static VeskGraphicsShare* s_theInstance;
};

} // namespace orv
