/*
 * Gives mesh generation and rendering one shared vocabulary of wide-string style ids, so a
 * material's effect can be named, stored and tested as plain text. Callers take an id from an
 * accessor, keep it in a field such as EffectDefinition::effectID, and later pass that string to a
 * predicate to find out which style it names.
 */
#pragma once

#include <string>

#include "svcore/images/Color4B.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// The effect and model ids every stage of the program shares: eleven built-in effects and
// two built-in models. Predicates compare whole strings, case-sensitively.
class SVMESHBASE_EXPORT BuiltInStyles {
public:
    // The ids are returned by constant reference, so a call copies no string; assigning the result
    // to a std::wstring gives the caller an independent copy.
    static const std::wstring& TerrainEffectID();
    static const std::wstring& WaterEffectID();
    static const std::wstring& ImpostorEffectID();
    static const std::wstring& UnlitTexturedID();
    static const std::wstring& UnlitPerShapeColorID();
    static const std::wstring& UnlitVertexColorsID();
    static const std::wstring& LitVertexColorsID();
    static const std::wstring& LitTexturedID();
    static const std::wstring& LitUntexturedID();
    static const std::wstring& FacadeCustomEffectID();
    static const std::wstring& WeightedAddEffectID();
    static const std::wstring& InstanceModelID();
    static const std::wstring& HideModelID();

    // The match is exact: an id with one letter in another case, or with a suffix added, does not
    // count as the same style.
    static bool IsTerrainEffect(const std::wstring& id);
    static bool IsWaterEffect(const std::wstring& id);
    static bool IsImpostorEffect(const std::wstring& id);
    static bool IsUnlitTexturedEffect(const std::wstring& id);
    static bool IsUnlitPerShapeColorEffect(const std::wstring& id);
    static bool IsUnlitVertexColorsEffect(const std::wstring& id);
    static bool IsLitVertexColorsEffect(const std::wstring& id);
    static bool IsLitTexturedEffect(const std::wstring& id);
    static bool IsLitUntexturedEffect(const std::wstring& id);
    static bool IsFacadeCustomEffect(const std::wstring& id);
    static bool IsWeightedAddEffect(const std::wstring& id);
    static bool IsInstanceModel(const std::wstring& id);
    static bool IsHideModel(const std::wstring& id);

    static bool IsEffect(const std::wstring& id);
    static bool IsModel(const std::wstring& id);
    static bool IsBuiltIn(const std::wstring& id);

    // Water drawn without the water effect (terrain impostors).
    static const Color4B& DummyWaterColor();

private:
    // With the constructor deleted no instance can be made, so members are reached through the
    // class name.
    BuiltInStyles() = delete;
};

} // namespace orv
