#pragma once

#include <memory>
#include <string>

#include "Vesk/Effect.h"
#include "Vesk/VertexFormat.h"
#include "svmeshbase/EffectDefinition.h"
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
    // The instance model's material: unlit, one dark grey colour per shape.
    static EffectDefinition InstanceModelMaterial();
    // The vertex format the manager's instanced effect for that material reads (fields the
    // model does not fill stay zero; positions only when the effect cannot say). Compiles the
    // effect, so it takes the device's GL lock: call it only on a thread that may call GL.
    static Vesk::Objects::AutoPtr<Vesk::Devices::AVertexFormat>
    InstanceModelFormat(const EffectManager& manager);
    // The instance model for its id, else empty. Its vertices come in the manager's instance
    // model format (positions only without a manager); GL is not reached, so tile loaders may
    // call it.
    static std::shared_ptr<SharedModelData>
    CreateBuiltInModel(const std::wstring& id,
                       const std::shared_ptr<const EffectManager>& effectManager);
    static std::shared_ptr<SharedModelData>
    CreateBuiltInInstanceModel(const std::shared_ptr<const EffectManager>& effectManager);
};

} // namespace orv
