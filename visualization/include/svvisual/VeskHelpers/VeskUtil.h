#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Vesk/Camera.h"
#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/Stages.h"
#include "svvisual/SvVisualExport.h"

namespace Vesk {
namespace Devices {
class AFragment;
}
namespace Graphics {
class GroupNode;
}
} // namespace Vesk

namespace orv {

// Static helpers over the graphics system: device queries, targets, agent lists, render
// states, effect parameters, cameras and the loading of effect files.
class SVVISUAL_EXPORT VeskUtil {
public:
    VeskUtil() = delete;

    using Device = Vesk::Devices::AVirtualDevice;
    using MacroList = std::vector<std::pair<std::string, std::string>>;

    // The Direct3D 9 file on a device of that kind, else the Direct3D 10 file, with the
    // technique (empty: the first) and macros; null (with "Failed to load fx file: " and the
    // file when report is set) when it cannot be compiled.
    static Vesk::Objects::AutoPtr<Vesk::Devices::IRenderEffect>
    LoadFXEffect(Device* device, const std::wstring& dx9File, const std::wstring& dx10File,
                 const std::wstring& technique, const MacroList& macros, bool report);
    static bool IsUsingDX9(const Device* device);

    static Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>
    GetCompatibleOffscreenTarget(Vesk::Devices::ATarget* model, Device* device,
                                 Vesk::Devices::ATarget* existing, unsigned msType,
                                 unsigned msQuality);
    static Vesk::Objects::AutoPtr<Vesk::Devices::ATarget>
    GetCompatibleOffscreenTarget(Vesk::Devices::ATarget* model, Device* device,
                                 Vesk::Devices::ATarget* existing);
    static void SetTargets(Device* device, Vesk::Devices::ATarget* color,
                           Vesk::Devices::ATarget* depth);
    // No sampler state in the 16 slots of each shader kind.
    static void CleanUpSamplerStates(Device* device);
    static void UpdateGroupNodeBoundingBox(Vesk::Graphics::GroupNode* node);

    // Agent lists of stages and pipelines.
    static void RemoveLODAgent(Vesk::Graphics::IStage* stage);
    static Vesk::Graphics::AAgent* FindAgent(Vesk::Graphics::BaseStage* stage,
                                             const std::wstring& name);
    static Vesk::Graphics::AAgent* FindAgent(Vesk::Graphics::ListOfAgents* list,
                                             const std::wstring& name);
    static void SetAgentList(Vesk::Graphics::BaseStage* stage, const std::wstring& names);
    static void SetAgentList(Vesk::Graphics::APipeline* pipeline, const std::wstring& names);

    // Feeds the receiver's input of that name from the sender's output of that name; an empty
    // output name stands for the only output of a sender that has exactly one. Anything
    // missing is logged and nothing is connected.
    static void ConnectFragments(Vesk::Devices::AFragment* sender, const std::wstring& output,
                                 Vesk::Devices::AFragment* receiver, const std::wstring& input);

    static Vesk::Objects::AutoPtr<Vesk::Devices::ARasterizerState>
    AcquireRasterizerState(Device* device, const wchar_t* identifier);

    static Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera> CreateScreenQuadCamera();
    static Vesk::Objects::AutoPtr<Vesk::Devices::ARenderCamera>
    CreateDirectionalLightCamera(const Vesk::vec3<float>& direction,
                                 const Vesk::Objects::SBox3& box);
    // Left-handed view matrix from eye, direction and up; false (matrix untouched) when up is
    // parallel to the direction.
    static bool ComputeViewMatrix(const Vesk::vec3<float>& eye, const Vesk::vec3<float>& direction,
                                  const Vesk::vec3<float>& up, Vesk::Objects::ADevMatrix& out);

    // The named parameter of the instance's effect, or a WARN line "Effect parameter does not
    // exist: " and nothing set.
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, Vesk::Devices::IBaseRaster* raster);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, const Vesk::mat4<float>& value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, float value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, const Vesk::vec2<float>& value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, const Vesk::vec3<float>& value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, bool value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, int value);
    static void SetEffectParameter(Vesk::Devices::EffectInstance* instance,
                                   const std::wstring& name, Vesk::Devices::ASamplerState* value);
};

} // namespace orv
