/*
 * Keeps one heap copy of each distinct effect, ordered by value through PointerLess, and hands out
 * pointers that stay valid until the set's destructor deletes the copies.
 */
#include "svmeshbase/EffectSet.h"

namespace orv {

bool EffectSet::PointerLess::operator()(const EffectDefinition* a,
                                        const EffectDefinition* b) const {
    if (a == b)
        return false;
    if (!a || !b)
        return !a;
    return *a < *b;
}

EffectSet::EffectSet() = default;

EffectSet::~EffectSet() {
    for (const EffectDefinition* effect : m_effects)
        delete effect;
}

const EffectDefinition* EffectSet::RegisterEffect(const EffectDefinition& effect) {
    auto found = m_effects.lower_bound(&effect);
    // Neither is less than the other, so they are equal.
    if (found != m_effects.end() && !(effect < **found))
        return *found;
    return *m_effects.insert(found, new EffectDefinition(effect));
}

} // namespace orv
