#pragma once

#include <memory>
#include <string>

#include "Vesk/Effect.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AVirtualDevice;
}
} // namespace Vesk

namespace orv {

class EffectManager;
struct SharedModelData;

// The graphics-system objects of the built-in ids that name resources: the water effect and
// the instance model (a ten-sided cone, tip at the origin, base one unit above). Every call
// makes new objects.
class SVVISUAL_EXPORT BuiltInResources {
public:
    BuiltInResources() = delete;

    // The water effect for its id, else null.
    static Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    CreateBuiltInEffect(const std::wstring& id, Vesk::Devices::AVirtualDevice* device);
    // Null (after the loader's report) when the effect file cannot be loaded or has no
    // "NormalTexture".
    static Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    CreateBuiltInWaterEffect(Vesk::Devices::AVirtualDevice* device);
    // The instance model for its id, else empty.
    static std::shared_ptr<SharedModelData>
    CreateBuiltInModel(const std::wstring& id,
                       const std::shared_ptr<const EffectManager>& effectManager);
    static std::shared_ptr<SharedModelData>
    CreateBuiltInInstanceModel(const std::shared_ptr<const EffectManager>& effectManager);
};

} // namespace orv
