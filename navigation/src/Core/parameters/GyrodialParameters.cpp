/*
 * Defines the destructors of two parameter classes, both with default behaviour.
 */
#include "svnavui/Core/parameters/GyrodialParameters.h"

namespace Orbitra {

GyrodialParameters::~GyrodialParameters() = default;

DefaultGyrodialParameters::~DefaultGyrodialParameters() = default;

} // namespace Orbitra
