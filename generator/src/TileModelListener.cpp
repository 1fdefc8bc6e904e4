/*
 * Keeps one current tile model listener per thread; a scope object installs its own and restores
 * the previous one when destroyed, so scopes nest.
 */
#include "svgenerator/TileModelListener.h"

namespace orv {

namespace {
thread_local ITileModelListener* t_listener = nullptr;
} // namespace

ITileModelListener::~ITileModelListener() = default;

ITileModelListener* ITileModelListener::Current() {
    return t_listener;
}

ScopedTileModelListener::ScopedTileModelListener(ITileModelListener* listener)
    : m_previous(t_listener) {
    // Not owned: the listener must outlive this scope.
    t_listener = listener;
}

ScopedTileModelListener::~ScopedTileModelListener() {
    t_listener = m_previous;
}

} // namespace orv
