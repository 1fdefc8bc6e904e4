#pragma once

#include <mutex>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "svfbx/ModelScene.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

// The material library of the model loaders: turns the materials of model files into
// basic-material instances of the graphics system on the device it was given, with the
// pictures they refer to as textures.
class SVFBX_EXPORT QMLibrary {
public:
    QMLibrary() = default;
    QMLibrary(const QMLibrary&) = delete;
    QMLibrary& operator=(const QMLibrary&) = delete;

    void SetDevice(Vesk::Devices::AVirtualDevice* device);
    Vesk::Devices::AVirtualDevice* Device() const;
    // The instance of meshes without a usable material.
    void SetDefaultEffect(Vesk::Devices::EffectInstance* effect);
    Vesk::Devices::EffectInstance* DefaultEffect() const;

    // A new basic-material instance of the material; null without a device or for the reader's
    // stand-in material. A texture file that cannot be read still gives a texture (one white
    // texel) that keeps the file's name, so the material keeps its reference.
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> Translate(const ModelMaterial& material,
                                                                    bool option) const;

private:
    mutable std::mutex m_lock;
    Vesk::Objects::AutoPtr<Vesk::Devices::AVirtualDevice> m_device;
    Vesk::Objects::AutoPtr<Vesk::Devices::EffectInstance> m_default;
};

class SVFBX_EXPORT QMLibraryUtility {
public:
    // The process-wide library (never null).
    static QMLibrary* Library();
};

} // namespace orv
