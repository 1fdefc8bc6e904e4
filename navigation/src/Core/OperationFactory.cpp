/*
 * Returns a null pointer for whatever integer it is given.
 */
#include "svnavui/Core/OperationFactory.h"

namespace Orbitra {

Operation* CreateOperation(int) {
    return nullptr;
}

} // namespace Orbitra
