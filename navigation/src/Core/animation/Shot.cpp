/*
 * Holds the out-of-line destructors of the shot and shot observer classes.
 */
#include "svnavui/Core/animation/Shot.h"

namespace Orbitra {

Shot::~Shot() = default;

ShotObserver::~ShotObserver() = default;

} // namespace Orbitra
