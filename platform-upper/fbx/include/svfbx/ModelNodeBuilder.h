#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Vesk/EffectInstance.h"
#include "Vesk/SceneNodes.h"
#include "svfbx/ModelScene.h"
#include "svfbx/SvFbxExport.h"

namespace orv {

// Turns a read model into geometry nodes: one node per mesh and material, every triangle
// corner its own vertex (position, normal, texture coordinates; 32 bytes), a triangle list
// with the indices 0 .. n-1, the node's world matrix and the next object id.
class SVFBX_EXPORT ModelNodeBuilder {
public:
    struct Options {
        Vesk::Devices::AVirtualDevice* device = nullptr;
        // Given to nodes whose material is missing or cannot be translated.
        Vesk::Devices::EffectInstance* defaultEffect = nullptr;
        bool translatorOption = true;
        // Called once per material instance a load uses (translated or found in the cache).
        std::function<void(Vesk::Devices::EffectInstance&)> adjust;
    };
    // Appends to nodes; returns the number appended.
    static unsigned Build(const ModelScene& scene, const std::wstring& fileName,
                          const Options& options,
                          std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>>& nodes);
    // The key of a material in the device's effect-instance cache: the model file and the
    // material's name, so that equal names of two files stay apart.
    static std::wstring CacheKey(const std::wstring& fileName, const std::wstring& materialName);
};

} // namespace orv
