#pragma once

#include <string>
#include <vector>

#include "Vesk/Device.h"
#include "Vesk/EffectInstance.h"
#include "Vesk/SceneNodes.h"
#include "svvisual/SvVisualExport.h"

namespace orv {

// Reads FBX files into geometry nodes for the renderer: one node per mesh node and material,
// polygons of three and four corners only, every corner its own vertex, units converted to
// metres, materials as basic-material instances (two-sided, grey specular). The process-wide
// state is set by the graphics share; loads and initialisation must not overlap.
class SVVISUAL_EXPORT FBXLoaderVis {
public:
    enum UpAxis { XAxis = 0, YAxis = 1, ZAxis = 2 };

    static bool Initialize(Vesk::Devices::AVirtualDevice* device,
                           Vesk::Devices::EffectInstance* defaultEffect);
    static bool Initialized();
    static Vesk::Devices::EffectInstance* GetDefaultEffect();
    static void Uninitialize();
    // Appends the nodes of the file; false when the file cannot be imported.
    static bool Load(std::vector<Vesk::Objects::AutoPtr<Vesk::Graphics::GeometryNode>>& nodes,
                     UpAxis& upAxis, int& upSign, bool& leftHanded, const std::wstring& fileName,
                     bool translatorOption);
};

} // namespace orv
