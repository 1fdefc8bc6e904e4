#pragma once

#include <set>

#include "svmeshbase/EffectDefinition.h"
#include "svmeshbase/SvMeshbaseExport.h"

namespace orv {

// Keeps exactly one instance of every distinct effect definition for its own lifetime, so
// that meshes with equal materials end up under the same definition pointer.
class SVMESHBASE_EXPORT EffectSet {
public:
    EffectSet();
    virtual ~EffectSet();
    EffectSet(const EffectSet&) = delete;
    EffectSet& operator=(const EffectSet&) = delete;

    // The registered definition equal to effect, registering a copy when there is none.
    // The pointer stays valid until the set is destroyed.
    const EffectDefinition* RegisterEffect(const EffectDefinition& effect);

    // Null before everything, then by the definitions' own ordering.
    struct SVMESHBASE_EXPORT PointerLess {
        bool operator()(const EffectDefinition* a, const EffectDefinition* b) const;
    };

private:
    std::set<const EffectDefinition*, PointerLess> m_effects;
};

} // namespace orv
