/*
 * Gives IGripOwner's defaulted destructor its definition outside the class.
 */
#include "svframework/Tools/DrawTools/Gizmos/GripOwner.h"

namespace orv {

IGripOwner::~IGripOwner() = default;

} // namespace orv
