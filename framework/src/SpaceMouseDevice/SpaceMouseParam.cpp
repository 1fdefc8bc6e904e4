/*
 * Holds three destructors, each defaulted outside its class definition.
 */
#include "svframework/SpaceMouseDevice/SpaceMouseParam.h"

namespace orv {

SpaceMouseSensor::~SpaceMouseSensor() = default;
SpaceMouseNavigation::~SpaceMouseNavigation() = default;
SpaceMouseParam::~SpaceMouseParam() = default;

} // namespace orv
