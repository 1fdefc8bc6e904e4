/*
 * Defines the defaulted destructors of two parameter classes out of line.
 */
#include "svnavui/Core/GyrodialParameters.h"

namespace Orbitra {

GyrodialParameters::~GyrodialParameters() = default;

DefaultGyrodialParameters::~DefaultGyrodialParameters() = default;

} // namespace Orbitra
