/*
 * Reads a model file into geometry nodes, using a device and a default effect that are set once
 * for the whole process. Initialize stores both and also passes them to the shared QMLibrary; Load
 * then takes them from the stored state. Load reads the file into a scene first and builds nodes
 * from it afterwards, with Adjust given to the builder as the hook for materials.
 */
#include "svvisual/VisualizationUtils/FBXLoaderVis.h"

#include "Vesk/ShaderEffect.h"
#include "Vesk/StockEffects.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/LocaleGuard.h"
#include "svfbx/ModelNodeBuilder.h"
#include "svfbx/QMLibraryUtility.h"

namespace orv {
namespace vd = Vesk::Devices;
using Vesk::Objects::AutoPtr;

namespace {

// The AutoPtr members keep the device and the effect referenced for as long as they are stored
// here.
struct LoaderState {
    AutoPtr<vd::AVirtualDevice> device;
    AutoPtr<vd::EffectInstance> defaultEffect;
    bool initialized = false;
};

LoaderState& State() {
    // Created at the first call, so it doesn't depend on the order in which other static objects
    // are set up.
    static LoaderState state;
    return state;
}

const Vesk::vec3<float> kGrey(0.5f, 0.5f, 0.5f);

// Materials look alike whichever file they come from: lit from both sides, grey highlights.
void Adjust(vd::EffectInstance& instance) {
    vd::IRenderEffect* effect = instance.Effect();
    const std::wstring name = effect ? effect->EffectName().Str() : std::wstring();
    if (name == L"Stock_Layered") {
        if (instance.Values().Count() == 0)
            return;
        // A layered material keeps its layers in its first value. Each layer is an instance of its
        // own and is adjusted by calling this function again.
        auto* layers = dynamic_cast<vd::EffectInstanceArray*>(instance.Values().GetObject(0));
        if (!layers)
            return;
        for (const AutoPtr<vd::EffectInstance>& layer : layers->Items)
            if (layer)
                Adjust(*layer);
        return;
    }
    if (auto* basic = dynamic_cast<vd::BasicMaterialEffectInstance*>(&instance)) {
        basic->TwoSidedLightingFlag(true);
        basic->SpecularColor(kGrey);
        return;
    }
    // Other effects are reached by parameter name. Those without a specularColor have a negative
    // index and stay as they are.
    const int index = instance.ParameterIndex(Vesk::Objects::Intern(L"specularColor"));
    if (index >= 0)
        instance.Values().AsFloat3(index, kGrey);
}

} // namespace

bool FBXLoaderVis::Initialize(vd::AVirtualDevice* device, vd::EffectInstance* defaultEffect) {
    LoaderState& s = State();
    s.device = device;
    s.defaultEffect = defaultEffect;
    QMLibrary* library = QMLibraryUtility::Library();
    library->SetDevice(device);
    library->SetDefaultEffect(defaultEffect);
    s.initialized = true;
    return library != nullptr;
}

bool FBXLoaderVis::Initialized() {
    return State().initialized;
}

vd::EffectInstance* FBXLoaderVis::GetDefaultEffect() {
    return State().defaultEffect.Get();
}

void FBXLoaderVis::Uninitialize() {
    // Only the flag changes: the device and the effect stay stored, and GetDefaultEffect still
    // returns the effect.
    State().initialized = false;
}

// On failure it returns false with the nodes and the axis arguments untouched.
bool FBXLoaderVis::Load(std::vector<AutoPtr<Vesk::Graphics::GeometryNode>>& nodes, UpAxis& upAxis,
                        int& upSign, bool& leftHanded, const std::wstring& fileName,
                        bool translatorOption) {
    // Lives until the return, so it covers both reading and building.
    LocaleGuard locale(true);
    ModelScene scene;
    std::wstring error;
    if (!ModelReader::Read(fileName, ModelReader::FbxRules, scene, &error)) {
        ORV_LOG_ERROR(L"Failed to import " << fileName << L": " << error);
        return false;
    }
    // A file that doesn't state its axes leaves the caller's upAxis in force, so the caller must
    // pass in a sensible default. The sign and the handedness are overwritten either way.
    if (scene.axesFromFile)
        upAxis = UpAxis(scene.upAxis);
    upSign = scene.upSign;
    leftHanded = scene.leftHanded;
    LoaderState& s = State();
    ModelNodeBuilder::Options options;
    options.device = s.device.Get();
    options.defaultEffect = s.defaultEffect.Get();
    options.translatorOption = translatorOption;
    options.adjust = Adjust;
    ModelNodeBuilder::Build(scene, fileName, options, nodes);
    return true;
}

} // namespace orv
