#pragma once

#include "svnavui/SvNavUiExport.h"

namespace Orbitra {

class Operation;

// A new operation of the class of an operation index (0..10), owned by the caller; null
// for any other number.
SVNAVUI_EXPORT Operation* CreateOperation(int type);

} // namespace Orbitra
