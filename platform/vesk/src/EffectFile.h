#pragma once
// Effect files: GLSL behind a small header of techniques and passes.
//
//   // comments
//   technique Main
//   pass P0 vertex=MainVS fragment=MainPS
//   technique T_HBlur
//   pass P0 vertex=QuadVS fragment=HBlurPS
//   sampler TextureSampler Texture
//   glsl
//   ...GLSL code...
//
// Each pass names the functions that are its vertex and fragment stage; the
// code is compiled once per stage with SV_VERTEX_SHADER or SV_FRAGMENT_SHADER
// defined (guard stage-only code with them), after the macros of the request
// and the layer's prelude (VeskPrelude.fxh: the sv_ inputs, outputs,
// built-in uniforms and helpers). "sampler Name Texture" adds a sampler-state
// parameter Name that filters the texture uniform Texture. Lines
// '#include "file"' in the code are replaced by that file, found beside the
// including file, then in the shader include paths, then in the layer's
// effect folder.

#include <string>
#include <vector>

#include "Vesk/ShaderEffect.h"

namespace Vesk {
namespace Devices {
namespace detail {

struct EffectPassDesc {
    std::string name, vertex, fragment;
};

struct EffectTechniqueDesc {
    std::string name;
    std::vector<EffectPassDesc> passes;
};

struct EffectSamplerDesc {
    std::string name, texture;
};

struct EffectFileDesc {
    std::wstring path;
    std::vector<EffectTechniqueDesc> techniques;
    std::vector<EffectSamplerDesc> samplers;
    // File of each GLSL source-string number: 0 the prelude, 1 the effect
    // file, then included files.
    std::vector<std::wstring> sources;
    std::string prelude;
    std::string code; // with #line directives
};

// The folder of the layer's own effect files (beside the library).
std::wstring LayerEffectFolder();
// The file a bare effect name stands for: the name when it is a file, else
// the first search folder holding it; empty when none does.
std::wstring FindEffectFile(const std::wstring& name, const std::vector<std::wstring>& folders);

bool ParseEffectFile(const std::wstring& path, const std::vector<std::wstring>& includeFolders,
                     EffectFileDesc* out, std::wstring* error);
// Source of one stage of a pass.
std::string StageSource(const EffectFileDesc& d, const EffectPassDesc& pass, bool vertex,
                        const std::vector<ShaderMacro>& macros);
// The compiler's log with source numbers turned into file names
// ("1:12(3): error" becomes "file:12: error").
std::wstring TranslateLog(const std::string& log, const EffectFileDesc& d);

} // namespace detail
} // namespace Devices
} // namespace Vesk
