/*
 * Keeps one current IIdleHelpers pointer per thread; ScopedIdleHelpers replaces it for its
 * lifetime and then restores the previous one, so scopes can nest.
 */
#include "svcore/runtime/IdleHelpers.h"

namespace orv {

namespace {
thread_local IIdleHelpers* t_helpers = nullptr;
} // namespace

IIdleHelpers::~IIdleHelpers() = default;

IIdleHelpers* IIdleHelpers::Current() {
    return t_helpers;
}

ScopedIdleHelpers::ScopedIdleHelpers(IIdleHelpers* helpers) : m_previous(t_helpers) {
    t_helpers = helpers;
}

ScopedIdleHelpers::~ScopedIdleHelpers() {
    t_helpers = m_previous;
}

} // namespace orv
