#pragma once
// Names the render passes and picking share: effect files, parameters, macros, techniques,
// agent lists and tags. File, parameter, technique and agent-list names are wide strings,
// macro names narrow ones; tags and agent names are interned where they are used.

namespace orv {
namespace RenderNames {

// Blend and colour-filter post-process.
constexpr const wchar_t* BlendTexturesDx9 = L"SV_BlendTextures9.fx";
constexpr const wchar_t* BlendTexturesDx10 = L"SV_BlendTextures10.fx";
constexpr const wchar_t* BlendTexture1 = L"gTexture1";
constexpr const wchar_t* BlendTexture2 = L"gTexture2";
constexpr const wchar_t* BlendWeight1 = L"gWeight1";
constexpr const wchar_t* BlendWeight2 = L"gWeight2";
constexpr const wchar_t* BlendUseAlpha1 = L"gUseAlpha1";
constexpr const wchar_t* BlendUseAlpha2 = L"gUseAlpha2";
constexpr const wchar_t* BlendContrast = L"gContrast";
constexpr const wchar_t* BlendBrightness = L"gBrightness";
constexpr const char* MacroNoSecondTexture = "ORV_NO_SECOND_TEXTURE";
constexpr const char* MacroApplyGrayscale = "ORV_APPLY_GRAYSCALE";
constexpr const char* MacroApplySepia = "ORV_APPLY_SEPIA";
constexpr const char* MacroApplyBrightnessContrast = "ORV_APPLY_BRIGHTNESSCONTRAST";

// Blur post-process.
constexpr const wchar_t* BlurDx9 = L"SV_BlurPostProcess9.fx";
constexpr const wchar_t* BlurDx10 = L"SV_BlurPostProcess10.fx";
constexpr const char* MacroUseBrightKernel = "USE_BRIGHT_KERNEL";
constexpr const wchar_t* BlurSceneTexture = L"gSceneTexture";
constexpr const wchar_t* TechniqueHBlur = L"T_HBlur";
constexpr const wchar_t* TechniqueVBlur = L"T_VBlur";

// Scene pass.
constexpr const wchar_t* SceneAgentList =
    L"RealizeBoxAgent,FrustumAgent,SwapAgent,TextureAgent,TransparencyAgent,DrawAgent";
constexpr const wchar_t* TransparencyList = L"TransparencyList";

// Gizmo pass and highlighting agent.
constexpr const wchar_t* GizmoHighlightingTag = L"orv::GizmoHighlightingTag";
constexpr const wchar_t* GizmoAgent = L"ORV_GizmoAgent";
constexpr const wchar_t* GizmoAgentList =
    L"RealizeBoxAgent,FrustumAgent,SwapAgent,TextureAgent,ORV_GizmoAgent";
constexpr const wchar_t* HighlightingAgent = L"ORV_HighlightingAgent";

// Normal-depth agent of the ambient-occlusion pass.
constexpr const wchar_t* AlphaMap = L"gAlphaMap";
constexpr const wchar_t* SSAOCacheCollection = L"ORV_SSAO_CacheCollectionID";
constexpr const wchar_t* SSAOCacheContainer = L"ORV_SSAO_CacheContainerID";

// Picking.
constexpr const wchar_t* IDTagTraversalState = L"orv::IDTagTraversalState";
constexpr const wchar_t* HighlightingMaskDx9 = L"SV_HighlightingMaskRender9.fx";
constexpr const wchar_t* HighlightingMaskDx10 = L"SV_HighlightingMaskRender10.fx";
constexpr const wchar_t* HighlightingValue = L"gHighlightingValue";
constexpr const wchar_t* HighlightingValueTable = L"gHighlightingValueTable";
constexpr const wchar_t* HighlightingValueTableSize = L"gHighlightingValueTableSize";
constexpr const wchar_t* IDBufferDx9 = L"SV_IDBufferRender9.fx";
constexpr const wchar_t* IDBufferDx10 = L"SV_IDBufferRender10.fx";
constexpr const wchar_t* GroupIDColor = L"gGroupIDColor";
constexpr const wchar_t* LocalIDColor = L"gLocalIDColor";
constexpr const wchar_t* PointSampler = L"gPointSampler";
constexpr const wchar_t* IDTexture = L"gIDTexture";
constexpr const char* MacroUseInstancing = "ORV_USE_INSTANCING";
constexpr const char* MacroUseIDTexture = "ORV_USE_ID_TEXTURE";
constexpr const char* MacroUsePerVertexIDs = "ORV_USE_PER_VERTEX_IDS";

} // namespace RenderNames
} // namespace orv
