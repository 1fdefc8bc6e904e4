/*
 * Turns a numeric operation type into a newly allocated operation object. The numbers are the
 * contract with callers, so renumbering a case changes which gesture they receive.
 */
#include "svnavui/Core/operations/OperationFactory.h"

#include "svnavui/Core/operations/CombinedOperation.h"
#include "svnavui/Core/operations/DollyOperation.h"
#include "svnavui/Core/operations/FlyOperation.h"
#include "svnavui/Core/operations/HeightOperation.h"
#include "svnavui/Core/operations/LookOperation.h"
#include "svnavui/Core/operations/OrbitOperation.h"
#include "svnavui/Core/operations/PanOperation.h"
#include "svnavui/Core/operations/RollOperation.h"
#include "svnavui/Core/operations/SlideOperation.h"
#include "svnavui/Core/operations/ZoomOperation.h"

namespace Orbitra {

// The caller owns the returned object and has to delete it. Types outside 0 to 10 give nullptr, so
// the result must be checked before it is used.
Operation* CreateOperation(int type) {
    switch (type) {
    case 0:
        return new PanOperation;
    case 1:
        return new OrbitOperation;
    case 2:
        return new LookOperation;
    case 3:
        return new FlyOperation;
    case 4:
        return new DollyOperation;
    case 5:
        return new ZoomOperation;
    case 6:
        return new Zoom2DOperation;
    case 7:
        return new HeightOperation;
    case 8:
        return new SlideOperation;
    case 9:
        return new RollOperation;
    case 10:
        return new Cam3DControllerOperation;
    default:
        return nullptr;
    }
}

} // namespace Orbitra
