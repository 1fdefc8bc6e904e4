#pragma once
// A compiled pass of an effect: its program and, per active uniform, where
// the value comes from (a built-in of the draw context or a parameter).

#include <memory>
#include <vector>

#include "Backend.h"

namespace Vesk {
namespace Devices {
namespace detail {

// The layer's own uniforms (declared in VeskPrelude.fxh).
enum Builtin : int {
    bNone = -1,
    bWorld = 0,
    bView,
    bProjection,
    bEyePosition,
    bViewDirection,
    bInstanced,
    bInstanceHasObjectID,
    bVertexHasColor,
    bVertexHasNormal,
    bVertexHasObjectID,
    bAlphaTest,
    bAlphaFunc,
    bAlphaRef,
    bExtraColor,
    bUnlitScale,
    bDepthPriority,
    bLocalViewer,
    bObjectID,
    bContextColor,
    bContextTexture,
    bHasContextTexture,
    bClipPlaneCount,
    bClipPlanes,
    bLightCount,
    bLightType,
    bLightPosition,
    bLightDirection,
    bLightDiffuse,
    bLightSpecular,
    bLightAmbient,
    bLightAttenuation,
    bLightRange,
    bLightSpot,
    bTargetSize,
    bBuiltinCount
};

// The built-in of a uniform name beginning with "sv_", or bNone.
Builtin BuiltinOf(const std::string& name);

struct PassUniform {
    int location = -1;
    UniformType type = uNone;
    int count = 1;
    int unit = -1;
    Builtin builtin = bNone;
    int param = -1;   // parameter index when not a built-in
    int sampler = -1; // parameter index of the sampler state that filters this texture
};

struct CompiledPass {
    std::shared_ptr<GpuObject> program; // its deletion goes to the device's queue
    uint64_t owner = 0;                 // serial of the device that compiled it
    std::vector<PassUniform> uniforms;
    std::vector<int> attributes;
    int maxUnit = -1;
    // The words the program was last given (drawing fills it): uniform i
    // holds lastCount[i] words from lastWords[lastAt[i]] (0: none yet).
    mutable std::vector<uint32_t> lastWords, lastAt, lastCount;
};

} // namespace detail
} // namespace Devices
} // namespace Vesk
