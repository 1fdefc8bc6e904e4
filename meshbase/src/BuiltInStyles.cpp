/*
 * Defines the fixed text ids of the built-in effects and models and tells which group an id
 * belongs to. The macro makes an accessor and a matching predicate for each id; IsEffect and
 * IsModel join those predicates, and IsBuiltIn joins the two groups. An empty or unknown id
 * belongs to neither.
 */
#include "svmeshbase/BuiltInStyles.h"

namespace orv {

// Function-local constants: made on first use, safely under concurrent first calls, and
// usable from other libraries' static initialisation.
#define SV_BUILTIN_ID(accessor, predicate, text)                                                   \
    const std::wstring& BuiltInStyles::accessor() {                                                \
        static const std::wstring id(text);                                                        \
        return id;                                                                                 \
    }                                                                                              \
    bool BuiltInStyles::predicate(const std::wstring& id) {                                        \
        return id == accessor();                                                                   \
    }

// Each line yields two functions: here TerrainEffectID() returns the text and IsTerrainEffect(id)
// compares with it exactly, case included. The texts must differ from each other, or two
// predicates would accept the same id.
SV_BUILTIN_ID(TerrainEffectID, IsTerrainEffect, L"BUILTIN_TERRAIN_TEXTURE")
SV_BUILTIN_ID(WaterEffectID, IsWaterEffect, L"BUILTIN_WATER_SHADER")
SV_BUILTIN_ID(ImpostorEffectID, IsImpostorEffect, L"BUILTIN_IMPOSTOR_EFFECT")
SV_BUILTIN_ID(UnlitTexturedID, IsUnlitTexturedEffect, L"BUILTIN_UNLIT_TEXTURED")
SV_BUILTIN_ID(UnlitPerShapeColorID, IsUnlitPerShapeColorEffect, L"BUILTIN_UNLIT_PER_SHAPE_COLOR")
SV_BUILTIN_ID(UnlitVertexColorsID, IsUnlitVertexColorsEffect, L"BUILTIN_UNLIT_VERTEX_COLORS")
SV_BUILTIN_ID(LitVertexColorsID, IsLitVertexColorsEffect, L"BUILTIN_LIT_VERTEX_COLORS")
SV_BUILTIN_ID(LitTexturedID, IsLitTexturedEffect, L"BUILTIN_LIT_TEXTURED")
SV_BUILTIN_ID(LitUntexturedID, IsLitUntexturedEffect, L"BUILTIN_LIT_UNTEXTURED")
SV_BUILTIN_ID(FacadeCustomEffectID, IsFacadeCustomEffect, L"BUILTIN_FACADE_CUSTOM_EFFECT")
SV_BUILTIN_ID(WeightedAddEffectID, IsWeightedAddEffect, L"BUILTIN_WEIGHTED_ADD_EFFECT")
SV_BUILTIN_ID(InstanceModelID, IsInstanceModel, L"BUILTIN_INSTANCE_MODEL")
SV_BUILTIN_ID(HideModelID, IsHideModel, L"BUILTIN_HIDE_MODEL")

#undef SV_BUILTIN_ID

bool BuiltInStyles::IsEffect(const std::wstring& id) {
    // This list is kept by hand: an effect id added above is not recognised by IsEffect or
    // IsBuiltIn until its predicate is added here.
    return IsTerrainEffect(id) || IsWaterEffect(id) || IsImpostorEffect(id) ||
           IsUnlitTexturedEffect(id) || IsUnlitPerShapeColorEffect(id) ||
           IsUnlitVertexColorsEffect(id) || IsLitVertexColorsEffect(id) ||
           IsLitTexturedEffect(id) || IsLitUntexturedEffect(id) || IsFacadeCustomEffect(id) ||
           IsWeightedAddEffect(id);
}

bool BuiltInStyles::IsModel(const std::wstring& id) {
    // A new model id needs its predicate here.
    return IsInstanceModel(id) || IsHideModel(id);
}

bool BuiltInStyles::IsBuiltIn(const std::wstring& id) {
    return IsEffect(id) || IsModel(id);
}

const Color4B& BuiltInStyles::DummyWaterColor() {
    // Made on the first call; callers get a reference to the one shared object.
    static const Color4B color(72, 80, 112, 255);
    return color;
}

} // namespace orv
